#include "dsp/voices/filters/LadderFilter.h"

#include "dsp/voices/filters/LadderKernel.h"

#include "dsp/simd/VoiceSimd.h"

#if defined(__SSE2__) && defined(__GNUC__) && !defined(__clang__)
#define ORVELIN_LADDER_LANES 1
#include <cstddef>
#include <cstring>
#include <utility>
#endif

namespace VynDSP
{

#if defined(ORVELIN_LADDER_LANES)
namespace
{

using namespace ladder;

// The lane kernel runs the arithmetic above on the shared pack type and is built twice: for the
// baseline instruction set (4 lanes a register) and, chosen at run time, for AVX2 (8 lanes a
// register). Everything it calls is inlined into the entry points, so each copy is compiled for
// its own instruction set.

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed: everything below is inlined into the entry points.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

using Sse = simd::Register<float, 4>;
using Avx = simd::Register<float, 8>;
using Zmm = simd::Register<float, 16>;

// N registers of the register type V side by side (see SimdPack.h).
template <typename V> constexpr int widthOf = static_cast<int>(sizeof(V) / sizeof(float));
template <typename V, int N> using Pack = simd::Pack<float, widthOf<V>, N>;
template <typename V, int N> using PackMask = simd::MaskOf<float, widthOf<V>, N>;

using simd::laneBits;

// Lane moves. Each filter keeps its values as consecutive floats: four of them are read (or
// written) at once and transposed, four filters by four values at a time (in both halves of an
// AVX register, which holds filters j and j + 4 of its eight in row j).
LADDER_INLINE Sse loadPart(const float* p, int count) noexcept
{
    Sse v {};
    std::memcpy(&v, p, sizeof(float) * static_cast<size_t>(count >= 4 ? 4 : (count >= 2 ? 2 : 1)));
    if (count == 3)
        v[2] = p[2];
    return v;
}

// The same, one load per float: the caller has just written the inputs one by one, and a wider
// load would wait for those stores to complete instead of taking their values on the way.
LADDER_INLINE Sse loadEach(const float* p, int count) noexcept
{
    Sse v {};
    v[0] = p[0];
    if (count > 1)
        v[1] = p[1];
    if (count > 2)
        v[2] = p[2];
    if (count > 3)
        v[3] = p[3];
    return v;
}

LADDER_INLINE void storePart(float* p, const Sse& v, int count) noexcept
{
    std::memcpy(p, &v, sizeof(float) * static_cast<size_t>(count >= 4 ? 4 : (count >= 2 ? 2 : 1)));
    if (count == 3)
        p[2] = v[2];
}

// The blocks of four after stageState (see the layout checks below): heat, stageGain,
// feedback, heatCounter; and gainCompensation, stateGain, heatCoefficient, oversampling.
LADDER_INLINE float* heatBlock(LadderFilter* f) noexcept
{
    return reinterpret_cast<float*>(reinterpret_cast<char*>(f) + offsetof(LadderFilter, heat));
}

LADDER_INLINE float* gainBlock(LadderFilter* f) noexcept
{
    return reinterpret_cast<float*>(reinterpret_cast<char*>(f) + offsetof(LadderFilter, gainCompensation));
}

template <typename V> LADDER_INLINE void transpose(V& a, V& b, V& c, V& d) noexcept
{
    if constexpr (sizeof(V) == 16)
    {
        const V t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        const V t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
        const V t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
        const V t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
        b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
        c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
        d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    }
    else
    {
        const V t0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t1 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t2 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const V t3 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        a = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
        b = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
        c = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        d = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// Row j of a register: the values of its lane j, and for AVX of its lane j + 4 beside them.
template <typename V, typename Source> LADDER_INLINE void loadRow(V& row, Source source, int j) noexcept
{
    if constexpr (sizeof(V) == 16)
        row = source(j);
    else
        row = __builtin_shufflevector(source(j), source(j + 4), 0, 1, 2, 3, 4, 5, 6, 7);
}

// Four values of every lane of a register: source(j) gives the four of its lane j as an Sse.
template <typename V, typename Source> LADDER_INLINE void gatherFour(Source source, V& c0, V& c1, V& c2, V& c3) noexcept
{
    loadRow(c0, source, 0);
    loadRow(c1, source, 1);
    loadRow(c2, source, 2);
    loadRow(c3, source, 3);
    transpose(c0, c1, c2, c3);
}

// The inverse: sink(j, v) takes the four values of lane j.
template <typename V, typename Sink>
LADDER_INLINE void scatterFour(Sink sink, const V& c0, const V& c1, const V& c2, const V& c3) noexcept
{
    V a = c0, b = c1, c = c2, d = c3;
    transpose(a, b, c, d);
    if constexpr (sizeof(V) == 16)
    {
        sink(0, a);
        sink(1, b);
        sink(2, c);
        sink(3, d);
    }
    else
    {
        sink(0, __builtin_shufflevector(a, a, 0, 1, 2, 3));
        sink(1, __builtin_shufflevector(b, b, 0, 1, 2, 3));
        sink(2, __builtin_shufflevector(c, c, 0, 1, 2, 3));
        sink(3, __builtin_shufflevector(d, d, 0, 1, 2, 3));
        // VEXTRACTF128, which stores the upper half directly.
        sink(4, __builtin_ia32_vextractf128_ps256(a, 1));
        sink(5, __builtin_ia32_vextractf128_ps256(b, 1));
        sink(6, __builtin_ia32_vextractf128_ps256(c, 1));
        sink(7, __builtin_ia32_vextractf128_ps256(d, 1));
    }
}

// Moves between the held arrays and registers: lanes W i .. W i + W - 1 of an array are register
// i of a Pack, so each is one load or store, with no transposes.
template <typename Packed, typename T> LADDER_INLINE Packed loadHeld(const T* p) noexcept
{
    return simd::loadUnaligned<Packed>(p);
}

template <typename Packed, typename T> LADDER_INLINE void storeHeld(T* p, const Packed& v) noexcept
{
    simd::storeUnaligned(p, v);
}

// S banks of held lanes run as one pack: bank j's lanes are registers j N / S .. (j + 1) N / S - 1
// of a Pack of N registers. The banks' filters are independent, so in one pass their chains of
// dependent steps interleave in the processor.
template <int S> struct HeldBanks
{
    LadderLanes* bank[S];
    LadderFilter::FilterMode mode[S];
};

// The value `field` picks (an array of the held lanes) of every bank, as one pack.
template <typename Packed, int S, typename Field>
LADDER_INLINE Packed loadBanks(const HeldBanks<S>& h, Field field) noexcept
{
    constexpr int per = Packed::registers / S;
    using Part = simd::Pack<typename Packed::Element, Packed::registerWidth, per>;
    Packed out;
    for (int j = 0; j < S; ++j)
    {
        const Part part = loadHeld<Part>(field(*h.bank[j]));
        for (int i = 0; i < per; ++i)
            out.r[j * per + i] = part.r[i];
    }
    return out;
}

template <int S, typename Packed, typename Field>
LADDER_INLINE void storeBanks(const HeldBanks<S>& h, Field field, const Packed& v) noexcept
{
    constexpr int per = Packed::registers / S;
    using Part = simd::Pack<typename Packed::Element, Packed::registerWidth, per>;
    for (int j = 0; j < S; ++j)
    {
        Part part;
        for (int i = 0; i < per; ++i)
            part.r[i] = v.r[j * per + i];
        storeHeld(field(*h.bank[j]), part);
    }
}

// modeOutput for each bank's own mode.
template <int S, typename P>
LADDER_INLINE P bankOutput(const HeldBanks<S>& h, const P& r, const P& in2, const P& in3, const P& in4, const P& lp4,
                           const P& compensation) noexcept
{
    bool oneMode = true;
    for (int j = 1; j < S; ++j)
        oneMode = oneMode && h.mode[j] == h.mode[0];
    if (oneMode)
        return modeOutput(h.mode[0], r, in2, in3, in4, lp4, compensation);
    constexpr int per = P::registers / S;
    using Part = simd::Pack<typename P::Element, P::registerWidth, per>;
    auto slice = [](const P& v, int j)
    {
        Part part;
        for (int i = 0; i < per; ++i)
            part.r[i] = v.r[j * per + i];
        return part;
    };
    P out;
    for (int j = 0; j < S; ++j)
    {
        const Part y = modeOutput(h.mode[j], slice(r, j), slice(in2, j), slice(in3, j), slice(in4, j), slice(lp4, j),
                                  slice(compensation, j));
        for (int i = 0; i < per; ++i)
            out.r[j * per + i] = y.r[i];
    }
    return out;
}

// The sub-samples' inputs and outputs, which stay in registers.
template <typename V, int N> struct LaneSamples
{
    Pack<V, N> x[4]; // input of each sub-sample, conditioned by the kernel
    Pack<V, N> y[4]; // output of each sub-sample
};

template <typename V, int N, bool Newton, int S>
LADDER_INLINE void runSubSamples(const HeldBanks<S>& s, LaneSamples<V, N>& io, int count, float thermal,
                                 bool allNewton) noexcept
{
    using P = Pack<V, N>;
    using PM = PackMask<V, N>;

    P state[4];
    state[0] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageState[0]; });
    state[1] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageState[1]; });
    state[2] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageState[2]; });
    state[3] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageState[3]; });
    P heat = loadBanks<P>(s, [](LadderLanes& b) { return b.heat; });
    const P G = loadBanks<P>(s, [](LadderLanes& b) { return b.stageGain; });
    const P k = loadBanks<P>(s, [](LadderLanes& b) { return b.feedback; });
    const P H = loadBanks<P>(s, [](LadderLanes& b) { return b.stateGain; });
    const P compensation = loadBanks<P>(s, [](LadderLanes& b) { return b.gainCompensation; });
    const P coefficient = loadBanks<P>(s, [](LadderLanes& b) { return b.heatCoefficient; });
    P o, m;
    scaling(heat, thermal, o, m);
    // The stage forms are a dozen values: carried across the loop where they fit in registers
    // beside the rest, else worked out afresh from o and m each sub-sample (a few multiplications
    // off the chain, and the same values), as spilling them costs more.
    constexpr bool carryForms = P::registers <= (P::registerWidth == 16 ? 2 : 1);
    P A {};
    StageForms<P> forms {};
    if constexpr (carryForms)
    {
        A = o * m;
        forms = stageForms(o, m, G);
    }
    // The previous sub-sample's stage outputs for the Newton step.
    P out[4] {};
    PM newtonMask {};
    if (Newton)
    {
        out[0] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[0]; });
        out[1] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[1]; });
        out[2] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[2]; });
        out[3] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[3]; });
        // !(k < 0.02), NaN included.
        newtonMask = ~lt(k, 0.02f);
    }
    bool everyStage = false;
    for (int j = 0; j < S; ++j)
        everyStage = everyStage || readsEveryStage(s.mode[j]);

    // Heat ticks when a filter's counter, stepped once per sub-sample, reaches a multiple of
    // 16: on sub-sample tickAt (0..15) of this call.
    PM counter = loadBanks<PM>(s, [](LadderLanes& b) { return b.heatCounter; });
    PM tickAt;
    for (int i = 0; i < N; ++i)
        tickAt.r[i] = (0 - counter.r[i]) & 15;

    StageSignals<P> sig {}; // count is at least 1: the last sub-sample's outputs are stored
    for (int n = 0; n < count; ++n)
    {
        const P x = io.x[n];
        if constexpr (!carryForms)
        {
            A = o * m;
            forms = stageForms(o, m, G);
        }
        P st[4];
        for (int j = 0; j < 4; ++j)
            st[j] = stateIn(state[j]);

        P u;
        if (Newton)
        {
            // Lanes without the Newton step take the plain stage drive; with every lane on it,
            // the plain drive is never needed.
            const P newton = newtonDrive(x, st, H, out[0], out[1], out[2], out[3], forms, A, G, k);
            u = allNewton ? newton : select(newtonMask, newton, 0.94f * x);
        }
        else
        {
            u = 0.94f * x;
        }

        const PM ticks = simd::eq(tickAt, n);
        const bool tick = laneBits(ticks) != 0;
        runStages(u, st, H, forms, G, tick || everyStage, state, sig);
        if (Newton)
            for (int j = 0; j < 4; ++j)
                out[j] = finiteOrZero(sig.y[j]);

        if (tick)
        {
            heat = select(ticks, nextHeat(heat, sig.in2, sig.in3, sig.in4, sig.lp4, k, coefficient), heat);
            scaling(heat, thermal, o, m);
            if constexpr (carryForms)
            {
                A = o * m;
                forms = stageForms(o, m, G);
            }
        }

        const P output = bankOutput(s, sig.r, sig.in2, sig.in3, sig.in4, sig.lp4, compensation);
        io.y[n] = limitOutput(output);
    }

    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[0]; }, state[0]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[1]; }, state[1]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[2]; }, state[2]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[3]; }, state[3]);
    storeBanks(s, [](LadderLanes& b) { return b.heat; }, heat);
    for (int i = 0; i < N; ++i)
        counter.r[i] += count;
    storeBanks(s, [](LadderLanes& b) { return b.heatCounter; }, counter);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[0]; }, finiteOrZero(sig.y[0]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[1]; }, finiteOrZero(sig.y[1]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[2]; }, finiteOrZero(sig.y[2]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[3]; }, finiteOrZero(sig.y[3]));
}

// The one kernel: count (1..4) sub-samples of the held lanes 0 .. width, from the raw inputs
// io.x into io.y. beforeNewton() runs before the Newton step first reads the held stage outputs,
// when some lane takes it.
template <typename V, int N, int S, typename BeforeNewton>
LADDER_INLINE void runHeld(const HeldBanks<S>& s, LaneSamples<V, N>& io, int count, float thermal,
                           BeforeNewton beforeNewton) noexcept
{
    using P = Pack<V, N>;

    for (int n = 0; n < count; ++n)
        io.x[n] = inputStage(io.x[n]);

    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
    // The Newton step runs in the lanes whose feedback is not below 0.02 (NaN included).
    const P k = loadBanks<P>(s, [](LadderLanes& b) { return b.feedback; });
    const PackMask<V, N> newton = ~lt(k, 0.02f);
    const unsigned newtonLanes = laneBits(newton);
    if (newtonLanes != 0)
    {
        beforeNewton();
        runSubSamples<V, N, true>(s, io, count, thermal, newtonLanes == simd::everyLane(newton));
    }
    else
    {
        runSubSamples<V, N, false>(s, io, count, thermal, false);
    }
}

// Blocks of four consecutive floats of each filter (see the layout checks below), moved between
// the W filters of one register and four held arrays (a null array: values not held).
LADDER_INLINE float* svfBlock(LadderFilter* f) noexcept
{
    return reinterpret_cast<float*>(reinterpret_cast<char*>(f) + offsetof(LadderFilter, svfState));
}

template <typename V, typename Source>
LADDER_INLINE void gatherRow(Source source, void* a0, void* a1, void* a2, void* a3) noexcept
{
    V c0, c1, c2, c3;
    gatherFour(source, c0, c1, c2, c3);
    if (a0 != nullptr)
        std::memcpy(a0, &c0, sizeof(V));
    if (a1 != nullptr)
        std::memcpy(a1, &c1, sizeof(V));
    std::memcpy(a2, &c2, sizeof(V));
    std::memcpy(a3, &c3, sizeof(V));
}

template <typename V, typename Sink>
LADDER_INLINE void scatterRow(Sink sink, const void* a0, const void* a1, const void* a2, const void* a3) noexcept
{
    V c0, c1, c2, c3;
    std::memcpy(&c0, a0, sizeof(V));
    std::memcpy(&c1, a1, sizeof(V));
    std::memcpy(&c2, a2, sizeof(V));
    std::memcpy(&c3, a3, sizeof(V));
    scatterFour(sink, c0, c1, c2, c3);
}

// What the kernel reads, of the W filters f[0 .. W) into lanes at .. at + W: the stage states,
// then heat, stageGain, feedback, heatCounter, then gainCompensation, stateGain,
// heatCoefficient, oversampling.
template <typename V> LADDER_INLINE void gatherKernelRow(LadderLanes& s, LadderFilter* const* f, int at) noexcept
{
    gatherRow<V>([&](int j) { return loadPart(f[j]->stageState, 4); }, s.stageState[0] + at, s.stageState[1] + at,
                 s.stageState[2] + at, s.stageState[3] + at);
    gatherRow<V>([&](int j) { return loadPart(heatBlock(f[j]), 4); }, s.heat + at, s.stageGain + at, s.feedback + at,
                 s.heatCounter + at);
    gatherRow<V>([&](int j) { return loadPart(gainBlock(f[j]), 4); }, s.gainCompensation + at, s.stateGain + at,
                 s.heatCoefficient + at, s.oversampling + at);
}

template <typename V> LADDER_INLINE void gatherOutputRow(LadderLanes& s, LadderFilter* const* f, int at) noexcept
{
    gatherRow<V>([&](int j) { return loadPart(f[j]->stageOutput, 4); }, s.stageOutput[0] + at, s.stageOutput[1] + at,
                 s.stageOutput[2] + at, s.stageOutput[3] + at);
}

// What the kernel writes: stage states, the heat block (stageGain and feedback as they are
// held) and stage outputs.
template <typename V> LADDER_INLINE void scatterKernelRow(const LadderLanes& s, LadderFilter* const* f, int at) noexcept
{
    scatterRow<V>([&](int j, const Sse& v) { storePart(f[j]->stageState, v, 4); }, s.stageState[0] + at,
                  s.stageState[1] + at, s.stageState[2] + at, s.stageState[3] + at);
    scatterRow<V>([&](int j, const Sse& v) { storePart(heatBlock(f[j]), v, 4); }, s.heat + at, s.stageGain + at,
                  s.feedback + at, s.heatCounter + at);
    scatterRow<V>([&](int j, const Sse& v) { storePart(f[j]->stageOutput, v, 4); }, s.stageOutput[0] + at,
                  s.stageOutput[1] + at, s.stageOutput[2] + at, s.stageOutput[3] + at);
}

// processLanes on filters lane[0 .. width) with count (1..4) sub-samples each: gather, the
// kernel and scatter, with the inputs and outputs moved straight between the filters' buffers
// and registers, and the stage outputs only gathered when the Newton step reads them.
template <typename V, int N>
LADDER_INLINE void runLanes(LadderFilter* const* lane, const float* const* in, float* const* out, int count,
                            LadderFilter::FilterMode mode, float thermal) noexcept
{
    constexpr int W = Pack<V, N>::registerWidth;

    // The lanes of one register at a time, their filters' addresses held in registers meanwhile.
    LadderLanes s;
    LaneSamples<V, N> io;
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
    {
        LadderFilter* f[W];
        for (int j = 0; j < W; ++j)
            f[j] = lane[W * i + j];
        gatherKernelRow<V>(s, f, W * i);
        const float* const* x = in + W * i;
        gatherFour([&](int j) { return loadEach(x[j], count); }, io.x[0].r[i], io.x[1].r[i], io.x[2].r[i],
                   io.x[3].r[i]);
    }

    runHeld<V, N>(HeldBanks<1> {{&s}, {mode}}, io, count, thermal,
                  [&]()
                  {
#pragma GCC unroll 4
                      for (int i = 0; i < N; ++i)
                          gatherOutputRow<V>(s, lane + W * i, W * i);
                  });

#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
    {
        LadderFilter* f[W];
        for (int j = 0; j < W; ++j)
            f[j] = lane[W * i + j];
        scatterKernelRow<V>(s, f, W * i);
        float* y[W];
        for (int j = 0; j < W; ++j)
            y[j] = out[W * i + j];
        scatterFour([&](int j, const Sse& v) { storePart(y[j], v, count); }, io.y[0].r[i], io.y[1].r[i], io.y[2].r[i],
                    io.y[3].r[i]);
    }
}

// LadderLanes::gather on filters lane[0 .. width): all the kernel reads, and lastCutoff and
// lastResonance for prepareCoefficients.
template <typename V, int N> LADDER_INLINE void gatherHeld(LadderLanes& s, LadderFilter* const* lane) noexcept
{
    constexpr int W = Pack<V, N>::registerWidth;
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
    {
        LadderFilter* f[W];
        for (int j = 0; j < W; ++j)
            f[j] = lane[W * i + j];
        gatherKernelRow<V>(s, f, W * i);
        gatherOutputRow<V>(s, f, W * i);
        gatherRow<V>([&](int j) { return loadPart(svfBlock(f[j]), 4); }, nullptr, nullptr, s.lastCutoff + W * i,
                     s.lastResonance + W * i);
    }
}

// LadderLanes::scatter's moves of four at a time, to filters lane[0 .. width); the gain block
// only when prepareCoefficients may have changed it.
template <typename V, int N>
LADDER_INLINE void scatterHeld(const LadderLanes& s, LadderFilter* const* lane, bool coefficients) noexcept
{
    constexpr int W = Pack<V, N>::registerWidth;
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
    {
        LadderFilter* f[W];
        for (int j = 0; j < W; ++j)
            f[j] = lane[W * i + j];
        const int at = W * i;
        scatterKernelRow<V>(s, f, at);
        if (coefficients)
            scatterRow<V>([&](int j, const Sse& v) { storePart(gainBlock(f[j]), v, 4); }, s.gainCompensation + at,
                          s.stateGain + at, s.heatCoefficient + at, s.oversampling + at);
    }
}

// LadderLanes::process on lanes 0 .. width, count (1..4) sub-samples.
// prepareCoefficients for the lanes in `which` (bits below laneCount) of the held filters,
// one register of lanes at a time; the other lanes are left as they are.
template <typename V>
LADDER_INLINE void coefficientsHeld(LadderLanes& s, const float* cutoff, const float* resonance, unsigned which,
                                    float thermal) noexcept
{
    using P = Pack<V, 1>;
    using M = PackMask<V, 1>;
    using D = typename simd::DoubleParts<P>::type;
    constexpr int W = P::width;
    thermal = usableThermal(thermal);
    for (int at = 0; at < s.laneCount; at += W)
    {
        const unsigned mine = (which >> at) & ((1u << W) - 1u);
        if (mine == 0)
            continue;
        // Lane j is wanted where bit j of `mine` is set.
        const auto in = [&]
        {
            if constexpr (InMaskRegisters<P>::value)
                return simd::BitMask<1> {{static_cast<unsigned short>(mine)}};
            else
            {
                M bit;
                for (int j = 0; j < W; ++j)
                    bit.r[0][j] = 1 << j;
                return ~simd::eq(bit & static_cast<int32_t>(mine), 0);
            }
        }();
        // Gather holds the usable rates, and lanes past the filters held copy lane 0's.
        const D rate[2] = {simd::load<D>(s.sampleRate + at), simd::load<D>(s.sampleRate + at + W / 2)};
        P r = simd::load<P>(resonance + at);
        P heat = simd::load<P>(s.heat + at);
        const P lastCutoff = simd::load<P>(s.lastCutoff + at);
        const P lastResonance = simd::load<P>(s.lastResonance + at);
        P fc;
        const auto stays =
            effectiveCutoff(simd::load<P>(cutoff + at), r, thermal, heat, lastCutoff, lastResonance, rate, fc);
        store(s.heat + at, select(in, heat, simd::load<P>(s.heat + at)));
        const auto moves = simd::andNot(stays, in);
        const unsigned moved = laneBits(moves);
        if (moved == 0)
            continue;
        CoefficientValues<P> c;
        const D perHz[2] = {simd::load<D>(s.radiansPerHz + at), simd::load<D>(s.radiansPerHz + at + W / 2)};
        coefficientsFor<false>(fc, r, perHz, c);
        auto put = [&](float* to, const P& v) { store(to + at, select(moves, v, simd::load<P>(to + at))); };
        put(s.lastCutoff, fc);
        put(s.lastResonance, r);
        put(s.feedback, c.feedback);
        put(s.stageGain, c.stageGain);
        put(s.stateGain, c.stateGain);
        put(s.gainCompensation, c.gainCompensation);
        s.coefficientsSet |= moved << at;
    }
}

template <typename V, int N>
LADDER_INLINE void processHeld(LadderLanes& s, const float* in, float* out, int count, LadderFilter::FilterMode mode,
                               float thermal) noexcept
{
    LaneSamples<V, N> io;
    for (int n = 0; n < count; ++n)
        io.x[n] = loadHeld<Pack<V, N>>(in + LadderFilter::maxLanes * n);
    runHeld<V, N>(HeldBanks<1> {{&s}, {mode}}, io, count, thermal, []() {});
    for (int n = 0; n < count; ++n)
        storeHeld(out + LadderFilter::maxLanes * n, io.y[n]);
}

// Two banks of held lanes in one pass, each as processHeld on its own: registers 0 .. N - 1 of the
// pack are a's, N .. 2 N - 1 b's.
template <typename V, int N>
LADDER_INLINE void processHeldPair(LadderLanes& a, LadderLanes& b, const float* const* in, float* const* out, int count,
                                   const LadderFilter::FilterMode* modes, float thermal) noexcept
{
    LaneSamples<V, 2 * N> io;
    for (int n = 0; n < count; ++n)
        for (int j = 0; j < 2; ++j)
        {
            const auto x = loadHeld<Pack<V, N>>(in[j] + LadderFilter::maxLanes * n);
            for (int i = 0; i < N; ++i)
                io.x[n].r[j * N + i] = x.r[i];
        }
    runHeld<V, 2 * N>(HeldBanks<2> {{&a, &b}, {modes[0], modes[1]}}, io, count, thermal, []() {});
    for (int n = 0; n < count; ++n)
        for (int j = 0; j < 2; ++j)
        {
            Pack<V, N> y;
            for (int i = 0; i < N; ++i)
                y.r[i] = io.y[n].r[j * N + i];
            storeHeld(out[j] + LadderFilter::maxLanes * n, y);
        }
}

// Every lane of an entry point is filled: lanes past the filters given repeat the first
// filter. In processLanes they compute exactly what the first lane does and write the same
// values to it.
struct LaneArgs
{
    LadderFilter* const* f;
    const float* const* input;
    float* const* output;
    int count; // 1..4
    LadderFilter::FilterMode mode;
    float thermal;
};

// The entry points of one width and instruction set.
struct LaneKernels
{
    void (*lanes)(const LaneArgs&) noexcept;
    void (*gather)(LadderLanes&, LadderFilter* const*) noexcept;
    void (*scatter)(const LadderLanes&, LadderFilter* const*, bool) noexcept;
    void (*process)(LadderLanes&, const float*, float*, int, LadderFilter::FilterMode, float) noexcept;
    void (*coefficients)(LadderLanes&, const float*, const float*, unsigned, float) noexcept;
    void (*processPair)(LadderLanes&, LadderLanes&, const float* const*, float* const*, int,
                        const LadderFilter::FilterMode*, float) noexcept;
    int width;
};

#define LADDER_ENTRIES(name, V, N, attributes)                                                                         \
    attributes void name##Lanes(const LaneArgs& a) noexcept                                                            \
    {                                                                                                                  \
        runLanes<V, N>(a.f, a.input, a.output, a.count, a.mode, a.thermal);                                            \
    }                                                                                                                  \
    attributes void name##Gather(LadderLanes& s, LadderFilter* const* f) noexcept                                      \
    {                                                                                                                  \
        gatherHeld<V, N>(s, f);                                                                                        \
    }                                                                                                                  \
    attributes void name##Scatter(const LadderLanes& s, LadderFilter* const* f, bool coefficients) noexcept            \
    {                                                                                                                  \
        scatterHeld<V, N>(s, f, coefficients);                                                                         \
    }                                                                                                                  \
    attributes void name##Process(LadderLanes& s, const float* in, float* out, int count,                              \
                                  LadderFilter::FilterMode mode, float thermal) noexcept                               \
    {                                                                                                                  \
        processHeld<V, N>(s, in, out, count, mode, thermal);                                                           \
    }                                                                                                                  \
    attributes void name##Coefficients(LadderLanes& s, const float* cutoff, const float* resonance, unsigned which,    \
                                       float thermal) noexcept                                                         \
    {                                                                                                                  \
        coefficientsHeld<V>(s, cutoff, resonance, which, thermal);                                                     \
    }                                                                                                                  \
    attributes void name##ProcessPair(LadderLanes& a, LadderLanes& b, const float* const* in, float* const* out,       \
                                      int count, const LadderFilter::FilterMode* modes, float thermal) noexcept        \
    {                                                                                                                  \
        processHeldPair<V, N>(a, b, in, out, count, modes, thermal);                                                   \
    }                                                                                                                  \
    constexpr LaneKernels name {name##Lanes,        name##Gather,      name##Scatter,    name##Process,                \
                                name##Coefficients, name##ProcessPair, Pack<V, N>::width};
LADDER_ENTRIES(sse1, Sse, 1, __attribute__((noinline)))
LADDER_ENTRIES(sse2, Sse, 2, __attribute__((noinline)))
LADDER_ENTRIES(sse4, Sse, 4, __attribute__((noinline)))
LADDER_ENTRIES(avx1, Avx, 1, __attribute__((noinline, target("avx2"))))
LADDER_ENTRIES(avx2, Avx, 2, __attribute__((noinline, target("avx2"))))
// Eight lanes where the processor has AVX-512 as well: the same code over twice as many vector
// registers (and mask registers for the comparisons), so a pack's chain of dependent steps keeps
// its values in registers rather than spilling them.
LADDER_ENTRIES(avx1Wide, Avx, 1, __attribute__((noinline, target("avx2,avx512f,avx512dq,avx512vl"))))
#undef LADDER_ENTRIES

// Sixteen lanes in one 512-bit register, where the processor has it: a pair of banks holds its
// lanes in two registers instead of four, so the kernel's values stay in registers. Only the
// kernel and the coefficients run this wide; the moves in and out are the AVX2 ones.
#define LADDER_WIDE __attribute__((noinline, target("avx2,avx512f,avx512dq")))
LADDER_WIDE void wideProcess(LadderLanes& s, const float* in, float* out, int count, LadderFilter::FilterMode mode,
                             float thermal) noexcept
{
    processHeld<Zmm, 1>(s, in, out, count, mode, thermal);
}
LADDER_WIDE void wideProcessPair(LadderLanes& a, LadderLanes& b, const float* const* in, float* const* out, int count,
                                 const LadderFilter::FilterMode* modes, float thermal) noexcept
{
    processHeldPair<Zmm, 1>(a, b, in, out, count, modes, thermal);
}
// The coefficients of all sixteen lanes in one register, their tangents' double halves in one
// register each.
LADDER_WIDE void wideCoefficients(LadderLanes& s, const float* cutoff, const float* resonance, unsigned which,
                                  float thermal) noexcept
{
    coefficientsHeld<Zmm>(s, cutoff, resonance, which, thermal);
}
#undef LADDER_WIDE

// The two-pole filter's values (svfG, svfDamping, svfNorm) of the held lanes' last coefficients,
// for lanes 0 .. laneCount rounded up to whole registers, side by side: what scatter hands back
// to each filter whose coefficients moved, with the scalar arithmetic's result in every lane.
struct TwoPoleRows
{
    alignas(64) float g[LadderFilter::maxLanes];
    alignas(64) float damping[LadderFilter::maxLanes];
    alignas(64) float norm[LadderFilter::maxLanes];
};

template <typename V> LADDER_INLINE void twoPoleHeld(const LadderLanes& s, TwoPoleRows& out) noexcept
{
    using P = Pack<V, 1>;
    using D = typename simd::DoubleParts<P>::type;
    constexpr int W = P::width;
    for (int at = 0; at < s.laneCount; at += W)
    {
        const D perHz[2] = {simd::load<D>(s.radiansPerHz + at), simd::load<D>(s.radiansPerHz + at + W / 2)};
        CoefficientValues<P> c;
        coefficientsFor(simd::load<P>(s.lastCutoff + at), simd::load<P>(s.lastResonance + at), perHz, c);
        store(out.g + at, c.svfG);
        store(out.damping + at, c.svfDamping);
        store(out.norm + at, c.svfNorm);
    }
}

__attribute__((noinline)) void twoPoleSse(const LadderLanes& s, TwoPoleRows& out) noexcept
{
    twoPoleHeld<Sse>(s, out);
}
__attribute__((noinline, target("avx2"))) void twoPoleAvx(const LadderLanes& s, TwoPoleRows& out) noexcept
{
    twoPoleHeld<Avx>(s, out);
}
__attribute__((noinline, target("avx2,avx512f,avx512dq"))) void twoPoleWide(const LadderLanes& s,
                                                                            TwoPoleRows& out) noexcept
{
    twoPoleHeld<Zmm>(s, out);
}

constexpr LaneKernels wide {avx2Lanes,        avx2Gather,      avx2Scatter,        wideProcess,
                            wideCoefficients, wideProcessPair, Pack<Avx, 2>::width};
static_assert(Pack<Zmm, 1>::width == Pack<Avx, 2>::width);

#pragma GCC diagnostic pop

static_assert(offsetof(LadderFilter, heat) == offsetof(LadderFilter, stageState) + 4 * sizeof(float) &&
                  offsetof(LadderFilter, stageGain) == offsetof(LadderFilter, heat) + sizeof(float) &&
                  offsetof(LadderFilter, feedback) == offsetof(LadderFilter, heat) + 2 * sizeof(float) &&
                  offsetof(LadderFilter, heatCounter) == offsetof(LadderFilter, heat) + 3 * sizeof(float) &&
                  sizeof(LadderFilter::heatCounter) == sizeof(float) &&
                  offsetof(LadderFilter, gainCompensation) == offsetof(LadderFilter, heat) + 4 * sizeof(float) &&
                  offsetof(LadderFilter, stateGain) == offsetof(LadderFilter, gainCompensation) + sizeof(float) &&
                  offsetof(LadderFilter, heatCoefficient) ==
                      offsetof(LadderFilter, gainCompensation) + 2 * sizeof(float) &&
                  offsetof(LadderFilter, oversampling) ==
                      offsetof(LadderFilter, gainCompensation) + 3 * sizeof(float) &&
                  offsetof(LadderFilter, lastCutoff) == offsetof(LadderFilter, svfState) + 2 * sizeof(float) &&
                  offsetof(LadderFilter, lastResonance) == offsetof(LadderFilter, svfState) + 3 * sizeof(float),
              "the lane kernel moves these members as blocks of four");

// The kernels for `lanes` (1..16) filters: the narrowest that holds them, on AVX2 where chosen.
const LaneKernels& kernelsFor(int lanes) noexcept
{
    if (lanes <= 4)
        return sse1;
    if (voiceSimd() == VoiceSimd::avx2)
    {
        if (voiceSimdWide())
            return lanes <= 8 ? avx1Wide : wide;
        return lanes <= 8 ? avx1 : avx2;
    }
    return lanes <= 8 ? sse2 : sse4;
}

void runChunk(LadderFilter* const* f, int lanes, const float* const* input, float* const* output, int count,
              LadderFilter::FilterMode mode, float thermal) noexcept
{
    const LaneKernels& kernels = kernelsFor(lanes);
    const int width = kernels.width;
    if (lanes == width)
    {
        kernels.lanes(LaneArgs {f, input, output, count, mode, thermal});
        return;
    }
    LadderFilter* paddedFilters[LadderFilter::maxLanes];
    const float* paddedInput[LadderFilter::maxLanes];
    float* paddedOutput[LadderFilter::maxLanes];
    for (int l = 0; l < width; ++l)
    {
        const int from = l < lanes ? l : 0;
        paddedFilters[l] = f[from];
        paddedInput[l] = input[from];
        paddedOutput[l] = output[from];
    }
    kernels.lanes(LaneArgs {paddedFilters, paddedInput, paddedOutput, count, mode, thermal});
}

} // namespace
#endif

bool LadderFilter::processLanes(LadderFilter* const* f, int lanes, const float* const* input, float* const* output,
                                int count, FilterMode mode, float thermal) noexcept
{
#if defined(ORVELIN_LADDER_LANES)
    if (mode == FilterMode::LowPass12 || mode == FilterMode::Notch || lanes < 1 || lanes > maxLanes)
        return false;
    static_assert(maxLanes == 16, "the widest kernel holds 16 lanes");
    if (count <= 4)
    {
        if (count > 0)
            runChunk(f, lanes, input, output, count, mode, thermal);
        return true;
    }
    // The kernel takes up to four sub-samples at a time.
    const float* in[maxLanes];
    float* out[maxLanes];
    for (int done = 0; done < count; done += 4)
    {
        for (int l = 0; l < lanes; ++l)
        {
            in[l] = input[l] + done;
            out[l] = output[l] + done;
        }
        runChunk(f, lanes, in, out, std::min(4, count - done), mode, thermal);
    }
    return true;
#else
    (void)f;
    (void)lanes;
    (void)input;
    (void)output;
    (void)count;
    (void)mode;
    (void)thermal;
    return false;
#endif
}

void LadderLanes::gather(LadderFilter* const* f, int lanes) noexcept
{
    coefficientsSet = 0;
    laneCount = (lanes >= 1 && lanes <= maxLanes) ? lanes : 0;
    if (laneCount == 0)
        return;
#if defined(ORVELIN_LADDER_LANES)
    const LaneKernels& kernels = kernelsFor(laneCount);
    LadderFilter* padded[maxLanes];
    for (int l = 0; l < kernels.width; ++l)
        padded[l] = f[l < laneCount ? l : 0];
    kernels.gather(*this, padded);
    for (int l = 0; l < kernels.width; ++l)
    {
        sampleRate[l] = usableRate(padded[l]->sampleRate);
        radiansPerHz[l] = ladder::radiansPerHz(sampleRate[l], oversampling[l]);
    }
#else
    for (int l = 0; l < laneCount; ++l)
    {
        const LadderFilter& g = *f[l];
        for (int i = 0; i < 4; ++i)
        {
            stageState[i][l] = g.stageState[i];
            stageOutput[i][l] = g.stageOutput[i];
        }
        heat[l] = g.heat;
        stageGain[l] = g.stageGain;
        feedback[l] = g.feedback;
        heatCounter[l] = g.heatCounter;
        gainCompensation[l] = g.gainCompensation;
        stateGain[l] = g.stateGain;
        heatCoefficient[l] = g.heatCoefficient;
        oversampling[l] = g.oversampling;
        lastCutoff[l] = g.lastCutoff;
        lastResonance[l] = g.lastResonance;
        sampleRate[l] = usableRate(g.sampleRate);
        radiansPerHz[l] = ladder::radiansPerHz(sampleRate[l], oversampling[l]);
    }
#endif
}

void LadderLanes::scatter(LadderFilter* const* f) const noexcept
{
    if (laneCount < 1 || laneCount > maxLanes)
        return;
#if defined(ORVELIN_LADDER_LANES)
    const LaneKernels& kernels = kernelsFor(laneCount);
    // The kernels move four lanes at a time; the lanes past the filters held go to a spare.
    LadderFilter spare;
    LadderFilter* padded[maxLanes];
    for (int l = 0; l < kernels.width; ++l)
        padded[l] = l < laneCount ? f[l] : &spare;
    kernels.scatter(*this, padded, coefficientsSet != 0);
#else
    for (int l = 0; l < laneCount; ++l)
    {
        LadderFilter& g = *f[l];
        for (int i = 0; i < 4; ++i)
        {
            g.stageState[i] = stageState[i][l];
            g.stageOutput[i] = stageOutput[i][l];
        }
        g.heat = heat[l];
        g.heatCounter = heatCounter[l];
        g.stageGain = stageGain[l];
        g.feedback = feedback[l];
        g.gainCompensation = gainCompensation[l];
        g.stateGain = stateGain[l];
    }
#endif
#if defined(ORVELIN_LADDER_LANES)
    // The two-pole values of the lanes' last coefficients, from the cutoffs and resonances they
    // were made for, all lanes at once (every lane up to the kernel's width was gathered).
    if (coefficientsSet == 0)
        return;
    TwoPoleRows twoPole;
    if (&kernels == &wide)
        twoPoleWide(*this, twoPole);
    else if (&kernels == &avx1 || &kernels == &avx1Wide || &kernels == &avx2)
        twoPoleAvx(*this, twoPole);
    else
        twoPoleSse(*this, twoPole);
    for (unsigned bits = coefficientsSet; bits != 0u; bits &= bits - 1u)
    {
        const int l = __builtin_ctz(bits);
        LadderFilter& g = *f[l];
        g.lastCutoff = lastCutoff[l];
        g.lastResonance = lastResonance[l];
        g.svfG = twoPole.g[l];
        g.svfDamping = twoPole.damping[l];
        g.svfNorm = twoPole.norm[l];
    }
#else
    for (int l = 0; l < laneCount; ++l)
    {
        if ((coefficientsSet & (1u << l)) == 0)
            continue;
        LadderFilter& g = *f[l];
        g.lastCutoff = lastCutoff[l];
        g.lastResonance = lastResonance[l];
        // The two-pole values of the lane's last coefficients, from the cutoff and resonance they
        // were made for.
        CoefficientValues<float> c;
        coefficientsFor(lastCutoff[l], lastResonance[l], &radiansPerHz[l], c);
        g.svfG = c.svfG;
        g.svfDamping = c.svfDamping;
        g.svfNorm = c.svfNorm;
    }
#endif
}

#if defined(ORVELIN_LADDER_LANES)
namespace
{

// LadderLanes::process with more than four sub-samples, or fewer lanes than the kernel's
// width: lanes past the filters held run lane 0's input, like their state, and their outputs
// are dropped.
__attribute__((noinline)) void processInParts(LadderLanes& lanes, const LaneKernels& kernels, const float* in,
                                              float* out, int count, LadderFilter::FilterMode mode,
                                              float thermal) noexcept
{
    constexpr int maxLanes = LadderFilter::maxLanes;
    const int held = lanes.laneCount;
    for (int done = 0; done < count; done += 4)
    {
        const int n = std::min(4, count - done);
        const float* x = in + maxLanes * done;
        float* y = out + maxLanes * done;
        if (held == kernels.width)
        {
            kernels.process(lanes, x, y, n, mode, thermal);
            continue;
        }
        alignas(64) float paddedIn[4 * maxLanes];
        alignas(64) float paddedOut[4 * maxLanes];
        for (int sub = 0; sub < n; ++sub)
            for (int l = 0; l < kernels.width; ++l)
                paddedIn[maxLanes * sub + l] = x[maxLanes * sub + (l < held ? l : 0)];
        kernels.process(lanes, paddedIn, paddedOut, n, mode, thermal);
        for (int sub = 0; sub < n; ++sub)
            for (int l = 0; l < held; ++l)
                y[maxLanes * sub + l] = paddedOut[maxLanes * sub + l];
    }
}

} // namespace
#endif

bool LadderLanes::process(const float* in, float* out, int count, LadderFilter::FilterMode mode, float thermal) noexcept
{
#if defined(ORVELIN_LADDER_LANES)
    using FilterMode = LadderFilter::FilterMode;
    if (mode == FilterMode::LowPass12 || mode == FilterMode::Notch || laneCount < 1 || laneCount > maxLanes)
        return false;
    const LaneKernels& kernels = kernelsFor(laneCount);
    if (laneCount == kernels.width && count >= 1 && count <= 4)
        kernels.process(*this, in, out, count, mode, thermal);
    else if (count > 0)
        processInParts(*this, kernels, in, out, count, mode, thermal);
    return true;
#else
    (void)in;
    (void)out;
    (void)count;
    (void)mode;
    (void)thermal;
    return false;
#endif
}

bool LadderLanes::processPair(LadderLanes& a, LadderLanes& b, const float* inA, const float* inB, float* outA,
                              float* outB, int count, LadderFilter::FilterMode modeA, LadderFilter::FilterMode modeB,
                              float thermal) noexcept
{
#if defined(ORVELIN_LADDER_LANES)
    using FilterMode = LadderFilter::FilterMode;
    const auto ladderMode = [](FilterMode m) { return m != FilterMode::LowPass12 && m != FilterMode::Notch; };
    if (!ladderMode(modeA) || !ladderMode(modeB) || a.laneCount != b.laneCount || a.laneCount < 1 ||
        a.laneCount > maxLanes)
        return false;
    const LaneKernels& kernels = kernelsFor(a.laneCount);
    if (a.laneCount == kernels.width && count >= 1 && count <= 4)
    {
        const float* in[2] = {inA, inB};
        float* out[2] = {outA, outB};
        const FilterMode modes[2] = {modeA, modeB};
        kernels.processPair(a, b, in, out, count, modes, thermal);
        return true;
    }
    // Lanes padded to the kernel's width, or longer runs: one bank after the other (each takes them,
    // as checked above).
    a.process(inA, outA, count, modeA, thermal);
    b.process(inB, outB, count, modeB, thermal);
    return true;
#else
    (void)a;
    (void)b;
    (void)inA;
    (void)inB;
    (void)outA;
    (void)outB;
    (void)count;
    (void)modeA;
    (void)modeB;
    (void)thermal;
    return false;
#endif
}

void LadderLanes::prepareCoefficients(const float* cutoffHz, const float* resonance, unsigned which,
                                      float thermal) noexcept
{
    if (laneCount < 1 || laneCount > maxLanes)
        return;
    which &= (1u << laneCount) - 1u;
    if (which == 0)
        return;
#if defined(ORVELIN_LADDER_LANES)
    kernelsFor(laneCount).coefficients(*this, cutoffHz, resonance, which, thermal);
#else
    for (int l = 0; l < laneCount; ++l)
        if ((which >> l) & 1u)
            prepareCoefficients(l, cutoffHz[l], resonance[l], thermal);
#endif
}

void LadderLanes::prepareCoefficients(int lane, float cutoffHz, float resonance, float thermal) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    const auto l = static_cast<size_t>(lane);
    float svfDamping, svfG, svfNorm; // worked out again by scatter
    if (LadderFilter::computeCoefficients({sampleRate[l], oversampling[l], heat[l], lastCutoff[l], lastResonance[l],
                                           feedback[l], svfDamping, svfG, svfNorm, stageGain[l], stateGain[l],
                                           gainCompensation[l]},
                                          cutoffHz, resonance, thermal))
        coefficientsSet |= 1u << lane;
}

} // namespace VynDSP