#pragma once

#include "dsp/core/DspMath.h"

#include <cmath>
#include <cstdint>

namespace VynDSP
{

// A fractional read position in a circular line: the sample index and the fraction past it.
struct HermitePosition
{
    int32_t index = 0;
    float fraction = 0.0f;
};

// The position `delaySamples` behind `writeIndex` of a circular line of `length` samples (> 0).
// Lines of the same length read at the same delay share one position.
inline HermitePosition hermitePosition(int32_t length, int32_t writeIndex, double delaySamples) noexcept
{
    double p = static_cast<double>(writeIndex) - delaySamples;
    while (p < 0.0)
        p += length;
    while (p >= length)
        p -= length;
    // p is not negative here, so truncation is the floor.
    const auto i = static_cast<int32_t>(p);
    return {i, static_cast<float>(p - static_cast<double>(i))};
}

// The line at a position, 4-point Hermite interpolated with the neighbours wrapping round the
// line. A non-finite result reads as 0, so one bad sample in a line cannot spread through a
// feedback path.
inline float readHermiteAt(const float* line, int32_t length, HermitePosition position) noexcept
{
    const int32_t n = length;
    const int32_t i = position.index;
    float y;
    if (i >= 1 && i + 2 < n) // all four neighbours inside the line: no wrapping needed
    {
        const float* p = line + i;
        y = hermite4(position.fraction, p[-1], p[0], p[1], p[2]);
    }
    else
    {
        const auto at = [line, n](int32_t k) { return line[k < 0 ? k + n : (k >= n ? k - n : k)]; };
        y = hermite4(position.fraction, at(i - 1), at(i), at(i + 1), at(i + 2));
    }
    return std::isfinite(y) ? y : 0.0f;
}

// The sample `delaySamples` behind `writeIndex`. The chorus, the flanger, the delay and the
// reverb all read their lines this way.
inline float readHermite(const float* line, int32_t length, int32_t writeIndex, double delaySamples) noexcept
{
    if (length <= 0 || line == nullptr)
        return 0.0f;
    return readHermiteAt(line, length, hermitePosition(length, writeIndex, delaySamples));
}

} // namespace VynDSP
