#pragma once

#include "dsp/simd/SimdPack.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace VynDSP
{

// Rational tanh, clipped to +-1 beyond |x| = 3 where the rational form would overshoot.
// Cheap, smooth and odd; shared by the oscillator saturator, the ladder filter and the
// rack's soft clip.
inline float fastTanh(float x) noexcept
{
    if (x < -3.0f)
        return -1.0f;
    if (x > 3.0f)
        return 1.0f;
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// 4-point cubic Hermite interpolation between x0 and x1 at fraction t (0..1), using the
// neighbours xm1 and x2 for the slopes. Over a float, or a pack of them for several reads side
// by side.
template <typename V> inline V hermite4(V t, V xm1, V x0, V x1, V x2) noexcept
{
    const V c0 = x0;
    const V c1 = 0.5f * (x1 - xm1);
    const V c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const V c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

// The rack modules' noise and random steps: a 32-bit linear congruential generator. Each module
// keeps its own state from a fixed seed, so a render is the same on every run.
inline std::uint32_t lcgNext(std::uint32_t& state) noexcept
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// log(1 + y) for y > -1, for per-sample paths where the library call is too slow. Worked in
// double: 1 + y = 2^e m with m within [sqrt(1/2), sqrt(2)) and log m summed as the atanh series
// of s = (m - 1) / (m + 1), so the result is within about 1e-12 relative of the exact value
// before it is rounded to float and almost always lands on the same float as a correctly rounded
// log1pf. On 0..4.5 (the saturators use 0..3) s is formed from y itself, so no cancellation
// occurs near 0 and no branch depends on the signal. Anything at or below -1, infinite or NaN gives
// what log1pf gives (-inf, inf or NaN).
inline float accurateLog1p(float y) noexcept
{
    const double x = static_cast<double>(y);
    double e;
    double s;
    if (x >= 0.0 && x <= 4.5) // e = 2 holds up to 1 + x = 4 sqrt(2)
    {
        const bool aboveRoot2 = x >= 0.41421356237309515; // 1 + x >= sqrt(2)
        const bool above2Root2 = x >= 1.8284271247461903; // 1 + x >= 2 sqrt(2)
        const double a = above2Root2 ? 3.0 : (aboveRoot2 ? 1.0 : 0.0);
        const double b = above2Root2 ? 5.0 : (aboveRoot2 ? 3.0 : 2.0);
        e = above2Root2 ? 2.0 : (aboveRoot2 ? 1.0 : 0.0);
        s = (x - a) / (x + b); // (m - 1) / (m + 1) with m = (1 + x) / 2^e
    }
    else
    {
        if (x > -1e-3 && x < 1e-3)
            return static_cast<float>(x * (1.0 - x * (0.5 - x * (0.33333333333333333 - x * 0.25))));
        const double w = 1.0 + x;
        if (!(w > 0.0) || w > 1e300)
            return w == 0.0
                       ? -std::numeric_limits<float>::infinity()
                       : (w > 0.0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN());
        uint64_t bits;
        std::memcpy(&bits, &w, sizeof bits);
        int exponent = static_cast<int>((bits >> 52) & 0x7ffu) - 1023;
        bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull; // mantissa in [1, 2)
        double m;
        std::memcpy(&m, &bits, sizeof m);
        if (m > 1.4142135623730951)
        {
            m *= 0.5;
            ++exponent;
        }
        e = static_cast<double>(exponent);
        s = (m - 1.0) / (m + 1.0);
    }
    // log m = 2 atanh(s), |s| <= 0.1716: seven terms reach double precision.
    const double s2 = s * s;
    const double series =
        1.0 +
        s2 * (1.0 / 3.0 + s2 * (0.2 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0 + s2 * (1.0 / 11.0 + s2 * (1.0 / 13.0))))));
    return static_cast<float>(e * 0.69314718055994531 + 2.0 * s * series);
}

// Antiderivative of fastTanh: x^2/18 + 4/3 ln(1 + x^2/3) inside +-3, linear outside where
// fastTanh is clipped to +-1 (continuous at the joint). For antiderivative anti-aliasing.
inline float fastTanhIntegral(float x) noexcept
{
    const float ax = std::abs(x);
    if (ax <= 3.0f)
    {
        const float x2 = x * x;
        return x2 * 0.055555556f + 1.3333334f * accurateLog1p(x2 * 0.33333334f);
    }
    return ax - 3.0f + 2.3483925f;
}

namespace detail
{
// 2^n e^r with n = x / ln2 rounded half away from 0 and r = x - n ln2 (|r| <= ln2 / 2), for
// x within [-87.3, 88]; the polynomial is e^r's Taylor series to r^7. Over a float, or a pack of
// them (every lane as the plain float gives it).
template <typename V> ORVELIN_SIMD_INLINE V expCore(V x, float half) noexcept
{
    const auto whole = simd::truncate(x * 1.44269504f + half);
    const V n = simd::toFloat(whole);
    // Cody-Waite: ln2 split in two so that x - n ln2 stays exact.
    const V r = (x - n * 0.693359375f) + n * 2.12194440e-4f;
    const V p =
        1.0f +
        r * (1.0f + r * (0.5f + r * (0.16666667f + r * (0.041666668f + r * (0.0083333338f +
                                                                            r * (0.0013888889f + r * 1.984127e-4f))))));
    return p * simd::pow2(whole);
}
} // namespace detail

// exp(x) for per-sample paths, within 1 ulp of expf over the float range (about 1.2e-7
// relative). Below -87.3 it gives 0 (expf would give a subnormal or 0); above 88 and for NaN it
// hands over to the library.
inline float fastExp(float x) noexcept
{
    if (x < -87.3f)
        return 0.0f;
    if (!(x <= 88.0f))
        return std::exp(x);
    return detail::expCore(x, x < 0.0f ? -0.5f : 0.5f);
}

// fastExp for arguments known to be at most 0, without a branch on the signal: arguments below
// -87 (and NaN) are taken as -87, where e^x (1.6e-38) is already below anything a sum with a
// normal-sized term can show. Equals fastExp on -87..0.
inline float fastExpNonPositive(float x) noexcept
{
    x = x >= -87.0f ? x : -87.0f;
    x = x <= 0.0f ? x : 0.0f;
    return detail::expCore(x, -0.5f);
}

} // namespace VynDSP
