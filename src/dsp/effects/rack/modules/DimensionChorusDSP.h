/*
 * Handles one stereo frame per call: process refreshes changed settings, advances one shared LFO,
 * writes the input into two circular buffers, then reads each back at its own swept distance,
 * colours it and blends it. prepare sizes the buffers for the rate and has to run first, since
 * process leaves the signal untouched while they are empty. reset silences buffers and filters and
 * restarts the sweep but keeps the settings. Nothing wet goes back into the buffers, so the effect
 * dies away once the input stops.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/ModulatedDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace VynDSP
{

// Stereo chorus around a fixed 12 ms delay: two taps swept in quadrature (SPREAD widens the
// offset), a one-pole tone filter, gentle saturation and a negative cross-mix between the
// channels. Blends with half the mix.
class DimensionChorusDSP
{
public:
    static constexpr FXModuleInfo info {FX_DIMENSION,
                                        "dimension",
                                        "DIMENSION BBD",
                                        "DIMENSION D",
                                        "",
                                        {"RATE", "DEPTH", "COLOR", "SPREAD", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"DIMENSION D", "STUDIO CHORUS", 230.0f, FXFamily::Modulation, 2, "Dimension D",
                                         "Dimension D (Roland Chorus)"}};

    void prepare(double rate)
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        // 80 ms of room, 3528 samples at 44.1 kHz; the longest delay, at full DEPTH, is 12 + 7 =
        // 19 ms.
        bufferLength = static_cast<size_t>(0.08 * sampleRate);
        bufferL.assign(bufferLength, 0.0f);
        bufferR.assign(bufferLength, 0.0f);
        knobs[0] = knobs[1] = knobs[2] = -1.0f; // phase step, depth and tone depend on the rate
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeIndex = 0;
        lfoPhase = 0.0;
        toneL = toneR = 0.0f;
    }

    std::size_t tailSamples() const noexcept { return bufferLength; }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix || bufferL.empty())
            return;
        updateSettings(p1, p2, p3, p4);

        lfoPhase += phaseStep;
        // One subtraction is enough: at 4.7 Hz and 44.1 kHz a step is about 0.00067 radians.
        if (lfoPhase > twoPi)
            lfoPhase -= twoPi;
        const float phi = static_cast<float>(lfoPhase);
        const float lfoA = std::sin(phi);
        const float lfoB = std::cos(phi + spreadPhase);

        bufferL[writeIndex] = l;
        bufferR[writeIndex] = r;

        // Measured from the sample just written, so the index may advance only after the reads.
        // The result is negative early in the buffer: index 0 at 44.1 kHz gives -529.2.
        const float base = static_cast<float>(writeIndex) - baseSamples;
        const float yL = readModulatedDelay(bufferL, base - lfoA * depthSamples);
        const float yR = readModulatedDelay(bufferR, base - lfoB * depthSamples);

        toneL += toneCoefficient * (yL - toneL);
        toneR += toneCoefficient * (yR - toneR);
        const float sL = fastTanh(drive * toneL);
        const float sR = fastTanh(drive * toneR);
        // Both lines use the unmixed sL and sR. crossMix is zero or negative, so at full SPREAD
        // identical channels shrink to 0.75 while opposite ones grow to 1.25, which widens the
        // image.
        const float wetL = sL + crossMix * sR;
        const float wetR = sR + crossMix * sL;

        if (++writeIndex == bufferLength)
            writeIndex = 0;

        const float m = 0.5f * mix;
        l = l * (1.0f - m) + wetL * m;
        r = r * (1.0f - m) + wetR * m;
    }

    double sampleRate = 44100.0;
    size_t bufferLength = 4000;
    std::vector<float> bufferL, bufferR;
    size_t writeIndex = 0;
    double lfoPhase = 0.0;
    float toneL = 0.0f;
    float toneR = 0.0f;

private:
    static constexpr double twoPi = 6.283185307179586;

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        const float srf = static_cast<float>(sampleRate);
        const float q = srf / 1000.0f;
        baseSamples = 12.0f * q;
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            phaseStep = static_cast<double>(0.2f + 4.5f * p1 / 10.0f) * twoPi / sampleRate;
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            depthSamples = (1.0f + 6.0f * p2 / 10.0f) * q;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            const float colour = p3 / 10.0f;
            const float g = (2800.0f + 11500.0f * colour) * 6.2831855f / srf;
            // The cap keeps the one-pole stable: at 44.1 kHz full COLOR gives g near 2.04, past
            // the limit of 2, while COLOR 0 gives about 0.40.
            toneCoefficient = std::min(std::max(g, 0.05f), 0.96f);
            drive = 1.0f + 0.35f * colour;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            const float spread = p4 / 10.0f;
            // About 120 degrees at SPREAD 10, on top of the 90 by which cosine already leads sine.
            spreadPhase = 2.0923009f * spread;
            crossMix = -0.25f * spread;
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    double phaseStep = 0.0;
    float baseSamples = 0.0f;
    float depthSamples = 0.0f;
    float toneCoefficient = 0.05f;
    float drive = 1.0f;
    float spreadPhase = 0.0f;
    float crossMix = 0.0f;
};

} // namespace VynDSP
