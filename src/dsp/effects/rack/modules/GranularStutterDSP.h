/*
 * Cuts time into slices with slicePhase, which counts samples and forces a choice on reaching
 * sliceLength: replay the marked stretch or mark a new one. A capture copies nothing; captureIndex
 * records where the slice ends in the ring, which process keeps filling with input. Each frame
 * then reads the ring at a bent position, fades it near the slice edges and saturates it. RATE and
 * JITTER take effect at the next capture, while PITCH DROP acts at once.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/GranularCore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace VynDSP
{

// One captured slice of the input repeated BURST times before a new one is taken, each repeat
// faded in and out; PITCH DROP bends the playback speed across the slice (down or up).
class GranularStutterDSP
{
public:
    static constexpr FXModuleInfo info {FX_STUTTER,
                                        "stutter",
                                        "GRAIN STUTTER",
                                        "GRAIN STUTTER",
                                        "CHOPPER & GLITCH",
                                        {"RATE", "BURST", "JITTER", "PITCH DROP", "MIX"},
                                        granular::minimumMix,
                                        FXMeter::None,
                                        true,
                                        {"GRAIN STUTTER", "CHOPPER & GLITCH", 245.0f, FXFamily::Granular, 3,
                                         "Grain Stutter", "Grain Stutter (Rhythm Glitch Chopper)"}};

    static constexpr std::uint32_t seed = 5551212u;

    void prepare(double rate)
    {
        ring.prepare(rate, 2.0);
        reset();
    }

    void reset() noexcept
    {
        ring.clear();
        captureIndex = 0;
        slicePhase = 0.0f;
        sliceLength = 2048.0f;
        repeatCounter = 0;
        randomState = seed;
    }

    std::size_t tailSamples() const noexcept { return static_cast<std::size_t>(ring.length()); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = granular::mixOf(p5);
        if (ring.empty() || mix < granular::minimumMix)
            return;
        const std::uint64_t written = ring.push(l, r);
        const float sr = static_cast<float>(ring.sampleRate);

        slicePhase += 1.0f;
        const float u = (p4 - 5.0f) / 5.0f;
        if (slicePhase >= sliceLength)
        {
            slicePhase = 0.0f;
            const std::int32_t repeats = repeatCounter++;
            // The count is compared before its increment: BURST 5 gives floor(7.5) = 7, so counts
            // 0 to 6 replay and 7 captures, making eight plays. BURST 0 captures at every
            // boundary.
            if (static_cast<float>(repeats) >= std::floor(p2 / 10.0f * 15.0f))
            {
                repeatCounter = 0;
                captureIndex = written;
                const float r1 = granular::unitDraw(lcgNext(randomState));
                const float ms = 20.0f + 43.0f * p1;
                // 20 to 450 ms, varied by up to 30 percent either way: RATE 5 is 235 ms, and
                // JITTER 10 with r1 = 0 shortens it to 0.7 * 235 = 164.5 ms.
                const float length = (1.0f + (r1 - 0.5f) * p3 / 10.0f * 0.6f) * ms * sr / 1000.0f;
                // Longer than the buffer would read over the write head; a NaN knob gives the floor.
                sliceLength = std::clamp(length, 64.0f, 1.9f * sr);
                if (!(sliceLength >= 64.0f))
                    sliceLength = 64.0f;
            }
        }

        const float f = std::clamp(slicePhase / std::max(sliceLength, 1.0f), 0.0f, 1.0f);
        // This factor scales the whole distance from the slice start, not one step. With u = -1
        // the read ends 0.35 of the way in; with u = 1 it is 0.7125 in at the halfway point and
        // ends at the capture point.
        const float speed = u < 0.0f ? 1.0f + 0.65f * u * f : (u > 0.0f ? 1.0f + 0.85f * u * (1.0f - f) : 1.0f);
        float vl = 0.0f, vr = 0.0f;
        ring.read(static_cast<float>(captureIndex) - sliceLength + std::max(speed, 0.2f) * slicePhase, vl, vr);

        // The 15 percent limit keeps the two fades from meeting in short slices; a 64-sample slice
        // gets 9.6 samples for each.
        const float fade = std::min(0.005f * sr, 0.15f * sliceLength);
        float gain = 1.0f;
        if (slicePhase < fade)
            gain = 0.5f * (1.0f - std::cos(3.14159265f * slicePhase / fade));
        else if (slicePhase > sliceLength - fade)
            gain = 0.5f * (1.0f - std::cos(3.14159265f * (sliceLength - slicePhase) / fade));

        const float wetL = fastTanh(1.1f * vl * gain);
        const float wetR = fastTanh(1.1f * vr * gain);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    granular::StereoRing ring;
    std::uint64_t captureIndex = 0;
    float slicePhase = 0.0f;
    float sliceLength = 2048.0f;
    std::int32_t repeatCounter = 0;
    std::uint32_t randomState = seed;
};

} // namespace VynDSP
