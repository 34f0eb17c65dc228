#pragma once

// One sample of one register of sawtooth lanes (SawLanes' state, OscillatorLanes.h): the
// oscillator step's plain sawtooth lane by lane, its wave and drift from SawWave.h (phase and
// corrections in double, the wave in float), with the register's running state held in registers
// over a run of samples. Written once over the register width W: 4, 8 or 16 floats, inlined into
// the kernel that runs it for its instruction set (callKernelFor, VoiceSimd.h), or 1 for a lane
// alone. The sawtooth lanes (OscillatorLanes.cpp) and the synth's stepwise oscillators, which step
// VCO 1 with its cross modulation and sub-oscillator, run these.

#include "dsp/simd/LaneCompare.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/osc/SawWave.h"

#include <cstdint>
#include <type_traits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::sawlanes
{

using namespace simd;

// The kernel over registers of W floats, or over one lane alone at W = 1 (its phase in [0, 1),
// its increment in (0, 1)), which then moves exactly as it would in a register: F (W floats, or a
// float), D (their doubles, in `parts` registers of H lanes, or a double) and I (W ints, or an
// int), with masks as the comparisons of LaneCompare.h give them.
template <int W> struct SawStep
{
    using F = std::conditional_t<W == 1, float, Pack<float, W>>;
    using D = typename DoubleParts<F>::type;
    using I = std::conditional_t<W == 1, int32_t, Pack<int32_t, W>>;
    static constexpr int parts = DoubleParts<F>::count;
    static constexpr int H = W / parts;
    static constexpr unsigned allD = (1u << H) - 1u;

    // One register's phase step: one cycle off where the sum reaches it.
    static ORVELIN_SIMD_INLINE D stepPhase(D& phase, D step) noexcept
    {
        const D next = phase + step;
        phase = selectLanes(geLanes(next, 1.0), next - 1.0, next);
        return next;
    }

    // The drift counters move on, wrapping as integer lanes do (a plain int would overflow).
    static ORVELIN_SIMD_INLINE I countOn(I counter, I step, I keep) noexcept
    {
        if constexpr (W == 1)
            return static_cast<int32_t>((static_cast<uint32_t>(counter) + static_cast<uint32_t>(step)) &
                                        static_cast<uint32_t>(keep));
        else
            return (counter + step) & keep;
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

    // Whether every lane of every part is in [0, 1).
    static ORVELIN_SIMD_INLINE bool inCycle(const D (&x)[parts]) noexcept
    {
        auto in = geLanes(x[0], 0.0) & ltLanes(x[0], 1.0);
        for (int p = 1; p < parts; ++p)
            in = in & geLanes(x[p], 0.0) & ltLanes(x[p], 1.0);
        return bitsOf(in) == allD;
    }

    // The running state of the W lanes from `base` on, in registers between load and store. The
    // drift generators stay in the lanes' arrays (they move every eighth sample).
    struct Registers
    {
        D phase[parts];
        D dt[parts];    // the increments,
        D edge[parts];  // 1 less them,
        D step[parts];  // and the phase steps ((1 + drift) x increment)
        D speed[parts]; // 1 + drift
        F state;        // the output smoother's state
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
            for (int p = 0; p < parts; ++p)
            {
                phase[p] = simd::load<D>(s.phase + base + p * H);
                dt[p] = simd::load<D>(s.increment + base + p * H);
                step[p] = simd::load<D>(s.step + base + p * H);
                edge[p] = 1.0 - dt[p];
            }
            toDoubleParts(1.0f + simd::load<F>(s.drift + base), speed);
            state = simd::load<F>(s.output + base);
            coefficient = simd::load<F>(s.coefficient + base);
            counter = simd::load<I>(s.counter + base);
            drifting = lanesOf(simd::load<I>(s.drifting + base));
            counterStep = simd::load<I>(s.counterStep + base);
            counterKeep = simd::load<I>(s.counterKeep + base);
            // A lane alone checks its phase every sample: the test of the step costs as much.
            checkRange = W == 1 || !inCycle(step);
            stepsChanged = false;
        }

        // New increments and steps (cross modulation), as the lanes' arrays would hand them to load.
        ORVELIN_SIMD_INLINE void retune(const D (&increment)[parts], const D (&newStep)[parts]) noexcept
        {
            for (int p = 0; p < parts; ++p)
            {
                dt[p] = increment[p];
                edge[p] = 1.0 - dt[p];
                step[p] = newStep[p];
            }
            checkRange = !inCycle(step);
        }

        // Phase, smoother and counter back to the arrays, and the steps where a drift moved them.
        ORVELIN_SIMD_INLINE void store(SawLanes::State& s, int base) const noexcept
        {
            for (int p = 0; p < parts; ++p)
                simd::store(s.phase + base + p * H, phase[p]);
            simd::store(s.output + base, state);
            simd::store(s.counter + base, counter);
            if (stepsChanged)
                for (int p = 0; p < parts; ++p)
                    simd::store(s.step + base + p * H, step[p]);
        }

        // One sample: the smoothed wave at the phase, then the drift and the phase step.
        ORVELIN_SIMD_INLINE F sample(SawLanes::State& s, int base) noexcept
        {
            // The oscillator alone adds its pending sync residual, which is clear here: adding it
            // makes a -0 wave +0, which leaves the smoother's sum below the same either way.
            const F b = saw::wave<F>(phase, dt, edge);

            // The pitch drift moves every eighth sample of each drifting oscillator; the product of
            // speed and increment changes only with it.
            counter = countOn(counter, counterStep, counterKeep);
            const auto due = eqLanes(counter & 7, I {}) & drifting;
            if (bitsOf(due) != 0)
            {
                toDoubleParts(1.0f + stepSawDrifts(s, base, due), speed);
                for (int p = 0; p < parts; ++p)
                    step[p] = speed[p] * dt[p];
                checkRange = !inCycle(step);
                stepsChanged = true;
            }

            D next[parts];
            for (int p = 0; p < parts; ++p)
                next[p] = stepPhase(phase[p], step[p]);
            if (checkRange && !inCycle(phase)) [[unlikely]]
            {
                alignas(64) double n[W];
                for (int p = 0; p < parts; ++p)
                    simd::store(n + p * H, next[p]);
                for (int l = 0; l < W; ++l)
                    n[l] = osc::wrapToCycle(n[l]);
                for (int p = 0; p < parts; ++p)
                    phase[p] = simd::load<D>(n + p * H);
            }

            state = state + (b - state) * coefficient;
            return state;
        }
    };

    // The lanes of a register that stand still (bit k: lane base + k), for registers of W > 1
    // lanes: held, they take no increment (so no band-limiting corrections), no phase step, no
    // smoothing and no drift, so nothing of theirs moves; release, after Registers::store, puts
    // back their steps where a drift had the steps stored, and keep stores a row's new values
    // for the other lanes only. Without `holding` (no lane stands still) all of this is plain
    // stores.
    template <bool holding> struct Still
    {
        MaskOf<double, H, 1> part[parts];
        MaskOf<float, W, 1> lane;
        D step[parts];

        ORVELIN_SIMD_INLINE explicit Still(unsigned bits) noexcept
        {
            if constexpr (holding)
            {
                alignas(64) int64_t wide[W];
                alignas(64) int32_t narrow[W];
                for (int k = 0; k < W; ++k)
                {
                    wide[k] = ((bits >> k) & 1u) != 0 ? -1 : 0;
                    narrow[k] = static_cast<int32_t>(wide[k]);
                }
                for (int p = 0; p < parts; ++p)
                    part[p] = simd::load<MaskOf<double, H, 1>>(wide + p * H);
                lane = simd::load<MaskOf<float, W, 1>>(narrow);
            }
        }

        ORVELIN_SIMD_INLINE void hold(Registers& r) noexcept
        {
            if constexpr (holding)
            {
                for (int p = 0; p < parts; ++p)
                {
                    step[p] = r.step[p];
                    r.dt[p] = select(part[p], 0.0, r.dt[p]);
                    r.edge[p] = 1.0 - r.dt[p];
                    r.step[p] = select(part[p], 0.0, r.step[p]);
                }
                r.coefficient = select(lane, 0.0f, r.coefficient);
                r.counterStep = select(lane, 0, r.counterStep);
                r.drifting = andNotLanes(lanesOf(lane), r.drifting);
            }
        }

        ORVELIN_SIMD_INLINE void release(SawLanes::State& s, const Registers& r, int base) const noexcept
        {
            if (holding && r.stepsChanged)
                for (int p = 0; p < parts; ++p)
                    simd::store(s.step + base + p * H, select(part[p], step[p], r.step[p]));
        }

        // Part p of a row of doubles, or a row of floats, at `to`.
        ORVELIN_SIMD_INLINE void keep(double* to, int p, D value) const noexcept
        {
            if constexpr (holding)
                value = select(part[p], simd::load<D>(to), value);
            simd::store(to, value);
        }
        ORVELIN_SIMD_INLINE void keep(float* to, F value) const noexcept
        {
            if constexpr (holding)
                value = select(lane, simd::load<F>(to), value);
            simd::store(to, value);
        }
    };
};

} // namespace VynDSP::sawlanes

#pragma GCC diagnostic pop
