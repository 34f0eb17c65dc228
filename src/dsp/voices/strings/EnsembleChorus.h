#pragma once

#include <vector>

namespace VynDSP
{

// The string section's ensemble: three bucket-brigade style delay taps swept by a slow and a
// fast sine, 120 degrees apart, turning the mono section into a wide stereo chorus. The wet
// path is companded as analogue delay lines are for noise reduction (pre-emphasis and a 2:1
// compressor before the lines, the inverse after them), so the taps carry the mild grit and
// level breathing of an analogue delay line.
//
// Plain object held by the strings engine. The lines are sized in prepare (message thread);
// before that the length is 0 and the chorus passes its input through.
class EnsembleChorus
{
public:
    static constexpr int numTaps = 3;

    double sampleRate = 44100.0;
    // The line every tap reads (they all delay the same signal): its `length` samples from
    // line[1] on, with a copy of the last one at line[0] and of the first two after them.
    std::vector<float> line;
    int writeIndex = 0;
    int length = 0;
    double slowPhase = 0.0; // 0.59 Hz sweep, cycles
    double fastPhase = 0.0; // 5.85 Hz shimmer, cycles
    // The sweeps' phase steps and the rate they were worked out for: sampleRate may be written
    // directly, so process checks it.
    double sweepStepRate = 0.0, slowStep = 0.0, fastStep = 0.0;
    // The sweeps' sines and cosines, turned on by one phase step per sample and worked out afresh
    // from the phases every resyncPeriod samples, with the turns for one step.
    static constexpr int resyncPeriod = 64;
    int samplesToResync = 0;
    double slowSin = 0.0, slowCos = 1.0, fastSin = 0.0, fastCos = 1.0;
    double slowTurnSin = 0.0, slowTurnCos = 1.0, fastTurnSin = 0.0, fastTurnCos = 1.0;
    bool enabled = true;
    // The taps' states run side by side in one four-lane pack; the fourth lane idles at 0.
    static constexpr int tapLanes = 4;
    float tapSmoothCoef = 0.7f;
    alignas(16) float tapSmooth[tapLanes] = {};
    alignas(16) float tapPrevious[tapLanes] = {};
    float emphasisCoef = 0.2f;
    float attackCoef = 0.01f;
    float releaseCoef = 0.003f;
    float emphasisState = 0.0f;
    float level = 0.1f; // compander envelope
    alignas(16) float deemphasis[tapLanes] = {};

    // Sets the rate (44100 when not a positive finite value), sizes the lines (allocates) and
    // computes the coefficients; every state starts from silence.
    void prepare(double newSampleRate);

    // Silences the lines and every state; keeps the length and the coefficients.
    void clear() noexcept;

    // One stereo sample. Disabled or not yet prepared, the outputs are the inputs.
    void process(float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

    // count stereo samples, exactly as that many calls of process.
    void processRun(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count) noexcept;

private:
    void updateSweepSteps() noexcept;
};

} // namespace VynDSP
