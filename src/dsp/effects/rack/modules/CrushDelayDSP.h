#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Stereo delay whose repeats are sample-held and bit-reduced before they are fed back; the
// output carries the crushed repeats, the feedback path adds a soft saturation.
class CrushDelayDSP
{
public:
    static constexpr FXModuleInfo info {FX_BEFACO_CRUSH,
                                        "befaco_crush",
                                        "CRUSH DELAY",
                                        "CRUSH DELAY",
                                        "",
                                        {"TIME", "FEEDBK", "CRUSH", "RATE", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"CRUSH DELAY", "CIRCUIT-BENT LO-FI", 220.0f, FXFamily::Delays, 4,
                                         "Befaco Crush Delay", "Crush Delay (Circuit-Bent LoFi)"}};

    // Message thread only: the buffers hold 1.5 s at the prepared rate.
    void prepare(double rate)
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        bufferLength = static_cast<size_t>(1.5 * sampleRate);
        bufferL.assign(bufferLength, 0.0f);
        bufferR.assign(bufferLength, 0.0f);
        knobs[0] = -1.0f; // the delay in samples depends on the rate
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeIndex = 0;
        heldL = heldR = 0.0f;
        holdCounter = 0;
    }

    // The read at TIME, then held for up to the hold length.
    std::size_t tailSamples() const noexcept { return delaySamples + static_cast<std::size_t>(holdSamples) + 1; }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (!(mix >= info.bypassBelowMix) || bufferL.empty())
            return;
        updateSettings(p1, p2, p3, p4);

        const size_t idx =
            writeIndex >= delaySamples ? writeIndex - delaySamples : writeIndex + bufferLength - delaySamples;
        const std::int32_t k = holdCounter;
        holdCounter = k + 1;
        if (k >= holdSamples)
        {
            holdCounter = 0;
            heldL = quantise(bufferL[idx]);
            heldR = quantise(bufferR[idx]);
        }

        bufferL[writeIndex] = l + fastTanh(1.4f * feedback * heldL);
        bufferR[writeIndex] = r + fastTanh(1.4f * feedback * heldR);
        writeIndex = writeIndex + 1 == bufferLength ? 0 : writeIndex + 1;

        l = l * (1.0f - mix) + heldL * mix;
        r = r * (1.0f - mix) + heldR * mix;
    }

    double sampleRate = 44100.0;
    size_t bufferLength = 66150;
    std::vector<float> bufferL, bufferR;
    size_t writeIndex = 0;
    float heldL = 0.0f;
    float heldR = 0.0f;
    std::int32_t holdCounter = 0; // samples since the held values were renewed

    // The delay the TIME knob asks for, in samples (for tests and the editor).
    size_t delayInSamples() const noexcept { return delaySamples; }

private:
    static float knob(float p) noexcept { return p > 0.0f ? (p < 10.0f ? p : 10.0f) : 0.0f; }

    // Rounds half away from zero to the step 1/levels.
    float quantise(float y) const noexcept
    {
        const float w = y * levels;
        const float half = w > 0.0f ? 0.49999997f : (w < 0.0f ? -0.49999997f : 0.0f);
        return std::trunc(w + half) / levels;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            // The time is a float; its product with the rate is truncated, so 0.02 s at 44.1 kHz
            // gives 881 samples.
            const float t = 0.02f + 0.95f * knob(p1) / 10.0f;
            const auto n = static_cast<size_t>(static_cast<double>(t) * sampleRate);
            delaySamples = n == 0 ? 1 : std::min(bufferLength - 1, n);
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            feedback = 0.96f * knob(p2) / 10.0f;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            levels = std::exp2(16.0f - 12.0f * knob(p3) / 10.0f); // 16 bits down to 4
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            holdSamples = static_cast<std::int32_t>(20.0f * knob(p4) / 10.0f);
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    size_t delaySamples = 1;
    float feedback = 0.0f;
    float levels = 65536.0f;
    std::int32_t holdSamples = 0;
};

} // namespace VynDSP
