#pragma once

#include "dsp/core/DspMath.h"

#include <cmath>

namespace VynDSP
{

// sin(2 pi turns) for the master effects' slow modulators, within 1e-7 of the library sine at a
// fraction of its cost: the phase is folded into a quarter turn and a Taylor series to x^13 runs
// on it in double precision.
inline float sinOfTurns(double turns) noexcept
{
    double p = turns - std::floor(turns + 0.5); // -0.5..0.5
    if (p > 0.25)
        p = 0.5 - p;
    else if (p < -0.25)
        p = -0.5 - p;
    const double x = 6.283185307179586 * p; // -pi/2..pi/2
    const double x2 = x * x;
    const double s =
        x * (1.0 + x2 * (-1.0 / 6.0 +
                         x2 * (1.0 / 120.0 +
                               x2 * (-1.0 / 5040.0 +
                                     x2 * (1.0 / 362880.0 + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0)))))));
    return static_cast<float>(s);
}

// tanh for the master effects' feedback saturators, within about 1e-7 of the library tanh
// (absolute) at a fraction of its cost: 1 - 2 / (e^2|x| + 1) with the shared fast exponential.
// Non-finite input gives what tanh gives (NaN stays NaN, infinities give +-1).
inline float accurateTanh(float x) noexcept
{
    const float a = std::abs(x);
    if (!(a < 9.0f)) // tanh is 1 to float precision beyond 9; also catches NaN
        return a == a ? std::copysign(1.0f, x) : x;
    const float t = 1.0f - 2.0f / (fastExp(2.0f * a) + 1.0f);
    return std::copysign(t, x);
}

} // namespace VynDSP
