#include "dsp/voices/filters/LadderLanes.h"

#include "dsp/voices/filters/FilterLaneRuns.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace VynDSP
{

// The kernels live beside the arithmetic they are made of, whose names they use throughout.
namespace ladder
{
namespace
{

// The ladder's lane kernel, run on the lanes' one run path (FilterLaneRuns.h).

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed: everything below is inlined into the kernels.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// modeOutput for each register's own mode.
template <typename Slice, typename P>
LADDER_INLINE P bankOutput(const Slice& h, const P& r, const P& in2, const P& in3, const P& in4, const P& lp4,
                           const P& compensation) noexcept
{
    if constexpr (std::is_same_v<P, float>)
        return modeOutput(h.modeOf(0), r, in2, in3, in4, lp4, compensation);
    else if (h.oneMode())
        return modeOutput(h.modeOf(0), r, in2, in3, in4, lp4, compensation);
    else
    {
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
// Integer lanes wrap as uint32_t does.
template <typename C> LADDER_INLINE C ticksFrom(const C& counter) noexcept
{
    return (0u - counter) & 15u;
}

// The stage forms are a dozen values: carried across a run's loop where they fit in registers
// beside the rest, else worked out afresh from o and m each sub-sample (a few multiplications off
// the chain, and the same values), as spilling them costs more.
template <typename P> constexpr bool carriesForms = true;
template <int W, int N> constexpr bool carriesForms<simd::Pack<float, W, N>> = N <= (W == 16 ? 2 : 1);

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
    constexpr bool carryForms = carriesForms<P>;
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

    storeRun(s, state, heat, counter + static_cast<uint32_t>(count), sig);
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

    thermal = usableThermal(thermal);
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

// LadderLanes::set for the lanes in `which` (bits below laneCount) of the held filters,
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
            if constexpr (inMaskRegister<P>)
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

#pragma GCC diagnostic pop

// Whether the bank takes a run of `lanes`: lanes it holds.
bool takes(const LadderLanes& bank, uint32_t lanes) noexcept
{
    return bank.laneCount >= 1 && bank.laneCount <= LadderLanes::maxLanes && (lanes >> bank.laneCount) == 0u;
}
} // namespace

template <> struct LaneKernel<LadderLanes>
{
    template <typename P, typename Slice>
    static LADDER_INLINE void run(const Slice& s, LaneSamples<P>& io, int count, float thermal) noexcept
    {
        runHeld(s, io, count, thermal);
    }

    // f(a's, b's) for each array a run writes.
    template <typename A, typename B, typename F> static void written(A& a, B& b, F f) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            f(a.stageState[k], b.stageState[k]);
            f(a.stageOutput[k], b.stageOutput[k]);
        }
        f(a.heat, b.heat);
        f(a.heatCounter, b.heatCounter);
    }
};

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

void LadderLanes::set(KernelSet set, const float* cutoffHz, const float* resonance, unsigned which,
                      float thermal) noexcept
{
    if (laneCount < 1 || laneCount > maxLanes)
        return;
    which &= (1u << laneCount) - 1u;
    if (which == 0)
        return;
    // In the registers a run of the lanes takes on `set` (as runSlice).
    ladder::withWidth(ladder::registerWidth(set, ladder::kernelWidth(laneCount)),
                      [&](auto width)
                      {
                          constexpr int W = decltype(width)::value;
                          runKernel<W>(set,
                                       [&](auto target)
                                       {
                                           if constexpr (decltype(target)::floats >= W)
                                               ladder::coefficientsHeld<simd::Register<float, W>>(
                                                   *this, cutoffHz, resonance, which, thermal);
                                       });
                      });
}

void LadderLanes::reset(int lane) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    for (int k = 0; k < 4; ++k)
        stageState[k][lane] = stageOutput[k][lane] = 0.0f;
    heat[lane] = 0.0f;
    heatCounter[lane] = 0;
    lastCutoff[lane] = lastResonance[lane] = -1.0f;
}

void LadderLanes::setLaneRate(int lane, double hostSampleRate, int oversamplingFactor) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    sampleRate[lane] = ladder::usableRate(hostSampleRate);
    oversampling[lane] = static_cast<float>(std::clamp(oversamplingFactor, 1, 4));
    heatCoefficient[lane] = ladder::heatCoefficientFor(sampleRate[lane], oversampling[lane]);
    radiansPerHz[lane] = ladder::radiansPerHz(sampleRate[lane], oversampling[lane]);
    reset(lane);
}

void LadderLanes::copyLane(const LadderLanes& source, int from, int to) noexcept
{
    const auto copy = [&](auto& into, const auto& of) { into[to] = of[from]; };
    ladder::LaneKernel<LadderLanes>::written(*this, source, copy);
    copy(stageGain, source.stageGain);
    copy(feedback, source.feedback);
    copy(gainCompensation, source.gainCompensation);
    copy(stateGain, source.stateGain);
    copy(heatCoefficient, source.heatCoefficient);
    copy(oversampling, source.oversampling);
    copy(lastCutoff, source.lastCutoff);
    copy(lastResonance, source.lastResonance);
    copy(sampleRate, source.sampleRate);
    copy(radiansPerHz, source.radiansPerHz);
    const uint32_t bit = 1u << to;
    coefficientsSet = (coefficientsSet & ~bit) | (((source.coefficientsSet >> from) & 1u) << to);
}

} // namespace VynDSP
