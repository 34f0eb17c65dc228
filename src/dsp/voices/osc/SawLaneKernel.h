#pragma once

// One sample of one register of sawtooth lanes (SawLanes' state, OscillatorLanes.h): the
// oscillator step's plain sawtooth lane by lane, its wave and drift from SawWave.h (phase and corrections in
// double, the wave in float), with the register's running state held in registers over a run of
// samples. Written once over the register width W (4, 8 or 16 floats), every function inlined
// into the kernel that runs it for its instruction set (callKernelFor, VoiceSimd.h). Both
// the sawtooth lanes (OscillatorLanes.cpp) and the synth's stepwise oscillators, which step VCO 1
// with its cross modulation and sub-oscillator, run these.

#include "dsp/simd/LaneCompare.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/osc/SawWave.h"

#include <cstdint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::sawlanes
{

using namespace simd;

// The kernel over registers of W floats: F (W floats), D (W / 2 doubles), I (W ints), the masks
// DM (over D) and IM (over F and I), and allD (every lane of a D comparison).
template <int W> struct SawStep
{
    using F = Pack<float, W>;
    using D = Pack<double, W / 2>;
    using I = Pack<int32_t, W>;
    using DM = MaskOf<double, W / 2, 1>;
    using IM = MaskOf<float, W, 1>;
    static constexpr unsigned allD = (1u << (W / 2)) - 1u;

    // One register's phase step: one cycle off where the sum reaches it.
    static ORVELIN_SIMD_INLINE D stepPhase(D& phase, D step) noexcept
    {
        const D next = phase + step;
        phase = selectLanes(geLanes(next, 1.0), next - 1.0, next);
        return next;
    }

    // The drift generators (SawWave.h) of the lanes in `due` stepped; the others keep theirs.
    template <typename M> static ORVELIN_SIMD_INLINE F stepSawDrifts(SawLanes::State& s, int base, M due) noexcept
    {
        const I before = load<I>(s.driftState + base);
        I noise = before;
        F filter[6];
        F kept[6];
        for (int j = 0; j < 6; ++j)
        {
            kept[j] = load<F>(s.driftFilter[j] + base);
            filter[j] = kept[j];
        }
        const F next = saw::driftStep(noise, filter, load<F>(s.driftScale + base));
        store(s.driftState + base, selectLanes(due, noise, before));
        for (int j = 0; j < 6; ++j)
            store(s.driftFilter[j] + base, selectLanes(due, filter[j], kept[j]));
        const F drift = selectLanes(due, next, load<F>(s.drift + base));
        store(s.drift + base, drift);
        return drift;
    }

    // Whether every lane of both registers is in [0, 1).
    template <typename P> static ORVELIN_SIMD_INLINE bool inCycle(const P& a, const P& b) noexcept
    {
        if constexpr (inMaskRegister<P>)
            return (geLanes(a, 0.0) & ltLanes(a, 1.0) & geLanes(b, 0.0) & ltLanes(b, 1.0)) == allD;
        else
            return bitsOf(geLanes(a, 0.0) & ltLanes(a, 1.0)) == allD &&
                   bitsOf(geLanes(b, 0.0) & ltLanes(b, 1.0)) == allD;
    }

    // The running state of the W lanes from `base` on, in registers between load and store. The
    // drift generators stay in the lanes' arrays (they move every eighth sample).
    struct Registers
    {
        D phaseA, phaseB;
        D dtA, dtB;       // the increments,
        D edgeA, edgeB;   // 1 less them,
        D stepA, stepB;   // and the phase steps ((1 + drift) x increment)
        D speedA, speedB; // 1 + drift
        F state;          // the output smoother's state
        F coefficient;
        I counter;
        // The drifting lanes, as the comparisons of LaneCompare.h give masks.
        decltype(eqLanes(I {}, I {})) drifting;
        I counterStep;
        I counterKeep;
        // Only when some step leaves [0, 1) can a phase leave the cycle after its one subtraction.
        bool checkRange;
        bool stepsChanged;

        ORVELIN_SIMD_INLINE void load(const SawLanes::State& s, int base) noexcept
        {
            constexpr int H = W / 2;
            phaseA = simd::load<D>(s.phase + base);
            phaseB = simd::load<D>(s.phase + base + H);
            dtA = simd::load<D>(s.increment + base);
            dtB = simd::load<D>(s.increment + base + H);
            stepA = simd::load<D>(s.step + base);
            stepB = simd::load<D>(s.step + base + H);
            edgeA = 1.0 - dtA;
            edgeB = 1.0 - dtB;
            const F speed = 1.0f + simd::load<F>(s.drift + base);
            speedA = lowToDouble(speed);
            speedB = highToDouble(speed);
            state = simd::load<F>(s.output + base);
            coefficient = simd::load<F>(s.coefficient + base);
            counter = simd::load<I>(s.counter + base);
            drifting = lanesOf(simd::load<I>(s.drifting + base));
            counterStep = simd::load<I>(s.counterStep + base);
            counterKeep = simd::load<I>(s.counterKeep + base);
            checkRange = !inCycle(stepA, stepB);
            stepsChanged = false;
        }

        // New increments and steps (cross modulation), as the lanes' arrays would hand them to load.
        ORVELIN_SIMD_INLINE void retune(D incrementA, D incrementB, D newStepA, D newStepB) noexcept
        {
            dtA = incrementA;
            dtB = incrementB;
            edgeA = 1.0 - dtA;
            edgeB = 1.0 - dtB;
            stepA = newStepA;
            stepB = newStepB;
            checkRange = !inCycle(stepA, stepB);
        }

        // Phase, smoother and counter back to the arrays, and the steps where a drift moved them.
        ORVELIN_SIMD_INLINE void store(SawLanes::State& s, int base) const noexcept
        {
            constexpr int H = W / 2;
            simd::store(s.phase + base, phaseA);
            simd::store(s.phase + base + H, phaseB);
            simd::store(s.output + base, state);
            simd::store(s.counter + base, counter);
            if (stepsChanged)
            {
                simd::store(s.step + base, stepA);
                simd::store(s.step + base + H, stepB);
            }
        }

        // One sample: the smoothed wave at the phase, then the drift and the phase step.
        ORVELIN_SIMD_INLINE F sample(SawLanes::State& s, int base) noexcept
        {
            constexpr int H = W / 2;
            const D phase[2] = {phaseA, phaseB};
            const D dt[2] = {dtA, dtB};
            const D edge[2] = {edgeA, edgeB};
            // The oscillator alone adds its pending sync residual, which is clear here: adding it
            // makes a -0 wave +0, which leaves the smoother's sum below the same either way.
            const F b = saw::wave<F>(phase, dt, edge);

            // The pitch drift moves every eighth sample of each drifting oscillator; the product of
            // speed and increment changes only with it.
            counter = (counter + counterStep) & counterKeep;
            const auto due = eqLanes(counter & 7, I {}) & drifting;
            if (bitsOf(due) != 0)
            {
                const F speed = 1.0f + stepSawDrifts(s, base, due);
                speedA = lowToDouble(speed);
                speedB = highToDouble(speed);
                stepA = speedA * dtA;
                stepB = speedB * dtB;
                checkRange = !inCycle(stepA, stepB);
                stepsChanged = true;
            }

            const D nextA = stepPhase(phaseA, stepA);
            const D nextB = stepPhase(phaseB, stepB);
            if (checkRange && !inCycle(phaseA, phaseB)) [[unlikely]]
            {
                alignas(64) double n[W];
                simd::store(n, nextA);
                simd::store(n + H, nextB);
                for (int l = 0; l < W; ++l)
                    n[l] = wrapSawPhase(n[l]);
                phaseA = simd::load<D>(n);
                phaseB = simd::load<D>(n + H);
            }

            state = state + (b - state) * coefficient;
            return state;
        }
    };
};

// One sample of lane l alone, read from and written back to the lanes' arrays in place: the
// registers' sample at width one, on the same SawWave.h wave and drift, so a lane stepped here
// moves exactly as it would in a register (and as the oscillator step moves a plain sawtooth). The
// lane's phase must lie in [0, 1) and its increment in (0, 1).
ORVELIN_SIMD_INLINE float sampleLane(SawLanes::State& s, int l) noexcept
{
    const double phase = s.phase[l];
    const double dt = s.increment[l];
    const double edge = 1.0 - dt;
    const float b = saw::wave<float>(&phase, &dt, &edge);

    // The counter wraps as the registers' integer lanes do (no signed overflow).
    const auto counter =
        static_cast<int32_t>((static_cast<uint32_t>(s.counter[l]) + static_cast<uint32_t>(s.counterStep[l])) &
                             static_cast<uint32_t>(s.counterKeep[l]));
    s.counter[l] = counter;
    if ((counter & 7) == 0 && s.drifting[l] != 0)
    {
        int32_t noise = s.driftState[l];
        float filter[6];
        for (int j = 0; j < 6; ++j)
            filter[j] = s.driftFilter[j][l];
        const float drift = saw::driftStep(noise, filter, s.driftScale[l]);
        s.driftState[l] = noise;
        for (int j = 0; j < 6; ++j)
            s.driftFilter[j][l] = filter[j];
        s.drift[l] = drift;
        s.step[l] = static_cast<double>(1.0f + drift) * dt;
    }

    const double next = phase + s.step[l];
    double stepped = next >= 1.0 ? next - 1.0 : next;
    if (!(stepped >= 0.0 && stepped < 1.0)) [[unlikely]]
        stepped = wrapSawPhase(next);
    s.phase[l] = stepped;

    const float state = s.output[l];
    const float out = state + (b - state) * s.coefficient[l];
    s.output[l] = out;
    return out;
}

} // namespace VynDSP::sawlanes

#pragma GCC diagnostic pop
