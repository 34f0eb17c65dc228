#pragma once

// The one pack type of the DSP kernels that run many voices (or many values) side by side.
//
// A Pack<T, W, N> is N registers of W lanes of T (float, double or int32_t): lanes W i .. W i +
// W - 1 sit in register i, and every operation runs over all registers in turn, so the
// independent chains of the registers interleave in the instruction stream. W is 4 floats (two
// doubles) for the baseline instruction set and 8 floats (four doubles) for AVX2; which one runs
// is chosen at run time in one place (VoiceSimd.h). A kernel whose lanes fill a 512-bit register
// may also take 16 floats (8 doubles) a register, compiled with target("avx512f,avx512dq") (see
// VoiceSimd.h).
//
// Everything here is always inlined, and built on the compiler's generic vectors and the x86
// builtins (never on the intrinsic functions, which carry their own instruction-set attribute):
// a kernel compiled inside a function with target("avx2") therefore gets AVX2 code from the
// same source, and the baseline build gets baseline code.
//
// A kernel written once as a template over its sample type can also be instantiated for a
// plain float: the scalar overloads at the end (select, keep, min, max, ...) give a float the
// same operations, with the same result for every input, NaN included.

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

template <typename T, int W> struct RegisterOf;
#define ORVELIN_SIMD_REGISTER(T, W)                                                                                    \
    template <> struct RegisterOf<T, W>                                                                                \
    {                                                                                                                  \
        using type = T __attribute__((vector_size(sizeof(T) * (W))));                                                  \
        using view = T __attribute__((vector_size(sizeof(T) * (W)), __may_alias__));                                   \
    };
ORVELIN_SIMD_REGISTER(float, 2)
ORVELIN_SIMD_REGISTER(float, 4)
ORVELIN_SIMD_REGISTER(float, 8)
ORVELIN_SIMD_REGISTER(float, 16)
ORVELIN_SIMD_REGISTER(double, 2)
ORVELIN_SIMD_REGISTER(double, 4)
ORVELIN_SIMD_REGISTER(double, 8)
ORVELIN_SIMD_REGISTER(int32_t, 4)
ORVELIN_SIMD_REGISTER(int32_t, 8)
ORVELIN_SIMD_REGISTER(int32_t, 16)
ORVELIN_SIMD_REGISTER(uint32_t, 4)
ORVELIN_SIMD_REGISTER(uint32_t, 8)
ORVELIN_SIMD_REGISTER(uint32_t, 16)
ORVELIN_SIMD_REGISTER(int64_t, 2)
ORVELIN_SIMD_REGISTER(int64_t, 4)
ORVELIN_SIMD_REGISTER(int64_t, 8)
ORVELIN_SIMD_REGISTER(char, 16)
ORVELIN_SIMD_REGISTER(char, 32)
ORVELIN_SIMD_REGISTER(long long, 8)
#undef ORVELIN_SIMD_REGISTER

// One machine register of W lanes of T (`view`: the same, as memory holding plain T may be read
// through it).
template <typename T, int W> using Register = typename RegisterOf<T, W>::type;

// The integer lanes of a comparison's result: all bits set where it holds, none where not.
template <typename T> struct MaskElementOf
{
    using type = int32_t;
};
template <> struct MaskElementOf<double>
{
    using type = int64_t;
};

template <typename T, int W, int N = 1> struct Pack
{
    using Element = T;
    using Reg = Register<T, W>;
    static constexpr int registerWidth = W;
    static constexpr int registers = N;
    static constexpr int width = W * N;
    Reg r[N];
};

template <typename T, int W, int N> using MaskOf = Pack<typename MaskElementOf<T>::type, W, N>;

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
template <typename R> constexpr bool isDouble4 = std::is_same_v<R, Register<double, 4>>;
template <typename R> constexpr bool isFloat16 = std::is_same_v<R, Register<float, 16>>;
template <typename R> constexpr bool isDouble8 = std::is_same_v<R, Register<double, 8>>;

// 512-bit registers have no floating-point bitwise instructions before AVX-512DQ: their lanes go
// through the integer ones, which the same execution units run.
using Wide = Register<float, 16>;
using WideBits = Register<int32_t, 16>;
ORVELIN_SIMD_INLINE Wide andBitsWide(Wide a, Wide b) noexcept
{
    return reinterpret_cast<Wide>(reinterpret_cast<WideBits>(a) & reinterpret_cast<WideBits>(b));
}
ORVELIN_SIMD_INLINE Wide andNotBitsWide(Wide a, Wide b) noexcept
{
    return reinterpret_cast<Wide>(~reinterpret_cast<WideBits>(a) & reinterpret_cast<WideBits>(b));
}
ORVELIN_SIMD_INLINE Wide orBitsWide(Wide a, Wide b) noexcept
{
    return reinterpret_cast<Wide>(reinterpret_cast<WideBits>(a) | reinterpret_cast<WideBits>(b));
}
ORVELIN_SIMD_INLINE Wide xorBitsWide(Wide a, Wide b) noexcept
{
    return reinterpret_cast<Wide>(reinterpret_cast<WideBits>(a) ^ reinterpret_cast<WideBits>(b));
}
// The same for registers of eight doubles, through the same integer instructions.
using WideDouble = Register<double, 8>;
ORVELIN_SIMD_INLINE WideDouble andBitsWide(WideDouble a, WideDouble b) noexcept
{
    return reinterpret_cast<WideDouble>(andBitsWide(reinterpret_cast<Wide>(a), reinterpret_cast<Wide>(b)));
}
ORVELIN_SIMD_INLINE WideDouble andNotBitsWide(WideDouble a, WideDouble b) noexcept
{
    return reinterpret_cast<WideDouble>(andNotBitsWide(reinterpret_cast<Wide>(a), reinterpret_cast<Wide>(b)));
}
ORVELIN_SIMD_INLINE WideDouble orBitsWide(WideDouble a, WideDouble b) noexcept
{
    return reinterpret_cast<WideDouble>(orBitsWide(reinterpret_cast<Wide>(a), reinterpret_cast<Wide>(b)));
}
ORVELIN_SIMD_INLINE WideDouble xorBitsWide(WideDouble a, WideDouble b) noexcept
{
    return reinterpret_cast<WideDouble>(xorBitsWide(reinterpret_cast<Wide>(a), reinterpret_cast<Wide>(b)));
}

#define ORVELIN_SIMD_BITS(name, op)                                                                                    \
    template <typename R> ORVELIN_SIMD_INLINE R name(R a, R b) noexcept                                                \
    {                                                                                                                  \
        if constexpr (isFloat4<R>)                                                                                     \
            return __builtin_ia32_##op##ps(a, b);                                                                      \
        else if constexpr (isFloat8<R>)                                                                                \
            return __builtin_ia32_##op##ps256(a, b);                                                                   \
        else if constexpr (isDouble2<R>)                                                                               \
            return __builtin_ia32_##op##pd(a, b);                                                                      \
        else if constexpr (isFloat16<R> || isDouble8<R>)                                                               \
            return name##Wide(a, b);                                                                                   \
        else                                                                                                           \
            return __builtin_ia32_##op##pd256(a, b);                                                                   \
    }
ORVELIN_SIMD_BITS(andBits, and)
ORVELIN_SIMD_BITS(andNotBits, andn) // ~a & b
ORVELIN_SIMD_BITS(orBits, or)
ORVELIN_SIMD_BITS(xorBits, xor)
#undef ORVELIN_SIMD_BITS
} // namespace detail

// ---------------------------------------------------------------------------------------------
// Arithmetic, lane by lane; a plain value stands for itself in every lane.

#define ORVELIN_SIMD_BINARY(op)                                                                                        \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> operator op(const Pack<T, W, N>& a, const Pack<T, W, N>& b) noexcept             \
    {                                                                                                                  \
        Pack<T, W, N> out;                                                                                             \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = a.r[i] op b.r[i];                                                                               \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> operator op(std::type_identity_t<T> a, const Pack<T, W, N>& b) noexcept          \
    {                                                                                                                  \
        Pack<T, W, N> out;                                                                                             \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = a op b.r[i];                                                                                    \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <typename T, int W, int N>                                                                                \
    ORVELIN_SIMD_INLINE Pack<T, W, N> operator op(const Pack<T, W, N>& a, std::type_identity_t<T> b) noexcept          \
    {                                                                                                                  \
        Pack<T, W, N> out;                                                                                             \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = a.r[i] op b;                                                                                    \
        return out;                                                                                                    \
    }
ORVELIN_SIMD_BINARY(+)
ORVELIN_SIMD_BINARY(-)
ORVELIN_SIMD_BINARY(*)
ORVELIN_SIMD_BINARY(/)
// Bitwise, for integer lanes (masks included).
ORVELIN_SIMD_BINARY(&)
ORVELIN_SIMD_BINARY(|)
ORVELIN_SIMD_BINARY(^)
#undef ORVELIN_SIMD_BINARY

// 32-bit integer lanes wrap around as the machine's integer instructions do (the drift counters
// count through the top of their range); in the signed vector type that overflow would be
// undefined, so the arithmetic runs on the unsigned view of the same bits.
#define ORVELIN_SIMD_WRAPPING(op)                                                                                      \
    template <int W, int N>                                                                                            \
    ORVELIN_SIMD_INLINE Pack<int32_t, W, N> operator op(const Pack<int32_t, W, N>& a,                                  \
                                                        const Pack<int32_t, W, N>& b) noexcept                         \
    {                                                                                                                  \
        using U = Register<uint32_t, W>;                                                                               \
        Pack<int32_t, W, N> out;                                                                                       \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = (Register<int32_t, W>)((U)a.r[i] op(U) b.r[i]);                                                 \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <int W, int N>                                                                                            \
    ORVELIN_SIMD_INLINE Pack<int32_t, W, N> operator op(std::type_identity_t<int32_t> a,                               \
                                                        const Pack<int32_t, W, N>& b) noexcept                         \
    {                                                                                                                  \
        using U = Register<uint32_t, W>;                                                                               \
        Pack<int32_t, W, N> out;                                                                                       \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = (Register<int32_t, W>)(static_cast<uint32_t>(a) op(U) b.r[i]);                                  \
        return out;                                                                                                    \
    }                                                                                                                  \
    template <int W, int N>                                                                                            \
    ORVELIN_SIMD_INLINE Pack<int32_t, W, N> operator op(const Pack<int32_t, W, N>& a,                                  \
                                                        std::type_identity_t<int32_t> b) noexcept                      \
    {                                                                                                                  \
        using U = Register<uint32_t, W>;                                                                               \
        Pack<int32_t, W, N> out;                                                                                       \
        for (int i = 0; i < N; ++i)                                                                                    \
            out.r[i] = (Register<int32_t, W>)((U)a.r[i] op static_cast<uint32_t>(b));                                  \
        return out;                                                                                                    \
    }
ORVELIN_SIMD_WRAPPING(+)
ORVELIN_SIMD_WRAPPING(-)
ORVELIN_SIMD_WRAPPING(*)
#undef ORVELIN_SIMD_WRAPPING

// Masks over doubles combine in the floating-point domain, where their comparisons left them.
#define ORVELIN_SIMD_DOUBLE_MASK(op, bits)                                                                             \
    template <int W, int N>                                                                                            \
    ORVELIN_SIMD_INLINE Pack<int64_t, W, N> operator op(const Pack<int64_t, W, N>& a,                                  \
                                                        const Pack<int64_t, W, N>& b) noexcept                         \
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
ORVELIN_SIMD_DOUBLE_MASK(&, andBits)
ORVELIN_SIMD_DOUBLE_MASK(|, orBits)
#undef ORVELIN_SIMD_DOUBLE_MASK

// ~a & b.
template <typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<T, W, N> andNot(const Pack<T, W, N>& a, const Pack<T, W, N>& b) noexcept
{
    if constexpr (std::is_same_v<T, int64_t>)
    {
        using R = Register<double, W>;
        Pack<T, W, N> out;
        for (int i = 0; i < N; ++i)
        {
            out.r[i] = reinterpret_cast<typename Pack<T, W, N>::Reg>(
                detail::andNotBits(reinterpret_cast<R>(a.r[i]), reinterpret_cast<R>(b.r[i])));
        }
        return out;
    }
    else
    {
        return ~a & b;
    }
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

namespace detail
{
template <int predicate, int N>
ORVELIN_SIMD_INLINE BitMask<N> compareBits(const Pack<float, 16, N>& a, const Pack<float, 16, N>& b) noexcept
{
    BitMask<N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = __builtin_ia32_cmpps512_mask(a.r[i], b.r[i], predicate, static_cast<unsigned short>(0xffff), 4);
    return out;
}
} // namespace detail

#define ORVELIN_SIMD_COMPARE_BITS(name, predicate)                                                                     \
    template <int N>                                                                                                   \
    ORVELIN_SIMD_INLINE BitMask<N> name(const Pack<float, 16, N>& a, const Pack<float, 16, N>& b) noexcept             \
    {                                                                                                                  \
        return detail::compareBits<predicate>(a, b);                                                                   \
    }                                                                                                                  \
    template <int N> ORVELIN_SIMD_INLINE BitMask<N> name(const Pack<float, 16, N>& a, float b) noexcept                \
    {                                                                                                                  \
        return detail::compareBits<predicate>(a, broadcast<Pack<float, 16, N>>(b));                                    \
    }                                                                                                                  \
    template <int N> ORVELIN_SIMD_INLINE BitMask<N> name(float a, const Pack<float, 16, N>& b) noexcept                \
    {                                                                                                                  \
        return detail::compareBits<predicate>(broadcast<Pack<float, 16, N>>(a), b);                                    \
    }
// The same predicates as lt, le, gt, ge and eq: ordered, false wherever a NaN takes part.
ORVELIN_SIMD_COMPARE_BITS(ltBits, 1)
ORVELIN_SIMD_COMPARE_BITS(leBits, 2)
ORVELIN_SIMD_COMPARE_BITS(gtBits, 14)
ORVELIN_SIMD_COMPARE_BITS(geBits, 13)
ORVELIN_SIMD_COMPARE_BITS(eqBits, 0)
#undef ORVELIN_SIMD_COMPARE_BITS

template <int N> ORVELIN_SIMD_INLINE BitMask<N> operator&(const BitMask<N>& a, const BitMask<N>& b) noexcept
{
    BitMask<N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = static_cast<unsigned short>(a.r[i] & b.r[i]);
    return out;
}
template <int N> ORVELIN_SIMD_INLINE BitMask<N> operator|(const BitMask<N>& a, const BitMask<N>& b) noexcept
{
    BitMask<N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = static_cast<unsigned short>(a.r[i] | b.r[i]);
    return out;
}
template <int N> ORVELIN_SIMD_INLINE BitMask<N> operator~(const BitMask<N>& a) noexcept
{
    BitMask<N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = static_cast<unsigned short>(~a.r[i]);
    return out;
}
// ~a & b.
template <int N> ORVELIN_SIMD_INLINE BitMask<N> andNot(const BitMask<N>& a, const BitMask<N>& b) noexcept
{
    BitMask<N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = static_cast<unsigned short>(~a.r[i] & b.r[i]);
    return out;
}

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
template <int N>
ORVELIN_SIMD_INLINE Pack<float, 16, N> select(const BitMask<N>& m, float a, const Pack<float, 16, N>& b) noexcept
{
    return select(m, broadcast<Pack<float, 16, N>>(a), b);
}
template <int N>
ORVELIN_SIMD_INLINE Pack<float, 16, N> select(const BitMask<N>& m, const Pack<float, 16, N>& a, float b) noexcept
{
    return select(m, a, broadcast<Pack<float, 16, N>>(b));
}

// a where m is set, else +0 (a zeroing masked move).
template <int N>
ORVELIN_SIMD_INLINE Pack<float, 16, N> keep(const BitMask<N>& m, const Pack<float, 16, N>& a) noexcept
{
    Pack<float, 16, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = __builtin_ia32_movaps512_mask(a.r[i], Register<float, 16> {}, m.r[i]);
    return out;
}

// Where |a| is below infinity (NaN and +-inf not).
template <int N> ORVELIN_SIMD_INLINE BitMask<N> finiteBits(const Pack<float, 16, N>& a) noexcept
{
    return ltBits(abs(a), std::numeric_limits<float>::infinity());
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

// ---------------------------------------------------------------------------------------------
// Floating-point helpers.

template <typename T, int W, int N> ORVELIN_SIMD_INLINE Pack<T, W, N> abs(const Pack<T, W, N>& a) noexcept
{
    using I = typename MaskElementOf<T>::type;
    return keep(broadcast<Pack<I, W, N>>(std::numeric_limits<I>::max()), a);
}

template <typename T, int W, int N> ORVELIN_SIMD_INLINE Pack<T, W, N> negate(const Pack<T, W, N>& a) noexcept
{
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
        out.r[i] = detail::xorBits(a.r[i], broadcast<Pack<T, W, N>>(static_cast<T>(-0.0)).r[0]);
    return out;
}

// a < b ? a : b lane by lane (MINPS a, b: b where either is NaN).
template <typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<T, W, N> min(const Pack<T, W, N>& a, const Pack<T, W, N>& b) noexcept
{
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
    {
        if constexpr (std::is_same_v<T, float> && W == 4)
            out.r[i] = __builtin_ia32_minps(a.r[i], b.r[i]);
        else if constexpr (std::is_same_v<T, float> && W == 8)
            out.r[i] = __builtin_ia32_minps256(a.r[i], b.r[i]);
        else if constexpr (std::is_same_v<T, float> && W == 16)
            out.r[i] = __builtin_ia32_minps512_mask(a.r[i], b.r[i], b.r[i], static_cast<unsigned short>(0xffff), 4);
        else if constexpr (W == 2)
            out.r[i] = __builtin_ia32_minpd(a.r[i], b.r[i]);
        else
            out.r[i] = __builtin_ia32_minpd256(a.r[i], b.r[i]);
    }
    return out;
}

// a > b ? a : b lane by lane (MAXPS a, b: b where either is NaN).
template <typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<T, W, N> max(const Pack<T, W, N>& a, const Pack<T, W, N>& b) noexcept
{
    Pack<T, W, N> out;
    for (int i = 0; i < N; ++i)
    {
        if constexpr (std::is_same_v<T, float> && W == 4)
            out.r[i] = __builtin_ia32_maxps(a.r[i], b.r[i]);
        else if constexpr (std::is_same_v<T, float> && W == 8)
            out.r[i] = __builtin_ia32_maxps256(a.r[i], b.r[i]);
        else if constexpr (std::is_same_v<T, float> && W == 16)
            out.r[i] = __builtin_ia32_maxps512_mask(a.r[i], b.r[i], b.r[i], static_cast<unsigned short>(0xffff), 4);
        else if constexpr (W == 2)
            out.r[i] = __builtin_ia32_maxpd(a.r[i], b.r[i]);
        else
            out.r[i] = __builtin_ia32_maxpd256(a.r[i], b.r[i]);
    }
    return out;
}

template <typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<T, W, N> min(const Pack<T, W, N>& a, std::type_identity_t<T> b) noexcept
{
    return min(a, broadcast<Pack<T, W, N>>(b));
}
template <typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<T, W, N> min(std::type_identity_t<T> a, const Pack<T, W, N>& b) noexcept
{
    return min(broadcast<Pack<T, W, N>>(a), b);
}
template <typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<T, W, N> max(const Pack<T, W, N>& a, std::type_identity_t<T> b) noexcept
{
    return max(a, broadcast<Pack<T, W, N>>(b));
}
template <typename T, int W, int N>
ORVELIN_SIMD_INLINE Pack<T, W, N> max(std::type_identity_t<T> a, const Pack<T, W, N>& b) noexcept
{
    return max(broadcast<Pack<T, W, N>>(a), b);
}

// !(a < b) lane by lane: true wherever a NaN takes part.
template <int W, int N>
ORVELIN_SIMD_INLINE MaskOf<float, W, N> notLt(const Pack<float, W, N>& a, const Pack<float, W, N>& b) noexcept
{
    using R = Register<float, W>;
    MaskOf<float, W, N> out;
    for (int i = 0; i < N; ++i)
    {
        R m;
        if constexpr (W == 4)
            m = __builtin_ia32_cmpnltps(a.r[i], b.r[i]);
        else if constexpr (W == 16)
            m = reinterpret_cast<R>(detail::compareWide<5>(a.r[i], b.r[i])); // _CMP_NLT_UQ
        else
            m = __builtin_ia32_cmpps256(a.r[i], b.r[i], 5); // _CMP_NLT_UQ
        out.r[i] = reinterpret_cast<Register<int32_t, W>>(m);
    }
    return out;
}

// Where a is NaN or infinite.
template <int W, int N> ORVELIN_SIMD_INLINE MaskOf<float, W, N> nonFinite(const Pack<float, W, N>& a) noexcept
{
    return notLt(abs(a), broadcast<Pack<float, W, N>>(std::numeric_limits<float>::infinity()));
}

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
        out.r[0] = __builtin_shufflevector(l, h, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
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

// W rows of one register each (W 4 or 8): lane j of rows[k] becomes lane k of rows[j].
template <int W> ORVELIN_SIMD_INLINE void transpose(Pack<float, W> (&rows)[W]) noexcept
{
    static_assert(W == 4 || W == 8);
    using R = Register<float, W>;
    if constexpr (W == 4)
    {
        const R t0 = __builtin_shufflevector(rows[0].r[0], rows[1].r[0], 0, 4, 1, 5);
        const R t1 = __builtin_shufflevector(rows[2].r[0], rows[3].r[0], 0, 4, 1, 5);
        const R t2 = __builtin_shufflevector(rows[0].r[0], rows[1].r[0], 2, 6, 3, 7);
        const R t3 = __builtin_shufflevector(rows[2].r[0], rows[3].r[0], 2, 6, 3, 7);
        rows[0].r[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
        rows[1].r[0] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
        rows[2].r[0] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
        rows[3].r[0] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    }
    else
    {
        // Pairs interleaved within each 128-bit half, then pairs of pairs, then the halves.
        R t[8];
        for (int k = 0; k < 8; k += 2)
        {
            t[k] = __builtin_shufflevector(rows[k].r[0], rows[k + 1].r[0], 0, 8, 1, 9, 4, 12, 5, 13);
            t[k + 1] = __builtin_shufflevector(rows[k].r[0], rows[k + 1].r[0], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        R s[8];
        for (int k = 0; k < 8; k += 4)
            for (int h = 0; h < 2; ++h)
            {
                s[k + h * 2] = __builtin_shufflevector(t[k + h], t[k + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                s[k + h * 2 + 1] = __builtin_shufflevector(t[k + h], t[k + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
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
        words = reinterpret_cast<Register<int32_t, 4>>(__builtin_shufflevector(
            bytes, zero, 0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3, 16, 16, 16));
    }
    Pack<int32_t, W> out;
    out.r[0] = words;
    return gt(out, 0);
}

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
ORVELIN_SIMD_INLINE double select(bool m, double a, double b) noexcept
{
    return m ? a : b;
}
ORVELIN_SIMD_INLINE double keep(bool m, double a) noexcept
{
    return m ? a : 0.0;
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
