#pragma once

// The two-pole filter of the 12 dB low-pass and the notch modes: a saturating state-variable
// filter, its step written once over its sample type, and its lanes.

#include "dsp/voices/filters/LadderKernel.h"

#include <cstdint>

namespace VynDSP
{

namespace ladder
{

// One sub-sample on the states s1, s2 and the coefficients g, damping (1 / Q) and norm; the
// low-pass is made up by `compensation`.
template <typename P>
LADDER_INLINE P twoPoleStep(const P& input, bool notch, P& state1, P& state2, const P& g, const P& damping,
                            const P& norm, const P& compensation) noexcept
{
    const P x = inputStage(input);
    P s1 = finiteOrZero(state1);
    P s2 = finiteOrZero(state2);
    const P hp = (x - damping * s1 - g * s1 - s2) * norm;
    const P hpDrive = g * clippedTanh(hp);
    const P bp = s1 + hpDrive;
    s1 = bp + hpDrive;
    const P bpDrive = g * clippedTanh(bp);
    const P lp = s2 + bpDrive;
    s2 = lp + bpDrive;
    state1 = s1;
    state2 = s2;
    if (notch)
        return limitOutput(hp + lp);
    return limitOutput(lp * compensation);
}

} // namespace ladder

// The two-pole filters of up to maxFilterLanes voices side by side, one filter per lane,
// held there for good: its states and its coefficients, each an array across the lanes, run on
// the lanes' one run path (FilterLaneRuns.h). The coefficients follow the ladder lanes' of the
// same voices (their cutoff, resonance, rate and make-up gain): settle works them out for the
// lanes whose ladder coefficients moved.
//
// Plain storage: no allocation. Driven only from the thread that renders the voices.
struct TwoPoleLanes
{
    static constexpr int maxLanes = maxFilterLanes;

    // Every lane at rest with the values of a filter given no coefficients yet.
    TwoPoleLanes() noexcept;

    // Clears the states of lane `lane`.
    void reset(int lane) noexcept { state[0][lane] = state[1][lane] = 0.0f; }
    // Copies lane `from` of `source` (states and coefficients) into lane `to`.
    void copyLane(const TwoPoleLanes& source, int from, int to) noexcept;
    // The coefficients of the lanes of `lanes` whose bit in ladders.coefficientsSet is set, from
    // the ladder's cutoff, resonance and rate; clears those bits.
    void settle(LadderLanes& ladders, uint32_t lanes) noexcept;

    // `count` sub-samples of the lanes of `lanes` as LadderLanes::process runs its lanes, in `mode`
    // (the notch, else the low-pass), on the coefficients of `ladders` (settled first).
    void process(KernelSet set, uint32_t lanes, const float* in, float* out, int count, FilterMode mode,
                 LadderLanes& ladders) noexcept;

    alignas(64) float state[2][maxLanes] {}; // the two integrators
    alignas(64) float g[maxLanes];
    alignas(64) float damping[maxLanes];      // 1 / Q
    alignas(64) float norm[maxLanes];         // 1 / (1 + g / Q + g^2)
    alignas(64) float compensation[maxLanes]; // the ladder's make-up gain, on the low-pass
};

} // namespace VynDSP
