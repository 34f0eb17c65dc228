/*
 * Chops the stereo input into overlapping grains and blends their saturated sum with the dry
 * signal, one sample per call. prepare has to run first, since process leaves the input untouched
 * while the ring is empty. Each call stores the dry input in the ring, lets spawnCounter decide
 * whether spawn should fill a free grain slot, then sums the grains. The wet signal is not written
 * to the ring, so there is no feedback.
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

// Slices of the recent input played backwards or forwards at a stretched speed. REV RATIO sets
// the share of reversed slices; a reversed slice starts at the write head and walks back into
// the past, a forward one starts far enough back to end near the write head.
class ReverseWarpDSP
{
public:
    static constexpr FXModuleInfo info {FX_REVERSE_WARP,
                                        "reverse_warp",
                                        "REVERSE WARP",
                                        "REVERSE WARP",
                                        "REVERSE TIME-STRETCH",
                                        {"REV RATIO", "SLICE", "SPEED", "BLUR", "MIX"},
                                        granular::minimumMix,
                                        FXMeter::None,
                                        true,
                                        {"REVERSE WARP", "REVERSE TIME-STRETCH", 250.0f, FXFamily::Granular, 2,
                                         "Reverse Warp", "Reverse Warp (Reverse & Time-Stretch)"}};

    static constexpr std::uint32_t seed = 987654321u;

    ReverseWarpDSP() noexcept { granular::resetGrains(grains, 2000.0f, true); }

    void prepare(double rate)
    {
        ring.prepare(rate, 2.5);
        reset();
    }

    void reset() noexcept
    {
        ring.clear();
        spawnCounter = 0;
        // Going back to the fixed seed makes the random draws repeat after every reset.
        randomState = seed;
        granular::resetGrains(grains, 2000.0f, true);
    }

    std::size_t tailSamples() const noexcept { return static_cast<std::size_t>(ring.length()); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = granular::mixOf(p5);
        // This return also skips the push, so when the mix rises again the ring still holds audio
        // from before the pause.
        if (ring.empty() || mix < granular::minimumMix)
            return;
        ring.push(l, r);

        // Two straight pieces meet at 1: p3 of 0 gives 0.5, 5 gives 1 and 10 gives 2.
        const float speed = p3 < 5.0f ? p3 / 5.0f * 0.5f + 0.5f : (p3 - 5.0f) / 5.0f + 1.0f;
        const float slice = static_cast<float>(ring.sampleRate) * (p2 / 10.0f * 810.0f + 40.0f) * 0.001f;
        // With p2 at 5 and 48 kHz a slice is 445 ms, or 21360 samples; p4 at 5 divides that by
        // 3.25, for an interval of 6572.
        const float u = std::floor(slice / (p4 / 10.0f * 3.5f + 1.5f));
        // The cap keeps the cast inside the int32 range, and a NaN fails the comparison and takes
        // 48.
        const std::int32_t interval = u >= 49.0f ? static_cast<std::int32_t>(std::min(u, 1.0e7f)) : 48;
        if (granular::spawnDue(spawnCounter, interval))
            spawn(p1, slice, speed);

        float sumL = 0.0f, sumR = 0.0f;
        granular::readGrains(ring, grains, sumL, sumR);
        const float wetL = fastTanh(0.6f * sumL);
        const float wetR = fastTanh(0.6f * sumR);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    granular::StereoRing ring;
    std::int32_t spawnCounter = 0;
    std::uint32_t randomState = seed;
    granular::Grain grains[8];

private:
    void spawn(float p1, float slice, float speed) noexcept
    {
        const int index = granular::freeGrain(grains);
        if (index < 0)
            return;
        float r1 = 0.0f, r2 = 0.0f;
        granular::drawTwo(randomState, r1, r2);
        const float q = std::clamp(p1 / 10.0f, 0.0f, 1.0f);
        auto& g = grains[index];
        g.active = true;
        g.age = 0.0f;
        // Near the ends of the knob the draw is ignored: from 0.95 up every slice is reversed, up
        // to 0.05 none is.
        g.reverse = q >= 0.95f || (q > 0.05f && q > r1);
        g.length = slice * (0.9f + 0.2f * r2);
        g.rate = speed;
        // A forward slice needs g.length * speed samples of past audio, so a fast one has to start
        // further back.
        const float reach = g.reverse ? 64.0f * r2 : g.length * speed;
        const auto back = static_cast<std::uint64_t>(std::floor(reach + 32.0f));
        const std::uint64_t n = ring.mask + 1u;
        // Adding n before subtracting keeps the unsigned difference from going below zero, and
        // capping back at the mask limits the reach to one turn of the ring.
        g.start = static_cast<float>((ring.writeIndex + n - std::min(back, ring.mask)) & ring.mask);
        g.setPan(0.2f + 0.6f * r2);
    }
};

} // namespace VynDSP
