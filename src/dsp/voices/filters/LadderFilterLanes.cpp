#include "dsp/voices/filters/LadderLanes.h"

#include "dsp/voices/filters/LadderKernel.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace VynDSP
{

// The kernels live beside the arithmetic they are made of, whose names they use throughout.
namespace ladder
{
namespace
{

// The lane kernels run the filter's arithmetic on the shared pack type, each written once over
// its registers: everything a kernel calls is inlined into it, so each copy is compiled for its
// own set. The entries pick the set and the kernel's shape at run time and build each kernel
// only for the sets that run it (runKernelAt): every copy is minutes of work for the sanitizer
// builds, so there are few, and none of more than two registers.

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
// i of a Pack, so each is one load or store, with no transposes.
template <typename Packed, typename T> LADDER_INLINE Packed loadHeld(const T* p) noexcept
{
    return simd::loadUnaligned<Packed>(p);
}

template <typename Packed, typename T> LADDER_INLINE void storeHeld(T* p, const Packed& v) noexcept
{
    simd::storeUnaligned(p, v);
}

// The lanes a kernel runs are registers, each naming its bank and the lane it starts at, taken a
// slice of at most two registers at a time: neighbouring registers of one bank (BankSlice), or the
// same register of each of a pair of banks (RegisterSlice). The registers of a slice are
// independent, so in one pass their chains of dependent steps interleave in the processor; a
// slice of more registers would no longer keep the kernel's values in registers.
// A slice from the bank's first lane is a type of its own (Shifted false): its kernel then
// addresses every held array at a fixed offset, where a lane only known at run time costs every
// run an address of each array kept across the sub-sample loop.
template <int R, bool Shifted> struct BankSlice
{
    static constexpr int registers = R;
    LadderLanes* bank;
    int at; // the slice's first lane, 0 unless Shifted
    FilterMode mode;

    int first() const noexcept { return Shifted ? at : 0; }
    FilterMode modeOf(int) const noexcept { return mode; }
    static constexpr bool oneMode() noexcept { return true; }
};

template <int R> struct RegisterSlice
{
    static constexpr int registers = R;
    LadderLanes* bank[R];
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
template <typename Packed, int R, bool Shifted, typename Field>
LADDER_INLINE Packed loadBanks(const BankSlice<R, Shifted>& h, Field field) noexcept
{
    return loadHeld<Packed>(field(*h.bank) + h.first());
}

template <typename Packed, int R, typename Field>
LADDER_INLINE Packed loadBanks(const RegisterSlice<R>& h, Field field) noexcept
{
    using One = simd::Pack<typename Packed::Element, Packed::registerWidth, 1>;
    Packed out;
    for (int i = 0; i < R; ++i)
        out.r[i] = loadHeld<One>(field(*h.bank[i])).r[0];
    return out;
}

template <int R, bool Shifted, typename Packed, typename Field>
LADDER_INLINE void storeBanks(const BankSlice<R, Shifted>& h, Field field, const Packed& v) noexcept
{
    storeHeld(field(*h.bank) + h.first(), v);
}

template <int R, typename Packed, typename Field>
LADDER_INLINE void storeBanks(const RegisterSlice<R>& h, Field field, const Packed& v) noexcept
{
    using One = simd::Pack<typename Packed::Element, Packed::registerWidth, 1>;
    for (int i = 0; i < R; ++i)
    {
        One part;
        part.r[0] = v.r[i];
        storeHeld(field(*h.bank[i]), part);
    }
}

// modeOutput for each register's own mode.
template <typename Slice, typename P>
LADDER_INLINE P bankOutput(const Slice& h, const P& r, const P& in2, const P& in3, const P& in4, const P& lp4,
                           const P& compensation) noexcept
{
    if (h.oneMode())
        return modeOutput(h.modeOf(0), r, in2, in3, in4, lp4, compensation);
    using One = simd::Pack<typename P::Element, P::registerWidth, 1>;
    auto slice = [](const P& v, int i)
    {
        One part;
        part.r[0] = v.r[i];
        return part;
    };
    P out;
    for (int i = 0; i < Slice::registers; ++i)
        out.r[i] = modeOutput(h.modeOf(i), slice(r, i), slice(in2, i), slice(in3, i), slice(in4, i), slice(lp4, i),
                              slice(compensation, i))
                       .r[0];
    return out;
}

// One lane alone: the same kernel over a float, its values read and written in place.
struct LaneSlice
{
    static constexpr int registers = 1;
    LadderLanes* bank;
    int lane;
    FilterMode mode;

    FilterMode modeOf(int) const noexcept { return mode; }
};

template <typename Packed, typename Field> LADDER_INLINE Packed loadBanks(const LaneSlice& h, Field field) noexcept
{
    return field(*h.bank)[h.lane];
}

template <typename Packed, typename Field>
LADDER_INLINE void storeBanks(const LaneSlice& h, Field field, const Packed& v) noexcept
{
    field(*h.bank)[h.lane] = v;
}

template <typename P>
LADDER_INLINE P bankOutput(const LaneSlice& h, const P& r, const P& in2, const P& in3, const P& in4, const P& lp4,
                           const P& compensation) noexcept
{
    return modeOutput(h.mode, r, in2, in3, in4, lp4, compensation);
}

// The heat counters of the lanes of P: integers in a pack's lanes, or one lane's own.
template <typename P> struct Counters
{
    using type = simd::MaskOf<float, P::registerWidth, P::registers>;
};
template <> struct Counters<float>
{
    using type = uint32_t;
};

// The lanes where the sub-sample `n` of this call ticks, from each counter's distance to its next
// multiple of 16 (tickAt).
template <typename C> LADDER_INLINE auto ticksAt(const C& tickAt, int n) noexcept
{
    if constexpr (std::is_same_v<C, uint32_t>)
        return tickAt == static_cast<uint32_t>(n);
    else
        return simd::eq(tickAt, n);
}

// !(k < 0.02) in every lane, NaN included: the lanes that take the Newton step.
template <typename P> LADDER_INLINE auto takesNewton(const P& k) noexcept
{
    if constexpr (std::is_same_v<P, float>)
        return !(k < 0.02f);
    else
        return ~lt(k, 0.02f);
}

// Heat ticks when a filter's counter, stepped once per sub-sample, reaches a multiple of 16: on
// sub-sample tickAt (0..15) of a run, from the counters at its start.
template <typename C> LADDER_INLINE C ticksFrom(const C& counter) noexcept
{
    if constexpr (std::is_same_v<C, uint32_t>)
        return (0u - counter) & 15u;
    else
    {
        C tickAt;
        for (int i = 0; i < C::registers; ++i)
            tickAt.r[i] = (0 - counter.r[i]) & 15;
        return tickAt;
    }
}

// The counters `count` sub-samples on.
template <typename C> LADDER_INLINE C advanced(C counter, int count) noexcept
{
    if constexpr (std::is_same_v<C, uint32_t>)
        counter += static_cast<uint32_t>(count);
    else
        for (int i = 0; i < C::registers; ++i)
            counter.r[i] += count;
    return counter;
}

// The stage forms are a dozen values: carried across a run's loop where they fit in registers
// beside the rest, else worked out afresh from o and m each sub-sample (a few multiplications off
// the chain, and the same values), as spilling them costs more.
template <typename P> constexpr bool carriesForms() noexcept
{
    if constexpr (std::is_same_v<P, float>)
        return true;
    else
        return P::registers <= (P::registerWidth == 16 ? 2 : 1);
}

// The sub-samples' inputs and outputs, which stay in registers.
template <typename P> struct LaneSamples
{
    P x[4]; // input of each sub-sample, conditioned by the kernel
    P y[4]; // output of each sub-sample
};

// What a run leaves of its lanes: the stage states, the heat, the counters and the last
// sub-sample's stage outputs.
template <typename Slice, typename P, typename PC>
LADDER_INLINE void storeRun(const Slice& s, const P (&state)[4], const P& heat, const PC& counter,
                            const StageSignals<P>& sig) noexcept
{
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[0]; }, state[0]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[1]; }, state[1]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[2]; }, state[2]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[3]; }, state[3]);
    storeBanks(
        s, [](LadderLanes& b) { return b.heat; }, heat);
    storeBanks(
        s, [](LadderLanes& b) { return b.heatCounter; }, counter);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[0]; }, finiteOrZero(sig.y[0]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[1]; }, finiteOrZero(sig.y[1]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[2]; }, finiteOrZero(sig.y[2]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[3]; }, finiteOrZero(sig.y[3]));
}

template <typename P, typename Slice, typename Step>
LADDER_INLINE void runSubSamples(const Slice& s, LaneSamples<P>& io, int count, float thermal, Step Newton,
                                 bool allNewton) noexcept
{
    using PC = typename Counters<P>::type;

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
    constexpr bool carryForms = carriesForms<P>();
    P A {};
    StageForms<P> forms {};
    if constexpr (carryForms)
    {
        A = o * m;
        forms = stageForms(o, m, G);
    }
    // The previous sub-sample's stage outputs for the Newton step.
    P out[4] {};
    decltype(takesNewton(k)) newtonMask {};
    if (Newton)
    {
        out[0] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[0]; });
        out[1] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[1]; });
        out[2] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[2]; });
        out[3] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[3]; });
        newtonMask = takesNewton(k);
    }
    bool everyStage = false;
    for (int i = 0; i < Slice::registers; ++i)
        everyStage = everyStage || readsEveryStage(s.modeOf(i));

    const PC counter = loadBanks<PC>(s, [](LadderLanes& b) { return b.heatCounter; });
    const PC tickAt = ticksFrom(counter);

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

        const auto ticks = ticksAt(tickAt, n);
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

    storeRun(s, state, heat, advanced(counter, count), sig);
}

// Whether the sub-sample loop is built twice, with and without the Newton step (the step is
// chosen once per call, so the loop of lanes without it carries none of its work). Sanitizer
// builds, which instrument every copy and compile each for minutes, build the loop once with the
// step chosen at run time: the same arithmetic and the same results, a few steps slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool newtonApart = false;
#else
constexpr bool newtonApart = true;
#endif

// The one kernel: count (1..4) sub-samples of the slice's lanes, from the raw inputs io.x into
// io.y.
template <typename P, typename Slice>
LADDER_INLINE void runHeld(const Slice& s, LaneSamples<P>& io, int count, float thermal) noexcept
{
    for (int n = 0; n < count; ++n)
        io.x[n] = inputStage(io.x[n]);

    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
    // The Newton step runs in the lanes whose feedback is not below 0.02 (NaN included).
    const P k = loadBanks<P>(s, [](LadderLanes& b) { return b.feedback; });
    const auto newton = takesNewton(k);
    const unsigned newtonLanes = laneBits(newton);
    const bool allNewton = newtonLanes == simd::everyLane(newton);
    if constexpr (newtonApart)
    {
        if (newtonLanes != 0)
            runSubSamples<P>(s, io, count, thermal, std::true_type {}, allNewton);
        else
            runSubSamples<P>(s, io, count, thermal, std::false_type {}, false);
    }
    else
    {
        runSubSamples<P>(s, io, count, thermal, newtonLanes != 0, allNewton);
    }
}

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
        // The rates held are usable ones (setLaneRate), and lanes past the filters held copy lane 0's.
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

// count (1..4) sub-samples of the slice's registers, register i's inputs in[i][sub * maxLanes + j] and
// outputs out[i][sub * maxLanes + j] for its lanes j < W.
template <typename V, int R, typename Slice>
LADDER_INLINE void runRegisters(const Slice& slice, const float* const (&in)[R], float* const (&out)[R], int count,
                                float thermal) noexcept
{
    using One = Pack<V, 1>;
    LaneSamples<Pack<V, R>> io;
    for (int n = 0; n < count; ++n)
        for (int i = 0; i < R; ++i)
            io.x[n].r[i] = loadHeld<One>(in[i] + LadderLanes::maxLanes * n).r[0];
    runHeld(slice, io, count, thermal);
    for (int n = 0; n < count; ++n)
        for (int i = 0; i < R; ++i)
        {
            One y;
            y.r[0] = io.y[n].r[i];
            storeHeld(out[i] + LadderLanes::maxLanes * n, y);
        }
}

// The registers of a slice, W lanes each, on the instruction set the kernel is built for: register
// i's inputs and outputs start at in[i] and out[i]; count (1..4) sub-samples.
template <int W, typename Slice> struct SliceRun
{
    static constexpr int width = W;
    static constexpr int registers = Slice::registers;
    Slice slice;
    const float* in[registers];
    float* out[registers];
    int count;
    float thermal;

    // The run's values are copied into locals first: the kernel's vector stores may alias any
    // memory, so read through this object they would be loaded again after every store.
    template <typename T> LADDER_INLINE void operator()(T) const noexcept
    {
        const Slice s = slice;
        const float* x[registers];
        float* y[registers];
        for (int i = 0; i < registers; ++i)
        {
            x[i] = in[i];
            y[i] = out[i];
        }
        runRegisters<simd::Register<float, W>, registers>(s, x, y, count, thermal);
    }
};

// The register the coefficients are worked out in for `Lanes` (4, 8 or 16) filters on the
// instruction set of the target T: the set's widest that the lanes fill.
template <typename T, int Lanes> struct LaneShape
{
    static constexpr int runWidth = Lanes == 16 && T::wide ? 16 : (Lanes == 4 || T::floats == 4 ? 4 : 8);
    using Run = simd::Register<float, runWidth>;
};

// The lanes held for `lanes` (1..16) filters: the narrowest width that holds them. Lanes past
// the filters repeat the first filter.
inline int kernelWidth(int lanes) noexcept
{
    return lanes <= 4 ? 4 : (lanes <= 8 ? 8 : 16);
}

// kernel(shape), with shape the LaneShape for `lanes` filters on `set`, compiled for that set.
template <typename Kernel> void runShaped(KernelSet set, int lanes, Kernel&& kernel) noexcept
{
    const auto run = [&](auto width)
    { runKernel(set, [&](auto target) { kernel(LaneShape<decltype(target), decltype(width)::value> {}); }); };
    if (lanes <= 4)
        run(std::integral_constant<int, 4> {});
    else if (lanes <= 8)
        run(std::integral_constant<int, 8> {});
    else
        run(std::integral_constant<int, 16> {});
}

#pragma GCC diagnostic pop

// A slice on the instruction set that runs registers of W: sixteen lanes only on AVX-512, eight
// on AVX-512 alone or else on AVX2, four on AVX2 (on AVX-512 as well) or the baseline set.
template <typename Run> LADDER_INLINE void runSlice(KernelSet set, const Run& run) noexcept
{
    if constexpr (Run::width == 16)
        runKernelAt<KernelSet::avx512>(run);
    else if constexpr (Run::width == 8 && Run::registers == 1)
    {
        if (set == KernelSet::avx512)
            runKernelAt<KernelSet::avx512>(run);
        else
            runKernelAt<KernelSet::avx2>(run);
    }
    else if constexpr (Run::width == 8)
        runKernelAt<KernelSet::avx2>(run);
    else if (set == KernelSet::baseline)
        runKernelAt<KernelSet::baseline>(run);
    else
        runKernelAt<KernelSet::avx2>(run);
}

// The register width the lanes below `span` (4, 8 or 16) run in on `set`: the set's widest, at
// most the span.
int registerWidth(KernelSet set, int span) noexcept
{
    if (set == KernelSet::baseline)
        return 4;
    return set == KernelSet::avx2 ? std::min(span, 8) : span;
}

// What the kernel writes of one lane: taken before a run and given back after it, so that a lane
// that shares a register with the run's but is not one of them stands still.
struct LaneState
{
    float stageState[4], stageOutput[4], heat;
    uint32_t heatCounter;

    void take(const LadderLanes& from, int lane) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            stageState[k] = from.stageState[k][lane];
            stageOutput[k] = from.stageOutput[k][lane];
        }
        heat = from.heat[lane];
        heatCounter = from.heatCounter[lane];
    }

    void giveBack(LadderLanes& to, int lane) const noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            to.stageState[k][lane] = stageState[k];
            to.stageOutput[k][lane] = stageOutput[k];
        }
        to.heat[lane] = heat;
        to.heatCounter[lane] = heatCounter;
    }
};

// One lane alone, the kernel's arithmetic at width one, its values read and written in place.
void runLane(LadderLanes& bank, int lane, const float* in, float* out, int count, FilterMode mode,
             float thermal) noexcept
{
    constexpr int stride = LadderLanes::maxLanes;
    const LaneSlice slice {&bank, lane, mode};
    for (int done = 0; done < count; done += 4)
    {
        const int n = std::min(4, count - done);
        LaneSamples<float> io;
        for (int k = 0; k < n; ++k)
            io.x[k] = in[(done + k) * stride + lane];
        runHeld(slice, io, n, thermal);
        for (int k = 0; k < n; ++k)
            out[(done + k) * stride + lane] = io.y[k];
    }
}

// count (1..4) sub-samples of R registers of W lanes of `bank` from lane `from`, in[from] and
// out[from] their rows' first lanes.
template <int W, int R>
LADDER_INLINE void runFrom(KernelSet set, LadderLanes* bank, int from, const float* in, float* out, int count,
                           FilterMode mode, float thermal) noexcept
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
        runAs(BankSlice<R, false> {bank, 0, mode});
    else
        runAs(BankSlice<R, true> {bank, from, mode});
}

// count (1..4) sub-samples of the registers of W lanes below `span` that hold a lane of `lanes`,
// of each of `banks` banks, rows offset by `offset`: the one register from lane `start` where it
// holds them all (start not negative), else the registers of W, a register of each of a pair of
// banks together or each bank's neighbouring registers two at a time.
template <int W, int banks>
LADDER_INLINE void runMembers(KernelSet set, LadderLanes* const* bank, uint32_t lanes, int span, int start,
                              const float* const* in, float* const* out, int offset, int count, const FilterMode* mode,
                              float thermal) noexcept
{
    constexpr uint32_t registerLanes = (1u << W) - 1u;
    if (start >= 0)
    {
        if constexpr (banks == 2)
            if (start == 0)
            {
                runSlice(set, SliceRun<W, RegisterSlice<2>> {{{bank[0], bank[1]}, {mode[0], mode[1]}},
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
        for (int at = 0; at < LadderLanes::maxLanes; at += 2 * W)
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

// The lanes of `lanes` (two or more) of each of `banks` banks, in place in registers of W: one
// register from the first of them where it holds them all (lanes 2 to 9 in one register of eight,
// say, rather than two), else the registers of W that hold them. The other lanes of those
// registers run beside them and are put back after.
template <int W, int banks>
LADDER_INLINE void runLanes(KernelSet set, LadderLanes* const* bank, uint32_t lanes, int span, const float* const* in,
                            float* const* out, int count, const FilterMode* mode, float thermal) noexcept
{
    constexpr int stride = LadderLanes::maxLanes;
    constexpr uint32_t registerLanes = (1u << W) - 1u;
    const int low = std::countr_zero(lanes);
    const int start = std::bit_width(lanes) - low <= W ? std::min(low, span - W) : -1;
    uint32_t covered = start >= 0 ? registerLanes << start : 0u;
    if (start < 0)
        for (int at = 0; at < span; at += W)
            if (((lanes >> at) & registerLanes) != 0u)
                covered |= registerLanes << at;
    const uint32_t others = covered & ~lanes;
    LaneState kept[banks][stride];
    for (int b = 0; b < banks; ++b)
        for (uint32_t m = others; m != 0u; m &= m - 1u)
            kept[b][std::countr_zero(m)].take(*bank[b], std::countr_zero(m));
    for (int done = 0; done < count; done += 4)
        runMembers<W, banks>(set, bank, lanes, span, start, in, out, done * stride, std::min(4, count - done), mode,
                             thermal);
    for (int b = 0; b < banks; ++b)
        for (uint32_t m = others; m != 0u; m &= m - 1u)
            kept[b][std::countr_zero(m)].giveBack(*bank[b], std::countr_zero(m));
}

// Whether the bank takes a run of `lanes`: lanes it holds.
bool takes(const LadderLanes& bank, uint32_t lanes) noexcept
{
    return bank.laneCount >= 1 && bank.laneCount <= LadderLanes::maxLanes && (lanes >> bank.laneCount) == 0u;
}

// The runs of lanes short of their registers, or past the kernels' four sub-samples.
template <int banks>
[[gnu::noinline]] void runSome(KernelSet set, LadderLanes* const* bank, uint32_t lanes, const float* const* in,
                               float* const* out, int count, const FilterMode* mode, float thermal) noexcept
{
    if (count <= 0)
        return;
    const int span = kernelWidth(std::bit_width(lanes));
    const int width = registerWidth(set, span);
    if (width == 16)
        runLanes<16, banks>(set, bank, lanes, span, in, out, count, mode, thermal);
    else if (width == 8)
        runLanes<8, banks>(set, bank, lanes, span, in, out, count, mode, thermal);
    else
        runLanes<4, banks>(set, bank, lanes, span, in, out, count, mode, thermal);
}

// A lane alone at width one; lanes that fill their registers from the first (every voice of a
// chord, say: four, eight or sixteen) in one call of the kernels for each slice, in the registers
// registerWidth gives them, with nothing to put back; the rest through runSome.
template <int banks>
LADDER_INLINE void run(KernelSet set, LadderLanes* const* bank, uint32_t lanes, const float* const* in,
                       float* const* out, int count, const FilterMode* mode, float thermal) noexcept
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
        if (lanes == 0xffu && set != KernelSet::baseline)
        {
            runMembers<8, banks>(set, bank, lanes, 8, 0, in, out, 0, count, mode, thermal);
            return;
        }
        if (lanes == 0xffffu && set == KernelSet::avx512)
        {
            runMembers<16, banks>(set, bank, lanes, 16, 0, in, out, 0, count, mode, thermal);
            return;
        }
        if (lanes == 0xffffu && set == KernelSet::avx2)
        {
            runMembers<8, banks>(set, bank, lanes, 16, -1, in, out, 0, count, mode, thermal);
            return;
        }
        if (lanes == 0xfu)
        {
            runMembers<4, banks>(set, bank, lanes, 4, 0, in, out, 0, count, mode, thermal);
            return;
        }
    }
    runSome<banks>(set, bank, lanes, in, out, count, mode, thermal);
}

} // namespace
} // namespace ladder

void LadderLanes::prepare(int lanes, double hostSampleRate, int oversamplingFactor) noexcept
{
    coefficientsSet = 0;
    laneCount = (lanes >= 1 && lanes <= maxLanes) ? lanes : 0;
    if (laneCount == 0)
        return;
    // The lanes up to the kernel's width as well: they run beside the filters held.
    const int held = laneCount;
    laneCount = ladder::kernelWidth(held);
    for (int l = 0; l < laneCount; ++l)
    {
        stageGain[l] = feedback[l] = 0.0f;
        gainCompensation[l] = stateGain[l] = 1.0f;
        setLaneRate(l, hostSampleRate, oversamplingFactor);
    }
    laneCount = held;
}

bool LadderLanes::process(KernelSet set, uint32_t lanes, const float* in, float* out, int count, FilterMode mode,
                          float thermal) noexcept
{
    if (!ladder::takes(*this, lanes))
        return false;
    LadderLanes* const bank[1] = {this};
    ladder::run<1>(set, bank, lanes, &in, &out, count, &mode, thermal);
    return true;
}

bool LadderLanes::processPair(KernelSet set, LadderLanes& a, LadderLanes& b, uint32_t lanes, const float* inA,
                              const float* inB, float* outA, float* outB, int count, FilterMode modeA, FilterMode modeB,
                              float thermal) noexcept
{
    if (!ladder::takes(a, lanes) || !ladder::takes(b, lanes))
        return false;
    LadderLanes* const bank[2] = {&a, &b};
    const float* const in[2] = {inA, inB};
    float* const out[2] = {outA, outB};
    const FilterMode mode[2] = {modeA, modeB};
    ladder::run<2>(set, bank, lanes, in, out, count, mode, thermal);
    return true;
}

void LadderLanes::prepareCoefficients(KernelSet set, const float* cutoffHz, const float* resonance, unsigned which,
                                      float thermal) noexcept
{
    if (laneCount < 1 || laneCount > maxLanes)
        return;
    which &= (1u << laneCount) - 1u;
    if (which == 0)
        return;
    ladder::runShaped(
        set, laneCount,
        [&](auto shape)
        { ladder::coefficientsHeld<typename decltype(shape)::Run>(*this, cutoffHz, resonance, which, thermal); });
}

void LadderLanes::resetLane(int lane) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    for (int k = 0; k < 4; ++k)
        stageState[k][lane] = stageOutput[k][lane] = 0.0f;
    heat[lane] = 0.0f;
    heatCounter[lane] = 0;
    lastCutoff[lane] = lastResonance[lane] = -1.0f;
}

void LadderLanes::prepareCoefficients(int lane, float cutoffHz, float resonance, float thermal) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    const auto l = static_cast<size_t>(lane);
    if (ladder::computeCoefficients({sampleRate[l], oversampling[l], heat[l], lastCutoff[l], lastResonance[l],
                                     feedback[l], stageGain[l], stateGain[l], gainCompensation[l]},
                                    cutoffHz, resonance, thermal))
        coefficientsSet |= 1u << lane;
}

void LadderLanes::setLaneRate(int lane, double hostSampleRate, int oversamplingFactor) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    sampleRate[lane] = ladder::usableRate(hostSampleRate);
    oversampling[lane] = static_cast<float>(std::clamp(oversamplingFactor, 1, 4));
    heatCoefficient[lane] = ladder::heatCoefficientFor(sampleRate[lane], oversampling[lane]);
    radiansPerHz[lane] = ladder::radiansPerHz(sampleRate[lane], oversampling[lane]);
    resetLane(lane);
}

void LadderLanes::copyLane(const LadderLanes& source, int from, int to) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        stageState[k][to] = source.stageState[k][from];
        stageOutput[k][to] = source.stageOutput[k][from];
    }
    heat[to] = source.heat[from];
    stageGain[to] = source.stageGain[from];
    feedback[to] = source.feedback[from];
    heatCounter[to] = source.heatCounter[from];
    gainCompensation[to] = source.gainCompensation[from];
    stateGain[to] = source.stateGain[from];
    heatCoefficient[to] = source.heatCoefficient[from];
    oversampling[to] = source.oversampling[from];
    lastCutoff[to] = source.lastCutoff[from];
    lastResonance[to] = source.lastResonance[from];
    sampleRate[to] = source.sampleRate[from];
    radiansPerHz[to] = source.radiansPerHz[from];
    const uint32_t bit = 1u << to;
    coefficientsSet = (coefficientsSet & ~bit) | (((source.coefficientsSet >> from) & 1u) << to);
}

} // namespace VynDSP
