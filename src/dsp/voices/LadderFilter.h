#pragma once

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
// prepareCoefficients at its control rate and processSubSample once per oversampled
// sub-sample.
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

    // Sets the host rate and the oversampling factor (clamped to 1..4; the filter runs at
    // their product), derives the heat coefficient and clears the filter.
    void setSampleRate(double hostSampleRate, int oversamplingFactor) noexcept;

    // Clears every state, the heat and the current coefficients.
    void reset() noexcept;

    // resonance 0..1, thermal 0..1 (both clamped here as well). glideSteps is accepted for
    // the voice's pacing and has no effect: new coefficients take effect at once.
    void prepareCoefficients(float cutoffHz, float resonance, float thermal, int glideSteps) noexcept;

    // One filtered sub-sample. subSampleIndex does not change the result.
    float processSubSample(float input, FilterMode mode, int subSampleIndex, float thermal) noexcept;

    // count (0..4) consecutive sub-samples, the same as count calls of processSubSample. Each
    // sub-sample is a long chain of dependent saturating steps; given together, the chains of
    // neighbouring sub-samples overlap in the processor.
    void processSubSamples(const float* input, float* output, int count, FilterMode mode, float thermal) noexcept;

    double sampleRate = 44100.0;        // host rate, not the oversampled one

    // The lane kernel moves the values from stageState to oversampling as three blocks of four
    // and stageOutput as a fourth: keep them together and in this order.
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

    static constexpr int maxLanes = 16;

    // Up to maxLanes filters side by side, one per SIMD lane: filter f[l] runs `count` (0..4,
    // more are taken four at a time) sub-samples of input[l] into output[l], with exactly the
    // result processSubSamples gives. All inputs are read before any output is written. Ladder
    // modes only (24 dB, band-pass, high-pass, 18 dB and unknown values); for the 12 dB and
    // notch modes, or without SIMD, it returns false and does nothing, and the caller runs the
    // filters one at a time.
    static bool processLanes(LadderFilter* const* f, int lanes, const float* const* input, float* const* output,
                             int count, FilterMode mode, float thermal) noexcept;
    // It runs on AVX2 where the processor has it (see VoiceSimd.h), else on the baseline
    // instruction set; both give the same result.

private:
    float step(float input, FilterMode mode, float thermal) noexcept;
};

} // namespace VynDSP
