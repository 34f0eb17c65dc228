#pragma once

// The synthesizer voice's drive stage, written once over its sample type: a plain float for one
// voice, or a float pack (SimdPack.h) for many voices side by side in lanes. Both run the same
// operations in the same order, so every lane gives exactly what the voice alone gives.
//
// The stage: the drive gain, a crossover notch around zero, even-order asymmetry and a guard
// against non-finite values, then fastTanh with antiderivative anti-aliasing (the quotient of
// the antiderivative's change over the input's change), the make-up gain, and after decimation
// the output declick.
//
// The work on independent values takes N of them at a time, each step for all N before the
// next, so that their chains of dependent steps overlap in the processor.

#include "dsp/simd/SimdPack.h"

#include <cstdint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::drive
{

#define ORVELIN_DRIVE ORVELIN_SIMD_INLINE

// Inputs closer than this to the previous one take fastTanh of their midpoint: the quotient
// would lose its digits.
constexpr float heldInputStep = 1e-4f;
// Crossover amounts at or below this leave the notch out.
constexpr float notchThreshold = 1e-4f;
// The output level after the shaper, before the make-up gain.
constexpr float outputTrim = 1.15f;

// Horner's steps p[k] = c + r[k] p[k] for each c in turn, every value a step at a time.
template <int N, typename V, typename... C> ORVELIN_DRIVE void hornerN(V (&p)[N], const V (&r)[N], C... c) noexcept
{
    const auto stepAll = [&](auto ck)
    {
        for (int k = 0; k < N; ++k)
            p[k] = ck + r[k] * p[k];
    };
    (stepAll(c), ...);
}

// fastExpNonPositive on N values.
template <int N, typename V> ORVELIN_DRIVE void expNonPositiveN(V (&x)[N]) noexcept
{
    using I = decltype(simd::truncate(x[0]));
    I whole[N];
    V r[N];
    V p[N];
    // The clamps x >= -87 ? x : -87 (NaN to -87), then x <= 0 ? x : 0 (max and min; the second
    // gives +0 for -0, which changes nothing: both reach r = +0 and n = 0 below).
    for (int k = 0; k < N; ++k)
        x[k] = simd::min(simd::max(x[k], -87.0f), 0.0f);
    for (int k = 0; k < N; ++k)
        whole[k] = simd::truncate(x[k] * 1.44269504f + -0.5f);
    for (int k = 0; k < N; ++k)
    {
        // Cody-Waite: ln2 split in two so that x - n ln2 stays exact.
        const V n = simd::toFloat(whole[k]);
        r[k] = x[k] - n * 0.693359375f + n * 2.12194440e-4f;
    }
    for (int k = 0; k < N; ++k)
        p[k] = 0.0013888889f + r[k] * 1.984127e-4f;
    hornerN(p, r, 0.0083333338f, 0.041666668f, 0.16666667f, 0.5f, 1.0f, 1.0f);
    for (int k = 0; k < N; ++k)
        x[k] = p[k] * simd::pow2(whole[k]);
}

// accurateLog1p for 0..4.5 on N doubles (or packs of them): 1 + x = 2^e m with m within
// [sqrt(1/2), sqrt(2)), log m as the atanh series. (a, b, e) = (0, 2, 0), (1, 3, 1) or (3, 5, 2)
// by the interval of x, built by exact sums of the two interval flags.
template <int N, typename VD> ORVELIN_DRIVE void log1pN(VD (&x)[N]) noexcept
{
    VD e[N];
    VD s[N];
    VD s2[N];
    VD series[N];
    for (int k = 0; k < N; ++k)
    {
        const VD aboveRoot2 = simd::keep(simd::ge(x[k], 0.41421356237309515), VD {} + 1.0);
        const VD above2Root2 = simd::keep(simd::ge(x[k], 1.8284271247461903), VD {} + 1.0);
        e[k] = aboveRoot2 + above2Root2;
        const VD a = e[k] + above2Root2;
        const VD b = a + 2.0;
        s[k] = (x[k] - a) / (x[k] + b);
    }
    for (int k = 0; k < N; ++k)
        s2[k] = s[k] * s[k];
    for (int k = 0; k < N; ++k)
        series[k] = 1.0 / 11.0 + s2[k] * (1.0 / 13.0);
    hornerN(series, s2, 1.0 / 9.0, 1.0 / 7.0, 0.2, 1.0 / 3.0, 1.0);
    for (int k = 0; k < N; ++k)
        x[k] = e[k] * 0.69314718055994531 + 2.0 * s[k] * series[k];
}

template <typename V> ORVELIN_DRIVE V tanhOf(V x) noexcept
{
    const V x2 = x * x;
    const V rational = x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
    return simd::select(simd::lt(x, -3.0f), -1.0f, simd::select(simd::lt(3.0f, x), 1.0f, rational));
}

// The shaper's input and its antiderivative for N values: x[k] (the input times the drive gain)
// through the notch (when `notched`: some crossover is above notchThreshold), the asymmetry and
// the guard to u[k], and fastTanhIntegral(u[k]) to integral[k].
template <int N, typename V>
ORVELIN_DRIVE void shaperInputsN(V (&x)[N], const V* crossover, const V* asymmetry, bool notched, V (&u)[N],
                                 V (&integral)[N]) noexcept
{
    using VD = typename simd::DoubleParts<V>::type;
    constexpr int parts = simd::DoubleParts<V>::count;
    if (notched)
    {
        V e[N];
        for (int k = 0; k < N; ++k)
            e[k] = -280.0f * x[k] * x[k];
        expNonPositiveN<N>(e);
        for (int k = 0; k < N; ++k)
        {
            const V notch = 1.0f - crossover[k] * e[k];
            x[k] = simd::select(simd::lt(notchThreshold, crossover[k]), x[k] * notch, x[k]);
        }
    }
    V u2[N];
    VD logs[parts * N];
    for (int k = 0; k < N; ++k)
    {
        x[k] = x[k] + asymmetry[k] * x[k] * simd::abs(x[k]);
        u[k] = simd::keep(simd::finite(x[k]), x[k]);
        u2[k] = u[k] * u[k];
        simd::toDoubleParts(u2[k] * 0.33333334f, logs + parts * k);
    }
    // Inside +-3 x^2/18 + 4/3 ln(1 + x^2/3); outside, where fastTanh is clipped, linear.
    log1pN<parts * N>(logs);
    for (int k = 0; k < N; ++k)
    {
        const V inner = u2[k] * 0.055555556f + 1.3333334f * simd::fromDoubleParts(logs + parts * k);
        const V au = simd::abs(u[k]);
        const V outer = au - 3.0f + 2.3483925f;
        integral[k] = simd::select(simd::le(au, 3.0f), inner, outer);
    }
}

// The anti-aliased shaper's output for input u (antiderivative `integral`) after lastInput
// (antiderivative lastIntegral); both last values move on to this input's.
template <typename V> ORVELIN_DRIVE V shapeStep(V u, V integral, V& lastInput, V& lastIntegral) noexcept
{
    const V step = u - lastInput;
    const V quotient = (integral - lastIntegral) / step;
    const auto moved = simd::lt(heldInputStep, simd::abs(step));
    // The fallback is rare (a held input): work it out only when some lane takes it.
    V s = quotient;
    if (simd::laneBits(moved) != simd::everyLane(moved))
        s = simd::select(moved, quotient, tanhOf((u + lastInput) * 0.5f));
    lastInput = u;
    lastIntegral = integral;
    return s;
}

// The output declick after the non-finite guard: a restarted voice (`pending`) begins where its
// previous output stood and glides away from it with `coefficient` per sample; offsets at or
// below `floor` are dropped. Returns the sample; offset and lastOutput move on.
template <typename V, typename M>
ORVELIN_DRIVE V declickStep(V out, M pending, bool anyPending, V coefficient, float floor, V& offset,
                            V& lastOutput) noexcept
{
    if (anyPending)
        offset = simd::select(pending, lastOutput - out, offset);
    const auto big = simd::lt(floor, simd::abs(offset));
    out = simd::select(big, out + offset, out);
    offset = simd::keep(big, offset * coefficient);
    lastOutput = out;
    return out;
}

#undef ORVELIN_DRIVE

} // namespace VynDSP::drive

#pragma GCC diagnostic pop
