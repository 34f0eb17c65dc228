#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Stereo bucket-brigade-style chorus: two delay lines modulated in opposite directions, a
// soft saturation and tone filters in the wet path, a 12 ms dry/wet crossfade when the mode
// switches on or off, and 12 ms glides of the LFO rates, depths and wet gain so switching
// between I, II and I+II never jumps the delay time.
//
// Modes: 0 OFF, 1 I, 2 II, 3 I+II; below 0 counts as OFF, above 3 as I+II.
class JunoChorus
{
public:
    static constexpr int lfoTableSize = 1024;

    JunoChorus();

    // Sizes the lines (the only allocation), zeroes them and the filter states and computes the
    // coefficients. Phases, mix, wet gain and the current rates and depths are kept.
    void setSampleRate(double newSampleRate);

    // Back to the state after preparation: lines and filters zeroed, phases 0, mix 0, wet gain 1,
    // LFO 1 at mode I's rate and depth, LFO 2 stopped. The engine calls it on reset and panic.
    void reset() noexcept;

    // One stereo sample in place. Switched off and faded out, the chorus only feeds its lines (so
    // that switching it on finds them full): that step is inline, as the engines call it sample
    // by sample and it is then the whole of the work.
    void process(float& left, float& right, int mode) noexcept
    {
        if (mode > 0 || mix != 0.0f || length < 1)
        {
            processRunning(left, right, mode);
            return;
        }
        mix = 0.0f;
        write(left, right);
        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
    }

    // The line read `delaySamples` behind the write position, 4-point Hermite interpolated.
    float readHermite(const std::vector<float>& line, double delaySamples) const noexcept;

    // Triangle with softened corners, so the delay sweep has no audible kinks at its turns.
    double lfoTable[lfoTableSize];
    double sampleRate = 44100.0;
    std::vector<float> delayLeft, delayRight;
    int32_t writeIndex = 0;
    int32_t length = 0;
    double phase1 = 0.0, phase2 = 0.0;
    float lowPassCoefficients[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // b0, b1, b2, a1, a2
    float lowPassState[2][2] {};                                   // [channel][s1, s2]
    float peakCoefficients[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float peakState[2][2] {};
    float highPassState[2] {};
    float mix = 0.0f;
    float wetGain = 1.0f;
    double rate1 = 0.513, depth1 = 1.45; // hertz, milliseconds
    double rate2 = 0.0, depth2 = 0.0;
    float smoothing = 0.0019f;
    float highPassCoefficient = 0.021f;

private:
    double readLfo(double phase) const noexcept;
    void processRunning(float& left, float& right, int mode) noexcept;

    // Each line carries mostly its own side with a quarter of the mono sum, as the two halves
    // of the original stereo chorus shared one input buffer.
    void write(float left, float right) noexcept
    {
        const float centre = (left + right) * 0.5f * 0.25f;
        delayLeft[static_cast<size_t>(writeIndex)] = left * 0.75f + centre;
        delayRight[static_cast<size_t>(writeIndex)] = right * 0.75f + centre;
    }
};

} // namespace VynDSP
