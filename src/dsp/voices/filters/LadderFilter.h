#pragma once

#include "dsp/simd/VoiceSimd.h"

#include <cstdint>

namespace VynDSP
{

// Voltage-controlled filter of the synthesizer and brass voices.
//
// Four of the modes come from a four-stage saturating transistor-ladder model solved with
// one Newton step per sub-sample (zero-delay feedback); the 12 dB low-pass and the notch
// come from a saturating two-pole state-variable filter. A slow "heat" state follows the
// signal energy and, scaled by the thermal amount, pulls the cutoff down and softens the
// stage saturation, the way a warmed-up transistor ladder drifts.
//
// The owner sets the rate (setSampleRate, or the rate fields directly), calls
// prepareCoefficients at its control rate and processSubSamples over its oversampled
// sub-samples.
class LadderFilter
{
public:
    // Order of the filter-mode parameter's choices. Values outside 0..5 behave as LowPass24.
    enum class FilterMode : int
    {
        LowPass24 = 0,
        LowPass12 = 1,
        BandPass = 2,
        HighPass = 3,
        Notch = 4,
        LowPass18 = 5
    };

    // Whether `mode` runs the two-pole filter (the 12 dB low-pass and the notch) rather than the
    // ladder.
    static bool twoPoleMode(FilterMode mode) noexcept
    {
        return mode == FilterMode::LowPass12 || mode == FilterMode::Notch;
    }

    // Sets the host rate and the oversampling factor (clamped to 1..4; the filter runs at
    // their product), derives the heat coefficient and clears the filter.
    void setSampleRate(double hostSampleRate, int oversamplingFactor) noexcept;

    // Clears every state, the heat and the current coefficients.
    void reset() noexcept;

    // resonance 0..1, thermal 0..1 (both clamped here as well). New coefficients take effect at
    // once.
    void prepareCoefficients(float cutoffHz, float resonance, float thermal) noexcept;

    // count (0..4) consecutive filtered sub-samples. Each sub-sample is a long chain of dependent saturating steps;
    // given together, the chains of neighbouring sub-samples overlap in the processor.
    void processSubSamples(const float* input, float* output, int count, FilterMode mode, float thermal) noexcept;

    double sampleRate = 44100.0; // host rate, not the oversampled one

    // LadderLanes' gather moves the values from stageState to oversampling as three
    // blocks of four, stageOutput as a fourth and svfState to lastResonance as a fifth: keep them
    // together and in this order.
    float stageState[4] = {};           // ladder integrator states
    float heat = 0.0f;                  // thermal state, 0..1.5
    float stageGain = 0.0f;             // G = g / (1 + g)
    float feedback = 0.0f;              // ladder feedback gain k
    uint32_t heatCounter = 0;           // sub-sample counter pacing the heat update, wraps
    float gainCompensation = 1.0f;      // low-pass level make-up for the resonance loss
    float stateGain = 1.0f;             // 1 / (1 + g)
    float heatCoefficient = 5.0391e-6f; // 1 - exp(-1 / (oversampling * sampleRate * 4.5))
    float oversampling = 1.0f;          // sub-sample rate as a multiple of sampleRate
    float stageOutput[4] = {};          // ladder stage outputs of the previous sub-sample
    float svfState[2] = {};             // two-pole integrator states
    float lastCutoff = -1.0f;           // effective cutoff of the current coefficients, -1 when none
    float lastResonance = -1.0f;        // resonance of the current coefficients, -1 when none
    float svfG = 0.0f;                  // g
    float svfDamping = 2.0f;            // 1 / Q
    float svfNorm = 1.0f;               // 1 / (1 + g / Q + g^2)

    // The most filters LadderLanes holds side by side.
    static constexpr int maxLanes = 16;

private:
    friend struct LadderLanes;

    // One filter's values that prepareCoefficients reads and writes, wherever they are held.
    struct CoefficientFields
    {
        double sampleRate;
        float oversampling;
        float& heat;
        float& lastCutoff;
        float& lastResonance;
        float& feedback;
        float& svfDamping;
        float& svfG;
        float& svfNorm;
        float& stageGain;
        float& stateGain;
        float& gainCompensation;
    };

    // The arithmetic of prepareCoefficients (which see). Returns whether it set new
    // coefficients; it may clear a non-finite heat either way.
    static bool computeCoefficients(const CoefficientFields& f, float cutoffHz, float resonance,
                                    float thermal) noexcept;

    float step(float input, FilterMode mode, float thermal) noexcept;
};

// Up to LadderFilter::maxLanes filters held side by side, each value in an array across the
// filters, one filter per SIMD lane: gathered once, then processed sample after sample. Each
// lane gives bit for bit what its filter gives alone (processSubSamples), on every instruction
// set. The kernels run on the set their caller passes (see kernelSetFor, VoiceSimd.h).
struct LadderLanes
{
    static constexpr int maxLanes = LadderFilter::maxLanes;

    // Takes the state of f[0 .. lanes - 1] into lanes 0 .. lanes - 1. With lanes outside
    // 1..maxLanes it holds no filter: process then returns false.
    void gather(LadderFilter* const* f, int lanes) noexcept;

    // count (1..4; more are taken four at a time) sub-samples of every lane, in[sub * maxLanes +
    // lane] into out[sub * maxLanes + lane], with bit for bit the result of processSubSamples on
    // each filter. out may be in itself (in place), else the two must not overlap; entries of lanes
    // past the filters held are neither read nor written. Ladder modes only: for the 12 dB and notch
    // modes, or with no filter held, it returns false and does nothing.
    bool process(KernelSet set, const float* in, float* out, int count, LadderFilter::FilterMode mode,
                 float thermal) noexcept;

    // a.process(inA, outA, count, modeA, thermal) and b.process(inB, outB, count, modeB, thermal)
    // with bit for bit their results, the two banks run interleaved in one pass where they hold
    // the same number of filters (their chains of dependent steps then overlap in the processor).
    // Returns false and does nothing where either bank holds no filter, where either mode is not a
    // ladder mode, and where the banks hold different numbers of filters.
    static bool processPair(KernelSet set, LadderLanes& a, LadderLanes& b, const float* inA, const float* inB,
                            float* outA, float* outB, int count, LadderFilter::FilterMode modeA,
                            LadderFilter::FilterMode modeB, float thermal) noexcept;

    // The lanes lane[0] < lane[1] < ... < lane[lanes - 1] (below laneCount) alone, with bit for bit
    // what process gives them, in the narrowest register that holds `lanes` of them: in and out
    // laid out as process's but dense, in[sub * maxLanes + j] the input of lane[j]. Columns from
    // `lanes` up to that register's width may be read and written (keep them defined), those past
    // it are not; every other lane stands still. Returns false and does nothing as process does,
    // or with `lanes` outside 1..maxLanes.
    bool processAt(KernelSet set, const int* lane, int lanes, const float* in, float* out, int count,
                   LadderFilter::FilterMode mode, float thermal) noexcept
    {
        // Every lane held, in order: the plain run.
        if (lanes == laneCount && lanes > 0 && lane[lanes - 1] == lanes - 1)
            return process(set, in, out, count, mode, thermal);
        return processSomeAt(set, lane, lanes, in, out, count, mode, thermal);
    }
    // The same for two banks and the same lanes (processPair's interleaving where it applies).
    static bool processAtPair(KernelSet set, LadderLanes& a, LadderLanes& b, const int* lane, int lanes,
                              const float* inA, const float* inB, float* outA, float* outB, int count,
                              LadderFilter::FilterMode modeA, LadderFilter::FilterMode modeB, float thermal) noexcept
    {
        if (lanes == a.laneCount && lanes > 0 && lane[lanes - 1] == lanes - 1)
            return processPair(set, a, b, inA, inB, outA, outB, count, modeA, modeB, thermal);
        return processSomeAtPair(set, a, b, lane, lanes, inA, inB, outA, outB, count, modeA, modeB, thermal);
    }

private:
    bool processSomeAt(KernelSet set, const int* lane, int lanes, const float* in, float* out, int count,
                       LadderFilter::FilterMode mode, float thermal) noexcept;
    static bool processSomeAtPair(KernelSet set, LadderLanes& a, LadderLanes& b, const int* lane, int lanes,
                                  const float* inA, const float* inB, float* outA, float* outB, int count,
                                  LadderFilter::FilterMode modeA, LadderFilter::FilterMode modeB,
                                  float thermal) noexcept;

public:
    // Lane `lane` (below laneCount) alone, on the filter's own step: count sub-samples from
    // in[0 .. count) into out[0 .. count), bit for bit what process gives the lane. Ladder modes
    // only (the caller runs the two-pole filter).
    void processLane(int lane, const float* in, float* out, int count, LadderFilter::FilterMode mode,
                     float thermal) noexcept;
    // LadderFilter::reset for lane `lane` (0 .. laneCount - 1; others are ignored).
    void resetLane(int lane) noexcept;
    // prepareCoefficients for lane `lane` (0 .. laneCount - 1; others are ignored) where the
    // two-pole filter's values are held beside the lanes: where it sets new coefficients, their
    // two-pole values go to twoPole[lane] (g), twoPole[maxLanes + lane] (1 / Q) and
    // twoPole[2 maxLanes + lane] (the norm). It leaves the lane's bit in coefficientsSet alone: a
    // bit set by the side-by-side form has the same values worked out again from the last cutoff.
    void prepareCoefficients(int lane, float cutoffHz, float resonance, float thermal, float* twoPole) noexcept;
    // LadderFilter::setSampleRate for lane `lane` (0 .. laneCount - 1; others are ignored).
    void setLaneRate(int lane, double hostSampleRate, int oversamplingFactor) noexcept;
    // Copies every held value of lane `from` of `source` into lane `to` (both below their laneCount).
    void copyLane(const LadderLanes& source, int from, int to) noexcept;

    // LadderFilter::prepareCoefficients for lane `lane` (0 .. laneCount - 1; others are ignored) on the
    // held values, with exactly that function's result.
    void prepareCoefficients(int lane, float cutoffHz, float resonance, float thermal) noexcept;
    // The same for every lane whose bit is set in `which`, cutoffHz[lane] and resonance[lane]
    // (arrays of maxLanes, 64-byte aligned), side by side in SIMD lanes.
    void prepareCoefficients(KernelSet set, const float* cutoffHz, const float* resonance, unsigned which,
                             float thermal) noexcept;

    // The held values of each lane, as in LadderFilter. Lanes from laneCount up to the width of the
    // kernel that runs them hold copies of lane 0, run on lane 0's input and are never written
    // back. The two-pole filter's states are not held: the ladder leaves them alone. Nothing is
    // initialised here: a default-constructed LadderLanes holds no filter until gather.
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
    // The usable host rate (see LadderFilter::setSampleRate). The two-pole filter's coefficients
    // are not held: the ladder does not read them.
    alignas(64) double sampleRate[maxLanes];
    // The tangent's scale of the cutoff at that rate and the lane's oversampling, kept with them.
    alignas(64) double radiansPerHz[maxLanes];

    int laneCount = 0;            // filters held
    uint32_t coefficientsSet = 0; // bit per lane whose coefficients prepareCoefficients changed
};

// What LadderLanes' kernel writes of one lane: taken before a run and given back after it, so
// that a lane whose voice does not run stands still.
struct LadderLaneState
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

} // namespace VynDSP
