#pragma once

// Comparisons on the pack type and what their masks do: selection, masking and lane tests, in
// vector registers and, for 16-float kernels, in the AVX-512 mask registers.

#include "dsp/simd/PackCore.h"

#include <cstdint>
#include <limits>
#include <type_traits>

// No vector is ever passed (see PackCore.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

// ---------------------------------------------------------------------------------------------
// Comparisons: ordered, so false wherever a NaN takes part.

namespace detail
{
// A comparison of 512-bit float registers as the CMPPS predicate `predicate`, its lanes set from
// the mask register: GCC's generic comparison of such vectors may be taken apart lane by lane.
template <int predicate>
ORVELIN_SIMD_INLINE Register<int32_t, 16> compareWide(Register<float, 16> a, Register<float, 16> b) noexcept
{
    return __builtin_ia32_cvtmask2d512(
        __builtin_ia32_cmpps512_mask(a, b, predicate, static_cast<unsigned short>(0xffff), 4));
}
template <int predicate>
ORVELIN_SIMD_INLINE Register<int64_t, 8> compareWide(Register<double, 8> a, Register<double, 8> b) noexcept
{
    return reinterpret_cast<Register<int64_t, 8>>(__builtin_ia32_cvtmask2q512(
        __builtin_ia32_cmppd512_mask(a, b, predicate, static_cast<unsigned char>(0xff), 4)));
}
// Integer lanes: EQ and GT only (predicate 0 or 14, as for the floats); signed.
template <int predicate>
ORVELIN_SIMD_INLINE Register<int32_t, 16> compareWide(Register<int32_t, 16> a, Register<int32_t, 16> b) noexcept
{
    static_assert(predicate == 0 || predicate == 14 || predicate == 1);
    if constexpr (predicate == 0)
        return __builtin_ia32_cvtmask2d512(__builtin_ia32_pcmpeqd512_mask(a, b, static_cast<unsigned short>(0xffff)));
    else if constexpr (predicate == 14)
        return __builtin_ia32_cvtmask2d512(__builtin_ia32_pcmpgtd512_mask(a, b, static_cast<unsigned short>(0xffff)));
    else
        return __builtin_ia32_cvtmask2d512(__builtin_ia32_pcmpgtd512_mask(b, a, static_cast<unsigned short>(0xffff)));
}
// Whether compareWide takes registers of T, W lanes wide.
template <typename T, int W> constexpr bool comparesWide = sizeof(T) * W == 64;

// The same for 256-bit registers, as the VEX comparisons (a vector of all-ones lanes where it
// holds). GCC's generic comparison of such vectors gives the same lanes where only AVX2 is on, but
// inside code built for AVX-512VL it would produce a mask register's type, and in the shared
// inline functions (built without that target) it is taken apart lane by lane.
template <int predicate>
ORVELIN_SIMD_INLINE Register<int32_t, 8> compareHalf(Register<float, 8> a, Register<float, 8> b) noexcept
{
    return reinterpret_cast<Register<int32_t, 8>>(__builtin_ia32_cmpps256(a, b, predicate));
}
template <int predicate>
ORVELIN_SIMD_INLINE Register<int64_t, 4> compareHalf(Register<double, 4> a, Register<double, 4> b) noexcept
{
    return reinterpret_cast<Register<int64_t, 4>>(__builtin_ia32_cmppd256(a, b, predicate));
}
// Integer lanes (the predicates as for the floats); signed.
template <int predicate>
ORVELIN_SIMD_INLINE Register<int32_t, 8> compareHalf(Register<int32_t, 8> a, Register<int32_t, 8> b) noexcept
{
    static_assert(predicate == 0 || predicate == 14 || predicate == 1 || predicate == 2 || predicate == 13);
    if constexpr (predicate == 0)
        return __builtin_ia32_pcmpeqd256(a, b);
    else if constexpr (predicate == 14)
        return __builtin_ia32_pcmpgtd256(a, b);
    else if constexpr (predicate == 1)
        return __builtin_ia32_pcmpgtd256(b, a);
    else if constexpr (predicate == 2)
        return ~__builtin_ia32_pcmpgtd256(a, b);
    else
        return ~__builtin_ia32_pcmpgtd256(b, a);
}
template <typename T, int W>
constexpr bool comparesHalf = sizeof(T) * W == 32 && (std::is_floating_point_v<T> || std::is_same_v<T, int32_t>);
} // namespace detail

#define ORVELIN_SIMD_COMPARE(name, op, predicate)                                                                      \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE MaskOf<T, W, N> name(const Pack<T, W, N>& a, const Pack<T, W, N>& b) noexcept                  \
    {                                                                                                                  \
        MaskOf<T, W, N> out;                                                                                           \
        for (int i = 0; i < N; ++i)                                                                                    \
        {                                                                                                              \
            if constexpr (detail::comparesWide<T, W>)                                                                  \
                out.r[i] = detail::compareWide<predicate>(a.r[i], b.r[i]);                                             \
            else if constexpr (detail::comparesHalf<T, W>)                                                             \
                out.r[i] = detail::compareHalf<predicate>(a.r[i], b.r[i]);                                             \
            else                                                                                                       \
                out.r[i] = a.r[i] op b.r[i];                                                                           \
        }                                                                                                              \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE MaskOf<T, W, N> name(const Pack<T, W, N>& a, std::type_identity_t<T> b) noexcept               \
    {                                                                                                                  \
        if constexpr (detail::comparesWide<T, W> || detail::comparesHalf<T, W>)                                        \
            return name(a, broadcast<Pack<T, W, N>>(b));                                                               \
        MaskOf<T, W, N> out;                                                                                           \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = a.r[i] op b;                                                                                    \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE MaskOf<T, W, N> name(std::type_identity_t<T> a, const Pack<T, W, N>& b) noexcept               \
    {                                                                                                                  \
        if constexpr (detail::comparesWide<T, W> || detail::comparesHalf<T, W>)                                        \
            return name(broadcast<Pack<T, W, N>>(a), b);                                                               \
        MaskOf<T, W, N> out;                                                                                           \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = a op b.r[i];                                                                                    \
        return out;                                                                                                    \
    }
// Predicates: ordered, so false wherever a NaN takes part, as the operators give.
ORVELIN_SIMD_COMPARE(lt, <, 1)   // LT_OS
ORVELIN_SIMD_COMPARE(le, <=, 2)  // LE_OS
ORVELIN_SIMD_COMPARE(gt, >, 14)  // GT_OS
ORVELIN_SIMD_COMPARE(ge, >=, 13) // GE_OS
ORVELIN_SIMD_COMPARE(eq, ==, 0)  // EQ_OQ
#undef ORVELIN_SIMD_COMPARE

// ---------------------------------------------------------------------------------------------
// Selection and masking. Masks hold all bits or none in each lane.

// m ? a : b lane by lane.
template <typename T, int W, int N, typename M>
ORVELIN_SIMD_INLINE Pack<T, W, N> select(const Pack<M, W, N>& m, const Pack<T, W, N>& a,
                                         const Pack<T, W, N>& b) noexcept
{
    static_assert(sizeof(M) == sizeof(T));
    using R = typename Pack<T, W, N>::Reg;
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
    {
        if constexpr (sizeof(R) == 32 && std::is_same_v<T, float>)
            out.r[i] = __builtin_ia32_blendvps256(b.r[i], a.r[i], reinterpret_cast<R>(m.r[i]));
        else if constexpr (sizeof(R) == 32 && std::is_same_v<T, double>)
            out.r[i] = __builtin_ia32_blendvpd256(b.r[i], a.r[i], reinterpret_cast<R>(m.r[i]));
        else if constexpr (sizeof(R) == 32)
            out.r[i] = reinterpret_cast<R>(__builtin_ia32_pblendvb256(reinterpret_cast<Register<char, 32>>(b.r[i]),
                                                                      reinterpret_cast<Register<char, 32>>(a.r[i]),
                                                                      reinterpret_cast<Register<char, 32>>(m.r[i])));
        else if constexpr (std::is_floating_point_v<T>)
        {
            const R mask = reinterpret_cast<R>(m.r[i]);
            out.r[i] = detail::orBits(detail::andBits(mask, a.r[i]), detail::andNotBits(mask, b.r[i]));
        }
        else
        {
            const R mask = reinterpret_cast<R>(m.r[i]);
            out.r[i] = (mask & a.r[i]) | (~mask & b.r[i]);
        }
    }
    return out;
}

template <typename T, int W, int N, typename M>
ORVELIN_SIMD_INLINE Pack<T, W, N> select(const Pack<M, W, N>& m, std::type_identity_t<T> a,
                                         const Pack<T, W, N>& b) noexcept
{
    return select(m, broadcast<Pack<T, W, N>>(a), b);
}

// a where m is set, else +0 (all bits clear).
template <typename T, int W, int N, typename M>
ORVELIN_SIMD_INLINE Pack<T, W, N> keep(const Pack<M, W, N>& m, const Pack<T, W, N>& a) noexcept
{
    static_assert(sizeof(M) == sizeof(T));
    using R = typename Pack<T, W, N>::Reg;
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            const R mask = reinterpret_cast<R>(m.r[i]);
            out.r[i] = detail::andBits(mask, a.r[i]);
        }
        else
            out.r[i] = reinterpret_cast<R>(m.r[i]) & a.r[i];
    }
    return out;
}

// +0 where m is set, else a.
template <typename T, int W, int N, typename M>
ORVELIN_SIMD_INLINE Pack<T, W, N> clearWhere(const Pack<M, W, N>& m, const Pack<T, W, N>& a) noexcept
{
    static_assert(sizeof(M) == sizeof(T));
    using R = typename Pack<T, W, N>::Reg;
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            const R mask = reinterpret_cast<R>(m.r[i]);
            out.r[i] = detail::andNotBits(mask, a.r[i]);
        }
        else
            out.r[i] = ~reinterpret_cast<R>(m.r[i]) & a.r[i];
    }
    return out;
}

// Bit l set where lane l of m is set (float-sized or double-sized lanes).
template <typename M, int W, int N> ORVELIN_SIMD_INLINE unsigned laneBits(const Pack<M, W, N>& m) noexcept
{
    unsigned bits = 0;
    for (int i = 0; i < N; ++i)
    {
        unsigned b;
        if constexpr (sizeof(M) == 4 && W == 4)
            b = static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<Register<float, 4>>(m.r[i])));
        else if constexpr (sizeof(M) == 4 && W == 8)
            b = static_cast<unsigned>(__builtin_ia32_movmskps256(reinterpret_cast<Register<float, 8>>(m.r[i])));
        else if constexpr (sizeof(M) == 4 && W == 16)
        {
            // No MOVMSKPS this wide: its two halves.
            const auto v = reinterpret_cast<Register<float, 16>>(m.r[i]);
            const Register<float, 8> low = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
            const Register<float, 8> high = __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
            b = static_cast<unsigned>(__builtin_ia32_movmskps256(low)) |
                (static_cast<unsigned>(__builtin_ia32_movmskps256(high)) << 8);
        }
        else if constexpr (sizeof(M) == 8 && W == 2)
            b = static_cast<unsigned>(__builtin_ia32_movmskpd(reinterpret_cast<Register<double, 2>>(m.r[i])));
        else if constexpr (sizeof(M) == 8 && W == 8)
            b = static_cast<unsigned>(__builtin_ia32_cvtq2mask512(reinterpret_cast<Register<long long, 8>>(m.r[i])));
        else
            b = static_cast<unsigned>(__builtin_ia32_movmskpd256(reinterpret_cast<Register<double, 4>>(m.r[i])));
        bits |= b << (W * i);
    }
    return bits;
}

template <typename M, int W, int N> constexpr unsigned everyLane(const Pack<M, W, N>&) noexcept
{
    return W * N >= 32 ? ~0u : (1u << (W * N)) - 1u;
}

// ---------------------------------------------------------------------------------------------
// Comparisons of 16-float registers kept in AVX-512 mask registers.
//
// The vector masks above cost a 16-lane kernel twice: a VPMOVM2D builds each one from the
// comparison's mask register, and each select then takes a VPTERNLOGD (often with a copy, as it
// overwrites an operand) and holds the mask in a vector register meanwhile. On the mask register
// itself a select is one masked move. Kernels built for AVX-512 whose masks only feed selects and
// lane tests may keep them in this form instead, with the same results bit for bit.
template <int N> struct BitMask
{
    unsigned short r[N]; // bit l: lane l of register i
};

#define ORVELIN_SIMD_MASK_BITS(name, bits)                                                                             \
    template <int N> ORVELIN_SIMD_INLINE BitMask<N> name(const BitMask<N>& a, const BitMask<N>& b) noexcept            \
    {                                                                                                                  \
        BitMask<N> out;                                                                                                \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = static_cast<unsigned short>(bits);                                                              \
        return out;                                                                                                    \
    }
ORVELIN_SIMD_MASK_BITS(operator&, a.r[i] & b.r[i])
ORVELIN_SIMD_MASK_BITS(andNot, ~a.r[i] & b.r[i])
#undef ORVELIN_SIMD_MASK_BITS

// m ? a : b lane by lane (VBLENDMPS).
template <int N>
ORVELIN_SIMD_INLINE Pack<float, 16, N> select(const BitMask<N>& m, const Pack<float, 16, N>& a,
                                              const Pack<float, 16, N>& b) noexcept
{
    Pack<float, 16, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = __builtin_ia32_blendmps_512_mask(b.r[i], a.r[i], m.r[i]);
    return out;
}
// a where m is set, else +0 (a zeroing masked move).
template <int N> ORVELIN_SIMD_INLINE Pack<float, 16, N> keep(const BitMask<N>& m, const Pack<float, 16, N>& a) noexcept
{
    Pack<float, 16, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = __builtin_ia32_movaps512_mask(a.r[i], Register<float, 16> {}, m.r[i]);
    return out;
}

template <int N> ORVELIN_SIMD_INLINE unsigned laneBits(const BitMask<N>& m) noexcept
{
    static_assert(N <= 2, "32 lanes at most");
    unsigned bits = 0;
    for (int i = 0; i < N; ++i)
        bits |= static_cast<unsigned>(m.r[i]) << (16 * i);
    return bits;
}

template <int N> constexpr unsigned everyLane(const BitMask<N>&) noexcept
{
    return N >= 2 ? ~0u : 0xffffu;
}

// Whether every lane of m is set: the registers' masks ANDed first, so there is one lane test
// however many registers the pack has.
template <typename M, int W, int N> ORVELIN_SIMD_INLINE bool allSet(const Pack<M, W, N>& m) noexcept
{
    Pack<M, W, 1> all;
    all.r[0] = m.r[0];
    for (int i = 1; i < N; ++i)
        all.r[0] &= m.r[i];
    return laneBits(all) == everyLane(all);
}

template <int N> ORVELIN_SIMD_INLINE bool allSet(const BitMask<N>& m) noexcept
{
    unsigned bits = 0xffffu;
    for (int i = 0; i < N; ++i)
        bits &= m.r[i];
    return bits == 0xffffu;
}

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
