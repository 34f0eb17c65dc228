#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/RackFilterTuning.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Dual Sallen-Key-style pair: a high-pass and then a low-pass state-variable section in series,
// sharing one resonance, each with its first state saturated so the resonant peak stays soft and
// bounded. It never skips work at a small mix, so the states are current whenever the mix is
// raised.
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
                                        true,
                                        {"BEFACO BF-22", "DUAL SALLEN-KEY", 230.0f, FXFamily::Filters, 3,
                                         "Befaco BF-22", "Befaco BF-22 (Dual MS-20 Dirty Filter)"}};

    struct Section
    {
        float g = 0.0f;  // tan(pi fc/sr)
        float a1 = 1.0f; // 1/(1 + g(g + k))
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
    // One trapezoidal state-variable section: its high-pass output from input x, the band-pass
    // from the first state and the low-pass from the second. The first state is saturated; the
    // resonance lifts the gain inside the tanh and divides it out again, so the small-signal
    // response stays that of the section while loud peaks are squashed harder as the resonance
    // rises. (A gain above 1 left in the loop would make the state latch at the tanh's rail and
    // drown the input.)
    struct Outputs
    {
        float hp, lp;
    };
    Outputs runSection(const Section& c, float& s1, float& s2, float x) const noexcept
    {
        const float hp = (x - (c.g + damping) * s1 - s2) * c.a1;
        const float bp = s1 + c.g * hp;
        s1 = fastTanh(stateGain * (bp + c.g * hp)) * inverseStateGain;
        const float lp = s2 + c.g * bp;
        s2 = lp + c.g * bp;
        return {hp, lp};
    }

    float runChannel(float (&s)[4], float x) noexcept
    {
        const float u = fastTanh(x * drive);
        const float hp = runSection(highPass, s[0], s[1], u).hp;
        const float y = runSection(lowPass, s[2], s[3], hp).lp;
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
        inverseStateGain = 1.0f / stateGain;
        drive = 1.0f + 0.35f * p4;
        lowPass = section(40.0f * std::pow(450.0f, std::clamp(p1 / 10.0f, 0.0f, 1.0f)));  // 40 Hz .. 18 kHz
        highPass = section(20.0f * std::pow(350.0f, std::clamp(p2 / 10.0f, 0.0f, 1.0f))); // 20 Hz .. 7 kHz
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float damping = 2.0f;
    float stateGain = 1.0f;
    float inverseStateGain = 1.0f;
    float drive = 1.0f;
    Section lowPass, highPass;
};

} // namespace VynDSP
