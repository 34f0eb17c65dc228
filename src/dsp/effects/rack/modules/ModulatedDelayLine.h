#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace VynDSP
{

// Linear-interpolated read of a circular delay buffer at a fractional position relative to the
// buffer start; negative positions wrap. Shared by the flanger and the chorus.
inline float readModulatedDelay(const std::vector<float>& buffer, float pos) noexcept
{
    const size_t length = buffer.size();
    const float lengthF = static_cast<float>(length);
    while (pos < 0.0f)
        pos += lengthF;
    size_t i0 = static_cast<size_t>(pos) % length;
    size_t i1 = i0 + 1;
    if (i1 == length)
        i1 = 0;
    const float frac = pos - std::floor(pos);
    return buffer[i0] + (buffer[i1] - buffer[i0]) * frac;
}

} // namespace VynDSP
