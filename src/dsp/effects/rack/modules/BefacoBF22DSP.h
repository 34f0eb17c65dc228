#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/RackFilterTuning.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Dual Sallen-Key-style pair: a high-pass and then a low-pass state-variable section, each with
// its first state saturated. Resonance lowers the damping and lifts the gain inside that tanh, so
// the peak grows into a soft, bounded squeal rather than self-oscillating without limit. It never
// skips work at a small mix, so the states are current whenever the mix is raised.
class BefacoBF22DSP
{
public:
    static constexpr FXModuleInfo info {FX_BF22,
                                        "bf22",
                                        "BEFACO BF-22",
                                        "BEFACO BF-22",
                                        "DUAL SALLEN-KEY",
                                        {"LP CUT", "HP CUT", "RESO", "DRIVE", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true};

    struct Section
    {
        float g = 0.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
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
        const float wetL = runChannel(left, l);
        const float wetR = runChannel(right, r);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    // High-pass ic1, ic2, then low-pass ic1, ic2.
    float left[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float right[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    float runChannel(float (&s)[4], float x) noexcept
    {
        const float u = fastTanh(x * drive);
        const float hp = (u - (highPass.g + damping) * s[0] - s[1]) * highPass.a1;
        s[0] = fastTanh(stateGain * (s[0] + 2.0f * highPass.a2 * hp));
        s[1] = s[1] + highPass.a3 * hp;
        const float q = (hp - (lowPass.g + damping) * s[2] - s[3]) * lowPass.a1;
        s[2] = fastTanh(stateGain * (s[2] + 2.0f * lowPass.a2 * q));
        const float y = s[3] + lowPass.a3 * q;
        s[3] = y + lowPass.a3 * q;
        const float out = fastTanh(1.15f * y);
        // A non-finite input would otherwise stay in the states for good.
        if (!std::isfinite(out + s[0] + s[1] + s[2] + s[3]))
        {
            s[0] = s[1] = s[2] = s[3] = 0.0f;
            return 0.0f;
        }
        return out;
    }

    Section section(float cutoff) const noexcept
    {
        Section c;
        c.g = trapezoidTune(cutoff, static_cast<float>(sampleRate), 0.46f);
        c.a1 = 1.0f / (1.0f + c.g * (c.g + damping));
        c.a2 = c.a1 * c.g;
        c.a3 = c.a1 * c.g * c.g;
        return c;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        const float now[4] = {p1, p2, p3, p4};
        if (!knobsMoved(knobs, now))
            return;
        const float reso = std::clamp(p3 / 10.0f, 0.0f, 1.0f);
        damping = 2.0f * (1.0f - 0.9f * reso); // 2 down to 0.2
        stateGain = 1.0f + 0.4f * reso;
        drive = 1.0f + 0.35f * p4;
        lowPass = section(40.0f * std::pow(450.0f, std::clamp(p1 / 10.0f, 0.0f, 1.0f)));  // 40 Hz .. 18 kHz
        highPass = section(20.0f * std::pow(350.0f, std::clamp(p2 / 10.0f, 0.0f, 1.0f))); // 20 Hz .. 7 kHz
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float damping = 2.0f;
    float stateGain = 1.0f;
    float drive = 1.0f;
    Section lowPass, highPass;
};

} // namespace VynDSP
