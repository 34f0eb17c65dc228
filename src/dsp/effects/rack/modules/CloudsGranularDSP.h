/*
 * Records the input as mono into a circular history and plays overlapping fragments of it back in
 * stereo. Each process call stores one sample, starts at most one grain when the accumulator says
 * one is due, then sums every active grain through its window. A grain fixes its length, speed,
 * start and pan when it starts, so knob changes reach later grains only. prepare must come first,
 * because process passes the input through while the buffer is empty.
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

// Granular cloud: up to sixteen Hann-windowed grains, randomly sized and panned, replay the last
// two seconds of the mono input at a common pitch; SCATTER moves their start back in time.
class CloudsGranularDSP
{
public:
    static constexpr FXModuleInfo info {FX_CLOUDS,
                                        "clouds",
                                        "CLOUDS GRAIN",
                                        "CLOUDS",
                                        "",
                                        {"SIZE", "DENSITY", "PITCH", "SCATTER", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"CLOUDS", "GRANULAR TEXTURE", 250.0f, FXFamily::Delays, 5,
                                         "MI Clouds Granular", "MI Clouds (Granular Texture)"}};

    static constexpr int maxGrains = 16;

    struct Grain
    {
        bool active = false;
        float start = 0.0f;  // buffer position of the grain's first sample
        float length = 0.0f; // samples
        float age = 0.0f;    // samples played
        float rate = 1.0f;   // playback speed
        float gainL = 0.5f;
        float gainR = 0.5f;
    };

    // Message thread only: the history holds 2 s at the prepared rate. The generator runs on, so
    // the grains do not repeat after a preparation.
    void prepare(double rate)
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        bufferLength = static_cast<size_t>(2.0 * sampleRate);
        buffer.assign(bufferLength, 0.0f);
        knobs[0] = knobs[1] = -1.0f; // grain length and spawn rate depend on the rate
        reset();
    }

    void reset() noexcept
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
        spawnAccumulator = 0.0f;
        for (auto& g : grains)
            g = Grain {};
    }

    // Grains read anywhere in the history.
    std::size_t tailSamples() const noexcept { return bufferLength; }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        // The negated comparison also returns for a NaN mix.
        if (!(mix >= info.bypassBelowMix) || buffer.empty())
            return;
        updateSettings(p1, p2, p3, p4);

        buffer[writeIndex] = (l + r) * 0.5f;
        writeIndex = writeIndex + 1 == bufferLength ? 0 : writeIndex + 1;

        const float length = static_cast<float>(bufferLength);
        spawnAccumulator += spawnIncrement;
        if (spawnAccumulator >= 1.0f)
        {
            // Subtracting 1 keeps the fraction, so the average rate stays exact. If all sixteen
            // slots are busy the due grain is dropped: full DENSITY and SIZE would ask for about
            // 123 at once.
            spawnAccumulator -= 1.0f;
            for (auto& g : grains)
            {
                if (g.active)
                    continue;
                const std::uint32_t s1 = lcgNext(randomState);
                const std::uint32_t s2 = lcgNext(randomState);
                const std::uint32_t s3 = lcgNext(randomState);
                // The low 16 bits give a value from 0 up to but not including 1; the three draws
                // set length, scatter and pan.
                const float r1 = static_cast<float>(s1 & 0xFFFFu) / 65536.0f;
                const float r2 = static_cast<float>(s2 & 0xFFFFu) / 65536.0f;
                const float r3 = static_cast<float>(s3 & 0xFFFFu) / 65536.0f;
                g.active = true;
                g.age = 0.0f;
                g.length = grainLength * (0.8f + 0.4f * r1);
                g.rate = ratio;
                // Starting a full grain length back is just enough at the highest pitch: at double
                // speed the read reaches the write position as the grain ends. The oldest read, at
                // half speed with full scatter, lies about 1.54 s back, inside the 2 s history.
                // Adding the buffer length first keeps the fmod argument positive.
                float start =
                    std::fmod(static_cast<float>(writeIndex) - g.length - r2 * scatter * length + length, length);
                if (start < 0.0f)
                    start += length;
                g.start = start;
                const float theta = r3 * 1.5707964f;
                // Cosine and sine of one angle keep the grain's power constant across the field.
                g.gainL = std::cos(theta);
                g.gainR = std::sin(theta);
                break;
            }
        }

        float accL = 0.0f, accR = 0.0f;
        for (auto& g : grains)
        {
            if (!g.active)
                continue;
            // The position is worked out from the age each time, so rounding errors do not pile up
            // over a long grain.
            float pos = std::fmod(g.rate * g.age + g.start, length);
            if (pos < 0.0f)
                pos += length;
            // The remainder guards against a position that rounds up to the buffer length itself.
            const size_t i0 = static_cast<size_t>(pos) % bufferLength;
            const size_t i1 = i0 + 1 == bufferLength ? 0 : i0 + 1;
            const float v = buffer[i0] + (buffer[i1] - buffer[i0]) * (pos - std::floor(pos));
            // The window is 0 at age 0 and returns towards 0 at the full length, so grains begin
            // and end without a click.
            const float w = 0.5f * (1.0f - std::cos(6.2831855f * g.age / g.length));
            accL += w * v * g.gainL;
            accR += w * v * g.gainR;
            g.age += 1.0f;
            if (g.age >= g.length)
                g.active = false;
        }

        // Lowers the sum before saturation, since many grains can overlap.
        const float wetL = fastTanh(0.38f * accL);
        const float wetR = fastTanh(0.38f * accR);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    int activeGrains() const noexcept
    {
        int n = 0;
        for (const auto& g : grains)
            n += g.active ? 1 : 0;
        return n;
    }

    double sampleRate = 44100.0;
    size_t bufferLength = 88200;
    std::vector<float> buffer; // mono input history
    size_t writeIndex = 0;
    float spawnAccumulator = 0.0f; // a grain is due each time it reaches 1
    std::uint32_t randomState = 123456789u;
    Grain grains[maxGrains];

private:
    // Limits a knob to 0..10; a NaN fails the first comparison and becomes 0.
    static float knob(float p) noexcept { return p > 0.0f ? (p < 10.0f ? p : 10.0f) : 0.0f; }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        const float srf = static_cast<float>(sampleRate);
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            // SIZE 5 gives 160 ms, or 7056 samples at 44.1 kHz.
            grainLength = (20.0f + 280.0f * knob(p1) / 10.0f) * srf / 1000.0f; // 20..300 ms before spread
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            spawnIncrement = (100.0f / srf) * (0.1f + 4.0f * knob(p2) / 10.0f); // 10..410 grains a second
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            // PITCH 5 gives exactly 1, the original pitch; 7.5 gives 1.414, half an octave up.
            ratio = std::exp2(2.0f * knob(p3) / 10.0f - 1.0f); // an octave down to an octave up
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            scatter = knob(p4) / 10.0f * 0.5f; // up to half the history back
        }
    }

    // One entry per knob, so moving one control recomputes only its own value. The start value
    // lies outside the knob range and forces the first computation.
    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float grainLength = 882.0f;
    float spawnIncrement = 0.0f;
    float ratio = 1.0f;
    float scatter = 0.0f;
};

} // namespace VynDSP
