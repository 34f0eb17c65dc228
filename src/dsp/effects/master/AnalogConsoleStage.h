#pragma once

namespace VynDSP
{

// The optional console-style saturation of the output stage: a level-dependent, mostly odd-order
// saturation whose drive grows with a slow envelope of the signal, wrapped in a +3.5 dB low
// shelf and its exact inverse so the low end drives it harder without changing the balance, with
// an antialiased final shaper and a slew limit. The processor blends it in and out over 20 ms.
class AnalogConsoleStage
{
public:
    struct ChannelState
    {
        float previousInput = 0.0f;
        float preEmphasis = 0.0f;
        float saturation = 0.0f; // smoothed saturator output
        float envelope = 0.0f;
        float previousShaperInput = 0.0f;
        float previousShaperOutput = 0.0f;
        // log cosh of previousShaperInput (0 for the cleared state): the antialiased shaper's
        // starting point for the next sample.
        double previousLogCosh = 0.0;
        float deEmphasis = 0.0f;
        float previousOutput = 0.0f;
    };

    // Coefficients for the rate (44100 when it is 1000 Hz or less); both channel states cleared
    // and the blend fully in.
    void prepare(double rate) noexcept;

    // Both channel states back to 0 (the flush).
    void reset() noexcept;

    // One sample of one channel. A non-finite input gives 0 and leaves the state as it was.
    float processChannel(float x, ChannelState& state) const noexcept;

    // count samples of both channels (left through `left`, right through `right`) into outLeft
    // and outRight, each exactly as processChannel gives it: the two run side by side.
    void processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count) noexcept;

    double sampleRate = 44100.0;
    float consoleMix = 1.0f; // smoothed amount of the processed signal in the output
    float preB0 = 1.0f, preB1 = 0.0f, preA1 = 0.0f;
    float deB0 = 1.0f, deB1 = 0.0f, deA1 = 0.0f;
    float saturatorSmoothing = 1.0f;  // 35 microseconds
    float envelopeCoefficient = 0.0f; // 40 ms
    float mixSmoothing = 0.0f;        // 20 ms
    float slewLimit = 0.42f;          // largest output step per sample
    ChannelState left, right;
};

} // namespace VynDSP
