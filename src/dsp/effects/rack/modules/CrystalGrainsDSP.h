/*
 * Runs a granular pitch shifter inside a feedback loop, so repeats are transposed again on each
 * pass. process filters the previous wet sample, pushes it with the new input into the ring,
 * starts a grain if one is due, and sums the active grains into the next wet sample. That
 * one-sample memory closes the loop, so the order of these steps matters. prepare must run before
 * audio is processed, because an empty ring makes process return early.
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

// Pitch-shifting grains with a band-limited feedback path: the wet output, low-passed at 8 kHz
// and low-cut at 140 Hz, is saturated back into the buffer, so shifted grains climb into a
// shimmer. Even grains are detuned up and panned left, odd grains down and right.
class CrystalGrainsDSP
{
public:
    static constexpr FXModuleInfo info {FX_CRYSTAL,
                                        "crystal",
                                        "CRYSTAL GRAINS",
                                        "CRYSTAL GRAINS",
                                        "SHIMMER & HARMONIZER",
                                        {"PITCH", "SIZE", "FEEDBK", "DETUNE", "MIX"},
                                        granular::minimumMix,
                                        FXMeter::None,
                                        true,
                                        {"CRYSTAL GRAINS", "SHIMMER & HARMONIZER", 255.0f, FXFamily::Granular, 1,
                                         "Crystal Grains", "Crystal Grains (Pitch Shimmer)"}};

    static constexpr std::uint32_t seed = 19840916u;
    static constexpr float intervals[7] = {-12.0f, -7.0f, 0.0f, 7.0f, 12.0f, 19.0f, 24.0f};

    CrystalGrainsDSP() noexcept { granular::resetGrains(grains, 1000.0f); }

    void prepare(double rate)
    {
        ring.prepare(rate, 2.5);
        const double sr = ring.sampleRate;
        // At 44.1 kHz the formula gives 1.14 and is held at 0.95, because a one-pole step above 1
        // would overshoot its target; at 96 kHz it gives 0.52.
        feedbackLowPass = std::clamp(static_cast<float>(2.0 * 3.14159265358979323846 * 8000.0 / sr), 0.05f, 0.95f);
        feedbackLowCut = std::clamp(static_cast<float>(2.0 * 3.14159265358979323846 * 140.0 / sr), 0.001f, 0.1f);
        // The grain size is kept in samples, so a new rate has to force its recomputation.
        knobs[0] = knobs[1] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        ring.clear();
        spawnCounter = 0;
        // Restarting from the seed makes the grain pattern repeat after each reset.
        randomState = seed;
        lastWetL = lastWetR = 0.0f;
        lowPassL = lowPassR = 0.0f;
        lowCutL = lowCutR = 0.0f;
        granular::resetGrains(grains, 1000.0f);
    }

    // Transposition in semitones of P1, between the interval points.
    static float semitonesAt(float p1) noexcept
    {
        const float k = std::clamp(p1 / 10.0f, 0.0f, 1.0f) * 6.0f;
        // The cap at 5 keeps j + 1 inside the table. P1 of 5 gives k = 3 and 7 semitones; 10 gives
        // j = 5 with a full step, 24 semitones; 2.5 lands halfway between -7 and 0, at -3.5.
        const int j = std::clamp(static_cast<int>(std::floor(k)), 0, 5);
        return intervals[j] + (intervals[j + 1] - intervals[j]) * (k - static_cast<float>(j));
    }

    std::size_t tailSamples() const noexcept { return static_cast<std::size_t>(ring.length()); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = granular::mixOf(p5);
        if (ring.empty() || mix < granular::minimumMix)
            return;
        updateSettings(p1, p2);

        lowPassL += feedbackLowPass * (lastWetL - lowPassL);
        lowPassR += feedbackLowPass * (lastWetR - lowPassR);
        // This slow low-pass tracks the lows, and subtracting it from the first filter at the push
        // leaves the band between the two cutoffs.
        lowCutL += feedbackLowCut * (lowPassL - lowCutL);
        lowCutR += feedbackLowCut * (lowPassR - lowCutR);
        // FEEDBK 10 gives 0.88, which keeps this gain below 1.
        const float fb = std::clamp(0.088f * p3, 0.0f, 0.88f);
        ring.push(l + fastTanh((lowPassL - lowCutL) * fb), r + fastTanh((lowPassR - lowCutR) * fb));

        if (granular::spawnDue(spawnCounter, spawnInterval))
            spawn(p4);

        float sumL = 0.0f, sumR = 0.0f;
        granular::readGrains(ring, grains, sumL, sumR);
        const float wetL = fastTanh(0.55f * sumL);
        const float wetR = fastTanh(0.55f * sumR);
        // Stored after saturation and before the dry mix, so MIX does not alter the feedback.
        lastWetL = wetL;
        lastWetR = wetR;
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    granular::StereoRing ring;
    std::int32_t spawnCounter = 0;
    std::uint32_t randomState = seed;
    float lastWetL = 0.0f, lastWetR = 0.0f;
    float lowPassL = 0.0f, lowPassR = 0.0f;
    float lowCutL = 0.0f, lowCutR = 0.0f;
    granular::Grain grains[8];

private:
    void updateSettings(float p1, float p2) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            ratio = std::exp2(semitonesAt(p1) / 12.0f);
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            grainSize = (p2 / 10.0f * 295.0f + 25.0f) * static_cast<float>(ring.sampleRate) * 0.001f;
            // A new grain every quarter of the grain size makes about four overlap, leaving spare
            // slots among the eight. SIZE 0 is 25 ms, so at 44.1 kHz one starts every 275 samples.
            const float quarter = std::floor(0.25f * grainSize);
            // The upper limit keeps the value within the integer's range, and the lower one sets a
            // minimum spacing of 32 samples.
            spawnInterval = quarter >= 33.0f ? static_cast<std::int32_t>(std::min(quarter, 1.0e7f)) : 32;
        }
    }

    void spawn(float p4) noexcept
    {
        const int index = granular::freeGrain(grains);
        // With no free slot the grain is skipped.
        if (index < 0)
            return;
        float r1 = 0.0f, r2 = 0.0f;
        granular::drawTwo(randomState, r1, r2);
        // The slot number, not a random draw, decides the side and the detune direction.
        const bool up = index % 2 == 0;
        auto& g = grains[index];
        const auto back = static_cast<std::uint64_t>(std::floor(1.2f * grainSize + 200.0f * r1));
        const std::uint64_t n = ring.mask + 1u;
        g.active = true;
        g.age = 0.0f;
        // Adding the ring size before subtracting at most mask keeps the unsigned value from going
        // below zero.
        g.start = static_cast<float>((ring.writeIndex + n - std::min(back, ring.mask)) & ring.mask);
        g.length = grainSize * (0.85f + 0.3f * r1);
        // At DETUNE 10, r2 from 0 to 1 gives 1.9 % to 3.8 %, roughly 33 to 65 cents; at 0 both
        // sides play the same pitch.
        const float detune = (0.5f + 0.5f * r2) * 0.0038f * p4;
        g.rate = ratio * (up ? 1.0f + detune : 1.0f - detune);
        // DETUNE also widens the pan scatter, to 0.1 either side of 0.15 or 0.85 at full setting.
        // At 0 the grains still alternate between those two places.
        g.setPan(std::clamp((r2 - 0.5f) * 0.2f * p4 / 10.0f + (up ? 0.15f : 0.85f), 0.05f, 0.95f));
    }

    float knobs[2] = {-1.0f, -1.0f};
    float ratio = 1.0f;
    float grainSize = 1000.0f;
    std::int32_t spawnInterval = 32;
    float feedbackLowPass = 0.95f;
    float feedbackLowCut = 0.02f;
};

} // namespace VynDSP
