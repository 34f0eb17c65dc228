#pragma once

// Moves and tests on the pack type (SimdPack.h) for kernels that take their lanes' values from
// objects of their own, one object per lane: rows of four floats moved in and out of lanes, and
// whether every lane of a comparison holds.

#include "dsp/simd/SimdPack.h"

#include <type_traits>

// GCC notes that 32-byte vectors are passed differently with and without AVX; none is ever
// passed: everything below is inlined into the kernels.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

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

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
