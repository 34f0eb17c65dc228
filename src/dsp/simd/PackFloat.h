#pragma once

// Floating-point helpers on the pack type (magnitude, minimum and maximum, finiteness,
// conversions between floats, integers and doubles), and turning rows into lanes.

#include "dsp/simd/PackCompare.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// No vector is ever passed (see PackCore.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

// ---------------------------------------------------------------------------------------------
// Floating-point helpers.

template <typename T, int W, int N> ORVELIN_SIMD_INLINE Pack<T, W, N> abs(const Pack<T, W, N>& a) noexcept
{
    using I = MaskElement<T>;
    return keep(broadcast<Pack<I, W, N>>(std::numeric_limits<I>::max()), a);
}

template <typename T, int W, int N> ORVELIN_SIMD_INLINE Pack<T, W, N> negate(const Pack<T, W, N>& a) noexcept
{
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = detail::xorBits(a.r[i], broadcast<Pack<T, W, N>>(static_cast<T>(-0.0)).r[0]);
    return out;
}

// min: a < b ? a : b lane by lane; max: a > b ? a : b (MINPS/MAXPS a, b: b where either is NaN,
// and where they are equal). A plain value stands for itself in every lane.
#define ORVELIN_SIMD_MIN_MAX(name)                                                                                     \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> name(const Pack<T, W, N>& a, const Pack<T, W, N>& b) noexcept                    \
    {                                                                                                                  \
        Pack<T, W, N> out;                                                                                             \
        for (int i = 0; i < N; ++i)                                                                                    \
        {                                                                                                              \
            if constexpr (std::is_same_v<T, float> && W == 4)                                                          \
                out.r[i] = __builtin_ia32_##name##ps(a.r[i], b.r[i]);                                                  \
            else if constexpr (std::is_same_v<T, float> && W == 8)                                                     \
                out.r[i] = __builtin_ia32_##name##ps256(a.r[i], b.r[i]);                                               \
            else if constexpr (std::is_same_v<T, float> && W == 16)                                                    \
                out.r[i] =                                                                                             \
                    __builtin_ia32_##name##ps512_mask(a.r[i], b.r[i], b.r[i], static_cast<unsigned short>(0xffff), 4); \
            else if constexpr (W == 2)                                                                                 \
                out.r[i] = __builtin_ia32_##name##pd(a.r[i], b.r[i]);                                                  \
            else if constexpr (W == 8)                                                                                 \
                out.r[i] =                                                                                             \
                    __builtin_ia32_##name##pd512_mask(a.r[i], b.r[i], b.r[i], static_cast<unsigned char>(0xff), 4);    \
            else                                                                                                       \
                out.r[i] = __builtin_ia32_##name##pd256(a.r[i], b.r[i]);                                               \
        }                                                                                                              \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> name(const Pack<T, W, N>& a, std::type_identity_t<T> b) noexcept                 \
    {                                                                                                                  \
        return name(a, broadcast<Pack<T, W, N>>(b));                                                                   \
    }                                                                                                                  \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> name(std::type_identity_t<T> a, const Pack<T, W, N>& b) noexcept                 \
    {                                                                                                                  \
        return name(broadcast<Pack<T, W, N>>(a), b);                                                                   \
    }
ORVELIN_SIMD_MIN_MAX(min)
ORVELIN_SIMD_MIN_MAX(max)
#undef ORVELIN_SIMD_MIN_MAX

// Where |a| is below infinity (NaN and +-inf not).
template <typename T, int W, int N> ORVELIN_SIMD_INLINE MaskOf<T, W, N> finite(const Pack<T, W, N>& a) noexcept
{
    return lt(abs(a), std::numeric_limits<T>::infinity());
}

// Float lanes rounded toward zero to int32 (CVTTPS2DQ: out-of-range and NaN give INT32_MIN).
template <int W, int N> ORVELIN_SIMD_INLINE Pack<int32_t, W, N> truncate(const Pack<float, W, N>& a) noexcept
{
    Pack<int32_t, W, N> out;
    for (int i = 0; i < N; ++i)
    {
        if constexpr (W == 4)
            out.r[i] = __builtin_ia32_cvttps2dq(a.r[i]);
        else if constexpr (W == 16)
            out.r[i] = __builtin_ia32_cvttps2dq512_mask(a.r[i], Register<int32_t, 16> {},
                                                        static_cast<unsigned short>(0xffff), 4);
        else
            out.r[i] = __builtin_ia32_cvttps2dq256(a.r[i]);
    }
    return out;
}

template <int W, int N> ORVELIN_SIMD_INLINE Pack<float, W, N> toFloat(const Pack<int32_t, W, N>& a) noexcept
{
    Pack<float, W, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = __builtin_convertvector(a.r[i], Register<float, W>);
    return out;
}

// The correctly rounded square root of each float lane (SQRTPS), as std::sqrt gives it.
template <int W, int N> ORVELIN_SIMD_INLINE Pack<float, W, N> sqrt(const Pack<float, W, N>& a) noexcept
{
    static_assert(W == 4 || W == 8, "four or eight floats a register");
    Pack<float, W, N> out;
    for (int i = 0; i < N; ++i)
    {
        if constexpr (W == 8)
            out.r[i] = __builtin_ia32_sqrtps256(a.r[i]);
        else
            out.r[i] = __builtin_ia32_sqrtps(a.r[i]);
    }
    return out;
}

// 2^n for whole n within the normal range.
template <int W, int N> ORVELIN_SIMD_INLINE Pack<float, W, N> pow2(const Pack<int32_t, W, N>& n) noexcept
{
    return bitcast<float>(shiftLeft(n + 127, 23));
}

// The low and high halves of each float register as doubles, and back (rounded to nearest).
template <int W> ORVELIN_SIMD_INLINE Pack<double, W / 2> lowToDouble(const Pack<float, W>& a) noexcept
{
    Pack<double, W / 2> out;
    if constexpr (W == 4)
        out.r[0] = __builtin_ia32_cvtps2pd(a.r[0]);
    else if constexpr (W == 16)
        out.r[0] = __builtin_ia32_cvtps2pd512_mask(__builtin_shufflevector(a.r[0], a.r[0], 0, 1, 2, 3, 4, 5, 6, 7),
                                                   Register<double, 8> {}, static_cast<unsigned char>(0xff), 4);
    else
        out.r[0] = __builtin_ia32_cvtps2pd256(__builtin_ia32_ps_ps256(a.r[0]));
    return out;
}

template <int W> ORVELIN_SIMD_INLINE Pack<double, W / 2> highToDouble(const Pack<float, W>& a) noexcept
{
    Pack<double, W / 2> out;
    if constexpr (W == 4)
        out.r[0] = __builtin_ia32_cvtps2pd(__builtin_ia32_movhlps(a.r[0], a.r[0]));
    else if constexpr (W == 16)
        out.r[0] =
            __builtin_ia32_cvtps2pd512_mask(__builtin_shufflevector(a.r[0], a.r[0], 8, 9, 10, 11, 12, 13, 14, 15),
                                            Register<double, 8> {}, static_cast<unsigned char>(0xff), 4);
    else
        out.r[0] = __builtin_ia32_cvtps2pd256(__builtin_ia32_vextractf128_ps256(a.r[0], 1));
    return out;
}

template <int H>
ORVELIN_SIMD_INLINE Pack<float, 2 * H> fromDoubles(const Pack<double, H>& low, const Pack<double, H>& high) noexcept
{
    Pack<float, 2 * H> out;
    if constexpr (H == 2)
        out.r[0] = __builtin_ia32_movlhps(__builtin_ia32_cvtpd2ps(low.r[0]), __builtin_ia32_cvtpd2ps(high.r[0]));
    else if constexpr (H == 8)
    {
        // Rounded to nearest (the current rounding mode, 4), as the narrower conversions round.
        const Register<float, 8> l =
            __builtin_ia32_cvtpd2ps512_mask(low.r[0], Register<float, 8> {}, static_cast<unsigned char>(0xff), 4);
        const Register<float, 8> h =
            __builtin_ia32_cvtpd2ps512_mask(high.r[0], Register<float, 8> {}, static_cast<unsigned char>(0xff), 4);
        // One insert of the high half (VINSERTF32X8): a shuffle of the two halves is built as a
        // move of each half and a lane shuffle.
        out.r[0] = __builtin_ia32_insertf32x8_mask(__builtin_ia32_ps512_256ps(l), h, 1, Register<float, 16> {},
                                                   static_cast<unsigned short>(0xffff));
    }
    else
        out.r[0] = __builtin_ia32_vinsertf128_ps256(__builtin_ia32_ps256_ps(__builtin_ia32_cvtpd2ps256(low.r[0])),
                                                    __builtin_ia32_cvtpd2ps256(high.r[0]), 1);
    return out;
}

// A float sample type's lanes as doubles, in as many parts as that takes: the two halves of a
// float pack, or one double for a plain float (see DoubleParts below); and back, rounded to
// nearest.
template <int W> ORVELIN_SIMD_INLINE void toDoubleParts(const Pack<float, W>& a, Pack<double, W / 2>* parts) noexcept
{
    parts[0] = lowToDouble(a);
    parts[1] = highToDouble(a);
}
template <int H> ORVELIN_SIMD_INLINE Pack<float, 2 * H> fromDoubleParts(const Pack<double, H>* parts) noexcept
{
    return fromDoubles(parts[0], parts[1]);
}

// ---------------------------------------------------------------------------------------------
// Turning rows into lanes: for a kernel whose values arrive one row per sample (a value per voice)
// and that runs samples side by side.

// Rows of four floats. A register of eight floats holds two rows side by side, one in each half.
using Four = Register<float, 4>;
using Eight = Register<float, 8>;

// The four rows a, b, c, d as columns (in a register of eight, each half on its own).
template <typename R> ORVELIN_SIMD_INLINE void transposeFours(R& a, R& b, R& c, R& d) noexcept
{
    if constexpr (std::is_same_v<R, Four>)
    {
        const R t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        const R t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
        const R t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
        const R t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
        b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
        c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
        d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    }
    else
    {
        static_assert(std::is_same_v<R, Eight>, "rows of four in registers of four or eight floats");
        const R t0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const R t1 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const R t2 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const R t3 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        a = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
        b = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
        c = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        d = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// W rows of one register each (W 4 or 8): lane j of rows[k] becomes lane k of rows[j].
template <int W> ORVELIN_SIMD_INLINE void transpose(Pack<float, W> (&rows)[W]) noexcept
{
    static_assert(W == 4 || W == 8);
    if constexpr (W == 4)
        transposeFours(rows[0].r[0], rows[1].r[0], rows[2].r[0], rows[3].r[0]);
    else
    {
        // Rows 0..3 and rows 4..7 in each 128-bit half, then the halves.
        Eight s[8];
        for (int k = 0; k < 8; ++k)
            s[k] = rows[k].r[0];
        transposeFours(s[0], s[1], s[2], s[3]);
        transposeFours(s[4], s[5], s[6], s[7]);
        for (int k = 0; k < 4; ++k)
        {
            rows[k].r[0] = __builtin_shufflevector(s[k], s[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            rows[k + 4].r[0] = __builtin_shufflevector(s[k], s[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
}

// A mask of W lanes from W flags in memory: all bits set where p[l] holds.
template <int W> ORVELIN_SIMD_INLINE Pack<int32_t, W> maskOfFlags(const bool* p) noexcept
{
    static_assert(W == 4 || W == 8);
    using Bytes = Register<char, 16>;
    Bytes bytes {};
    std::memcpy(&bytes, p, W);
    Register<int32_t, W> words;
    if constexpr (W == 8)
        words = __builtin_ia32_pmovzxbd256(bytes);
    else
    {
        // Each byte widened by zero bytes above it (two unpacks on the baseline).
        const Bytes zero {};
        words = reinterpret_cast<Register<int32_t, 4>>(
            __builtin_shufflevector(bytes, zero, 0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3, 16, 16, 16));
    }
    Pack<int32_t, W> out;
    out.r[0] = words;
    return gt(out, 0);
}

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
