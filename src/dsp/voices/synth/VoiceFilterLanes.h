#pragma once

#include "dsp/voices/filters/LadderLanes.h"
#include "dsp/voices/filters/TwoPoleLanes.h"

#include <cstdint>

namespace VynDSP
{

// The filters of up to 16 synthesizer voices, three paths each: every voice's filter state lives
// here for good, voice slot s in lane s of each path's lanes (structure of arrays), and nowhere
// else. A run renders any set of slots of one path that share a mode, sub-sample count and heat
// setting in place, side by side, and a voice alone runs its one slot at width one; slots outside
// a run stand still. Each path holds the lanes of every kernel (FilterKernel), and a mode runs on
// its row's: the ladder's (LadderLanes) or the two-pole filter's (TwoPoleLanes, the 12 dB low-pass
// and the notch), which takes its coefficients from the ladder's cutoff and resonance.
//
// Plain storage: no allocation. Driven only from the thread that renders the voices.
struct VoiceFilterLanes
{
    static constexpr int maxLanes = LadderLanes::maxLanes;
    static constexpr int paths = 3;

    // Every slot's filters at rest at 44.1 kHz, no oversampling.
    VoiceFilterLanes() noexcept;

    // The host rate and oversampling factor of the slot's three filters (see
    // LadderLanes::setLaneRate), which clears them.
    void prepare(int slot, double hostSampleRate, int oversamplingFactor) noexcept;
    // Clears the slot's three filters: states, heat and current coefficients.
    void reset(int slot) noexcept;
    // New coefficients for the filters of `path` in the slots of `slots`, side by side: cutoffHz[s]
    // and resonance[s] (arrays of maxLanes, 64-byte aligned; see LadderLanes::set).
    void set(KernelSet kernels, int path, const float* cutoffHz, const float* resonance, uint32_t slots,
             float thermal) noexcept
    {
        ladders[path].set(kernels, cutoffHz, resonance, slots, thermal);
    }
    // `count` sub-samples of the filters of `path` in the slots of `slots` (bit s: slot s) on the
    // kernels of `kernels`, as LadderLanes::process runs its lanes, each bit for bit as alone.
    void process(KernelSet kernels, int path, uint32_t slots, const float* in, float* out, int count, FilterMode mode,
                 float thermal) noexcept;
    // Paths 0 and 1 of the same slots together, each as process gives it (two ladders' chains
    // overlap).
    // Inline: a voice group calls it every chunk, and its call would cost a good part of what the
    // pair's dispatch does.
    void processFirstTwo(KernelSet kernels, uint32_t slots, const float* in0, const float* in1, float* out0,
                         float* out1, int count, FilterMode mode0, FilterMode mode1, float thermal) noexcept
    {
        if (kernelOf(mode0) == FilterKernel::ladder && kernelOf(mode1) == FilterKernel::ladder &&
            LadderLanes::processPair(kernels, ladders[0], ladders[1], slots, in0, in1, out0, out1, count, mode0, mode1,
                                     thermal))
            return;
        process(kernels, 0, slots, in0, out0, count, mode0, thermal);
        process(kernels, 1, slots, in1, out1, count, mode1, thermal);
    }
    // Copies slot `from` of `source` into slot `to` (settings and state).
    void copySlot(const VoiceFilterLanes& source, int from, int to) noexcept;

    // --- The state; not for other use than the runs and tests that look at it. ---
    LadderLanes ladders[paths];
    // The two-pole filters, their coefficients following the ladders' (TwoPoleLanes::settle).
    TwoPoleLanes twoPoles[paths];
};

} // namespace VynDSP
