#include "dsp/voices/osc/OscillatorLanes.h"

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/osc/OscillatorLanesSawStep.h"

#include <algorithm>

namespace VynDSP
{

// Sawtooth oscillators side by side, four, eight or sixteen lanes to a register, their state held
// in a SawLanes between gather and scatter. The arithmetic is render's straight path, operation for
// operation (phase and corrections in double, the wave in float), so every lane's samples equal
// its own render calls bit for bit.
//
// Per sample: the wave from the phase; the band-limiting corrections only when some lane is
// within one increment of the wrap; the drift counters of the drifting lanes as one integer
// vector, and the drift generators of the lanes due stepped side by side; the phase step, whose
// product of speed and increment changes only with a drift value.
struct OscillatorLanes
{
    // One lane's state from its oscillator, and back.
    static void gatherLane(SawLanes::State& s, int l, PolyBLEPOscillator& o) noexcept
    {
        s.osc[l] = &o;
        s.phase[l] = o.phase;
        s.increment[l] = o.phaseIncrement;
        s.step[l] = static_cast<double>(1.0f + o.driftValue) * o.phaseIncrement;
        s.frequency[l] = o.frequency;
        s.output[l] = o.outputState;
        s.coefficient[l] = o.outputCoefficient;
        s.drift[l] = o.driftValue;
        s.counter[l] = o.driftCounter;
        s.driftState[l] = static_cast<int32_t>(o.driftState);
        for (int j = 0; j < 6; ++j)
            s.driftFilter[j][l] = o.driftFilter[j];
        s.driftAmount[l] = o.driftAmount;
        s.driftScale[l] = o.driftAmount * 0.00065f * 0.22f;
        const bool drifting = o.driftAmount > 0.001f;
        s.drifting[l] = drifting ? -1 : 0;
        s.counterStep[l] = drifting ? 1 : 0;
        s.counterKeep[l] = drifting ? 0x7fffffff : -1;
    }

    static void scatterLane(const SawLanes::State& s, int l) noexcept
    {
        PolyBLEPOscillator& o = *s.osc[l];
        o.plainPulseWidth();
        o.frequency = s.frequency[l];
        o.phase = s.phase[l];
        o.phaseIncrement = s.increment[l];
        o.outputState = s.output[l];
        o.driftState = static_cast<uint32_t>(s.driftState[l]);
        for (int j = 0; j < 6; ++j)
            o.driftFilter[j] = s.driftFilter[j][l];
        o.driftValue = s.drift[l];
        o.driftCounter = s.counter[l];
    }

    // Lanes that fill the last register: a still phase away from the wrap, so that they never
    // call for the band-limiting corrections, and no drift.
    static void padLanes(SawLanes::State& s, int from, int to) noexcept
    {
        for (int l = from; l < to; ++l)
        {
            s.osc[l] = nullptr;
            s.phase[l] = 0.5;
            s.increment[l] = 0.01;
            s.step[l] = 0.0;
            s.frequency[l] = 0.0;
            s.output[l] = 0.0f;
            s.coefficient[l] = 0.0f;
            s.drift[l] = 0.0f;
            s.counter[l] = 0;
            s.driftState[l] = 0;
            for (int j = 0; j < 6; ++j)
                s.driftFilter[j][l] = 0.0f;
            s.driftAmount[l] = 0.0f;
            s.driftScale[l] = 0.0f;
            s.drifting[l] = 0;
            s.counterStep[l] = 0;
            s.counterKeep[l] = -1;
        }
    }

    static void plainPulseWidth(PolyBLEPOscillator& o) noexcept { o.plainPulseWidth(); }

    static double wrapToCycle(double phase) noexcept { return PolyBLEPOscillator::wrapToCycle(phase); }

    static void renderScalar(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
    {
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < subSamples; ++i)
                out[k][i] = osc[k]->render(false, 0.0, nullptr, nullptr);
    }
};

double wrapSawPhase(double phase) noexcept
{
    return OscillatorLanes::wrapToCycle(phase);
}

namespace sawlanes
{
// The lanes from `from` up to `to` (multiples of W), W at a time, for `subSamples` samples; sample
// i of lane l goes to out[i * SawLanes::maxLanes + l].
template <int W> void renderSaw(SawLanes::State& s, float* out, int subSamples, int from, int to) noexcept
{
    for (int base = from; base < to; base += W)
    {
        SawRegisters<W> r;
        r.load(s, base);
        for (int i = 0; i < subSamples; ++i)
            storeUnaligned(out + i * SawLanes::maxLanes + base, r.sample(s, base));
        r.store(s, base);
    }
}
} // namespace sawlanes

void SawLanes::gather(PolyBLEPOscillator* const* osc, int count) noexcept
{
    count = count < 0 ? 0 : (count < maxLanes ? count : maxLanes);
    State& s = state;
    s.count = count;
    s.padded = (count + 7) & ~7;
    s.kernel = static_cast<int>(kernelSet());
    for (int l = 0; l < count; ++l)
        OscillatorLanes::gatherLane(s, l, *osc[l]);
    OscillatorLanes::padLanes(s, count, s.padded);
}

void SawLanes::scatter() noexcept
{
    const State& s = state;
    for (int l = 0; l < s.count; ++l)
        OscillatorLanes::scatterLane(s, l);
}

bool SawLanes::holds(PolyBLEPOscillator* const* osc, int count) const noexcept
{
    const State& s = state;
    if (count != s.count || s.kernel != static_cast<int>(kernelSet()))
        return false;
    for (int l = 0; l < count; ++l)
        if (osc[l] != s.osc[l])
            return false;
    return true;
}

void SawLanes::render(float* out, int subSamples, int from, int to) noexcept
{
    to = std::min((to + 7) & ~7, state.padded);
    if (from >= to)
        return;
    const auto run = [&](KernelSet set, int first, int end) {
        runKernelFor(set, [&](auto target) { sawlanes::renderSaw<target.floats>(state, out, subSamples, first, end); });
    };
    if (state.kernel == static_cast<int>(KernelSet::avx512))
    {
        // Whole registers of sixteen from a multiple of sixteen (where the state's registers are
        // aligned), eight at a time before and after (lanes come in eights).
        const int wideFrom = (from + 15) & ~15;
        const int wideEnd = wideFrom + (std::max(to - wideFrom, 0) & ~15);
        if (from < wideFrom)
            run(KernelSet::avx2, from, std::min(wideFrom, to));
        if (wideFrom < wideEnd)
            run(KernelSet::avx512, wideFrom, wideEnd);
        if (wideEnd < to && wideFrom < to)
            run(KernelSet::avx2, wideEnd, to);
    }
    else
        run(static_cast<KernelSet>(state.kernel), from, to);
}

void renderSawLanes(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
{
    if (subSamples <= 0)
        return;
    if (subSamples > 4)
    {
        OscillatorLanes::renderScalar(osc, out, count, subSamples);
        return;
    }
    SawLanes lanes;
    alignas(32) float samples[4 * SawLanes::maxLanes];
    for (int k = 0; k < count; k += SawLanes::maxLanes)
    {
        const int n = count - k < SawLanes::maxLanes ? count - k : SawLanes::maxLanes;
        lanes.gather(osc + k, n);
        lanes.render(samples, subSamples);
        for (int l = 0; l < n; ++l)
            for (int i = 0; i < subSamples; ++i)
                out[k + l][i] = samples[i * SawLanes::maxLanes + l];
        lanes.scatter();
    }
}

void renderOscillatorsFree(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
{
    constexpr int batch = 16;
    PolyBLEPOscillator* group[batch];
    float* groupOut[batch];
    int members = 0;
    for (int k = 0; k < count; ++k)
    {
        if (!takesSawLanes(*osc[k]))
        {
            OscillatorLanes::renderScalar(osc + k, out + k, 1, subSamples);
            continue;
        }
        group[members] = osc[k];
        groupOut[members] = out[k];
        if (++members == batch)
        {
            renderSawLanes(group, groupOut, members, subSamples);
            members = 0;
        }
    }
    if (members > 0)
        renderSawLanes(group, groupOut, members, subSamples);
}

} // namespace VynDSP
