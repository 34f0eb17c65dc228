#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Frequency shifter: two allpass chains whose outputs stay 90 degrees apart over the audio band
// (an analytic-signal pair), mixed with a quadrature carrier to move every partial by the same
// number of hertz up or down. Feedback through a saturator; DRY/WET crossfades from the upper
// to the lower sideband. Blends with the full mix.
//
// Each section is (k - z^-2) / (1 - k z^-2) and chain B carries one extra sample of delay: the
// coefficients are those of a polyphase pair, which only holds its 90 degrees in that form.
class FrequencyShifterDSP
{
public:
    static constexpr FXModuleInfo info {FX_BODE,
                                        "bode",
                                        "BODE SHIFTER",
                                        "BODE SHIFTER",
                                        "",
                                        {"SHIFT", "SCALE", "FEEDBK", "DRY/WET", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"BODE SHIFTER", "FREQUENCY SHIFTER", 215.0f, FXFamily::Modulation, 8,
                                         "Bode Frequency Shifter", "Bode Shifter (Frequency Shifter)"}};

    static constexpr int numSections = 4;
    static constexpr float coefficientsA[numSections] = {0.161758f, 0.733029f, 0.94535f, 0.990598f};
    static constexpr float coefficientsB[numSections] = {0.479401f, 0.876218f, 0.976324f, 0.997499f};

    // One channel's pair: per section the last two internal values, and chain B's extra delay.
    struct HilbertPair
    {
        float a[numSections][2] = {};
        float b[numSections][2] = {};
        float delayB = 0.0f;
    };

    // Shift in hertz: SHIFT 5 is none, 0 and 10 the largest down and up; SCALE sets the largest
    // from 10 Hz to 2000 Hz.
    static float shiftHz(float shift, float scale) noexcept
    {
        return (2.0f * shift / 10.0f - 1.0f) * 10.0f * std::pow(200.0f, scale / 10.0f);
    }

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[0] = -1.0f; // the phase step depends on the rate
        reset();
    }

    void reset() noexcept
    {
        carrierPhase = 0.0;
        hilbertL = HilbertPair {};
        hilbertR = HilbertPair {};
        feedbackL = feedbackR = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix)
            return;
        updateSettings(p1, p2, p3, p4);

        carrierPhase += phaseStep;
        if (carrierPhase > twoPi)
            carrierPhase -= twoPi;
        else if (carrierPhase < -twoPi)
            carrierPhase += twoPi;
        const float phi = static_cast<float>(carrierPhase);
        const float s = std::sin(phi);
        const float c = std::cos(phi);

        const float yL = shift(hilbertL, l + feedback * feedbackL, s, c);
        const float yR = shift(hilbertR, r + feedback * feedbackR, s, c);
        feedbackL = fastTanh(yL);
        feedbackR = fastTanh(yR);

        l = l * (1.0f - mix) + yL * mix;
        r = r * (1.0f - mix) + yR * mix;
    }

    double sampleRate = 44100.0;
    double carrierPhase = 0.0;
    HilbertPair hilbertL;
    HilbertPair hilbertR;
    float feedbackL = 0.0f;
    float feedbackR = 0.0f;

private:
    static constexpr double twoPi = 6.283185307179586;

    // n = in + k n[-2]; out = k n - n[-2]
    static float runChain(float (&sections)[numSections][2], const float (&k)[numSections], float v) noexcept
    {
        for (int i = 0; i < numSections; ++i)
        {
            const float n = v + k[i] * sections[i][1];
            v = k[i] * n - sections[i][1];
            sections[i][1] = sections[i][0];
            sections[i][0] = n;
        }
        return v;
    }

    float shift(HilbertPair& pair, float v, float s, float c) const noexcept
    {
        const float a = runChain(pair.a, coefficientsA, v);
        const float b = pair.delayB;
        pair.delayB = runChain(pair.b, coefficientsB, v);
        // a leads b by 90 degrees, so a c - b s moves a partial up by the carrier frequency.
        const float up = a * c - b * s;
        const float down = a * c + b * s;
        return up * (1.0f - wetBlend) + down * wetBlend;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0] || p2 != knobs[1])
        {
            knobs[0] = p1;
            knobs[1] = p2;
            phaseStep = static_cast<double>(shiftHz(p1, p2)) * twoPi / sampleRate;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            feedback = 0.85f * p3 / 10.0f;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            wetBlend = p4 / 10.0f;
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    double phaseStep = 0.0;
    float feedback = 0.0f;
    float wetBlend = 0.0f;
};

} // namespace VynDSP
