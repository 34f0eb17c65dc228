#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VynDSP
{

// Folding bit-crusher: a sine folder (FOLD and DRIVE scale its input, SATUR its output) into a
// tanh, then rounded to fewer steps and held for more samples as CRUSH rises: 2^16 steps and no
// hold at 0, 32 steps and a new value every 16th sample at 10.
class VultDebriatusDSP
{
public:
    static constexpr FXModuleInfo info {FX_DEBRIATUS,
                                        "debriatus",
                                        "VULT DEBRIATUS",
                                        "VULT DEBRIATUS",
                                        "WAVEFOLDER DISTORT",
                                        {"FOLD", "DRIVE", "SATUR", "CRUSH", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"VULT DEBRIATUS", "WAVEFOLDER DISTORT", 225.0f, FXFamily::Dynamics, 7,
                                         "Vult Debriatus", "Vult Debriatus (Wavefolder / Saturator)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        reset();
    }

    void reset() noexcept
    {
        heldL = heldR = 0.0f;
        holdCounter = 0;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        updateSettings(p1, p2, p3, p4);

        const std::int32_t k = holdCounter;
        holdCounter = k + 1;
        if (k >= holdSamples)
        {
            holdCounter = 0;
            heldL = crush(l);
            heldR = crush(r);
        }

        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        l = l * (1.0f - mix) + heldL * mix;
        r = r * (1.0f - mix) + heldR * mix;
    }

    double sampleRate = 44100.0;
    float heldL = 0.0f;
    float heldR = 0.0f;
    std::int32_t holdCounter = 0; // samples since the held values were renewed

private:
    float crush(float x) const noexcept
    {
        const float s = std::sin(folderGain * x) * saturation;
        // std::round takes halves away from zero.
        return std::round(fastTanh(s) * steps) / steps;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0] || p2 != knobs[1])
        {
            knobs[0] = p1;
            knobs[1] = p2;
            folderGain = 1.2f * (1.1f * p2 + 1.0f) * (0.5f * p1 + 1.0f);
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            saturation = 0.4f * p3 + 1.0f;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            const float crushKnob = std::clamp(p4, 0.0f, 10.0f); // keeps the step count finite and the cast defined
            steps = std::exp2(16.0f - 1.1f * crushKnob);
            holdSamples = static_cast<std::int32_t>(std::floor(1.5f * crushKnob));
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float folderGain = 1.2f;
    float saturation = 1.0f;
    float steps = 65536.0f;
    std::int32_t holdSamples = 0;
};

} // namespace VynDSP
