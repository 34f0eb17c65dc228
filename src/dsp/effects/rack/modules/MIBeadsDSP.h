/*
 * Records a stereo input into a ring buffer and overlays short windowed snippets of it. A process
 * call stores one sample, starts a grain if one is due and a slot is free, sums the playing grains
 * and mixes them with the input. A grain takes its start point, length and speed from the settings
 * when it starts, so turning a knob leaves sounding grains alone. prepare has to run first, since
 * process returns the input unchanged while the buffers are empty.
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

// Bead granulator: at a steady interval one of eight short Hann-windowed grains starts 50 ms to
// 1.2 s behind the input, randomly panned, replayed up to an octave up or down.
class MIBeadsDSP
{
public:
    static constexpr FXModuleInfo info {FX_BEADS,
                                        "beads",
                                        "MI BEADS",
                                        "MI BEADS",
                                        "GRANULAR TEXTURE",
                                        {"TIME", "SIZE", "DENSITY", "PITCH", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"MI BEADS", "GRANULAR TEXTURE", 255.0f, FXFamily::Delays, 6,
                                         "MI Beads Granular", "MI Beads (Next-Gen Granular Texture)"}};

    static constexpr int maxGrains = 8;
    static constexpr std::uint32_t seed = 123456789u;

    struct Grain
    {
        float position = 0.0f; // samples
        float rate = 1.0f;
        std::int32_t age = 0;    // samples
        std::int32_t length = 0; // samples
        float gainL = 0.5f;
        float gainR = 0.5f;
        bool active = false;
    };

    // Message thread only: a power-of-two history of at least 2.2 s (plus a margin) at the rate.
    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        const auto needed = static_cast<std::uint64_t>(std::floor(2.2 * sampleRate)) + 64;
        // A power-of-two length lets indices wrap with the mask. At 44100, 97020 + 64 = 97084
        // samples are needed, so 65536 doubles once to 131072.
        std::uint64_t length = 65536;
        while (length < needed)
            length *= 2;
        bufferL.assign(static_cast<size_t>(length), 0.0f);
        bufferR.assign(static_cast<size_t>(length), 0.0f);
        mask = length - 1;
        knobs[0] = knobs[1] = knobs[2] = -1.0f; // offsets, lengths and interval depend on the rate
        reset();
    }

    // The grains keep their position, rate and gains; only their active flags are cleared.
    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeIndex = 0;
        spawnCounter = 0;
        // Restarting from the same seed makes the pan sequence repeat after a reset.
        randomState = seed;
        for (auto& g : grains)
            g.active = false;
    }

    std::size_t tailSamples() const noexcept { return bufferL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        if (bufferL.empty())
            return;
        updateSettings(p1, p2, p3, p4);
        const float mix = knob(p5) / 10.0f;

        bufferL[writeIndex] = l;
        bufferR[writeIndex] = r;
        writeIndex = (writeIndex + 1) & mask;

        const auto n = static_cast<float>(bufferL.size());
        if (++spawnCounter >= spawnInterval)
        {
            // Cleared before the search for a slot: if all eight are busy, this grain is dropped,
            // no random number is drawn and the next attempt comes a whole interval later.
            spawnCounter = 0;
            for (auto& g : grains)
            {
                if (g.active)
                    continue;
                const std::uint32_t state = lcgNext(randomState);
                g.active = true;
                g.age = 0;
                g.length = grainLength;
                // writeIndex has already moved past the newest sample. At index 1000 with an
                // offset of 2205 the position is -1205, which wraps to 129867 in a buffer of
                // 131072.
                float position = static_cast<float>(writeIndex) - startOffset;
                while (position < 0.0f)
                    position += n;
                g.position = position;
                g.rate = rate;
                // The low 16 bits pick an angle within about a quarter turn, and cosine and sine
                // keep the summed power of both sides at 1. A value of 32768 gives 0.785 rad,
                // about 0.707 on both sides.
                const float a = static_cast<float>(state & 0xFFFFu) / 65536.0f * 1.57079f;
                g.gainL = std::cos(a);
                g.gainR = std::sin(a);
                break;
            }
        }

        float sumL = 0.0f, sumR = 0.0f;
        for (auto& g : grains)
        {
            if (!g.active)
                continue;
            // The Hann window is 0 at age 0, 1 halfway and near 0 at the end, so a grain fades in
            // and out without a click. The length is at least 64, so the division is defined.
            const float window =
                0.5f * (1.0f - std::cos(static_cast<float>(g.age) * 6.28318f / static_cast<float>(g.length)));
            const float base = std::floor(g.position);
            const auto i = static_cast<size_t>(static_cast<std::uint64_t>(base) & mask);
            const auto j = static_cast<size_t>((i + 1) & mask);
            const float t = g.position - base;
            sumL += g.gainL * window * ((1.0f - t) * bufferL[i] + t * bufferL[j]);
            sumR += g.gainR * window * ((1.0f - t) * bufferR[i] + t * bufferR[j]);
            g.position += g.rate;
            // The rate is at most 2, so the position passes n by less than 2 and one subtraction
            // is enough.
            if (g.position >= n)
                g.position -= n;
            if (++g.age >= g.length)
                g.active = false;
        }

        l = l * (1.0f - mix) + 0.75f * sumL * mix;
        r = r * (1.0f - mix) + 0.75f * sumR * mix;
    }

    int activeGrains() const noexcept
    {
        int count = 0;
        for (const auto& g : grains)
            count += g.active ? 1 : 0;
        return count;
    }

    double sampleRate = 44100.0;
    std::vector<float> bufferL, bufferR;
    std::uint64_t mask = 65535;
    std::uint64_t writeIndex = 0;
    std::int32_t spawnCounter = 0;
    std::uint32_t randomState = seed;
    Grain grains[maxGrains];

private:
    static float knob(float p) noexcept { return p > 0.0f ? (p < 10.0f ? p : 10.0f) : 0.0f; }

    // Keeps lengths and intervals above zero and within the int32 range. NaN fails the comparison
    // and yields 64.
    static std::int32_t atLeast64(double samples) noexcept
    {
        const double v = std::floor(samples);
        return v >= 65.0 ? static_cast<std::int32_t>(std::min(v, 1.0e9)) : 64;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            startOffset = static_cast<float>((0.05 + 0.115 * static_cast<double>(knob(p1))) * sampleRate);
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            grainLength = atLeast64((0.02 + 0.038 * static_cast<double>(knob(p2))) * sampleRate);
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            // At 44100 the interval shrinks from 3528 samples at DENSITY 0 to about 176 at 10,
            // where 5 % of the 80 ms remains.
            spawnInterval = atLeast64(0.08 * sampleRate * (1.0 - 0.095 * static_cast<double>(knob(p3))));
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            // Not tied to the sample rate, so prepare leaves this cache entry alone. Knob 7.5
            // gives 2.5 * 2.4 / 12 = 0.5 octave, a rate of about 1.414.
            rate = std::exp2((knob(p4) - 5.0f) * 2.4f / 12.0f); // 12 semitones down to 12 up
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float startOffset = 0.05f * 44100.0f;
    std::int32_t grainLength = 64;
    std::int32_t spawnInterval = 64;
    float rate = 1.0f;
};

} // namespace VynDSP
