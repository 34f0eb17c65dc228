#pragma once

#include "dsp/voices/filters/LadderFilter.h"
#include "dsp/voices/filters/TwoPoleLanes.h"

#include <cstdint>

namespace VynDSP
{

// The filters of up to 16 synthesizer voices, three paths each: every voice's filter state lives
// here for good, voice slot s in lane s of each path's lanes (structure of arrays), and nowhere
// else. A run renders any set of slots of one path that share a mode, sub-sample count and heat
// setting side by side, and a voice alone runs its one slot at width one; slots outside a run
// stand still. Each mode runs its kernel's lanes: the ladder's (LadderLanes) or the two-pole
// filter's (TwoPoleLanes, the 12 dB low-pass and the notch), which takes its coefficients from
// the ladder's cutoff and resonance.
//
// Plain storage: no allocation. Driven only from the thread that renders the voices.
struct VoiceFilterLanes
{
    static constexpr int maxLanes = LadderLanes::maxLanes;
    static constexpr int paths = 3;

    // Every slot's filters at rest at 44.1 kHz, no oversampling.
    VoiceFilterLanes() noexcept;

    // --- One slot, for its voice. ---
    // The host rate and oversampling factor of the slot's three filters (see
    // LadderLanes::setLaneRate), which clears them.
    void setRate(int slot, double hostSampleRate, int oversamplingFactor) noexcept;
    // Clears the slot's three filters: states, heat and current coefficients.
    void resetSlot(int slot) noexcept;
    // New coefficients for the slot's filter of `path` (see LadderLanes::prepareCoefficients).
    void prepareCoefficients(int path, int slot, float cutoffHz, float resonance, float thermal) noexcept;
    // Copies slot `from` of `source` into slot `to` (settings and state).
    void copySlot(const VoiceFilterLanes& source, int from, int to) noexcept;

    // --- A run. ---
    // New coefficients for the slots of `slots` of one path side by side: cutoffHz[s] and
    // resonance[s] (arrays of maxLanes, 64-byte aligned), as prepareCoefficients gives each.
    void prepareCoefficients(KernelSet set, int path, const float* cutoffHz, const float* resonance, uint32_t slots,
                             float thermal) noexcept
    {
        ladders[path].prepareCoefficients(set, cutoffHz, resonance, slots, thermal);
    }
    // `count` sub-samples of the filters of `path` in the slots slot[0] < slot[1] < ... <
    // slot[slots - 1], side by side in the narrowest register that holds them: in[sub * maxLanes +
    // j] into out[sub * maxLanes + j] for slot[j] (dense rows), bit for bit what each filter gives
    // alone, on the kernels of `set`. The columns from `slots` up to that register's width may be
    // read and written: keep them defined.
    void process(KernelSet set, int path, const int* slot, int slots, const float* in, float* out, int count,
                 LadderFilter::FilterMode mode, float thermal) noexcept
    {
        if (LadderFilter::twoPoleMode(mode))
            processTwoPole(path, slot, slots, in, out, count, mode);
        else
            ladders[path].processAt(set, slot, slots, in, out, count, mode, thermal);
    }
    // Paths 0 and 1 of the same slots together, each as process gives it (their chains overlap).
    void processFirstTwo(KernelSet set, const int* slot, int slots, const float* in0, const float* in1, float* out0,
                         float* out1, int count, LadderFilter::FilterMode mode0, LadderFilter::FilterMode mode1,
                         float thermal) noexcept
    {
        if (!LadderLanes::processAtPair(set, ladders[0], ladders[1], slot, slots, in0, in1, out0, out1, count, mode0,
                                        mode1, thermal))
            processEachOfFirstTwo(set, slot, slots, in0, in1, out0, out1, count, mode0, mode1, thermal);
    }
    // The slot alone: `count` (1..4) sub-samples from in[0 .. count) into out[0 .. count).
    void processSlot(int path, int slot, const float* in, float* out, int count, LadderFilter::FilterMode mode,
                     float thermal) noexcept;

    // --- The state; not for other use than the two kinds of run and tests that look at it. ---
    LadderLanes ladders[paths];
    // The two-pole filters. Their coefficients follow the ladder's: a slot whose bit in
    // ladders[path].coefficientsSet is set has new ones, worked out when it next runs as a
    // two-pole filter (or before a reset).
    TwoPoleLanes twoPoles[paths];

private:
    // processFirstTwo where the pair does not run together.
    [[gnu::noinline]] void processEachOfFirstTwo(KernelSet set, const int* slot, int slots, const float* in0,
                                                 const float* in1, float* out0, float* out1, int count,
                                                 LadderFilter::FilterMode mode0, LadderFilter::FilterMode mode1,
                                                 float thermal) noexcept;
    // process in the two-pole modes.
    void processTwoPole(int path, const int* slot, int slots, const float* in, float* out, int count,
                        LadderFilter::FilterMode mode) noexcept;
    void settleTwoPole(int path, int slot) noexcept;

    // The two-pole run's rows with the slots in their own lanes (the columns of slots outside the
    // run stay defined).
    alignas(64) float slotRows[2][4 * maxLanes] {};
};

} // namespace VynDSP
