#pragma once

// The one way filter lanes run: any set of lanes of a bank (a kernel's state and coefficients,
// each an array across the lanes) in place, a lane alone at width one and more in the registers
// that hold them, on the instruction set the caller passes. A kernel is its bank type and a
// LaneKernel entry: run, its step over the sub-samples of a slice of lanes (a float for a lane
// alone, a pack of registers for more), and written, the arrays the step writes.
//
// Everything here is inlined into the kernels, each copy compiled for its own set and built only
// for the sets that run it (runSlice): every copy is minutes of work for the sanitizer
// builds, so there are few, and none of more than two registers.

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/filters/FilterMode.h"
#include "dsp/voices/filters/LadderKernel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace VynDSP::ladder
{

// The kernel of the bank type B: see above.
template <typename B> struct LaneKernel;

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed: everything below is inlined into the kernels.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// N registers of the register type V side by side (see SimdPack.h).
template <typename V> constexpr int widthOf = static_cast<int>(sizeof(V) / sizeof(float));
template <typename V, int N> using Pack = simd::Pack<float, widthOf<V>, N>;
template <typename V, int N> using PackMask = simd::MaskOf<float, widthOf<V>, N>;

using simd::laneBits;

// Moves between the held arrays and registers: lanes W i .. W i + W - 1 of an array are register
// i of a Pack, so each is one load or store, with no transposes; a lane alone is its own value.
template <typename Packed, typename T> LADDER_INLINE Packed loadHeld(const T* p) noexcept
{
    if constexpr (std::is_arithmetic_v<Packed>)
        return *p;
    else
        return simd::loadUnaligned<Packed>(p);
}

template <typename Packed, typename T> LADDER_INLINE void storeHeld(T* p, const Packed& v) noexcept
{
    if constexpr (std::is_arithmetic_v<Packed>)
        *p = v;
    else
        simd::storeUnaligned(p, v);
}

// The lanes a kernel runs are registers, each naming its bank and the lane it starts at, taken a
// slice of at most two registers at a time: neighbouring registers of one bank (BankSlice), or the
// same register of each of a pair of banks (RegisterSlice). The registers of a slice are
// independent, so in one pass their chains of dependent steps interleave in the processor; a
// slice of more registers would no longer keep the kernel's values in registers.
// A slice from the bank's first lane is a type of its own (Shifted false): its kernel then
// addresses every held array at a fixed offset, where a lane only known at run time costs every
// run an address of each array kept across the sub-sample loop. A lane alone is a slice of one
// register over a float.
template <int R, bool Shifted, typename B> struct BankSlice
{
    using Bank = B;
    static constexpr int registers = R;
    B* bank;
    int at; // the slice's first lane, 0 unless Shifted
    FilterMode mode;

    int first() const noexcept { return Shifted ? at : 0; }
    FilterMode modeOf(int) const noexcept { return mode; }
    static constexpr bool oneMode() noexcept { return true; }
};

template <int R, typename B> struct RegisterSlice
{
    using Bank = B;
    static constexpr int registers = R;
    B* bank[R];
    FilterMode mode[R];

    FilterMode modeOf(int i) const noexcept { return mode[i]; }
    bool oneMode() const noexcept
    {
        bool one = true;
        for (int i = 1; i < R; ++i)
            one = one && mode[i] == mode[0];
        return one;
    }
};

// The value `field` picks (an array of the held lanes) of every register of the slice, as one
// pack.
template <typename Packed, int R, bool Shifted, typename B, typename Field>
LADDER_INLINE Packed loadBanks(const BankSlice<R, Shifted, B>& h, Field field) noexcept
{
    return loadHeld<Packed>(field(*h.bank) + h.first());
}

template <typename Packed, int R, typename B, typename Field>
LADDER_INLINE Packed loadBanks(const RegisterSlice<R, B>& h, Field field) noexcept
{
    using One = simd::Pack<typename Packed::Element, Packed::registerWidth, 1>;
    Packed out;
    for (int i = 0; i < R; ++i)
        out.r[i] = loadHeld<One>(field(*h.bank[i])).r[0];
    return out;
}

template <int R, bool Shifted, typename B, typename Packed, typename Field>
LADDER_INLINE void storeBanks(const BankSlice<R, Shifted, B>& h, Field field, const Packed& v) noexcept
{
    storeHeld(field(*h.bank) + h.first(), v);
}

template <int R, typename B, typename Packed, typename Field>
LADDER_INLINE void storeBanks(const RegisterSlice<R, B>& h, Field field, const Packed& v) noexcept
{
    using One = simd::Pack<typename Packed::Element, Packed::registerWidth, 1>;
    for (int i = 0; i < R; ++i)
    {
        One part;
        part.r[0] = v.r[i];
        storeHeld(field(*h.bank[i]), part);
    }
}

// The sub-samples' inputs and outputs, which stay in registers.
template <typename P> struct LaneSamples
{
    P x[4]; // input of each sub-sample, conditioned by the kernel
    P y[4]; // output of each sub-sample
};

// count (1..4) sub-samples of the registers of a slice, W lanes each, on the instruction set the
// kernel is built for: register i's inputs in[i][sub * maxLanes + j] and outputs
// out[i][sub * maxLanes + j] for its lanes j < W.
template <int W, typename Slice> struct SliceRun
{
    static constexpr int width = W;
    static constexpr int registers = Slice::registers;
    Slice slice;
    const float* in[registers];
    float* out[registers];
    int count;
    float thermal;

    // A set whose registers are narrower than W never runs the slice (the caller's set allowed
    // W): its copy is left empty.
    template <typename T>
    requires(T::floats < W) void operator()(T) const noexcept {}

    // The run's values are copied into locals first: the kernel's vector stores may alias any
    // memory, so read through this object they would be loaded again after every store.
    template <typename T>
    requires(T::floats >= W) LADDER_INLINE void operator()(T) const noexcept
    {
        using One = Pack<simd::Register<float, W>, 1>;
        const Slice s = slice;
        const int n = count;
        const float t = thermal;
        const float* x[registers];
        float* y[registers];
        for (int i = 0; i < registers; ++i)
        {
            x[i] = in[i];
            y[i] = out[i];
        }
        LaneSamples<Pack<simd::Register<float, W>, registers>> io;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < registers; ++i)
                io.x[k].r[i] = loadHeld<One>(x[i] + maxFilterLanes * k).r[0];
        LaneKernel<typename Slice::Bank>::run(s, io, n, t);
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < registers; ++i)
            {
                One v;
                v.r[0] = io.y[k].r[i];
                storeHeld(y[i] + maxFilterLanes * k, v);
            }
    }
};

// The lanes held for `lanes` (1..16) filters: the narrowest width that holds them. Lanes past
// the filters repeat the first filter.
inline int kernelWidth(int lanes) noexcept
{
    return lanes <= 4 ? 4 : (lanes <= 8 ? 8 : 16);
}

// A slice in registers of W lanes, on the set those take within `set`.
template <typename Run> LADDER_INLINE void runSlice(KernelSet set, const Run& run) noexcept
{
    runKernel<Run::width>(set, run);
}

// The register width the lanes below `span` (4, 8 or 16) run in on `set`: the set's widest, at
// most the span.
inline int registerWidth(KernelSet set, int span) noexcept
{
    if (set == KernelSet::baseline)
        return 4;
    return set == KernelSet::avx2 ? std::min(span, 8) : span;
}

template <int W> using Width = std::integral_constant<int, W>;

// f(Width<width> {}) for a register width of 4, 8 or 16.
template <typename F> LADDER_INLINE void withWidth(int width, F&& f) noexcept
{
    if (width == 16)
        f(Width<16> {});
    else if (width == 8)
        f(Width<8> {});
    else
        f(Width<4> {});
}

// One lane alone, the kernel's arithmetic at width one, its values read and written in place.
template <typename B>
void runLane(B& bank, int lane, const float* in, float* out, int count, FilterMode mode, float thermal) noexcept
{
    constexpr int stride = maxFilterLanes;
    const BankSlice<1, true, B> slice {&bank, lane, mode};
    for (int done = 0; done < count; done += 4)
    {
        const int n = std::min(4, count - done);
        LaneSamples<float> io;
        for (int k = 0; k < n; ++k)
            io.x[k] = in[(done + k) * stride + lane];
        LaneKernel<B>::run(slice, io, n, thermal);
        for (int k = 0; k < n; ++k)
            out[(done + k) * stride + lane] = io.y[k];
    }
}

// count (1..4) sub-samples of R registers of W lanes of `bank` from lane `from`, in[from] and
// out[from] their rows' first lanes.
template <int W, int R, typename B>
LADDER_INLINE void runFrom(KernelSet set, B* bank, int from, const float* in, float* out, int count, FilterMode mode,
                           float thermal) noexcept
{
    const auto runAs = [&](auto slice) __attribute__((always_inline))
    {
        SliceRun<W, decltype(slice)> run {slice, {}, {}, count, thermal};
        for (int i = 0; i < R; ++i)
        {
            run.in[i] = in + from + W * i;
            run.out[i] = out + from + W * i;
        }
        runSlice(set, run);
    };
    if (from == 0)
        runAs(BankSlice<R, false, B> {bank, 0, mode});
    else
        runAs(BankSlice<R, true, B> {bank, from, mode});
}

// count (1..4) sub-samples of the registers of W lanes below `span` that hold a lane of `lanes`,
// of each of `banks` banks, rows offset by `offset`: the one register from lane `start` where it
// holds them all (start not negative), else the registers of W, a register of each of a pair of
// banks together or each bank's neighbouring registers two at a time.
template <int W, int banks, typename B>
LADDER_INLINE void runMembers(KernelSet set, B* const* bank, uint32_t lanes, int span, int start,
                              const float* const* in, float* const* out, int offset, int count, const FilterMode* mode,
                              float thermal) noexcept
{
    constexpr uint32_t registerLanes = (1u << W) - 1u;
    if (start >= 0)
    {
        if constexpr (banks == 2)
            if (start == 0)
            {
                runSlice(set, SliceRun<W, RegisterSlice<2, B>> {{{bank[0], bank[1]}, {mode[0], mode[1]}},
                                                                {in[0] + offset, in[1] + offset},
                                                                {out[0] + offset, out[1] + offset},
                                                                count,
                                                                thermal});
                return;
            }
        for (int b = 0; b < banks; ++b)
            runFrom<W, 1>(set, bank[b], start, in[b] + offset, out[b] + offset, count, mode[b], thermal);
        return;
    }
    // The bound is the most lanes a bank holds, not the span, so the loop unrolls and each slice's
    // first lane is a constant where it is built.
    for (int b = 0; b < banks; ++b)
        for (int at = 0; at < maxFilterLanes; at += 2 * W)
        {
            if (at >= span)
                break;
            const bool first = ((lanes >> at) & registerLanes) != 0u;
            const bool second = at + W < span && ((lanes >> (at + W)) & registerLanes) != 0u;
            if constexpr (W < 16)
                if (first && second)
                {
                    runFrom<W, 2>(set, bank[b], at, in[b] + offset, out[b] + offset, count, mode[b], thermal);
                    continue;
                }
            if (first || second)
                runFrom<W, 1>(set, bank[b], first ? at : at + W, in[b] + offset, out[b] + offset, count, mode[b],
                              thermal);
        }
}

// The values a run writes (LaneKernel<B>::written) of the lanes `others`, taken into `kept` before
// it (Take) and given back after it: the lanes that share a register with the run's but are not
// in it stand still.
constexpr int maxKeptArrays = 10;
template <bool Take, typename B>
LADDER_INLINE void keepLanes(B& bank, uint32_t others, uint32_t (&kept)[maxFilterLanes][maxKeptArrays]) noexcept
{
    for (uint32_t m = others; m != 0u; m &= m - 1u)
    {
        const int l = std::countr_zero(m);
        int i = 0;
        LaneKernel<B>::written(bank, bank,
                               [&](auto& held, auto&)
                               {
                                   static_assert(sizeof(held[0]) == sizeof(uint32_t));
                                   if constexpr (Take)
                                       std::memcpy(&kept[l][i++], &held[l], sizeof(uint32_t));
                                   else
                                       std::memcpy(&held[l], &kept[l][i++], sizeof(uint32_t));
                               });
    }
}

// The lanes of `lanes` (two or more) of each of `banks` banks, in place in registers of W: one
// register from the first of them where it holds them all (lanes 2 to 9 in one register of eight,
// say, rather than two), else the registers of W that hold them. The other lanes of those
// registers run beside them and are put back after.
template <int W, int banks, typename B>
LADDER_INLINE void runLanes(KernelSet set, B* const* bank, uint32_t lanes, int span, const float* const* in,
                            float* const* out, int count, const FilterMode* mode, float thermal) noexcept
{
    constexpr int stride = maxFilterLanes;
    constexpr uint32_t registerLanes = (1u << W) - 1u;
    const int low = std::countr_zero(lanes);
    const int start = std::bit_width(lanes) - low <= W ? std::min(low, span - W) : -1;
    uint32_t covered = start >= 0 ? registerLanes << start : 0u;
    if (start < 0)
        for (int at = 0; at < span; at += W)
            if (((lanes >> at) & registerLanes) != 0u)
                covered |= registerLanes << at;
    const uint32_t others = covered & ~lanes;
    uint32_t kept[banks][stride][maxKeptArrays];
    for (int b = 0; b < banks; ++b)
        keepLanes<true>(*bank[b], others, kept[b]);
    for (int done = 0; done < count; done += 4)
        runMembers<W, banks>(set, bank, lanes, span, start, in, out, done * stride, std::min(4, count - done), mode,
                             thermal);
    for (int b = 0; b < banks; ++b)
        keepLanes<false>(*bank[b], others, kept[b]);
}

// The runs of lanes short of their registers, or past the kernels' four sub-samples.
template <int banks, typename B>
[[gnu::noinline]] void runSome(KernelSet set, B* const* bank, uint32_t lanes, const float* const* in, float* const* out,
                               int count, const FilterMode* mode, float thermal) noexcept
{
    if (count <= 0)
        return;
    const int span = kernelWidth(std::bit_width(lanes));
    withWidth(
        registerWidth(set, span), [&](auto width) __attribute__((always_inline)) {
            runLanes<decltype(width)::value, banks>(set, bank, lanes, span, in, out, count, mode, thermal);
        });
}

// A lane alone at width one; lanes that fill their registers from the first (every voice of a
// chord, say: four, eight or sixteen) in one call of the kernels for each slice, in the registers
// registerWidth gives them, with nothing to put back; the rest through runSome.
template <int banks, typename B>
LADDER_INLINE void run(KernelSet set, B* const* bank, uint32_t lanes, const float* const* in, float* const* out,
                       int count, const FilterMode* mode, float thermal) noexcept
{
    if ((lanes & (lanes - 1u)) == 0u)
    {
        if (lanes != 0u)
            for (int b = 0; b < banks; ++b)
                runLane(*bank[b], std::countr_zero(lanes), in[b], out[b], count, mode[b], thermal);
        return;
    }
    if (count >= 1 && count <= 4)
    {
        const auto whole = [&](auto width, int span, int start) __attribute__((always_inline))
        {
            runMembers<decltype(width)::value, banks>(set, bank, lanes, span, start, in, out, 0, count, mode, thermal);
        };
        if (lanes == 0xffu && set != KernelSet::baseline)
            return whole(Width<8> {}, 8, 0);
        if (lanes == 0xffffu && set == KernelSet::avx512)
            return whole(Width<16> {}, 16, 0);
        if (lanes == 0xffffu && set == KernelSet::avx2)
            return whole(Width<8> {}, 16, -1);
        if (lanes == 0xfu)
            return whole(Width<4> {}, 4, 0);
    }
    runSome<banks>(set, bank, lanes, in, out, count, mode, thermal);
}

#pragma GCC diagnostic pop

} // namespace VynDSP::ladder
