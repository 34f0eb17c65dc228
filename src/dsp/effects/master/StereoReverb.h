#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// The built-in plate reverb at the end of the per-sample chain. A figure-of-eight tank after the
// classic plate design, its delays given at the design's reference rate of 29761 Hz and scaled
// to the running rate: each input channel has its own two diffusers, each tank half a modulated
// delay, a damping low-pass, the decay gain, one decay all-pass and a plain delay, and the halves
// are cross-coupled through the sum and difference of their ends. Each output sums four taps.
class StereoReverb
{
public:
    static constexpr double referenceRate = 29761.0;

    // Sizes the ten lines for the rate (the only allocation) and computes everything that depends
    // on it, then reset().
    void setSampleRate(double rate);

    // Lines, positions, filter states and modulator phases back to 0; the wet amount glide keeps
    // its value. Called when the processor prepares and by the flush.
    void reset() noexcept;

    // One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // numSamples stereo samples in place, exactly as as many calls of process.
    void processBlock(float* left, float* right, int numSamples) noexcept;

    // The longest, in samples, that a sample taken in now can stay in the diffusers and the tank
    // before it reaches a tap; 0 while the reverb is off (its tank then stands still).
    int64_t tailSamples() const noexcept;

    struct Line
    {
        std::vector<float> data;
        int32_t size = 0;
        int32_t index = 0;
    };

    double sampleRate = 44100.0;
    std::array<Line, 4> diffusers;        // left 1, left 2, right 1, right 2
    std::array<Line, 3> leftTank;         // modulated line, decay all-pass, end delay
    float leftModDelay = 0.0f;            // samples
    std::array<Line, 3> rightTank;        // modulated line, decay all-pass, end delay
    float rightModDelay = 0.0f;           // samples
    std::array<int32_t, 8> tapOffsets {}; // left output 4, right output 4; folded into their lines
    float dampingState[2] {};
    float inputState[2] {};
    float bandwidth = 0.0f; // one-pole 10.5 kHz band limit of the input
    double lfoPhase1 = 0.0, lfoPhase2 = 0.0;
    // The modulators' phase steps and the rate they were worked out for: sampleRate may be
    // written directly, so process checks it.
    double lfoStepRate = 0.0, lfoStep1 = 0.0, lfoStep2 = 0.0;
    float excursion = 0.0f; // samples
    float decay = 0.675f;   // 0.3..0.96
    float damping = 0.42f;  // damping low-pass coefficient 0.05..0.65, larger is brighter
    float mix = 0.0f;       // 0..1
    float smoothedMix = 0.0f;
    float mixSmoothing = 1.0f;
};

} // namespace VynDSP
