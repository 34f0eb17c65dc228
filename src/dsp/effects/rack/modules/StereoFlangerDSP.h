/*
 * Mixes each channel with a copy of itself read from a short circular line at a moving distance. A
 * sample passes through process in a fixed order: settings, LFO step, read, write, blend. Both
 * channels share one write index and one LFO phase, so they advance together, once per stereo
 * frame. The lines get their memory in prepare; before that they are empty and process leaves the
 * input unchanged.
 */
#pragma once

#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/ModulatedDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace VynDSP
{

// Stereo flanger: one short delay per channel swept by a sine LFO (the right sweep 0.3 cycle
// behind), the delayed signal fed back into its own line. Delays span 0.5 to 13.5 ms inside a
// 40 ms buffer. Blends with half the mix.
class StereoFlangerDSP
{
public:
    static constexpr FXModuleInfo info {FX_FLANGER,
                                        "flanger",
                                        "STEREO FLANGER",
                                        "BBD FLANGER",
                                        "",
                                        {"RATE", "DEPTH", "MANUAL", "F.BACK", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"BBD FLANGER", "THROUGH-ZERO", 190.0f, FXFamily::Modulation, 3,
                                         "Stereo Flanger", "Stereo BBD Flanger (Through-Zero)"}};

    void prepare(double rate)
    {
        // Zero, negative, NaN and infinite rates fall back to 44100, so the divisions by the rate
        // stay finite.
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        bufferLength = static_cast<size_t>(0.04 * sampleRate);
        bufferL.assign(bufferLength, 0.0f);
        bufferR.assign(bufferLength, 0.0f);
        knobs[0] = knobs[1] = knobs[2] = -1.0f; // phase step and delays depend on the rate
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeIndex = 0;
        lfoPhase = 0.0;
    }

    std::size_t tailSamples() const noexcept { return bufferLength; }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        // Returning here also stops the LFO and the writes, so a raised mix resumes from the
        // stored phase and audio.
        if (mix < info.bypassBelowMix || bufferL.empty())
            return;
        updateSettings(p1, p2, p3, p4);

        lfoPhase += phaseStep;
        if (lfoPhase > twoPi)
            lfoPhase -= twoPi;
        const float phi = static_cast<float>(lfoPhase);
        const float lfoL = (std::sin(phi) + 1.0f) * 0.5f;
        // 1.8849558 is 0.3 of 2 pi. At phi = 0 the left LFO is at 0.5 and the right at about 0.98.
        const float lfoR = (std::sin(phi + 1.8849558f) + 1.0f) * 0.5f;

        const float w = static_cast<float>(writeIndex);
        // With DEPTH and MANUAL at 5 and 44.1 kHz the delay sweeps from about 198 to 313 samples.
        // The position is passed unwrapped and is negative while the write index is smaller than
        // the delay.
        const float yL = readModulatedDelay(bufferL, w - (lfoL * depthSamples + manualSamples));
        const float yR = readModulatedDelay(bufferR, w - (lfoR * depthSamples + manualSamples));

        bufferL[writeIndex] = yL * feedback + l;
        bufferR[writeIndex] = yR * feedback + r;
        if (++writeIndex == bufferLength)
            writeIndex = 0;

        // Full mix gives m = 0.5, equal parts dry and delayed, where the two cancel most deeply.
        const float m = 0.5f * mix;
        l = l * (1.0f - m) + yL * m;
        r = r * (1.0f - m) + yR * m;
    }

    double sampleRate = 44100.0;
    size_t bufferLength = 2205;
    std::vector<float> bufferL, bufferR;
    size_t writeIndex = 0;
    double lfoPhase = 0.0;

private:
    static constexpr double twoPi = 6.283185307179586;

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        const float q = static_cast<float>(sampleRate) / 1000.0f;
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            phaseStep = static_cast<double>(0.05f + 4.5f * p1 / 10.0f) * twoPi / sampleRate;
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            depthSamples = (0.2f + 4.8f * p2 / 10.0f) * q;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            manualSamples = (0.5f + 8.0f * p3 / 10.0f) * q;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            // Knob 5 gives 0.46 and knob 10 gives 0.92; staying below 1 is what lets the
            // recirculating sound die away.
            feedback = 0.92f * p4 / 10.0f;
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    double phaseStep = 0.0;
    float depthSamples = 0.0f;  // LFO swing, samples
    float manualSamples = 0.0f; // shortest delay, samples
    float feedback = 0.0f;
};

} // namespace VynDSP
