/*
 * Records the input plus earlier repeats into two circular lines and plays them back a knob-set
 * distance later. Each frame is read, filtered and saturated first, and that result goes both to
 * the output and, scaled by the feedback, back into the lines. So the first repeat is already
 * coloured and later ones gather more of it. The channels share one write index and one delay
 * length. prepare must size the lines first; with empty lines process passes the input through.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace VynDSP
{

// Tape-style stereo echo: 40 ms to 1 s, the repeats darkened by a one-pole low-pass and softly
// saturated in the feedback path; P-PONG crosses the feedback paths so the left input bounces
// between the channels.
class VintageDelayDSP
{
public:
    static constexpr FXModuleInfo info {FX_SPACE_ECHO,
                                        "space_echo",
                                        "TAPE DELAY",
                                        "SPACE ECHO",
                                        "",
                                        {"TIME", "F.BACK", "BASS", "P-PONG", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"SPACE ECHO", "RE-201 TAPE DELAY", 245.0f, FXFamily::Delays, 1,
                                         "Space Echo RE-201", "Space Echo RE-201 (Tape Delay)"}};

    // Message thread only: the buffers hold 2.2 s at the prepared rate.
    void prepare(double rate)
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        bufferLength = static_cast<size_t>(2.2 * sampleRate);
        bufferL.assign(bufferLength, 0.0f);
        bufferR.assign(bufferLength, 0.0f);
        knobs[0] = -1.0f; // the delay in samples depends on the rate
        reset();
    }

    // Clears the sound but keeps the buffer size and the cached settings, so nothing is allocated
    // and the delay time survives.
    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeIndex = 0;
        toneL = toneR = 0.0f;
    }

    // Only the TIME knob's reach is read back: older samples have passed the read head.
    std::size_t tailSamples() const noexcept { return static_cast<std::size_t>(delaySamples) + 2; }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        // Written as a negated >= so that a NaN mix also leaves the input untouched.
        if (!(mix >= info.bypassBelowMix) || bufferL.empty())
            return;
        updateSettings(p1, p2, p3, p4);

        const float length = static_cast<float>(bufferLength);
        float pos = static_cast<float>(writeIndex) - delaySamples;
        // At index 100 with a 1764-sample delay in a 97020-sample line, -1664 becomes 95356.
        while (pos < 0.0f)
            pos += length;
        // A tiny negative position plus the length can round up to the length itself in single
        // precision; the modulo turns that into slot 0.
        size_t i0 = static_cast<size_t>(pos) % bufferLength;
        const size_t i1 = i0 + 1 == bufferLength ? 0 : i0 + 1;
        const float frac = pos - std::floor(pos);
        const float yL = bufferL[i0] * (1.0f - frac) + bufferL[i1] * frac;
        const float yR = bufferR[i0] * (1.0f - frac) + bufferR[i1] * frac;

        toneL += toneCoefficient * (yL - toneL);
        toneR += toneCoefficient * (yR - toneR);
        const float sL = fastTanh(toneL);
        const float sR = fastTanh(toneR);

        bufferL[writeIndex] = (sL * (1.0f - pingPong) + sR * pingPong) * feedback + l;
        // At full P-PONG each line is fed only by the other channel's repeat, and the right input
        // enters at 0.15, so the left input leads the bounce. At half, both lines get the average
        // of the two repeats and the right input enters at 0.575.
        bufferR[writeIndex] = (sR * (1.0f - pingPong) + sL * pingPong) * feedback + r * (1.0f - 0.85f * pingPong);
        writeIndex = writeIndex + 1 == bufferLength ? 0 : writeIndex + 1;

        l = l * (1.0f - mix) + sL * mix;
        r = r * (1.0f - mix) + sR * mix;
    }

    double sampleRate = 44100.0;
    size_t bufferLength = 88200;
    std::vector<float> bufferL, bufferR;
    size_t writeIndex = 0;
    float toneL = 0.0f;
    float toneR = 0.0f;

    // The delay the TIME knob asks for, in samples (for tests and the editor).
    float delayInSamples() const noexcept { return delaySamples; }

private:
    // Limits a knob to 0 to 10; NaN fails the first comparison and becomes 0.
    static float knob(float p) noexcept { return p > 0.0f ? (p < 10.0f ? p : 10.0f) : 0.0f; }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            const float timeMs = 40.0f + 960.0f * knob(p1) / 10.0f;
            const float d = static_cast<float>(sampleRate) * timeMs / 1000.0f;
            const float longest = static_cast<float>(bufferLength) - 4.0f;
            // At least 2 samples keeps both interpolation points on slots already written, as the
            // newer one is then writeIndex - 1. TIME at 5 gives 520 ms, or 22932 samples at 44.1
            // kHz.
            delaySamples = d < 2.0f ? 2.0f : (d < longest ? d : longest);
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            feedback = 0.94f * knob(p2) / 10.0f;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            // A higher knob gives darker repeats: at 0 the coefficient is 1 and the filter passes
            // everything, at 10 it is 0.25.
            toneCoefficient = 1.0f - 0.75f * knob(p3) / 10.0f;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            pingPong = knob(p4) / 10.0f;
        }
    }

    // Last raw knob values. -1 lies outside the 0 to 10 range, so the first process call computes
    // every setting.
    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float delaySamples = 2.0f;
    float feedback = 0.0f;
    float toneCoefficient = 1.0f;
    float pingPong = 0.0f;
};

} // namespace VynDSP
