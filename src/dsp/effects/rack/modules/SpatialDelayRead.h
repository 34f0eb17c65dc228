#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace VynDSP
{

// Linear read at a fractional position of a circular buffer; the position may lie before the
// start (it is wrapped), the upper neighbour wraps to the first sample at the end.
inline float readLinearWrapped(const std::vector<float>& buffer, double position) noexcept
{
    const size_t n = buffer.size();
    const double whole = std::floor(position);
    const float t = static_cast<float>(position - whole);
    const double length = static_cast<double>(n);
    double wrapped = std::fmod(whole, length);
    if (wrapped < 0.0)
        wrapped += length;
    size_t i = static_cast<size_t>(wrapped);
    if (i >= n)
        i = 0;
    const size_t j = i + 1 < n ? i + 1 : 0;
    return (1.0f - t) * buffer[i] + t * buffer[j];
}

// The smallest power of two, at least `minimum`, that holds `samples`.
inline size_t delayBufferLength(double samples, size_t minimum) noexcept
{
    size_t n = minimum;
    while (static_cast<double>(n) < samples)
        n *= 2;
    return n;
}

} // namespace VynDSP
