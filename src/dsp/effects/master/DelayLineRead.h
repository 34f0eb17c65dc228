#pragma once

#include "dsp/core/DspMath.h"

#include <cmath>
#include <cstdint>

namespace VynDSP
{

// The sample `delaySamples` behind `writeIndex` of a circular line of `length` samples, 4-point
// Hermite interpolated with the neighbours wrapping round the line. The chorus, the flanger, the
// delay and the reverb all read their lines with it. A non-finite result reads as 0, so one bad
// sample in a line cannot spread through a feedback path.
inline float readHermite(const float* line, int32_t length, int32_t writeIndex, double delaySamples) noexcept
{
    if (length <= 0 || line == nullptr)
        return 0.0f;
    const int32_t n = length;
    double p = static_cast<double>(writeIndex) - delaySamples;
    while (p < 0.0)
        p += n;
    while (p >= n)
        p -= n;
    const int32_t i = static_cast<int32_t>(p);
    const float t = static_cast<float>(p - std::floor(p));
    const auto at = [line, n](int32_t k) { return line[k < 0 ? k + n : (k >= n ? k - n : k)]; };
    const float y = hermite4(t, at(i - 1), at(i), at(i + 1), at(i + 2));
    return std::isfinite(y) ? y : 0.0f;
}

} // namespace VynDSP
