#pragma once

// The pack type's operations on a plain float (or double), so that a kernel written over its
// sample type compiles for one value as well as for a pack, with the same result for every
// input, NaN included.

#include "dsp/simd/PackFloat.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

// No vector is ever passed (see PackCore.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

// One plain-value operation a line: its result type, name, parameters and value.
#define ORVELIN_SIMD_SCALAR(R, name, params, value)                                                                    \
    ORVELIN_SIMD_INLINE R name params noexcept                                                                         \
    {                                                                                                                  \
        return value;                                                                                                  \
    }
// A comparison gives a bool.
ORVELIN_SIMD_SCALAR(bool, lt, (float a, float b), a < b)
ORVELIN_SIMD_SCALAR(bool, le, (float a, float b), a <= b)
ORVELIN_SIMD_SCALAR(bool, gt, (float a, float b), a > b)
ORVELIN_SIMD_SCALAR(bool, ge, (float a, float b), a >= b)
ORVELIN_SIMD_SCALAR(bool, lt, (double a, double b), a < b)
ORVELIN_SIMD_SCALAR(bool, gt, (double a, double b), a > b)
ORVELIN_SIMD_SCALAR(bool, ge, (double a, double b), a >= b)
ORVELIN_SIMD_SCALAR(bool, eq, (double a, double b), a == b)
ORVELIN_SIMD_SCALAR(bool, eq, (int32_t a, int32_t b), a == b)
ORVELIN_SIMD_SCALAR(float, select, (bool m, float a, float b), m ? a : b)
ORVELIN_SIMD_SCALAR(double, select, (bool m, double a, double b), m ? a : b)
ORVELIN_SIMD_SCALAR(int32_t, select, (bool m, int32_t a, int32_t b), m ? a : b)
ORVELIN_SIMD_SCALAR(float, keep, (bool m, float a), m ? a : 0.0f)
ORVELIN_SIMD_SCALAR(double, keep, (bool m, double a), m ? a : 0.0)
ORVELIN_SIMD_SCALAR(float, clearWhere, (bool m, float a), m ? 0.0f : a)
ORVELIN_SIMD_SCALAR(float, abs, (float a), std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7fffffffu))
ORVELIN_SIMD_SCALAR(float, negate, (float a), std::bit_cast<float>(std::bit_cast<uint32_t>(a) ^ 0x80000000u))
ORVELIN_SIMD_SCALAR(float, min, (float a, float b), a < b ? a : b)
ORVELIN_SIMD_SCALAR(float, max, (float a, float b), a > b ? a : b)
ORVELIN_SIMD_SCALAR(double, max, (double a, double b), a > b ? a : b)
ORVELIN_SIMD_SCALAR(bool, finite, (float a), abs(a) < std::numeric_limits<float>::infinity())
ORVELIN_SIMD_SCALAR(bool, andNot, (bool a, bool b), !a && b)
// Right shifts are logical, as the packs' are.
ORVELIN_SIMD_SCALAR(int32_t, shiftLeft, (int32_t a, int n), static_cast<int32_t>(static_cast<uint32_t>(a) << n))
ORVELIN_SIMD_SCALAR(int32_t, shiftRight, (int32_t a, int n), static_cast<int32_t>(static_cast<uint32_t>(a) >> n))
// Rounded toward zero, for values within the int32 range (as CVTTPS2DQ within it).
ORVELIN_SIMD_SCALAR(int32_t, truncate, (float a), static_cast<int32_t>(a))
ORVELIN_SIMD_SCALAR(float, toFloat, (int32_t a), static_cast<float>(a))
ORVELIN_SIMD_SCALAR(float, pow2, (int32_t n), std::bit_cast<float>(static_cast<uint32_t>(n + 127) << 23))
ORVELIN_SIMD_SCALAR(unsigned, laneBits, (bool m), m ? 1u : 0u)
ORVELIN_SIMD_SCALAR(float, fromDoubleParts, (const double* parts), static_cast<float>(parts[0]))
#undef ORVELIN_SIMD_SCALAR
constexpr unsigned everyLane(bool) noexcept
{
    return 1u;
}

// A plain value's load and store, as a pack's.
template <typename T> ORVELIN_SIMD_INLINE T load(const T* p) noexcept
{
    return *p;
}
template <typename T> ORVELIN_SIMD_INLINE void store(T* p, T v) noexcept
{
    *p = v;
}

ORVELIN_SIMD_INLINE void toDoubleParts(float a, double* parts) noexcept
{
    parts[0] = static_cast<double>(a);
}

// The double type of a float sample type's parts, and how many parts one value takes.
template <typename V> struct DoubleParts
{
    using type = Pack<double, V::width / 2>;
    static constexpr int count = 2;
};
template <> struct DoubleParts<float>
{
    using type = double;
    static constexpr int count = 1;
};

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
