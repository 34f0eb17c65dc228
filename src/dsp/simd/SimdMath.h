#pragma once

// Elementary functions for the per-sample paths, written once over a plain value or a pack
// (SimdPack.h): a lane of a pack gives the plain value's result bit for bit, so a voice rendered
// alone and the same voice in lanes sound the same.

#include "dsp/simd/SimdPack.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

namespace control
{
// v in every lane (a plain value stays itself).
template <typename P, typename T> ORVELIN_SIMD_INLINE P uniform(T v) noexcept
{
    if constexpr (std::is_arithmetic_v<P>)
        return static_cast<P>(v);
    else
        return broadcast<P>(static_cast<typename P::Element>(v));
}
} // namespace control

namespace mathdetail
{
template <typename D> constexpr bool isPlain = std::is_same_v<D, double>;
template <typename F> constexpr bool isPlainFloat = std::is_same_v<F, float>;

// x rounded to the nearest whole number (ties to even), for |x| below 2^51: adding 1.5 x 2^52
// leaves no fraction bits, and taking it off again is exact.
template <typename D> ORVELIN_SIMD_INLINE D roundToWhole(D x) noexcept
{
    constexpr double shifter = 6755399441055744.0;
    return (x + shifter) - shifter;
}

// 2^n for a whole n within -1022..1023, straight from the bits: 2^52 + 1023 + n holds the
// biased exponent in its low bits, and shifting them to the exponent field drops the rest.
template <typename D> ORVELIN_SIMD_INLINE D pow2Whole(D n) noexcept
{
    const D biased = n + 4503599627371519.0;
    if constexpr (isPlain<D>)
        return std::bit_cast<double>(std::bit_cast<uint64_t>(biased) << 52);
    else
        return bitcast<double>(shiftLeft(bitcast<int64_t>(biased), 52));
}

// x held to lo..hi (NaN stays NaN).
template <typename D> ORVELIN_SIMD_INLINE D clamped(D x, double lo, double hi) noexcept
{
    const D low = select(lt(x, lo), lo, x);
    return select(gt(low, hi), hi, low);
}

// (ln 2)^k / k!, k = 0..14: the series of 2^f = e^(f ln 2).
inline constexpr double pow2Series[15] = {1.0,
                                          0.6931471805599453,
                                          0.24022650695910072,
                                          0.05550410866482158,
                                          0.009618129107628477,
                                          0.0013333558146428443,
                                          0.0001540353039338161,
                                          1.5252733804059841e-05,
                                          1.321548679014431e-06,
                                          1.01780860092397e-07,
                                          7.054911620801123e-09,
                                          4.4455382718708116e-10,
                                          2.5678435993488206e-11,
                                          1.3691488853904128e-12,
                                          6.778726354822545e-14};

// 2^f for |f| <= 1/2 as the series of e^(f ln 2), its coefficients (ln 2)^k / k! folded
// together; `terms` of them after the leading 1 (14 leave less than 1e-19 relative).
template <int terms, typename D> ORVELIN_SIMD_INLINE D pow2Fraction(D f) noexcept
{
    constexpr const double* c = pow2Series;
    static_assert(terms >= 1 && terms <= 14);
    D p = f * c[terms];
    for (int k = terms - 1; k >= 1; --k)
        p = f * (p + c[k]);
    return p + 1.0;
}

// 2^x from its value within range (`inRange`): infinite from 1024 on, 0 below -1022, NaN stays NaN.
template <typename D> ORVELIN_SIMD_INLINE D pow2Edges(const D& x, const D& inRange) noexcept
{
    const D high = select(ge(x, 1024.0), std::numeric_limits<double>::infinity(), inRange);
    return select(eq(x, x), select(lt(x, -1022.0), 0.0, high), x);
}

// 2^x for x within -1022..1023 (a normal result), from its whole and fractional parts.
template <int terms, typename D> ORVELIN_SIMD_INLINE D pow2Normal(D x) noexcept
{
    const D n = roundToWhole(x);
    return pow2Fraction<terms>(x - n) * pow2Whole(n);
}
} // namespace mathdetail

// exp2 in double, within about 1 ulp: for pitch ratios, where the error is far below anything
// audible and a held pitch stays exactly where it is. Results above the double range are
// infinite; below the normal range (x < -1022) they are 0 (the library gives subnormals).
template <typename D> ORVELIN_SIMD_INLINE D preciseExp2(D x) noexcept
{
    using namespace mathdetail;
    const D inRange = pow2Normal<14>(clamped(x, -1022.0, 1023.0));
    return pow2Edges(x, inRange);
}

// --- The oscillators' sine: sin over float and the float pack. ---

namespace sinedetail
{
// sin r and cos r for |r| <= pi/4: odd and even polynomials fitted for the least relative error
// there (about 0.6 ulp in float), evaluated without fused steps so a lane of a pack and the plain
// float round alike.
template <typename F> ORVELIN_SIMD_INLINE F sinNearZero(F r, F z) noexcept
{
    return r + (r * z) * (-0.16666655242443085f + z * (0.00833216030150652f + z * -0.00019515282474458218f));
}

template <typename F> ORVELIN_SIMD_INLINE F cosNearZero(F z) noexcept
{
    return (1.0f - z * 0.5f) +
           (z * z) * (0.04166664555668831f + z * (-0.0013887316454201937f + z * 2.44331567955669e-05f));
}
} // namespace sinedetail

// sin x in float, within 2 ulp of the library's sinf for |x| <= 64 pi (the oscillators pass a
// phase of 0..2 pi), and so within 1e-7 absolute where the sine passes through zero. x is taken
// to the nearest multiple n of pi/2 and the rest r = x - n pi/2 found with pi/2 in three parts:
// the first two have so few bits that n times them is exact, so r keeps its relative precision
// even next to a zero crossing. The quadrant, n's two low bits, picks sin r or cos r and the
// sign. NaN and infinite x give NaN.
template <typename F> ORVELIN_SIMD_INLINE F sine(F x) noexcept
{
    using namespace sinedetail;
    // Adding 1.5 x 2^23 leaves no fraction bits for |x 2/pi| < 2^22: the sum's low mantissa
    // bits are n itself.
    constexpr float shifter = 12582912.0f;
    const F shifted = x * 0.636619772f + shifter;
    const F n = shifted - shifter;
    const F r = ((x - n * 1.5703125f) - n * 4.837512969970703125e-4f) - n * 7.549790126404332e-8f;
    const F z = r * r;
    const F s = sinNearZero(r, z);
    const F c = cosNearZero(z);
    if constexpr (mathdetail::isPlainFloat<F>)
    {
        const uint32_t quadrant = std::bit_cast<uint32_t>(shifted);
        const float y = (quadrant & 1u) != 0u ? c : s;
        return std::bit_cast<float>(std::bit_cast<uint32_t>(y) ^ ((quadrant & 2u) << 30));
    }
    else
    {
        const auto quadrant = bitcast<int32_t>(shifted);
        const F y = select(eq(quadrant & 1, 1), c, s);
        return bitcast<float>(bitcast<int32_t>(y) ^ shiftLeft(quadrant & 2, 30));
    }
}

// ---------------------------------------------------------------------------------------------
// Float exp2: the filters' cutoff exponents (octaves), every sample and voice.

// exp2 of a float, worked out in double and rounded once: next to never a different float from
// the library's, which matters because the filters skip new coefficients for a cutoff that moved
// less than a threshold, and a result often one ulp away would flip those choices. Subnormal
// results as the library's, 0 below them, infinite above 2^128; NaN stays NaN. The cutoff waits
// on it every sample, so the range is held in float (before the widening) and the series summed
// as a tree of pairs (f, f^2, f^4, f^8) rather than one term after another.
template <typename F> ORVELIN_SIMD_INLINE F exp2Float(F x) noexcept
{
    using namespace mathdetail;
    using D = typename simd::DoubleParts<F>::type;
    constexpr int parts = simd::DoubleParts<F>::count;
    constexpr const double* c = pow2Series;
    // Beyond these every float result is 0 or infinite already (MINPS takes a NaN to 129; it is
    // put back at the end). 11 terms of the series leave a relative remainder below 1e-14.
    const F held = max(min(x, 129.0f), -151.0f);
    D d[parts];
    simd::toDoubleParts(held, d);
    for (int k = 0; k < parts; ++k)
    {
        const D n = roundToWhole(d[k]);
        const D f = d[k] - n;
        const D f2 = f * f;
        const D f4 = f2 * f2;
        const D f8 = f4 * f4;
        const D a0 = 1.0 + c[1] * f;
        const D a1 = c[2] + c[3] * f;
        const D a2 = c[4] + c[5] * f;
        const D a3 = c[6] + c[7] * f;
        const D a4 = c[8] + c[9] * f;
        const D a5 = c[10] + c[11] * f;
        const D b0 = a0 + a1 * f2;
        const D b1 = a2 + a3 * f2;
        const D b2 = a4 + a5 * f2;
        d[k] = ((b0 + b1 * f4) + b2 * f8) * pow2Whole(n);
    }
    const F y = simd::fromDoubleParts(d);
    if constexpr (isPlainFloat<F>)
        return x == x ? y : x;
    else
        return select(eq(x, x), y, x);
}

// ---------------------------------------------------------------------------------------------
// Saturators: tanh in float, over a plain float or a pack of floats.

namespace saturatordetail
{
// magnitude (not negative) with the sign bit of x.
template <typename F> ORVELIN_SIMD_INLINE F withSignOf(F magnitude, F x) noexcept
{
    if constexpr (mathdetail::isPlainFloat<F>)
        return std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) | (std::bit_cast<uint32_t>(x) & 0x80000000u));
    else
        return bitcast<float>(bitcast<int32_t>(magnitude) |
                              (bitcast<int32_t>(x) & std::numeric_limits<int32_t>::min()));
}

// e^y - 1 for y within 0..20, to a few float ulp relative: y = n ln2 + r with |r| <= ln2 / 2,
// and e^r - 1 as r times its series to r^7 (the next term is below 6e-10 of it). Below ln2 / 2
// n is 0 and the result is that product alone, so small arguments keep their precision.
template <typename F> ORVELIN_SIMD_INLINE F expm1OfSmallPositive(F y) noexcept
{
    const auto n = truncate(y * 1.44269504f + 0.5f);
    const F whole = toFloat(n);
    // ln2 in two parts, the first short enough that whole * it is exact.
    const F r = (y - whole * 0.693359375f) + whole * 2.12194440e-4f;
    const F series =
        1.0f +
        r * (0.5f + r * (1.6666667e-1f +
                         r * (4.1666668e-2f +
                              r * (8.3333338e-3f + r * (1.3888889e-3f + r * (1.9841270e-4f + r * 2.4801587e-5f))))));
    const F scale = pow2(n);
    return (scale - 1.0f) + scale * (r * series);
}
} // namespace saturatordetail

// tanh in float, within a few ulp of the library's (relative error below 1e-6 everywhere, so
// small signals keep their shape): tanh |x| = t / (t + 2) with t = e^2|x| - 1, the sign put back
// after. Beyond |x| = 10 the result is +-1, as the library's is in float; NaN stays NaN and the
// infinities give +-1. No branch, so a pack's lanes each equal the plain value.
template <typename F> ORVELIN_SIMD_INLINE F preciseTanh(F x) noexcept
{
    using namespace saturatordetail;
    const F a = abs(x);
    // NaN goes through as 20 too; it is put back at the end.
    const F twice = select(lt(a, 10.0f), a + a, control::uniform<F>(20.0f));
    const F t = expm1OfSmallPositive(twice);
    const F magnitude = t / (t + 2.0f);
    const F signedResult = withSignOf(magnitude, x);
    if constexpr (mathdetail::isPlainFloat<F>)
        return x == x ? signedResult : x;
    else
        return select(eq(x, x), signedResult, x);
}

// ---------------------------------------------------------------------------------------------
// log cosh in double: the antiderivative of tanh, for the console's antialiased shaper.

namespace logcoshdetail
{
// ln(1 + y) for y within 0..1, as 2 atanh(s) with s = y / (2 + y) (at most 1/3): s times the
// odd series in s^2, 16 terms after the leading one (the rest is below 2e-17 relative). No
// 1 + y is ever rounded, so a small y keeps its precision.
template <typename D> ORVELIN_SIMD_INLINE D log1pOfUnit(D y) noexcept
{
    // 1 / (2k + 1), k = 0..16.
    constexpr auto c = []
    {
        std::array<double, 17> t {};
        for (int k = 0; k < 17; ++k)
            t[k] = 1.0 / (2 * k + 1);
        return t;
    }();
    const D s = y / (y + 2.0);
    const D z = s * s;
    D p = z * c[16];
    for (int k = 15; k >= 1; --k)
        p = z * (p + c[k]);
    return 2.0 * (s + s * p);
}

template <typename D> ORVELIN_SIMD_INLINE D magnitude(D x) noexcept
{
    if constexpr (mathdetail::isPlain<D>)
        return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & 0x7fffffffffffffffull);
    else
        return abs(x);
}
} // namespace logcoshdetail

// ln cosh t in double, as |t| - ln 2 + ln(1 + e^-2|t|), within about 1e-16 absolute of the
// same formula through the library's exp and log1p (a difference of two of them over a step
// of a few hundredths stays far below a float ulp). Exactly 0 at 0; beyond |t| = 25 the last
// term is below the rounding of the rest and left out; infinite t gives +inf and NaN stays NaN.
template <typename D> ORVELIN_SIMD_INLINE D logCosh(D t) noexcept
{
    using namespace logcoshdetail;
    const D a = magnitude(t);
    const D base = a - 0.6931471805599453;
    // e^-2a as 2^(-2a / ln 2); a NaN goes through as 26 and comes back through base.
    const D held = select(lt(a, 26.0), a, control::uniform<D>(26.0));
    const D tail = log1pOfUnit(preciseExp2(held * -2.8853900817779268));
    const D sum = select(gt(a, 25.0), base, base + tail);
    return select(gt(a, 0.0), sum, a);
}

// ---------------------------------------------------------------------------------------------
// Per-voice control across lanes (envelopes, LFOs): lane tests, whole-number stages and masks
// that read the same over a plain value (a bool for a mask) and a pack, so that one source
// steps a voice's envelope alone and the envelopes of many voices side by side.
namespace control
{
// Some lane of the mask is set.
ORVELIN_SIMD_INLINE bool anyLane(bool m) noexcept
{
    return m;
}
template <typename M, int W, int N> ORVELIN_SIMD_INLINE bool anyLane(const Pack<M, W, N>& m) noexcept
{
    return laneBits(m) != 0u;
}

// Masks combined: a bool's with the logical operators, a pack's lane by lane.
#define ORVELIN_SIMD_MASK_LOGIC(name, plain, lanes)                                                                    \
    ORVELIN_SIMD_INLINE bool name(bool a, bool b) noexcept                                                             \
    {                                                                                                                  \
        return plain;                                                                                                  \
    }                                                                                                                  \
    template <typename M, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<M, W, N> name(const Pack<M, W, N>& a, const Pack<M, W, N>& b) noexcept                    \
    {                                                                                                                  \
        return lanes;                                                                                                  \
    }
ORVELIN_SIMD_MASK_LOGIC(both, a&& b, a& b)
ORVELIN_SIMD_MASK_LOGIC(either, a || b, a | b)
ORVELIN_SIMD_MASK_LOGIC(neither, !a && !b, ~(a | b))
#undef ORVELIN_SIMD_MASK_LOGIC

// a == b, ordered (false where a NaN takes part).
ORVELIN_SIMD_INLINE bool same(float a, float b) noexcept
{
    return a == b;
}
template <int W, int N>
ORVELIN_SIMD_INLINE MaskOf<float, W, N> same(const Pack<float, W, N>& a, const Pack<float, W, N>& b) noexcept
{
    return eq(a, b);
}

// Whole-number stages: a plain uint32_t, or 32-bit integer lanes.
ORVELIN_SIMD_INLINE bool isStage(uint32_t stage, uint32_t which) noexcept
{
    return stage == which;
}
template <int W, int N>
ORVELIN_SIMD_INLINE MaskOf<int32_t, W, N> isStage(const Pack<int32_t, W, N>& stage, uint32_t which) noexcept
{
    return eq(stage, static_cast<int32_t>(which));
}
ORVELIN_SIMD_INLINE uint32_t pickStage(bool m, uint32_t which, uint32_t otherwise) noexcept
{
    return m ? which : otherwise;
}
template <typename M, int W, int N>
ORVELIN_SIMD_INLINE Pack<int32_t, W, N> pickStage(const Pack<M, W, N>& m, uint32_t which,
                                                  const Pack<int32_t, W, N>& otherwise) noexcept
{
    return select(m, broadcast<Pack<int32_t, W, N>>(static_cast<int32_t>(which)), otherwise);
}
template <typename M, int W, int N>
ORVELIN_SIMD_INLINE Pack<int32_t, W, N> pickStage(const Pack<M, W, N>& m, const Pack<int32_t, W, N>& which,
                                                  const Pack<int32_t, W, N>& otherwise) noexcept
{
    return select(m, which, otherwise);
}
} // namespace control

// ---------------------------------------------------------------------------------------------
// Sines of phases in cycles (LFOs, vibratos): sin 2 pi phase over a double or a double pack.

namespace cycledetail
{
// sin x and cos x for |x| <= pi/4 as their Taylor series: the first terms left out are below
// 1e-11 there, far below a float's half ulp, so the float of the result is next to always the
// float nearest the exact sine. No fused steps: a lane of a pack rounds as the plain value.
template <typename D> ORVELIN_SIMD_INLINE D sinOfSmall(D x, D z) noexcept
{
    const D p = -1.0 / 6.0 + z * (1.0 / 120.0 + z * (-1.0 / 5040.0 + z * (1.0 / 362880.0 + z * (-1.0 / 39916800.0))));
    return x + (x * z) * p;
}

template <typename D> ORVELIN_SIMD_INLINE D cosOfSmall(D z) noexcept
{
    const D p =
        1.0 / 24.0 + z * (-1.0 / 720.0 + z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 + z * (1.0 / 479001600.0))));
    return (1.0 - z * 0.5) + (z * z) * p;
}
} // namespace cycledetail

// sin(2 pi phase) for a phase in cycles, |phase| < 2^49, in double with a relative error near
// 1e-11: meant for results taken to float or scaled far below 1. The phase is split exactly into
// the nearest quarter cycle q/4 and the rest r = phase - q/4 (|r| <= 1/8, no rounding at all), so
// unlike the library's sin(2 pi phase) no error of the product 2 pi phase comes in, and a value
// next to a zero crossing keeps its relative precision. q's two low bits pick sin or cos of 2 pi
// r and the sign. NaN and infinite phases give NaN.
template <typename D> ORVELIN_SIMD_INLINE D sineOfCycles(D phase) noexcept
{
    using namespace cycledetail;
    // Adding 1.5 x 2^52 leaves no fraction bits: the sum's low mantissa bits are q itself.
    constexpr double shifter = 6755399441055744.0;
    const D shifted = phase * 4.0 + shifter;
    const D r = phase - (shifted - shifter) * 0.25;
    const D x = r * 6.283185307179586;
    const D z = x * x;
    const D s = sinOfSmall(x, z);
    const D c = cosOfSmall(z);
    if constexpr (mathdetail::isPlain<D>)
    {
        const uint64_t quadrant = std::bit_cast<uint64_t>(shifted);
        const double y = (quadrant & 1u) != 0u ? c : s;
        return std::bit_cast<double>(std::bit_cast<uint64_t>(y) ^ ((quadrant & 2u) << 62));
    }
    else
    {
        // The choice of sin or cos as a blend of bits: all ones where q is odd.
        const auto quadrant = bitcast<int64_t>(shifted);
        const auto odd = int64_t {0} - (quadrant & int64_t {1});
        const auto sBits = bitcast<int64_t>(s);
        const auto y = sBits ^ ((sBits ^ bitcast<int64_t>(c)) & odd);
        return bitcast<double>(y ^ shiftLeft(quadrant & int64_t {2}, 62));
    }
}

// ---------------------------------------------------------------------------------------------
// exp2 in double in a shallow tree (cross modulation's pitch ratios, every sub-sample).

// 2^x as preciseExp2 gives it (the same reduction, series and edges), its series summed as a tree
// of pairs (f, f^2, f^4, f^8): a chain of 8 dependent steps instead of 28. Over N values at once.
// `nearZero` for x known to lie within +-1/2 (no NaN): the whole part is then 0 and no edge
// applies, so the series alone gives the same bits.
template <bool nearZero = false, int N, typename D> ORVELIN_SIMD_INLINE void shallowExp2N(D (&x)[N]) noexcept
{
    using namespace mathdetail;
    constexpr const double* c = pow2Series;
    for (int k = 0; k < N; ++k)
    {
        D f = x[k];
        D n {};
        if constexpr (!nearZero)
        {
            const D held = clamped(x[k], -1022.0, 1023.0);
            n = roundToWhole(held);
            f = held - n;
        }
        const D f2 = f * f;
        const D f4 = f2 * f2;
        const D f8 = f4 * f4;
        const D a0 = 1.0 + c[1] * f;
        const D a1 = c[2] + c[3] * f;
        const D a2 = c[4] + c[5] * f;
        const D a3 = c[6] + c[7] * f;
        const D a4 = c[8] + c[9] * f;
        const D a5 = c[10] + c[11] * f;
        const D a6 = c[12] + c[13] * f;
        const D b0 = a0 + a1 * f2;
        const D b1 = a2 + a3 * f2;
        const D b2 = a4 + a5 * f2;
        const D b3 = a6 + c[14] * f2;
        const D e0 = b0 + b1 * f4;
        const D e1 = b2 + b3 * f4;
        if constexpr (nearZero)
            x[k] = e0 + e1 * f8;
        else
        {
            const D inRange = (e0 + e1 * f8) * pow2Whole(n);
            x[k] = pow2Edges(x[k], inRange);
        }
    }
}

template <typename D> ORVELIN_SIMD_INLINE D shallowExp2(D x) noexcept
{
    D one[1] = {x};
    shallowExp2N(one);
    return one[0];
}

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
