#include "dsp/voices/osc/OscillatorLanes.h"

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/osc/SawLaneKernel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace VynDSP
{

// Sawtooth oscillators side by side, four, eight or sixteen lanes to a register (the instruction
// set's), their state held in a SawLanes. The arithmetic is the oscillator step's for a plain
// sawtooth (OscillatorStep.h), operation for operation (phase and corrections in double, the wave
// in float), so every lane's samples equal that step's bit for bit.
//
// Per sample: the wave from the phase; the band-limiting corrections only when some lane is
// within one increment of the wrap; the drift counters of the drifting lanes as one integer
// vector, and the drift generators of the lanes due stepped side by side; the phase step, whose
// product of speed and increment changes only with a drift value.

// A named namespace, not an unnamed one: the sanitizer builds compile a folder as one unit,
// where a using-directive in the unnamed namespace would reach every file after this one.
namespace sawrun
{
// The sawtooth lanes from `from` to `to` (multiples of W) on registers of W floats, W at a time,
// those set in `still` (bit l for lane l) standing still; a register whose lanes all stand
// still is left out.
template <int W> struct SawRun : sawlanes::SawStep<W>
{
    using Step = sawlanes::SawStep<W>;

    // W lanes, from `base` on, for `subSamples` samples, with `holding` those set in `still` (bit k
    // for lane base + k) standing still; sample i of lane l goes to out[i * SawLanes::maxLanes + l].
    template <bool holding>
    static ORVELIN_SIMD_INLINE void group(SawLanes::State& s, int base, float* out, int subSamples,
                                          unsigned still) noexcept
    {
        typename Step::Registers r;
        r.load(s, base);
        typename Step::template Still<holding> held(still);
        held.hold(r);
        for (int i = 0; i < subSamples; ++i)
            storeUnaligned(out + i * SawLanes::maxLanes + base, r.sample(s, base));
        r.store(s, base);
        held.release(s, r, base);
    }

    // The lanes from `from` to `to`, with `holding` those set in `still` standing still.
    template <bool holding>
    static ORVELIN_SIMD_INLINE void render(SawLanes::State& s, float* out, int subSamples, int from, int to,
                                           uint64_t still) noexcept
    {
        constexpr unsigned every = (1u << W) - 1u;
        for (int base = from; base < to; base += W)
        {
            const unsigned bits = static_cast<unsigned>(still >> base) & every;
            if (!holding || bits == 0)
                group<false>(s, base, out, subSamples, 0u);
            else if (bits != every)
                group<true>(s, base, out, subSamples, bits);
        }
    }
};

} // namespace sawrun

namespace
{
// The lanes from `begin` to `end` of `s` on the kernels of `set`, those set in `still` standing
// still.
inline void runLanes(SawLanes::State& s, KernelSet set, float* out, int subSamples, int begin, int end,
                     uint64_t still) noexcept
{
    if (still == 0)
        callKernelFor(
            set,
            [](auto target, SawLanes::State* lanes, float* samples, int subs, int first,
               int last) ORVELIN_INLINED_KERNEL {
                sawrun::SawRun<decltype(target)::floats>::template render<false>(*lanes, samples, subs, first, last, 0);
            },
            &s, out, subSamples, begin, end);
    else
        callKernelFor(
            set,
            [](auto target, SawLanes::State* lanes, float* samples, int subs, int first, int last, uint64_t stand)
                ORVELIN_INLINED_KERNEL {
                    sawrun::SawRun<decltype(target)::floats>::template render<true>(*lanes, samples, subs, first, last,
                                                                                    stand);
                },
            &s, out, subSamples, begin, end, still);
}

// runLanes on AVX-512 (`set`): whole registers of sixteen from a multiple of sixteen (where the
// state's registers are aligned), the lanes before and after (they come in eights) in registers
// of eight. Out of line, so that the other sets' calls keep nothing across a call and go straight
// to their kernel.
__attribute__((noinline)) void runLanesWide(SawLanes::State& s, KernelSet set, float* out, int subSamples, int from,
                                            int to, uint64_t still) noexcept
{
    const int wideFrom = std::min((from + 15) & ~15, to);
    const int wideEnd = wideFrom + ((to - wideFrom) & ~15);
    const KernelSet eights = kernelSetWithin(set, 8);
    if (from < wideFrom)
        runLanes(s, eights, out, subSamples, from, wideFrom, still);
    if (wideFrom < wideEnd)
        runLanes(s, set, out, subSamples, wideFrom, wideEnd, still);
    if (wideEnd < to)
        runLanes(s, eights, out, subSamples, wideEnd, to, still);
}

} // namespace

void SawLanes::renderHeld(KernelSet set, float* out, int subSamples, int from, int to, uint64_t still) noexcept
{
    to = std::min((to + 7) & ~7, state.padded);
    if (from >= to)
        return;
    if (set == KernelSet::avx512)
        runLanesWide(state, set, out, subSamples, from, to, still);
    else
        runLanes(state, set, out, subSamples, from, to, still);
}

void SawLanes::prepare(int lane) noexcept
{
    State& s = state;
    s.wave[lane] = {};
    s.frequency[lane] = 440.0;
    s.increment[lane] = 0.01;
    s.coefficient[lane] = 0.85f;
    s.driftState[lane] = 0x54321abc;
    setDriftAmount(lane, 1.0f);
    reset(lane);
    s.padded = maxLanes;
}

void SawLanes::copyLane(int lane, SawLanes& lanes, int to) const noexcept
{
    copyColumn(state, lane, lanes.state, to, &State::phase, &State::increment, &State::step, &State::frequency,
               &State::output, &State::coefficient, &State::drift, &State::driftState, &State::counter, &State::wave,
               &State::driftFilter);
    lanes.setDriftAmount(to, state.driftAmount[lane]);
    lanes.state.padded = maxLanes;
}

void SawLanes::reset(int lane) noexcept
{
    State& s = state;
    s.phase[lane] = 0.0;
    s.output[lane] = 0.0f;
    s.drift[lane] = 0.0f;
    s.counter[lane] = 0;
    for (int j = 0; j < 6; ++j)
        s.driftFilter[j][lane] = 0.0f;
    s.wave[lane].clearRunningState();
    s.step[lane] = static_cast<double>(1.0f + s.drift[lane]) * s.increment[lane];
}

void SawLanes::setDriftAmount(int lane, float amount) noexcept
{
    State& s = state;
    s.driftAmount[lane] = amount;
    s.driftScale[lane] = amount * 0.00065f * 0.22f;
    const bool drifting = amount > 0.001f;
    s.drifting[lane] = drifting ? -1 : 0;
    s.counterStep[lane] = drifting ? 1 : 0;
    s.counterKeep[lane] = drifting ? 0x7fffffff : -1;
}

void SawLanes::holdStill() noexcept
{
    // A still phase away from the wrap, so that no lane calls for the band-limiting corrections,
    // and no drift (setDriftAmount's settings for an amount of 0).
    state = {};
    std::fill_n(state.phase, maxLanes, 0.5);
    std::fill_n(state.increment, maxLanes, 0.01);
    std::fill_n(state.counterKeep, maxLanes, -1);
    state.padded = maxLanes;
}

float SawLanes::renderOscillator(int lane, bool syncIn, double syncFraction, bool* wrapped,
                                 double* wrapFraction) noexcept
{
    State& s = state;
    if (!syncIn && s.wave[lane].plainSaw() && takesLane(lane))
    {
        const double start = s.phase[lane];
        sawlanes::SawStep<1>::Registers r;
        r.load(s, lane);
        const float out = r.sample(s, lane);
        r.store(s, lane);
        // The step the sample took (a drift moves it before the phase step), and the phase it
        // left: a wrap is a step beyond either end of the cycle, as the oscillator step counts it.
        const double next = start + r.step[0];
        osc::reportWrap(next >= 1.0 || next < 0.0, r.phase[0], r.dt[0], wrapped, wrapFraction);
        return out;
    }
    OscillatorRef o = oscillator(lane);
    const float out = osc::renderOscillator(o, syncIn, syncFraction, wrapped, wrapFraction);
    // The kernels' phase step, should the lane play a plain sawtooth again.
    s.step[lane] = static_cast<double>(1.0f + s.drift[lane]) * s.increment[lane];
    return out;
}

void SawLanes::renderRun(int lane, float* out, int count) noexcept
{
    if (state.wave[lane].plainSaw() && takesLane(lane))
    {
        renderLane(lane, out, count);
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = renderOscillator(lane, false, 0.0, nullptr, nullptr);
}

void SawLanes::renderLane(int lane, float* out, int subSamples) noexcept
{
    sawlanes::SawStep<1>::Registers r;
    r.load(state, lane);
    for (int i = 0; i < subSamples; ++i)
        out[i] = r.sample(state, lane);
    r.store(state, lane);
}

} // namespace VynDSP
