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
    const Register<float, 4> t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Register<float, 4> t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Register<float, 4> t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Register<float, 4> t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
