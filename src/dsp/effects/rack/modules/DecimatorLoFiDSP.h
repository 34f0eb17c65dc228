#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VynDSP
{

// Bit and sample-rate reducer: a one-pole low-pass ahead of the reduction softens the aliasing,
// a sample-and-hold lowers the rate, a little noise before rounding (jitter) roughens the steps.
class DecimatorLoFiDSP
{
public:
    static constexpr FXModuleInfo info {FX_DECIMATOR,
                                        "decimator",
                                        "12-BIT DECIMATOR",
                                        "12-BIT DECIMATOR",
                                        "",
                                        {"BITS", "SRATE", "JITTER", "FILTER", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"12-BIT DECIMATOR", "VINTAGE SAMPLER", 210.0f, FXFamily::Dynamics, 10,
                                         "12-Bit Decimator", "12-Bit Decimator (Vintage Lo-Fi)"}};

    static constexpr std::uint32_t seed = 123456789u;

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[3] = -1.0f; // the filter coefficient depends on the rate
        reset();
    }

    // The generator starts again from its seed, so the noise repeats after every reset.
    void reset() noexcept
    {
        heldL = heldR = 0.0f;
        holdCounter = 0;
        filterL = filterR = 0.0f;
        randomState = seed;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix)
            return;
        if (std::abs(l) < 1e-7f && std::abs(r) < 1e-7f && std::abs(filterL) < 1e-6f && std::abs(filterR) < 1e-6f)
        {
            filterL = filterR = 0.0f;
            heldL = heldR = 0.0f;
            l = r = 0.0f;
            return;
        }
        updateSettings(p1, p2, p3, p4);

        filterL += filterCoefficient * (l - filterL);
        filterR += filterCoefficient * (r - filterR);

        // Two steps every processed sample, held or not, so the noise does not depend on SRATE.
        std::uint32_t state = randomState;
        const std::uint32_t s1 = lcgNext(state);
        const std::uint32_t s2 = lcgNext(state);
        randomState = state;

        const std::int32_t k = holdCounter;
        holdCounter = k + 1;
        if (k >= holdSamples)
        {
            holdCounter = 0;
            const float nL = static_cast<float>(s1 & 0xFFFFu) / 32768.0f - 1.0f;
            const float nR = static_cast<float>(s2 & 0xFFFFu) / 32768.0f - 1.0f;
            heldL = quantise(filterL + jitter * nL);
            heldR = quantise(filterR + jitter * nR);
        }

        l = l * (1.0f - mix) + heldL * mix;
        r = r * (1.0f - mix) + heldR * mix;
    }

    double sampleRate = 44100.0;
    float heldL = 0.0f;
    float heldR = 0.0f;
    std::int32_t holdCounter = 0; // samples since the held values were renewed
    float filterL = 0.0f;
    float filterR = 0.0f;
    std::uint32_t randomState = seed;

private:
    // Rounds half away from zero to the step 1/levels.
    float quantise(float x) const noexcept
    {
        const float w = x * levels;
        const float half = w > 0.0f ? 0.49999997f : (w < 0.0f ? -0.49999997f : 0.0f);
        return std::trunc(w + half) / levels;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            levels = std::pow(2.0f, 16.0f - 12.0f * p1 / 10.0f); // 16 bits down to 4
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            const float hold = 23.0f * p2 / 10.0f; // 0..23 samples; the guard keeps the cast defined
            holdSamples = hold > 0.0f ? static_cast<std::int32_t>(std::min(hold, 1.0e6f)) : 0;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            jitter = 0.025f * p3 / 10.0f;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            const double cutoff = 400.0 * std::pow(45.0, static_cast<double>(p4) / 10.0); // 400 Hz..18 kHz
            const float g = static_cast<float>(2.0 * 3.14159265358979323846 * cutoff / sampleRate);
            filterCoefficient = g < 0.01f ? 0.01f : (g > 0.98f ? 0.98f : g);
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float levels = 65536.0f;
    std::int32_t holdSamples = 0;
    float jitter = 0.0f;
    float filterCoefficient = 0.98f;
};

} // namespace VynDSP
