#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Five tuned resonators per channel above G3 (root, fifth, ninth, twelfth, sixteenth) whose
// pitches drift slowly at unrelated rates; CLUSTER spreads the chord, EXPAND scales it, GRAVITY
// holds the drift back.
class AHGalaxyDSP
{
public:
    static constexpr FXModuleInfo info {FX_AH_GALAXY,
                                        "ah_galaxy",
                                        "AH GALAXY",
                                        "AH GALAXY",
                                        "COSMIC HARMONICS",
                                        {"CLUSTER", "EXPAND", "GRAVITY", "MUTATE", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"AH GALAXY", "COSMIC HARMONICS", 245.0f, FXFamily::Modulation, 12,
                                         "AH Galaxy (Cosmic Harmonics)",
                                         "Amalgamated Harmonics Galaxy (Cosmic Harmonics)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        reset();
    }

    void reset() noexcept
    {
        drift = 0.0;
        for (auto& s : states)
            s[0] = s[1] = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        drift += (0.05 + 0.08 * p4) / sampleRate;
        if (drift >= 1000.0)
            drift = 0.0;

        static constexpr float intervals[5] = {0.0f, 7.0f, 14.0f, 19.0f, 26.0f};
        static constexpr double driftRates[5] = {1.0, 1.73, 2.46, 3.19, 3.92};
        const float cluster = 0.5f + 0.2f * p1;
        const float expand = 0.5f + 0.25f * p2;
        const float gravity = 1.0f - 0.7f * std::clamp(p3 / 10.0f, 0.0f, 1.0f);
        const float rate = static_cast<float>(sampleRate);

        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int j = 0; j < 5; ++j)
        {
            const float wobble = static_cast<float>(std::sin(driftRates[j] * drift));
            const float semitones = expand * (cluster * intervals[j] + 0.8f * gravity * wobble);
            const float f = 196.0f * std::exp2(semitones / 12.0f);
            const float k = std::clamp(2.0f * 3.14159f * f / rate, 0.01f, 1.3f);
            sumL += resonate(states[j], k, l);
            sumR += resonate(states[j + 5], k, r);
        }

        l = l * (1.0f - mix) + fastTanh(0.5f * sumL) * mix;
        r = r * (1.0f - mix) + fastTanh(0.5f * sumR) * mix;
    }

    double sampleRate = 44100.0;
    double drift = 0.0;     // radians
    float states[10][2] {}; // five resonators per channel, left first

private:
    // A lightly damped two-integrator loop; an overload that leaves it non-finite restarts it
    // from rest rather than carrying the fault into the mix.
    static float resonate(float* s, float k, float x) noexcept
    {
        s[0] += k * (x - s[0] - s[1] / 12.0f);
        s[1] += k * s[0];
        if (!std::isfinite(s[0]) || !std::isfinite(s[1]) || std::abs(s[1]) > 1.0e6f)
            s[0] = s[1] = 0.0f;
        return s[1];
    }
};

} // namespace VynDSP
