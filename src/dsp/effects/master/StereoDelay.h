#pragma once

#include <cstdint>
#include <vector>

namespace VynDSP
{

// The built-in tape-flavoured echo between the step shaper and the reverb. The delay time
// glides instead of jumping, a slow and a fast sine wobble the read positions, and the repeats
// are darkened, high-passed and gently saturated on their way back into the lines. Ping-pong
// crosses the feedback between the sides and shortens the right side's time to three quarters.
class StereoDelay
{
public:
    // Sizes both lines for 2.5 s (the only allocation), zeroes them and the filters, starts the
    // glide at 350 ms and computes the rate-dependent coefficients.
    void prepare(double rate);

    // The flush: lines, write position and filter states back to 0.
    void reset() noexcept;

    // The damping knob (0..0.95). The repeat filters are recomputed only when it or the rate
    // moved since they were last made.
    void setDamp(float newDamp) noexcept;

    // One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // numSamples stereo samples in place, exactly as as many calls of process.
    void processBlock(float* left, float* right, int numSamples) noexcept;

    // The longest, in samples, that a sample taken in now can stay in the lines before its echo
    // has come out; 0 while the delay is off (its lines are then emptied).
    int64_t tailSamples() const noexcept;

    double sampleRate = 44100.0;
    std::vector<float> leftLine, rightLine;
    int32_t writeIndex = 0;
    float smoothedDelay = 15435.0f; // samples
    float time = 0.35f;             // seconds, 0.02..2.4
    float feedback = 0.35f;         // 0..0.92
    float damp = 0.0f;              // damping 0..0.95 for which dampCoefficient was made
    float mix = 0.0f;               // wet amount 0..1
    float smoothedMix = 0.0f;
    bool pingPong = true;
    bool cleared = false;         // the lines were emptied while the mix was down
    double coefficientRate = 0.0; // rate for which the coefficients were made
    float dampCoefficient = 1.0f;
    float highPassCoefficient = 0.0f;
    float mixSmoothing = 1.0f;
    double wobblePhase1 = 0.0, wobblePhase2 = 0.0;
    // The wobbles' phase steps and the rate they were worked out for: sampleRate may be written
    // directly, so process checks it.
    double wobbleStepRate = 0.0, wobbleStep1 = 0.0, wobbleStep2 = 0.0;
    float dampState[2] {};
    float highPassState[2] {};
    float previousDamp[2] {};

private:
    void makeCoefficients() noexcept;
    void clearFilters() noexcept;
};

} // namespace VynDSP
