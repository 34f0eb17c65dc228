#pragma once

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Tuning helpers shared by the rack's filter modules. Frequencies are held inside a window of the
// rate: far below it a filter would stop moving at all (and a coefficient of 0 would freeze its
// state), near Nyquist the prewarped tangent runs away.

// Angular step of f at rate sr, with f/sr held to 0.0005..0.45; below the window the step is the
// fixed value of 0.0005 sr rather than a clamp of the ratio, so tiny rates and cutoffs agree.
inline float rackOmega(float f, float sr) noexcept
{
    const float ratio = f / sr;
    if (ratio < 0.0005f)
        return 0.0031415930f;
    return 6.2831855f * std::min(ratio, 0.45f);
}

// Prewarped gain of a trapezoidal integrator, g = tan(pi f/sr), with f/sr at most `ceiling` and
// the fixed tan(0.0005 pi) below 0.0005.
inline float trapezoidTune(float f, float sr, float ceiling) noexcept
{
    const float ratio = std::min(f / sr, ceiling);
    return std::tan(3.14159265f * (ratio < 0.0005f ? 0.0005f : ratio));
}

// True when the knobs differ from the ones the cached coefficients were made for.
template <size_t N> inline bool knobsMoved(float (&cached)[N], const float (&now)[N]) noexcept
{
    bool moved = false;
    for (size_t i = 0; i < N; ++i)
        moved = moved || !(cached[i] == now[i]);
    if (moved)
        std::copy(now, now + N, cached);
    return moved;
}

} // namespace VynDSP
