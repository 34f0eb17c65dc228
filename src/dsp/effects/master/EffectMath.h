#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/simd/VoiceSimd.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace VynDSP
{

namespace effectmath
{
template <typename D> ORVELIN_SIMD_INLINE D floorOf(D x) noexcept
{
    if constexpr (std::is_same_v<D, double>)
        return std::floor(x);
    else
    {
        // x rounded to a whole number (exact below 2^51), less one where that went up.
        constexpr double shifter = 6755399441055744.0;
        const D nearest = (x + shifter) - shifter;
        return nearest - simd::keep(simd::gt(nearest, x), simd::broadcast<D>(1.0));
    }
}
} // namespace effectmath

// The master effects' float and double packs on a kernel set: eight floats (four doubles) from
// AVX2 on, four (two) on the baseline; their lines gain nothing from sixteen. Lane by lane the
// arithmetic is the same on every set.
template <typename Target> using EffectFloats = simd::Pack<float, Target::set == KernelSet::baseline ? 4 : 8>;
template <typename Target> using EffectDoubles = simd::Pack<double, Target::set == KernelSet::baseline ? 2 : 4>;

// Runs a kernel over those packs: where the processor has AVX-512 it takes the AVX2 build, as
// eight-float packs compiled for the wider set run measurably slower (about 5 % on the delay and
// reverb).
template <typename Kernel> inline void runEffectKernel(Kernel&& kernel) noexcept
{
    runKernel(kernelSetFor(8), kernel);
}

// The two channels side by side in the low lanes of a four-lane pack (the others 0), and back:
// built and taken apart in registers, since two scalar stores read back as one vector stall
// the load until the stores have reached the cache.
ORVELIN_SIMD_INLINE simd::Pack<float, 4> stereoPair(float left, float right) noexcept
{
    simd::Pack<float, 4> p;
    p.r[0] = simd::Register<float, 4> {left, right, 0.0f, 0.0f};
    return p;
}

ORVELIN_SIMD_INLINE float leftOf(const simd::Pack<float, 4>& p) noexcept
{
    return p.r[0][0];
}

ORVELIN_SIMD_INLINE float rightOf(const simd::Pack<float, 4>& p) noexcept
{
    return p.r[0][1];
}

// The pair with its two channels exchanged.
ORVELIN_SIMD_INLINE simd::Pack<float, 4> swappedPair(const simd::Pack<float, 4>& p) noexcept
{
    simd::Pack<float, 4> q;
    q.r[0] = __builtin_shufflevector(p.r[0], p.r[0], 1, 0, 2, 3);
    return q;
}

// Both channels of a pair written to to[0] and to[1] in one 8-byte store, and read back the same way.
ORVELIN_SIMD_INLINE void storeStereo(float* to, const simd::Pack<float, 4>& p) noexcept
{
    const auto wide = reinterpret_cast<simd::Register<double, 2>>(p.r[0]);
    const double both = wide[0];
    std::memcpy(to, &both, sizeof both);
}

ORVELIN_SIMD_INLINE simd::Pack<float, 4> loadStereo(const float* from) noexcept
{
    double both;
    std::memcpy(&both, from, sizeof both);
    simd::Pack<float, 4> p;
    p.r[0] = reinterpret_cast<simd::Register<float, 4>>(simd::Register<double, 2> {both, 0.0});
    return p;
}

// sin(2 pi turns) for the master effects' slow modulators in double, before its rounding to
// float: the phase is folded into a quarter turn and a Taylor series to x^13 runs on it. Over a
// double, or a pack of them (every lane as the plain double gives it).
template <typename D> ORVELIN_SIMD_INLINE D sinOfTurnsWide(D turns) noexcept
{
    D p = turns - effectmath::floorOf(turns + 0.5); // -0.5..0.5
    if constexpr (std::is_same_v<D, double>)
    {
        if (p > 0.25)
            p = 0.5 - p;
        else if (p < -0.25)
            p = -0.5 - p;
    }
    else
    {
        p = simd::select(simd::gt(p, 0.25), 0.5 - p, simd::select(simd::lt(p, -0.25), -0.5 - p, p));
    }
    const D x = 6.283185307179586 * p; // -pi/2..pi/2
    const D x2 = x * x;
    return x * (1.0 + x2 * (-1.0 / 6.0 +
                            x2 * (1.0 / 120.0 +
                                  x2 * (-1.0 / 5040.0 +
                                        x2 * (1.0 / 362880.0 + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0)))))));
}

// sin(2 pi turns) for the master effects' slow modulators, within 1e-7 of the library sine at a
// fraction of its cost.
inline float sinOfTurns(double turns) noexcept
{
    return static_cast<float>(sinOfTurnsWide(turns));
}

// tanh for the master effects' feedback saturators, within about 1e-7 of the library tanh
// (absolute) at a fraction of its cost: 1 - 2 / (e^2|x| + 1) with the shared fast exponential.
// Non-finite input gives what tanh gives (NaN stays NaN, infinities give +-1). Over a float, or
// a pack of them (every lane as the plain float gives it).
template <typename V> ORVELIN_SIMD_INLINE V accurateTanh(V x) noexcept
{
    if constexpr (std::is_same_v<V, float>)
    {
        const float a = std::abs(x);
        if (!(a < 9.0f)) // tanh is 1 to float precision beyond 9; also catches NaN
            return a == a ? std::copysign(1.0f, x) : x;
        const float t = 1.0f - 2.0f / (detail::expCore(2.0f * a, 0.5f) + 1.0f);
        return std::copysign(t, x);
    }
    else
    {
        const V a = simd::abs(x);
        const auto inside = simd::lt(a, 9.0f);
        const V t = 1.0f - 2.0f / (detail::expCore(2.0f * simd::keep(inside, a), 0.5f) + 1.0f);
        const V magnitude = simd::select(inside, t, simd::broadcast<V>(1.0f));
        const V signedResult = simd::bitcast<float>(simd::bitcast<int32_t>(magnitude) |
                                                    (simd::bitcast<int32_t>(x) & std::numeric_limits<int32_t>::min()));
        return simd::select(simd::eq(x, x), signedResult, x);
    }
}

} // namespace VynDSP
