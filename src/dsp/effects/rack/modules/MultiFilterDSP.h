#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/RackFilterTuning.h"

#include <cmath>

namespace VynDSP
{

// Four-stage saturating ladder with four response modes. The input is driven into a tanh, the
// last stage is fed back against it and the sum saturates again before the four one-poles, so
// high resonance thickens and compresses instead of running away.
class MultiFilterDSP
{
public:
    static constexpr FXModuleInfo info {FX_MOOG,
                                        "moog",
                                        "VCF LADDER",
                                        "VCF 904A",
                                        "",
                                        {"CUTOFF", "RESO", "MODE", "DRIVE", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"VCF 904A", "LADDER FILTER", 215.0f, FXFamily::Filters, 1, "VCF 904A Filter",
                                         "VCF Ladder 904A (Moog Lowpass)"}};

    enum Mode
    {
        LowPass24 = 0,
        LowPass12 = 1,
        BandPass = 2,
        HighPass = 3
    };

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[0] = -1.0f; // the coefficient depends on the rate
        reset();
    }

    void reset() noexcept
    {
        for (int i = 0; i < 4; ++i)
            stageL[i] = stageR[i] = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix)
            return;
        updateSettings(p1, p2, p3, p4);
        const float yL = runChannel(stageL, l);
        const float yR = runChannel(stageR, r);
        l = l * (1.0f - mix) + yL * mix;
        r = r * (1.0f - mix) + yR * mix;
    }

    double sampleRate = 44100.0;
    float stageL[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // s1..s4
    float stageR[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    float runChannel(float (&s)[4], float x) noexcept
    {
        const float a = fastTanh(drive * x);
        const float m = a - resonance * s[3]; // feedback from the previous sample's last stage
        const float u = fastTanh(m);
        s[0] += h * (u - s[0]);
        s[1] += h * (s[0] - s[1]);
        s[2] += h * (s[1] - s[2]);
        s[3] += h * (s[2] - s[3]);
        float y;
        switch (mode)
        {
        case LowPass24:
            y = s[3];
            break;
        case LowPass12:
            y = s[1];
            break;
        case BandPass:
            y = 2.0f * (s[1] - s[3]);
            break;
        default:
            y = m - s[3]; // the unsaturated sum keeps the high-pass's top end clean
            break;
        }
        // A non-finite input would otherwise stay in the stages for good.
        if (!std::isfinite(y + s[0] + s[1] + s[2] + s[3]))
        {
            s[0] = s[1] = s[2] = s[3] = 0.0f;
            return 0.0f;
        }
        return y;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        const float now[4] = {p1, p2, p3, p4};
        if (!knobsMoved(knobs, now))
            return;
        const float cutoff = 40.0f * std::pow(450.0f, p1 / 10.0f); // 40 Hz .. 18 kHz
        const float w = rackOmega(cutoff, static_cast<float>(sampleRate));
        h = w / (1.0f + w);
        resonance = 3.85f * p2 / 10.0f;
        mode = p3 >= 7.8f ? HighPass : p3 >= 5.2f ? BandPass : p3 >= 2.6f ? LowPass12 : LowPass24;
        drive = 1.0f + 3.5f * p4 / 10.0f;
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float h = 0.0f;
    float resonance = 0.0f;
    float drive = 1.0f;
    Mode mode = LowPass24;
};

} // namespace VynDSP
