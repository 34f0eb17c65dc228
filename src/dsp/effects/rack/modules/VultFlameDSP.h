#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Tube-style stage: a biased tanh drive that sags under its own level (HEAT: an 80 ms envelope
// of the input lowers the drive), a second, gentler tanh for the other triode, and a tone blend
// between the stage's raw output and a one-pole low-pass of it. The shaped bias is subtracted
// around both curves, so silence in gives silence out whatever the bias.
class VultFlameDSP
{
public:
    static constexpr FXModuleInfo info {FX_FLAME,
                                        "flame",
                                        "VULT FLAME",
                                        "VULT FLAME",
                                        "12AX7 DUAL TRIODE",
                                        {"DRIVE", "HEAT", "BIAS", "TONE", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"VULT FLAME", "12AX7 DUAL TRIODE", 235.0f, FXFamily::Dynamics, 5, "Vult Flame",
                                         "Vult Flame (Dual 12AX7 Tube Drive)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        envelopeCoefficient = 1.0f - static_cast<float>(std::exp(-1.0 / (0.08 * sampleRate)));
        knobs[3] = -1.0f; // the tone coefficient depends on the rate
        reset();
    }

    void reset() noexcept
    {
        envelopeL = envelopeR = 0.0f;
        toneL = toneR = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        // Silence in and a settled envelope: stay exactly silent without running the curves.
        if (std::abs(l) < 1e-7f && std::abs(r) < 1e-7f && std::abs(envelopeL) < 1e-6f && std::abs(envelopeR) < 1e-6f)
        {
            envelopeL = envelopeR = 0.0f;
            toneL = toneR = 0.0f;
            l = r = 0.0f;
            return;
        }
        updateSettings(p1, p2, p3, p4);

        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        const float wetL = stage(l, envelopeL, toneL);
        const float wetR = stage(r, envelopeR, toneR);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    float envelopeL = 0.0f; // level envelopes, linear
    float envelopeR = 0.0f;
    float toneL = 0.0f; // tone low-pass states
    float toneR = 0.0f;

private:
    float stage(float x, float& envelope, float& tone) const noexcept
    {
        // Below the noise floor nothing moves, so tails end without the curves creeping on.
        if (!(std::abs(x) >= 1e-9f))
            return 0.0f;
        envelope += envelopeCoefficient * (std::abs(x) - envelope);
        const float v = driveGain * x / (1.0f + sag * envelope) + bias;
        const float d = fastTanh(v) - shapedBias;
        const float y = fastTanh(1.6f * std::clamp(d, -1.8f, 1.8f) - 0.5f * bias) + shapedHalfBias;
        tone += toneCoefficient * (y - tone);
        return 0.85f * ((1.0f - toneBlend) * tone + toneBlend * y);
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            const float drive = std::pow(std::max(p1, 0.0f) / 10.0f, 1.6f);
            driveGain = 34.0f * drive + 1.0f;
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            sag = 1.5f * (p2 / 10.0f);
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            bias = 0.12f * (p3 - 5.0f); // +-0.6
            shapedBias = fastTanh(bias);
            shapedHalfBias = fastTanh(0.5f * bias);
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            toneBlend = p4 / 10.0f;
            const float cutoff = 300.0f + 4500.0f * toneBlend;
            toneCoefficient = std::clamp(cutoff * 3.14159f / static_cast<float>(sampleRate), 0.01f, 0.45f);
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float envelopeCoefficient = 0.00028340654f; // 1 - exp(-1 / (80 ms at 44.1 kHz))
    float driveGain = 1.0f;
    float sag = 0.0f;
    float bias = 0.0f;
    float shapedBias = 0.0f;
    float shapedHalfBias = 0.0f;
    float toneBlend = 0.0f;
    float toneCoefficient = 0.01f;
};

} // namespace VynDSP
