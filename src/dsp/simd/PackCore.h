#pragma once

// The pack type itself (SimdPack.h tells what it is for): its registers, moving values in and
// out, and arithmetic and bitwise operations lane by lane.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
// Declares the builtins; no instruction set is switched on by it.
#include <immintrin.h>
#endif

#define ORVELIN_SIMD_INLINE inline __attribute__((always_inline))

// GCC notes that 32-byte vectors are passed differently with and without AVX; none is ever
// passed: everything below is inlined into the kernels' entry points.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::simd
{

template <typename T, int W> struct RegisterOf
{
    typedef T type __attribute__((vector_size(sizeof(T) * W)));
    typedef T view __attribute__((vector_size(sizeof(T) * W), __may_alias__));
};

// One machine register of W lanes of T (`view`: the same, as memory holding plain T may be read
// through it).
template <typename T, int W> using Register = typename RegisterOf<T, W>::type;

// The integer lanes of a comparison's result: all bits set where it holds, none where not.
template <typename T> using MaskElement = std::conditional_t<std::is_same_v<T, double>, int64_t, int32_t>;

template <typename T, int W, int N = 1> struct Pack
{
    using Element = T;
    using Reg = Register<T, W>;
    static constexpr int registerWidth = W;
    static constexpr int registers = N;
    static constexpr int width = W * N;
    Reg r[N];
};

template <typename T, int W, int N> using MaskOf = Pack<MaskElement<T>, W, N>;

// ---------------------------------------------------------------------------------------------
// Moving values in and out.

namespace detail
{
// W copies of x, which the compiler takes as one broadcast (and x stays x, -0 included).
template <typename R, typename T, std::size_t... I>
ORVELIN_SIMD_INLINE void fill(R& r, T x, std::index_sequence<I...>) noexcept
{
    r = R {((void)I, x)...};
}

} // namespace detail

template <typename P> ORVELIN_SIMD_INLINE P broadcast(typename P::Element x) noexcept
{
    using R = typename P::Reg;
    R reg;
    // A 32-byte register built lane by lane would be put together from pieces here, where AVX is
    // not yet on: the broadcast builtins give the one instruction.
    if constexpr (std::is_same_v<R, Register<float, 8>>)
        reg = __builtin_ia32_vbroadcastss_ps256(Register<float, 4> {x, 0.0f, 0.0f, 0.0f});
    else if constexpr (std::is_same_v<R, Register<double, 4>>)
        reg = __builtin_ia32_vbroadcastsd_pd256(Register<double, 2> {x, 0.0});
    else if constexpr (std::is_same_v<R, Register<int32_t, 8>>)
        reg = __builtin_ia32_pbroadcastd256(Register<int32_t, 4> {x, 0, 0, 0});
    // And a 64-byte one would be put together lane by lane where AVX-512 is not yet on.
    else if constexpr (std::is_same_v<R, Register<float, 16>>)
        reg = __builtin_ia32_broadcastss512(Register<float, 4> {x, 0.0f, 0.0f, 0.0f}, R {},
                                            static_cast<unsigned short>(0xffff));
    else if constexpr (std::is_same_v<R, Register<double, 8>>)
        reg = __builtin_ia32_broadcastsd512(Register<double, 2> {x, 0.0}, R {}, static_cast<unsigned char>(0xff));
    else if constexpr (std::is_same_v<R, Register<int32_t, 16>>)
        reg =
            __builtin_ia32_pbroadcastd512(Register<int32_t, 4> {x, 0, 0, 0}, R {}, static_cast<unsigned short>(0xffff));
    else
        detail::fill(reg, x, std::make_index_sequence<P::registerWidth> {});
    P out;
    for (int i = 0; i < P::registers; ++i)
        out.r[i] = reg;
    return out;
}

// From p[0 .. width), aligned to a whole register.
template <typename P> ORVELIN_SIMD_INLINE P load(const typename P::Element* p) noexcept
{
    P out;
    for (int i = 0; i < P::registers; ++i)
        out.r[i] = *reinterpret_cast<const typename RegisterOf<typename P::Element, P::registerWidth>::view*>(
            p + P::registerWidth * i);
    return out;
}

// The same with no alignment asked of p (T may also be another element type of the same size,
// such as a mask's lanes held as floats).
template <typename P, typename T> ORVELIN_SIMD_INLINE P loadUnaligned(const T* p) noexcept
{
    static_assert(sizeof(T) == sizeof(typename P::Element));
    P out;
    for (int i = 0; i < P::registers; ++i)
        std::memcpy(&out.r[i], p + P::registerWidth * i, sizeof(out.r[i]));
    return out;
}

template <typename T, int W, int N> ORVELIN_SIMD_INLINE void store(T* p, const Pack<T, W, N>& v) noexcept
{
    for (int i = 0; i < N; ++i)
        // The register as the memory that holds its lanes as plain values sees it.
        *reinterpret_cast<typename RegisterOf<T, W>::view*>(p + W * i) = v.r[i];
}

template <typename T, typename U, int W, int N>
ORVELIN_SIMD_INLINE void storeUnaligned(T* p, const Pack<U, W, N>& v) noexcept
{
    static_assert(sizeof(T) == sizeof(U));
    for (int i = 0; i < N; ++i)
        std::memcpy(p + W * i, &v.r[i], sizeof(v.r[i]));
}

// The same bits as lanes of U (of the same size).
template <typename U, typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<U, W, N> bitcast(const Pack<T, W, N>& a) noexcept
{
    static_assert(sizeof(U) == sizeof(T));
    Pack<U, W, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = reinterpret_cast<typename Pack<U, W, N>::Reg>(a.r[i]);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Bitwise operations on float and double registers, kept in the floating-point domain (an
// integer instruction between floating-point ones costs a transfer on many processors).

namespace detail
{
template <typename R> constexpr bool isFloat4 = std::is_same_v<R, Register<float, 4>>;
template <typename R> constexpr bool isFloat8 = std::is_same_v<R, Register<float, 8>>;
template <typename R> constexpr bool isDouble2 = std::is_same_v<R, Register<double, 2>>;

// 512-bit registers have no floating-point bitwise instructions before AVX-512DQ: their lanes go
// through the integer ones (`wide`, on x and y), which the same execution units run.
#define ORVELIN_SIMD_BITS(name, op, wide)                                                                              \
    template <typename R> ORVELIN_SIMD_INLINE R name(R a, R b) noexcept                                                \
    {                                                                                                                  \
        if constexpr (isFloat4<R>)                                                                                     \
            return __builtin_ia32_##op##ps(a, b);                                                                      \
        else if constexpr (isFloat8<R>)                                                                                \
            return __builtin_ia32_##op##ps256(a, b);                                                                   \
        else if constexpr (isDouble2<R>)                                                                               \
            return __builtin_ia32_##op##pd(a, b);                                                                      \
        else if constexpr (sizeof(R) == 64)                                                                            \
        {                                                                                                              \
            using Bits = Register<int32_t, 16>;                                                                        \
            const Bits x = reinterpret_cast<Bits>(a);                                                                  \
            const Bits y = reinterpret_cast<Bits>(b);                                                                  \
            return reinterpret_cast<R>(wide);                                                                          \
        }                                                                                                              \
        else                                                                                                           \
            return __builtin_ia32_##op##pd256(a, b);                                                                   \
    }
ORVELIN_SIMD_BITS(andBits, and, x& y)
ORVELIN_SIMD_BITS(andNotBits, andn, ~x& y) // ~a & b
ORVELIN_SIMD_BITS(orBits, or, x | y)
ORVELIN_SIMD_BITS(xorBits, xor, x ^ y)
#undef ORVELIN_SIMD_BITS

// The lanes arithmetic `op` runs on: 32-bit integer lanes wrap around as the machine's integer
// instructions do where `wraps` (the drift counters count through the top of their range); in the
// signed vector type that overflow would be undefined, so they run on the unsigned view of the
// same bits.
template <typename T, bool wraps>
using Arithmetic = std::conditional_t<wraps && std::is_same_v<T, int32_t>, uint32_t, T>;
} // namespace detail

// ---------------------------------------------------------------------------------------------
// Arithmetic, lane by lane; a plain value stands for itself in every lane.

#define ORVELIN_SIMD_BINARY(op, wraps)                                                                                 \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> operator op(const Pack<T, W, N>& a, const Pack<T, W, N>& b) noexcept             \
    {                                                                                                                  \
        using A = Register<detail::Arithmetic<T, wraps>, W>;                                                           \
        Pack<T, W, N> out;                                                                                             \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = (Register<T, W>)((A)a.r[i] op(A) b.r[i]);                                                       \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> operator op(std::type_identity_t<T> a, const Pack<T, W, N>& b) noexcept          \
    {                                                                                                                  \
        using E = detail::Arithmetic<T, wraps>;                                                                        \
        Pack<T, W, N> out;                                                                                             \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = (Register<T, W>)(static_cast<E>(a) op(Register<E, W>) b.r[i]);                                  \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> operator op(const Pack<T, W, N>& a, std::type_identity_t<T> b) noexcept          \
    {                                                                                                                  \
        using E = detail::Arithmetic<T, wraps>;                                                                        \
        Pack<T, W, N> out;                                                                                             \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = (Register<T, W>)((Register<E, W>)a.r[i] op static_cast<E>(b));                                  \
        return out;                                                                                                    \
    }
ORVELIN_SIMD_BINARY(+, true)
ORVELIN_SIMD_BINARY(-, true)
ORVELIN_SIMD_BINARY(*, true)
ORVELIN_SIMD_BINARY(/, false)
// Bitwise, for integer lanes (masks included).
ORVELIN_SIMD_BINARY(&, false)
ORVELIN_SIMD_BINARY(|, false)
ORVELIN_SIMD_BINARY(^, false)
#undef ORVELIN_SIMD_BINARY

// Masks over doubles combine in the floating-point domain, where their comparisons left them.
#define ORVELIN_SIMD_DOUBLE_MASK(name, bits)                                                                           \
    template <int W, int N>                                                                                            \
    ORVELIN_SIMD_INLINE Pack<int64_t, W, N> name(const Pack<int64_t, W, N>& a, const Pack<int64_t, W, N>& b) noexcept  \
    {                                                                                                                  \
        using R = Register<double, W>;                                                                                 \
        Pack<int64_t, W, N> out;                                                                                       \
        for (int i = 0; i < N; ++i)                                                                                    \
        {                                                                                                              \
            const R x = reinterpret_cast<R>(a.r[i]);                                                                   \
            const R y = reinterpret_cast<R>(b.r[i]);                                                                   \
            out.r[i] = reinterpret_cast<Register<int64_t, W>>(detail::bits(x, y));                                     \
        }                                                                                                              \
        return out;                                                                                                    \
    }
ORVELIN_SIMD_DOUBLE_MASK(operator&, andBits)
ORVELIN_SIMD_DOUBLE_MASK(operator|, orBits)
ORVELIN_SIMD_DOUBLE_MASK(andNot, andNotBits)
#undef ORVELIN_SIMD_DOUBLE_MASK

// ~a & b.
template <typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<T, W, N> andNot(const Pack<T, W, N>& a, const Pack<T, W, N>& b) noexcept
{
    return ~a & b;
}

template <typename T, int W, int N> ORVELIN_SIMD_INLINE Pack<T, W, N> operator~(const Pack<T, W, N>& a) noexcept
{
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = ~a.r[i];
    return out;
}

// Integer lanes shifted by n bits; right shifts are logical (zeros come in).
template <typename T, int W, int N> ORVELIN_SIMD_INLINE Pack<T, W, N> shiftLeft(const Pack<T, W, N>& a, int n) noexcept
{
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = a.r[i] << n;
    return out;
}

template <typename T, int W, int N> ORVELIN_SIMD_INLINE Pack<T, W, N> shiftRight(const Pack<T, W, N>& a, int n) noexcept
{
    static_assert(sizeof(T) == 4);
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = reinterpret_cast<typename Pack<T, W, N>::Reg>(reinterpret_cast<Register<uint32_t, W>>(a.r[i]) >> n);
    return out;
}

} // namespace VynDSP::simd

#pragma GCC diagnostic pop
