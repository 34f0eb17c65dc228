#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/RackFilterTuning.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Sixteen resonant band-passes on vocoder-style centres, each band's output lifted by its own
// envelope so the strong formants of the input stand out. FORMANT shifts every centre together,
// SPREAD pans even and odd bands apart. It never skips work at a small mix, so the bands and
// envelopes are current whenever the mix is raised.
class VocoderFilterBankDSP
{
public:
    static constexpr FXModuleInfo info {FX_VOCODER,
                                        "vocoder",
                                        "VOCODER BANK",
                                        "VOCODER BANK",
                                        "16-BAND SPECTRAL",
                                        {"FORMANT", "RESO Q", "DECAY", "SPREAD", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"VOCODER BANK", "16-BAND SPECTRAL", 255.0f, FXFamily::Filters, 4,
                                         "Vocoder Bank", "Vocoder Bank (16-Band Spectral Resonator)"}};

    static constexpr int numBands = 16;
    static constexpr float baseFreqs[numBands] = {120.0f,  165.0f,  230.0f,  320.0f,  440.0f,  610.0f,
                                                  850.0f,  1180.0f, 1640.0f, 2280.0f, 3150.0f, 4300.0f,
                                                  5200.0f, 6100.0f, 7000.0f, 8000.0f};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[0] = -1.0f; // the tuning and the envelope speed depend on the rate
        reset();
    }

    void reset() noexcept
    {
        for (int i = 0; i < numBands; ++i)
            ic1L[i] = ic2L[i] = ic1R[i] = ic2R[i] = envL[i] = envR[i] = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        updateSettings(p1, p2, p3, p4);
        const float wetL = fastTanh(0.75f * runBank(ic1L, ic2L, envL, weightL, l));
        const float wetR = fastTanh(0.75f * runBank(ic1R, ic2R, envR, weightR, r));
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    float ic1L[numBands] = {};
    float ic2L[numBands] = {};
    float ic1R[numBands] = {};
    float ic2R[numBands] = {};
    float envL[numBands] = {};
    float envR[numBands] = {};

private:
    // One channel's bank for one sample: the weighted sum of the enveloped band outputs.
    float runBank(float (&ic1)[numBands], float (&ic2)[numBands], float (&env)[numBands],
                  const float (&weight)[numBands], float x) noexcept
    {
        float out[numBands];
        for (int i = 0; i < numBands; ++i)
        {
            const float hp = (x - damping[i] * ic1[i] - ic2[i]) * a1[i];
            const float bp = ic1[i] + g[i] * hp;
            ic1[i] = bp + g[i] * hp;
            ic2[i] = ic2[i] + g[i] * bp;
            env[i] += envelopeCoefficient * (std::abs(bp) - env[i]);
            out[i] = weight[i] * bp * (0.6f + 0.8f * env[i]);
        }
        float sum = 0.0f;
        for (int i = 0; i < numBands; ++i)
            sum += out[i];
        // A non-finite input would otherwise stay in the bands for good.
        if (!std::isfinite(sum))
        {
            for (int i = 0; i < numBands; ++i)
                ic1[i] = ic2[i] = env[i] = 0.0f;
            return 0.0f;
        }
        return sum;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        const float now[4] = {p1, p2, p3, p4};
        if (!knobsMoved(knobs, now))
            return;
        const auto sr = static_cast<float>(sampleRate);
        const float shift = std::exp2((p1 / 10.0f - 0.5f) * 2.4f); // 1.2 octaves down to 1.2 up
        const float k = 1.0f / (4.0f + 3.4f * p2);                 // band Q 4 to 38
        for (int i = 0; i < numBands; ++i)
        {
            float f = baseFreqs[i] * shift;
            f = f < 40.0f ? 40.0f : std::min(f, 0.44f * sr);
            g[i] = std::tan(3.14159265f * f / sr);
            a1[i] = 1.0f / (1.0f + g[i] * (g[i] + k));
            damping[i] = k + g[i];
        }
        const float decaySeconds = 0.005f + 0.028f * p3;
        // At 8x rates the step is around 1e-5, where 1 - exp(..) in single precision would keep only
        // a few correct digits.
        envelopeCoefficient = static_cast<float>(-std::expm1(-1.0 / (static_cast<double>(decaySeconds) * sampleRate)));
        const float spread = p4 / 10.0f;
        const float a = 1.0f - 0.6f * spread;
        const float b = 1.0f + 0.6f * spread;
        for (int i = 0; i < numBands; ++i)
        {
            weightL[i] = i % 2 == 0 ? b : a;
            weightR[i] = i % 2 == 0 ? a : b;
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float g[numBands] = {};
    float a1[numBands] = {};
    float damping[numBands] = {}; // k + g
    float envelopeCoefficient = 0.0f;
    float weightL[numBands] = {};
    float weightR[numBands] = {};
};

} // namespace VynDSP
