#pragma once

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/filters/FilterMode.h"

#include <cstdint>

namespace VynDSP
{

// The ladder filters of up to maxFilterLanes voices side by side, each value in an array
// across the filters, one filter per SIMD lane, held there for good. A run takes any set of lanes
// in place: one lane alone runs the kernel's arithmetic at width one, more run in the registers
// that hold them, and every lane gives bit for bit what it gives alone, on every instruction set.
// The kernels run on the set their caller passes (see kernelSetFor, VoiceSimd.h).
struct LadderLanes
{
    static constexpr int maxLanes = maxFilterLanes;

    // Holds `lanes` filters, each at rest (setLaneRate) at the host rate and oversampling factor
    // given. With lanes outside 1..maxLanes it holds no filter: process then returns false.
    void prepare(int lanes, double hostSampleRate, int oversamplingFactor) noexcept;

    // count sub-samples of the lanes whose bit is set in `lanes` (below laneCount), in[sub *
    // maxLanes + lane] into out[sub * maxLanes + lane] (in place, or not overlapping); every other
    // lane stands still, though the columns of those in a register that holds one of them are read
    // and written (keep them defined). `mode` picks the ladder's output (a mode the ladder does not
    // give reads as LowPass24). For lanes outside the filters held it returns false and does nothing.
    bool process(KernelSet set, uint32_t lanes, const float* in, float* out, int count, FilterMode mode,
                 float thermal) noexcept;

    // a.process(..., inA, outA, ..., modeA, ...) and b.process(..., inB, outB, ..., modeB, ...), bit
    // for bit, the two banks' registers run interleaved in one pass (their chains of dependent steps
    // overlap in the processor). Returns false and does nothing where either would.
    static bool processPair(KernelSet set, LadderLanes& a, LadderLanes& b, uint32_t lanes, const float* inA,
                            const float* inB, float* outA, float* outB, int count, FilterMode modeA, FilterMode modeB,
                            float thermal) noexcept;

    // Clears lane `lane`'s states, heat and current coefficients (0 .. laneCount - 1; others are
    // ignored).
    void reset(int lane) noexcept;
    // The host rate (a non-finite or non-positive one taken as 44.1 kHz) and the oversampling
    // factor (clamped to 1..4; the filter runs at their product) of lane `lane`, the heat's time
    // constant for them, and the lane cleared (0 .. laneCount - 1; others are ignored).
    void setLaneRate(int lane, double hostSampleRate, int oversamplingFactor) noexcept;
    // Copies every held value of lane `from` of `source` into lane `to` (both below their laneCount).
    void copyLane(const LadderLanes& source, int from, int to) noexcept;

    // New coefficients of each lane whose bit is set in `which` (lanes from laneCount up are ignored)
    // for cutoffHz[lane] and the resonance[lane] (0..1) and thermal (0..1) amounts, both clamped
    // (arrays of maxLanes, 64-byte aligned), unless neither moved enough to be heard; sets the lane's
    // bit in coefficientsSet where they changed.
    void set(KernelSet set, const float* cutoffHz, const float* resonance, unsigned which, float thermal) noexcept;

    // The held values of each lane. Lanes from laneCount up to the width of the register that
    // holds the last one start as copies of lane 0 and are never run as members. Nothing is
    // initialised here: a default-constructed LadderLanes holds no filter until prepare.
    alignas(64) float stageState[4][maxLanes];
    alignas(64) float stageOutput[4][maxLanes];
    alignas(64) float heat[maxLanes];
    alignas(64) float stageGain[maxLanes];
    alignas(64) float feedback[maxLanes];
    alignas(64) uint32_t heatCounter[maxLanes];
    alignas(64) float gainCompensation[maxLanes];
    alignas(64) float stateGain[maxLanes];
    alignas(64) float heatCoefficient[maxLanes];
    alignas(64) float oversampling[maxLanes];
    alignas(64) float lastCutoff[maxLanes];
    alignas(64) float lastResonance[maxLanes];
    alignas(64) double sampleRate[maxLanes];   // the usable host rate (see setLaneRate)
    alignas(64) double radiansPerHz[maxLanes]; // the tangent's scale of the cutoff at that rate

    int laneCount = 0;            // filters held
    uint32_t coefficientsSet = 0; // bit per lane whose coefficients the last set changed
};

} // namespace VynDSP
