#pragma once

// The pack type's operations on a plain float (or double), so that a kernel written over its
// sample type compiles for one value as well as for a pack, with the same result for every
// input, NaN included.

#include "dsp/simd/PackFloat.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

// GCC notes that 32-byte vectors are passed differently with and without AVX; none is ever
// passed: everything below is inlined into the kernels.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

// ---------------------------------------------------------------------------------------------
// The same operations on a plain float (or double), so that a kernel written over its sample
// type compiles for one value as well as for a pack. A comparison gives a bool.

ORVELIN_SIMD_INLINE bool lt(float a, float b) noexcept
{
    return a < b;
}
ORVELIN_SIMD_INLINE bool le(float a, float b) noexcept
{
    return a <= b;
}
ORVELIN_SIMD_INLINE bool gt(float a, float b) noexcept
{
    return a > b;
}
ORVELIN_SIMD_INLINE bool ge(float a, float b) noexcept
{
    return a >= b;
}
ORVELIN_SIMD_INLINE float select(bool m, float a, float b) noexcept
{
    return m ? a : b;
}
ORVELIN_SIMD_INLINE float keep(bool m, float a) noexcept
{
    return m ? a : 0.0f;
}
ORVELIN_SIMD_INLINE float clearWhere(bool m, float a) noexcept
{
    return m ? 0.0f : a;
}
ORVELIN_SIMD_INLINE float abs(float a) noexcept
{
    return std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7fffffffu);
}
ORVELIN_SIMD_INLINE float negate(float a) noexcept
{
    return std::bit_cast<float>(std::bit_cast<uint32_t>(a) ^ 0x80000000u);
}
ORVELIN_SIMD_INLINE float min(float a, float b) noexcept
{
    return a < b ? a : b;
}
ORVELIN_SIMD_INLINE float max(float a, float b) noexcept
{
    return a > b ? a : b;
}
ORVELIN_SIMD_INLINE bool finite(float a) noexcept
{
    return abs(a) < std::numeric_limits<float>::infinity();
}
ORVELIN_SIMD_INLINE bool lt(double a, double b) noexcept
{
    return a < b;
}
ORVELIN_SIMD_INLINE bool gt(double a, double b) noexcept
{
    return a > b;
}
ORVELIN_SIMD_INLINE bool ge(double a, double b) noexcept
{
    return a >= b;
}
ORVELIN_SIMD_INLINE bool eq(double a, double b) noexcept
{
    return a == b;
}
ORVELIN_SIMD_INLINE double max(double a, double b) noexcept
{
    return a > b ? a : b;
}
ORVELIN_SIMD_INLINE double select(bool m, double a, double b) noexcept
{
    return m ? a : b;
}
ORVELIN_SIMD_INLINE double keep(bool m, double a) noexcept
{
    return m ? a : 0.0;
}
ORVELIN_SIMD_INLINE bool eq(int32_t a, int32_t b) noexcept
{
    return a == b;
}
ORVELIN_SIMD_INLINE int32_t select(bool m, int32_t a, int32_t b) noexcept
{
    return m ? a : b;
}
ORVELIN_SIMD_INLINE bool andNot(bool a, bool b) noexcept
{
    return !a && b;
}
// Right shifts are logical, as the packs' are.
ORVELIN_SIMD_INLINE int32_t shiftLeft(int32_t a, int n) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}
ORVELIN_SIMD_INLINE int32_t shiftRight(int32_t a, int n) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) >> n);
}
// Rounded toward zero, for values within the int32 range (as CVTTPS2DQ within it).
ORVELIN_SIMD_INLINE int32_t truncate(float a) noexcept
{
    return static_cast<int32_t>(a);
}
ORVELIN_SIMD_INLINE float toFloat(int32_t a) noexcept
{
    return static_cast<float>(a);
}
ORVELIN_SIMD_INLINE float pow2(int32_t n) noexcept
{
    return std::bit_cast<float>(static_cast<uint32_t>(n + 127) << 23);
}
ORVELIN_SIMD_INLINE unsigned laneBits(bool m) noexcept
{
    return m ? 1u : 0u;
}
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
ORVELIN_SIMD_INLINE float fromDoubleParts(const double* parts) noexcept
{
    return static_cast<float>(parts[0]);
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
