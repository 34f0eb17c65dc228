/*
 * Runs a stereo signal, one frame per call, through a modulated delay of about 15 ms followed by a
 * random level drop and a one-pole low-pass. Preparing sizes the ring buffers and marks the
 * rate-dependent knob values as stale, so the next processed frame derives the depths and
 * coefficients for the new rate. Each frame is written first, then read back at a moving distance,
 * attenuated, filtered and blended with the dry input. Both channels share the write position, the
 * modulation phases and the dropout gain, while each keeps its own buffer and filter state.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Worn cassette: saturated onto a short tape buffer, read back through wow and flutter, with
// random dropouts and a roll-off of the highs. The dropout generator restarts from its seed at
// every reset, so a render repeats exactly.
class CassetteLoFiDSP
{
public:
    static constexpr FXModuleInfo info {FX_CASSETTE,
                                        "cassette",
                                        "CHOW CASSETTE",
                                        "CHOW CASSETTE",
                                        "LO-FI TAPE WEAR",
                                        {"WOW", "FLUTTER", "DROPOUT", "TONE", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"CHOW CASSETTE", "LO-FI TAPE WEAR", 235.0f, FXFamily::Delays, 2,
                                         "Chow Cassette", "Chow Cassette (Lo-Fi Tape Wear & Wow)"}};

    static constexpr std::uint32_t seed = 123456789u;

    // Message thread only: 50 ms of tape at the prepared rate, at least 2048 samples.
    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        const auto n = static_cast<std::uint64_t>(std::floor(0.05 * sampleRate));
        // The longest read distance is about 20 ms (15 base, 3.8 wow, 1.3 flutter), so the ring
        // must stay longer than that. At 44.1 kHz it holds 2205 samples against a reach of about
        // 884.
        bufferLength = n >= 2049 ? n : 2048;
        bufferL.assign(static_cast<size_t>(bufferLength), 0.0f);
        bufferR.assign(static_cast<size_t>(bufferLength), 0.0f);
        wowIncrement = 2.0 * pi * 0.65 / sampleRate;
        flutterIncrement = 2.0 * pi * 9.2 / sampleRate;
        // Knob 2 is left out because the dropout amount is a plain ratio that does not involve the
        // rate.
        knobs[0] = knobs[1] = knobs[3] = -1.0f; // depths and the tone coefficient depend on the rate
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeIndex = 0;
        wowPhase = flutterPhase = 0.0;
        toneL = toneR = 0.0f;
        dropoutGain = 1.0f;
        dropoutCounter = 0;
        randomState = seed;
    }

    std::size_t tailSamples() const noexcept { return bufferL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        // Until prepare has run there is no buffer to index and the modulo in readAt would divide
        // by zero, so the input passes through unchanged.
        if (bufferLength == 0)
            return;
        updateSettings(p1, p2, p3, p4);
        const float mix = knob(p5) / 10.0f;

        constexpr double twoPi = 2.0 * pi;
        wowPhase += wowIncrement;
        if (wowPhase >= twoPi)
            wowPhase -= twoPi;
        flutterPhase += flutterIncrement;
        if (flutterPhase >= twoPi)
            flutterPhase -= twoPi;

        bufferL[writeIndex] = fastTanh(1.35f * l);
        bufferR[writeIndex] = fastTanh(1.35f * r);

        const auto wow = static_cast<float>(wowDepth * (std::sin(wowPhase) + 0.35 * std::sin(2.37 * wowPhase)));
        const auto fl =
            static_cast<float>(flutterDepth * (std::sin(flutterPhase) + 0.4 * std::sin(1.73 * flutterPhase)));
        // With both depths at full the delay still stays near 10 ms or more, so the read point
        // never overtakes the write position.
        float readL = readAt(bufferL, static_cast<float>(writeIndex) - (wow + baseDelay + fl));
        // Flutter enters with the opposite sign here, so one channel's delay shortens while the
        // other's lengthens; wow moves both the same way.
        float readR = readAt(bufferR, static_cast<float>(writeIndex) - (0.95f * wow + baseDelay - 0.9f * fl));
        // Advances only after both reads, which measure their delay from the sample just written.
        writeIndex = writeIndex + 1 == bufferLength ? 0 : writeIndex + 1;

        if (dropoutAmount > 0.05f)
        {
            if (dropoutCounter > 0)
            {
                --dropoutCounter;
                // Glides towards a quarter of full level, closing about 2 % of the gap per sample;
                // recovery below uses 0.5 %, so levels fall faster than they return.
                dropoutGain += 0.02f * (0.25f - dropoutGain);
            }
            else
            {
                const std::uint32_t state = lcgNext(randomState);
                const float s = static_cast<float>(state & 0x7FFFFFFFu) * 4.656612873077393e-10f; // 2^-31
                const float chance = 0.0006f * dropoutAmount;
                // Given a hit, s / chance is spread evenly over 0 to 1, so the same draw also sets
                // the length. With DROPOUT at 10 the chance is 0.0006; a draw of 0.0003 gives 0.5,
                // hence 30 ms or about 1323 samples at 44.1 kHz.
                if (chance > s)
                {
                    // 10 to 50 ms, the first sample of it taken at once
                    dropoutCounter = static_cast<std::int32_t>(
                        std::floor((static_cast<double>(s / chance) * 0.04 + 0.01) * sampleRate));
                    --dropoutCounter;
                    dropoutGain += 0.02f * (0.25f - dropoutGain);
                }
                else
                {
                    dropoutGain += 0.005f * (1.0f - dropoutGain);
                }
            }
            readL *= dropoutGain;
            readR *= dropoutGain;
        }

        toneL += toneCoefficient * (readL - toneL);
        toneR += toneCoefficient * (readR - toneR);
        l = l * (1.0f - mix) + toneL * toneGain * mix;
        r = r * (1.0f - mix) + toneR * toneGain * mix;
    }

    double sampleRate = 44100.0;
    std::uint64_t bufferLength = 0;
    std::vector<float> bufferL, bufferR;
    std::uint64_t writeIndex = 0;
    double wowPhase = 0.0;     // radians
    double flutterPhase = 0.0; // radians
    float toneL = 0.0f;
    float toneR = 0.0f;
    float dropoutGain = 1.0f;
    std::int32_t dropoutCounter = 0;
    std::uint32_t randomState = seed;

private:
    static constexpr double pi = 3.14159265358979323846;
    // Limits a knob to 0..10; NaN fails the first comparison and becomes 0, which keeps it out of
    // the read position.
    static float knob(float p) noexcept { return p > 0.0f ? (p < 10.0f ? p : 10.0f) : 0.0f; }

    // Linear read; the position is brought into the buffer by adding its length.
    float readAt(const std::vector<float>& b, float position) const noexcept
    {
        const auto n = static_cast<float>(bufferLength);
        while (position < 0.0f)
            position += n;
        const float base = std::floor(position);
        // Adding the length to a tiny negative position can round to exactly the length in float;
        // the modulo turns that into index 0.
        const auto i = static_cast<size_t>(static_cast<std::uint64_t>(base) % bufferLength);
        const size_t j = i + 1 == bufferLength ? 0 : i + 1;
        const float t = position - base;
        return (1.0f - t) * b[i] + t * b[j];
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            wowDepth = 0.0028 * sampleRate * static_cast<double>(knob(p1)) / 10.0;
            // Depends on the rate alone, and is refreshed here because prepare invalidates this
            // knob.
            baseDelay = static_cast<float>(0.015 * sampleRate);
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            flutterDepth = 0.0009 * sampleRate * static_cast<double>(knob(p2)) / 10.0;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            dropoutAmount = knob(p3) / 10.0f;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            const float d = knob(p4) / 10.0f;
            // Higher TONE is darker: the corner falls from 16 kHz to 4.5 kHz. At 44.1 kHz the raw
            // value runs from about 2.28, clamped to 0.85, down to 0.64; the upper clamp keeps the
            // one-pole stable and free of overshoot.
            toneCoefficient = std::clamp(
                static_cast<float>((16000.0 - 11500.0 * static_cast<double>(d)) * 6.283185 / sampleRate), 0.02f, 0.85f);
            toneGain = 1.0f + 0.15f * d;
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    double wowDepth = 0.0;
    double flutterDepth = 0.0;
    double wowIncrement = 0.0;
    double flutterIncrement = 0.0;
    float baseDelay = 0.015f * 44100.0f;
    float dropoutAmount = 0.0f;
    float toneCoefficient = 0.85f;
    float toneGain = 1.0f;
};

} // namespace VynDSP
