#pragma once

// Moving runs of four floats between W places and four packs of W lanes (a transpose): how lane
// kernels take state kept per object (four or more neighbouring members of each) into registers,
// and give it back.

#include "dsp/simd/SimdPack.h"

#include <cstring>
#include <type_traits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

namespace detail
{
// Rows a..d of four floats turned into their columns, in place.
ORVELIN_SIMD_INLINE void transpose4(Register<float, 4>& a, Register<float, 4>& b, Register<float, 4>& c,
                                    Register<float, 4>& d) noexcept
{
    const Register<float, 4> t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Register<float, 4> t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Register<float, 4> t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Register<float, 4> t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Four rows rows[first + l] + offset (l < 4) as their four columns.
ORVELIN_SIMD_INLINE void columnsOfFour(const float* const* rows, int first, int offset,
                                       Register<float, 4> (&out)[4]) noexcept
{
    for (int l = 0; l < 4; ++l)
        std::memcpy(&out[l], rows[first + l] + offset, sizeof(out[l]));
    transpose4(out[0], out[1], out[2], out[3]);
}

// Columns back to the first `real` (up to four) rows rows[first + l] + offset.
ORVELIN_SIMD_INLINE void rowsOfFour(Register<float, 4> (&in)[4], float* const* rows, int first, int offset,
                                    int real) noexcept
{
    transpose4(in[0], in[1], in[2], in[3]);
    for (int l = 0; l < real; ++l)
        std::memcpy(rows[first + l] + offset, &in[l], sizeof(in[l]));
}
} // namespace detail

// Lane l of out[k] takes rows[l][offset + k], for the W rows rows[0 .. W - 1].
template <int W>
ORVELIN_SIMD_INLINE void loadColumns4(const float* const* rows, int offset, Pack<float, W> (&out)[4]) noexcept
{
    if constexpr (W == 4)
    {
        Register<float, 4> c[4];
        detail::columnsOfFour(rows, 0, offset, c);
        for (int k = 0; k < 4; ++k)
            out[k].r[0] = c[k];
    }
    else if constexpr (W == 8)
    {
        Register<float, 4> low[4];
        Register<float, 4> high[4];
        detail::columnsOfFour(rows, 0, offset, low);
        detail::columnsOfFour(rows, 4, offset, high);
        for (int k = 0; k < 4; ++k)
            out[k].r[0] = __builtin_shufflevector(low[k], high[k], 0, 1, 2, 3, 4, 5, 6, 7);
    }
    else
    {
        alignas(64) float columns[4][W];
        for (int l = 0; l < W; ++l)
            for (int k = 0; k < 4; ++k)
                columns[k][l] = rows[l][offset + k];
        for (int k = 0; k < 4; ++k)
            out[k] = load<Pack<float, W>>(columns[k]);
    }
}

// The other way: rows[l][offset + k] takes lane l of in[k], for the first `real` (up to W) rows.
template <int W>
ORVELIN_SIMD_INLINE void storeColumns4(const Pack<float, W> (&in)[4], float* const* rows, int offset, int real) noexcept
{
    if constexpr (W == 4)
    {
        Register<float, 4> c[4] = {in[0].r[0], in[1].r[0], in[2].r[0], in[3].r[0]};
        detail::rowsOfFour(c, rows, 0, offset, real);
    }
    else if constexpr (W == 8)
    {
        Register<float, 4> low[4];
        Register<float, 4> high[4];
        for (int k = 0; k < 4; ++k)
        {
            low[k] = __builtin_shufflevector(in[k].r[0], in[k].r[0], 0, 1, 2, 3);
            high[k] = __builtin_shufflevector(in[k].r[0], in[k].r[0], 4, 5, 6, 7);
        }
        detail::rowsOfFour(low, rows, 0, offset, real < 4 ? real : 4);
        if (real > 4)
            detail::rowsOfFour(high, rows, 4, offset, real - 4);
    }
    else
    {
        alignas(64) float columns[4][W];
        for (int k = 0; k < 4; ++k)
            store(columns[k], in[k]);
        for (int l = 0; l < real; ++l)
            for (int k = 0; k < 4; ++k)
                rows[l][offset + k] = columns[k][l];
    }
}

// Pairs of neighbouring members of objects as a member each: from a and b, each the pairs of
// one or two objects side by side (registers of four floats or two doubles), `first` takes the
// first of every pair and `second` the second, a's objects' before b's.
template <typename R> ORVELIN_SIMD_INLINE void unzipPairs(R a, R b, R& first, R& second) noexcept
{
    if constexpr (std::is_same_v<R, Register<double, 2>>)
    {
        first = __builtin_shufflevector(a, b, 0, 2);
        second = __builtin_shufflevector(a, b, 1, 3);
    }
    else
    {
        static_assert(std::is_same_v<R, Register<float, 4>>, "pairs in registers of four floats or two doubles");
        first = __builtin_shufflevector(a, b, 0, 2, 4, 6);
        second = __builtin_shufflevector(a, b, 1, 3, 5, 7);
    }
}

// And back: the pairs of members first[l], second[l], lane after lane, the first half of them in
// low and the rest in high.
template <typename R> ORVELIN_SIMD_INLINE void zipPairs(R first, R second, R& low, R& high) noexcept
{
    if constexpr (std::is_same_v<R, Register<double, 2>>)
    {
        low = __builtin_shufflevector(first, second, 0, 2);
        high = __builtin_shufflevector(first, second, 1, 3);
    }
    else
    {
        static_assert(std::is_same_v<R, Register<float, 4>>, "pairs in registers of four floats or two doubles");
        low = __builtin_shufflevector(first, second, 0, 4, 1, 5);
        high = __builtin_shufflevector(first, second, 2, 6, 3, 7);
    }
}

// Two floats from each of a and b, side by side.
ORVELIN_SIMD_INLINE Register<float, 4> loadPairs(const float* a, const float* b) noexcept
{
    double pairA;
    double pairB;
    std::memcpy(&pairA, a, sizeof pairA);
    std::memcpy(&pairB, b, sizeof pairB);
    return reinterpret_cast<Register<float, 4>>(Register<double, 2> {pairA, pairB});
}

// The rows a..d of four floats as their columns, in place.
ORVELIN_SIMD_INLINE void transpose4(Register<float, 4>& a, Register<float, 4>& b, Register<float, 4>& c,
                                    Register<float, 4>& d) noexcept
{
    detail::transpose4(a, b, c, d);
}

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
