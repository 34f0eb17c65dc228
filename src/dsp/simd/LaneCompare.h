#pragma once

// Comparisons, selects and rounding on the pack type (SimdPack.h) for kernels that test and
// select on every sample. Where a register is 512 bits wide a comparison stays in the AVX-512 mask
// register it writes, one bit a lane (the instruction's own mask type, so the logic between masks
// stays there too): a select is then one masked move and a test of all lanes one instruction.
// Elsewhere they are simd's own vector masks. Both give the same lanes; the predicates are those
// of simd's lt, le, gt, ge and eq (ordered: false with a NaN).

#include "dsp/simd/SimdPack.h"

#include <cmath>
#include <type_traits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

// A plain value (a lane alone) is never in one.
template <typename P> constexpr bool inMaskRegister = false;
template <typename T, int W, int N>
constexpr bool inMaskRegister<Pack<T, W, N>> = sizeof(typename Pack<T, W, N>::Reg) == 64;

// The CMPPS predicates: 1 LT_OS, 2 LE_OS, 14 GT_OS, 13 GE_OS, 0 EQ_OQ. b is a pack like a or one
// value for every lane. Floats over several 512-bit registers (or one, asked for `asBitMask`) give
// a BitMask, a mask a register.
template <int predicate, bool asBitMask = false, typename P, typename B>
ORVELIN_SIMD_INLINE auto compareLanes(const P& a, const B& b) noexcept
{
    if constexpr (!inMaskRegister<P>)
    {
        if constexpr (predicate == 1)
            return lt(a, b);
        else if constexpr (predicate == 2)
            return le(a, b);
        else if constexpr (predicate == 14)
            return gt(a, b);
        else if constexpr (predicate == 13)
            return ge(a, b);
        else
        {
            static_assert(predicate == 0);
            return eq(a, b);
        }
    }
    else if constexpr (!std::is_same_v<B, P>)
        return compareLanes<predicate, asBitMask>(a, broadcast<P>(b));
    else if constexpr (asBitMask || P::registers > 1)
    {
        BitMask<P::registers> out;
        for (int i = 0; i < P::registers; ++i)
            out.r[i] = __builtin_ia32_cmpps512_mask(a.r[i], b.r[i], predicate, static_cast<unsigned short>(0xffff), 4);
        return out;
    }
    else if constexpr (std::is_same_v<typename P::Element, double>)
        return __builtin_ia32_cmppd512_mask(a.r[0], b.r[0], predicate, static_cast<unsigned char>(0xff), 4);
    else if constexpr (std::is_same_v<typename P::Element, float>)
        return __builtin_ia32_cmpps512_mask(a.r[0], b.r[0], predicate, static_cast<unsigned short>(0xffff), 4);
    else
    {
        static_assert(std::is_same_v<typename P::Element, int32_t> && predicate == 0);
        return __builtin_ia32_pcmpeqd512_mask(a.r[0], b.r[0], static_cast<unsigned short>(0xffff));
    }
}
#define ORVELIN_SIMD_LANES(name, predicate)                                                                            \
    template <typename P> ORVELIN_SIMD_INLINE auto name(const P& a, const P& b) noexcept                               \
    {                                                                                                                  \
        return compareLanes<predicate>(a, b);                                                                          \
    }                                                                                                                  \
    template <typename P> ORVELIN_SIMD_INLINE auto name(const P& a, typename P::Element b) noexcept                    \
    {                                                                                                                  \
        return compareLanes<predicate>(a, broadcast<P>(b));                                                            \
    }
ORVELIN_SIMD_LANES(ltLanes, 1)
ORVELIN_SIMD_LANES(gtLanes, 14)
ORVELIN_SIMD_LANES(geLanes, 13)
ORVELIN_SIMD_LANES(eqLanes, 0)
#undef ORVELIN_SIMD_LANES

// m ? a : b lane by lane, for a mask from the comparisons above over the same register width.
template <typename P, typename M> ORVELIN_SIMD_INLINE P selectLanes(const M& m, const P& a, const P& b) noexcept
{
    if constexpr (inMaskRegister<P>)
    {
        using T = typename P::Element;
        P out;
        if constexpr (std::is_same_v<T, double>)
            out.r[0] = __builtin_ia32_blendmpd_512_mask(b.r[0], a.r[0], static_cast<unsigned char>(m));
        else if constexpr (std::is_same_v<T, float>)
            out.r[0] = __builtin_ia32_blendmps_512_mask(b.r[0], a.r[0], static_cast<unsigned short>(m));
        else
            out.r[0] = __builtin_ia32_blendmd_512_mask(b.r[0], a.r[0], static_cast<unsigned short>(m));
        return out;
    }
    else
        return select(m, a, b);
}
template <typename P, typename M>
ORVELIN_SIMD_INLINE P selectLanes(const M& m, typename P::Element a, const P& b) noexcept
{
    return selectLanes(m, broadcast<P>(a), b);
}

// a where m is set, else +0 (all bits clear), for a mask from the comparisons above (in a mask
// register, one zeroing masked move).
template <typename P, typename M> ORVELIN_SIMD_INLINE P keepLanes(const M& m, const P& a) noexcept
{
    using T = typename P::Element;
    if constexpr (inMaskRegister<P>)
    {
        P out;
        if constexpr (std::is_same_v<T, double>)
            out.r[0] = __builtin_ia32_movapd512_mask(a.r[0], typename P::Reg {}, static_cast<unsigned char>(m));
        else
        {
            static_assert(std::is_same_v<T, float>);
            out.r[0] = __builtin_ia32_movaps512_mask(a.r[0], typename P::Reg {}, static_cast<unsigned short>(m));
        }
        return out;
    }
    else
        return keep(m, a);
}

// A vector mask (all bits or none in each lane) as the comparisons above give masks.
template <typename P> ORVELIN_SIMD_INLINE auto lanesOf(const P& m) noexcept
{
    if constexpr (inMaskRegister<P>)
        return __builtin_ia32_cvtd2mask512(m.r[0]);
    else if constexpr (std::is_arithmetic_v<P>)
        return m != 0;
    else
        return m;
}

// Bit l set where lane l of m is set.
template <typename M> ORVELIN_SIMD_INLINE unsigned bitsOf(const M& m) noexcept
{
    if constexpr (std::is_integral_v<M>)
        return static_cast<unsigned>(m);
    else
        return laneBits(m);
}

// ~a & b lane by lane.
template <typename M> ORVELIN_SIMD_INLINE M andNotLanes(const M& a, const M& b) noexcept
{
    if constexpr (std::is_integral_v<M>)
        return static_cast<M>(~a & b);
    else
        return andNot(a, b);
}

// floor(x) for 0 <= x < 2^51 (exact, +0 below 1), doubles. With AVX the rounding instruction;
// else the nearest whole number (adding 2^52 leaves no fraction bits, and taking it off again is
// exact), less one where that rounded up.
template <typename P> ORVELIN_SIMD_INLINE P floorOfPositive(const P& x) noexcept
{
    // Rounded down, the inexact result not flagged (rounding control 0x09).
    if constexpr (sizeof(typename P::Reg) == 64)
    {
        P out;
        out.r[0] = __builtin_ia32_rndscalepd_mask(x.r[0], 0x09, x.r[0], static_cast<unsigned char>(0xff), 4);
        return out;
    }
    else if constexpr (sizeof(typename P::Reg) == 32)
    {
        P out;
        out.r[0] = __builtin_ia32_roundpd256(x.r[0], 0x09);
        return out;
    }
    else
    {
        const P nearest = (x + 4503599627371496.0) - 4503599627371496.0;
        return select(gt(nearest, x), nearest - 1.0, nearest);
    }
}

// The same on one double.
ORVELIN_SIMD_INLINE double floorOfPositive(double x) noexcept
{
    return std::floor(x);
}

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
