#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/RackFilterTuning.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Liquid OTA-style ladder: four trapezoidal one-poles with a tanh between every stage, as the
// transconductance stages of the hardware saturate, and saturated feedback from the last stage.
// SLOPE picks the 2-pole tap (clean) or the 4-pole output (saturated once more). It never skips
// work at a small mix, so the states are current whenever the mix is raised.
class RipplesFilterDSP
{
public:
    static constexpr FXModuleInfo info {FX_RIPPLES,
                                        "ripples",
                                        "MI RIPPLES",
                                        "MI RIPPLES",
                                        "LIQUID OTA FILTER",
                                        {"CUTOFF", "RESO", "SLOPE", "DRIVE", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"MI RIPPLES", "LIQUID OTA FILTER", 220.0f, FXFamily::Filters, 2, "MI Ripples",
                                         "MI Ripples (Liquid 4-Pole OTA)"}};

    // What one ladder needs for a sample; the same for both channels.
    struct Settings
    {
        float G = 0.0f; // g/(1 + g) of the trapezoidal one-pole
        float resonance = 0.0f;
        float drive = 1.0f;
        bool fourPole = true;
    };

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[0] = -1.0f; // the tuning depends on the rate
        reset();
    }

    void reset() noexcept
    {
        for (int i = 0; i < 4; ++i)
            left[i] = right[i] = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        updateSettings(p1, p2, p3, p4);
        const float wetL = ladder(l, left, settings);
        const float wetR = ladder(r, right, settings);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    // One channel's ladder for one sample; s holds s0..s3.
    static float ladder(float x, float (&s)[4], const Settings& set) noexcept
    {
        // Trapezoidal one-pole: returns the output and advances the state by the same step again.
        const auto stage = [&set](float u, float& state) noexcept
        {
            const float d = (u - state) * set.G;
            const float y = state + d;
            state = y + d;
            return y;
        };
        const float u0 = fastTanh(x * set.drive) - set.resonance * fastTanh(s[3]);
        const float y0 = stage(u0, s[0]);
        const float y1 = stage(fastTanh(y0), s[1]);
        const float y2 = stage(fastTanh(y1), s[2]);
        const float y3 = stage(fastTanh(y2), s[3]);
        const float y = set.fourPole ? fastTanh(y3) : s[1];
        // A non-finite input would otherwise stay in the stages for good.
        if (!std::isfinite(y + s[0] + s[1] + s[2] + s[3]))
        {
            s[0] = s[1] = s[2] = s[3] = 0.0f;
            return 0.0f;
        }
        return y;
    }

    double sampleRate = 44100.0;
    float left[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // s0..s3
    float right[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        const float now[4] = {p1, p2, p3, p4};
        if (!knobsMoved(knobs, now))
            return;
        const float cutoff = 30.0f * std::pow(600.0f, std::clamp(p1 / 10.0f, 0.0f, 1.0f)); // 30 Hz .. 18 kHz
        const float g = trapezoidTune(cutoff, static_cast<float>(sampleRate), 0.45f);
        settings.G = g / (1.0f + g);
        settings.resonance = std::clamp(0.42f * p2, 0.0f, 4.2f);
        settings.fourPole = p3 >= 5.0f;
        settings.drive = 1.0f + 0.35f * p4;
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    Settings settings;
};

} // namespace VynDSP
