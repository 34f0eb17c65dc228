/*
 * Plays a cloud of short grains taken from around a moving position in a recorded ring, then tilts
 * its tone, saturates it and blends it with the dry input. process either records and keeps the
 * scan position at the write index, or, once frozen, stops recording and lets the position drift.
 * spawn starts grains near that position, and the summed grains pass through tilt, which relies on
 * the low-pass states updated just before it. prepare has to run first, as an empty ring leaves
 * the input unchanged.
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

// A grain cloud around a scan position. With FREEZE up the buffer stops being written and the
// cloud plays what it holds, DRIFT walking the scan position through it; TILT EQ leans the
// cloud's tone darker or brighter around a 900 Hz split.
class SpectralFreezeDSP
{
public:
    static constexpr FXModuleInfo info {FX_FREEZE,
                                        "freeze",
                                        "SPECTRAL FREEZE",
                                        "SPECTRAL FREEZE",
                                        "DRONE & INFINITE CLOUD",
                                        {"FREEZE", "DENSITY", "DRIFT", "TILT EQ", "MIX"},
                                        granular::minimumMix,
                                        FXMeter::None,
                                        true,
                                        {"SPECTRAL FREEZE", "DRONE & INFINITE CLOUD", 255.0f, FXFamily::Granular, 4,
                                         "Spectral Freeze", "Spectral Freeze (Drone Cloud)"}};

    static constexpr std::uint32_t seed = 7771234u;

    SpectralFreezeDSP() noexcept { granular::resetGrains(grains, 4000.0f); }

    void prepare(double rate)
    {
        ring.prepare(rate, 2.5);
        // ring.sampleRate is read only after ring.prepare, so the step follows the ring's own
        // rate; at 48 kHz it is about 0.118.
        toneCoefficient =
            std::clamp(static_cast<float>(2.0 * 3.14159265358979323846 * 900.0 / ring.sampleRate), 0.01f, 0.45f);
        reset();
    }

    void reset() noexcept
    {
        ring.clear();
        frozen = false;
        scanPosition = 0.0f;
        spawnCounter = 0;
        randomState = seed;
        toneL = toneR = 0.0f;
        granular::resetGrains(grains, 4000.0f);
    }

    // Frozen, the cloud plays what the buffer holds for as long as FREEZE stays up.
    std::size_t tailSamples() const noexcept
    {
        return frozen ? fxTailForever : static_cast<std::size_t>(ring.length());
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = granular::mixOf(p5);
        // Nothing moves while bypassed, the frozen flag included, so a change of p1 takes effect
        // at the first sample with enough mix.
        if (ring.empty() || mix < granular::minimumMix)
            return;
        const float sr = static_cast<float>(ring.sampleRate);
        const float n = ring.length();

        if (p1 >= 5.0f)
        {
            // Only the first frozen sample takes the write index; repeating it would cancel the
            // drift on each call.
            if (!frozen)
            {
                frozen = true;
                scanPosition = static_cast<float>(ring.writeIndex);
            }
        }
        else
        {
            frozen = false;
            ring.push(l, r);
            scanPosition = static_cast<float>(ring.writeIndex);
        }
        // Drift adds up only while frozen, since live recording resets the position each sample.
        // At p3 = 5 it moves 0.225 samples per sample, or 10800 per second at 48 kHz.
        scanPosition += 0.045f * p3;
        if (scanPosition >= n)
            scanPosition -= n;
        if (!(scanPosition >= 0.0f && scanPosition < n)) // a NaN or negative DRIFT stays in the buffer
            scanPosition = 0.0f;

        const int d = std::clamp(static_cast<int>(std::floor(std::clamp(p2, 0.0f, 10.0f) / 10.0f * 8.0f)), 0, 8);
        // p2 = 5 gives d = 4, so at 48 kHz the spacing is 2880 / 8 = 360 samples. The same d + 4,
        // from 4 to 12, goes to spawn as the slot count and stays within the 12 grains.
        const float spacing = std::floor(0.06f * sr / static_cast<float>(d + 4));
        const std::int32_t interval = spacing >= 65.0f ? static_cast<std::int32_t>(std::min(spacing, 1.0e7f)) : 64;
        if (granular::spawnDue(spawnCounter, interval))
            spawn(static_cast<size_t>(d + 4), sr);

        float sumL = 0.0f, sumR = 0.0f;
        granular::readGrains(ring, grains, sumL, sumR);
        // The low-passes run even when tilt returns its input unchanged, so their states are
        // current once p4 leaves the middle.
        toneL += toneCoefficient * (sumL - toneL);
        toneR += toneCoefficient * (sumR - toneR);
        sumL = tilt(sumL, toneL, p4);
        sumR = tilt(sumR, toneR, p4);

        const float wetL = fastTanh(0.55f * sumL);
        const float wetR = fastTanh(0.55f * sumR);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    granular::StereoRing ring;
    bool frozen = false;
    float scanPosition = 0.0f;
    std::int32_t spawnCounter = 0;
    std::uint32_t randomState = seed;
    float toneL = 0.0f, toneR = 0.0f;
    granular::Grain grains[12];

private:
    static float tilt(float sum, float low, float p4) noexcept
    {
        // At p4 = 0 the low part is scaled by 2.2 and the rest by 0.3; at 10 the factors are 0.4
        // and 2.4. Between 4.8 and 5.2 the sum passes through unaltered.
        if (p4 < 4.8f)
        {
            const float t = (5.0f - p4) / 5.0f;
            return low * (1.0f + 1.2f * t) + (sum - low) * (1.0f - 0.7f * t);
        }
        if (p4 > 5.2f)
        {
            const float t = (p4 - 5.0f) / 5.0f;
            return low * (1.0f - 0.6f * t) + (sum - low) * (1.0f + 1.4f * t);
        }
        return sum;
    }

    void spawn(size_t searched, float sr) noexcept
    {
        const int index = granular::freeGrain(grains, searched);
        // With no free slot the due grain is dropped. Filling all d + 4 slots takes about 60 ms,
        // less than the 80 ms base length of a grain, so the slot count rather than the spacing
        // tends to limit the cloud.
        if (index < 0)
            return;
        float r1 = 0.0f, r2 = 0.0f;
        granular::drawTwo(randomState, r1, r2);
        auto& g = grains[index];
        g.active = true;
        g.age = 0.0f;
        g.length = (0.08f + 0.27f * r1) * sr;
        // For r2 from 0 to 1 the start lies up to 0.4 s either side of the scan position, and it
        // is stored without wrapping.
        g.start = scanPosition + (r2 - 0.5f) * 0.8f * sr;
        // r1 sets both length and pitch: a value of 1 gives 0.35 s at a rate of 1.006, about 10
        // cents sharp.
        g.rate = 1.0f + (r1 - 0.5f) * 0.012f;
        g.setPan(0.15f + 0.7f * r2);
    }

    float toneCoefficient = 0.12f;
};

} // namespace VynDSP
