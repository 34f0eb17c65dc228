#pragma once

#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace VynDSP
{

// Eight-stage phaser with feedback. Each stage blends its input with its previous input by the
// swept coefficient, a fractional delay of up to about a sample that rises with the swept
// frequency; blended with the dry signal this gives moving notches. The right channel's sweep
// runs a quarter cycle ahead of the left one. Blends with half the mix, so MIX 10 is an equal
// dry/wet blend (the notches are deepest there).
class AnalogPhaserDSP
{
public:
    static constexpr FXModuleInfo info {
        FX_PHASER,
        "phaser",
        "ANALOG PHASER",
        "PHASER",
        "",
        {"SPEED", "DEPTH", "CENTER", "F.BACK", "MIX"},
        0.001f,
        FXMeter::None,
        true,
        {"PHASER", "8-STAGE ANALOG", 185.0f, FXFamily::Modulation, 4, "Analog Phaser", "Analog Phaser (8-Stage)"}};

    static constexpr int numStages = 8;

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[0] = -1.0f; // the phase step depends on the rate
        reset();
    }

    void reset() noexcept
    {
        lfoPhase = 0.0;
        std::fill(std::begin(stagesL), std::end(stagesL), 0.0f);
        std::fill(std::begin(stagesR), std::end(stagesR), 0.0f);
        feedbackL = feedbackR = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix)
            return;
        updateSettings(p1, p2, p3, p4);

        lfoPhase += phaseStep;
        if (lfoPhase > twoPi)
            lfoPhase -= twoPi;
        const float phi = static_cast<float>(lfoPhase);
        const float lfoL = std::sin(phi);
        const float lfoR = std::sin(phi + 1.5707964f);

        const float aL = coefficient(lfoL);
        const float aR = coefficient(lfoR);
        feedbackL = runChain(stagesL, l + feedback * feedbackL, aL);
        feedbackR = runChain(stagesR, r + feedback * feedbackR, aR);

        const float m = 0.5f * mix;
        l = l * (1.0f - m) + feedbackL * m;
        r = r * (1.0f - m) + feedbackR * m;
    }

    double sampleRate = 44100.0;
    double lfoPhase = 0.0;
    float stagesL[numStages] = {};
    float stagesR[numStages] = {};
    float feedbackL = 0.0f;
    float feedbackR = 0.0f;

private:
    static constexpr double twoPi = 6.283185307179586;

    // Each stage remembers its previous input: out = s + a (v - s), unity gain at DC.
    static float runChain(float* stages, float v, float a) noexcept
    {
        for (int i = 0; i < numStages; ++i)
        {
            const float out = stages[i] + a * (v - stages[i]);
            stages[i] = v;
            v = out;
        }
        return v;
    }

    float coefficient(float lfo) const noexcept
    {
        const float f = depth > 0.0f ? centre * std::exp2(2.0f * depth * lfo) : centre;
        const float srf = static_cast<float>(sampleRate);
        const float w = f < 50.0f ? 314.15927f / srf : 6.2831855f * std::min(0.45f * srf, f) / srf;
        const float s = std::sin(w);
        return (1.0f - s) / (1.0f + s);
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            const float rate = 0.05f + 6.5f * p1 / 10.0f;
            phaseStep = static_cast<double>(rate) * twoPi / sampleRate;
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            depth = p2 / 10.0f;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            centre = 200.0f + 2400.0f * p3 / 10.0f;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            feedback = 0.88f * p4 / 10.0f;
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    double phaseStep = 0.0;
    float depth = 0.0f;
    float centre = 200.0f;
    float feedback = 0.0f;
};

} // namespace VynDSP
