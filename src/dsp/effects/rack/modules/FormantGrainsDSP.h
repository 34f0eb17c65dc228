/*
 * Builds overlapping windowed grains from recent input and filters their sum. process stores the
 * frame in the ring, recalculates the filters if a knob moved, starts a grain when the spawn
 * counter is due, then adds up the playing grains and runs the sum through both resonators in
 * parallel. The ring supplies the sample rate as well as the audio, so prepare has to set it up
 * before the filters are calculated. Grains hold positions into the ring, not audio.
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

// A grain cloud of the input sung through two band-pass filters set to the first two formants
// of a vowel; VOWEL glides through five vowels, FORMANT shifts both formants together.
class FormantGrainsDSP
{
public:
    static constexpr FXModuleInfo info {FX_FORMANT,
                                        "formant",
                                        "FORMANT GRAINS",
                                        "FORMANT GRAINS",
                                        "VOWEL FILTER CLOUD",
                                        {"VOWEL", "FORMANT", "RESO Q", "SPREAD", "MIX"},
                                        granular::minimumMix,
                                        FXMeter::None,
                                        true,
                                        {"FORMANT GRAINS", "VOWEL FILTER CLOUD", 255.0f, FXFamily::Granular, 6,
                                         "Formant Grains", "Formant Grains (Vocal Resonator Cloud)"}};

    static constexpr std::uint32_t seed = 31415926u;
    static constexpr float vowelF1[5] = {800.0f, 500.0f, 300.0f, 500.0f, 350.0f};
    static constexpr float vowelF2[5] = {1250.0f, 1850.0f, 2300.0f, 1000.0f, 800.0f};

    // Trapezoidal state-variable band-pass; the state is ic1, ic2 per channel.
    struct BandPass
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float ic1[2] = {0.0f, 0.0f};
        float ic2[2] = {0.0f, 0.0f};

        // Both channels share these coefficients, and the filter state is left alone so that a
        // knob move does not cut the ringing sound. The frequency stays under half the rate
        // because the tangent runs off to infinity there.
        void set(float hz, float q, double sr) noexcept
        {
            const double f = std::clamp(static_cast<double>(hz), 40.0, 0.45 * sr);
            const float g = static_cast<float>(std::tan(3.14159265358979323846 * f / sr));
            const float k = 1.0f / q;
            a1 = 1.0f / (1.0f + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }
        void clear() noexcept { ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0f; }
        float process(float x, int c) noexcept
        {
            const float d = x - ic2[c];
            // The band-pass output is not scaled by k, so its gain at the centre equals q: RESO Q
            // 10 makes the first formant 16 times louder there, which the saturator later holds
            // down.
            const float bp = a1 * ic1[c] + a2 * d;
            const float lp = ic2[c] + a2 * ic1[c] + a3 * d;
            ic1[c] = 2.0f * bp - ic1[c];
            ic2[c] = 2.0f * lp - ic2[c];
            return bp;
        }
    };

    FormantGrainsDSP() noexcept { granular::resetGrains(grains, 1500.0f); }

    void prepare(double rate)
    {
        ring.prepare(rate, 2.0);
        knobs[0] = knobs[1] = knobs[2] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        ring.clear();
        spawnCounter = 0;
        randomState = seed;
        formant1.clear();
        formant2.clear();
        granular::resetGrains(grains, 1500.0f);
    }

    std::size_t tailSamples() const noexcept { return static_cast<std::size_t>(ring.length()); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = granular::mixOf(p5);
        if (ring.empty() || mix < granular::minimumMix)
            return;
        ring.push(l, r);
        updateFilters(p1, p2, p3);

        const float size = (30.0f + 21.0f * p4) * static_cast<float>(ring.sampleRate) / 1000.0f;
        const float spacing = std::floor(size / 3.5f);
        // Grains average one size in length and start every size / 3.5 samples, so about three or
        // four overlap. SPREAD 0 at 44.1 kHz gives a size of 1323 and an interval of 378. A NaN
        // knob fails the comparison and gets 48.
        const std::int32_t interval = spacing >= 49.0f ? static_cast<std::int32_t>(std::min(spacing, 1.0e7f)) : 48;
        if (granular::spawnDue(spawnCounter, interval))
            spawn(size);

        float sumL = 0.0f, sumR = 0.0f;
        granular::readGrains(ring, grains, sumL, sumR);
        const float wetL = fastTanh(1.2f * (1.3f * formant1.process(sumL, 0) + formant2.process(sumL, 0)));
        const float wetR = fastTanh(1.2f * (1.3f * formant1.process(sumR, 1) + formant2.process(sumR, 1)));
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    granular::StereoRing ring;
    std::int32_t spawnCounter = 0;
    std::uint32_t randomState = seed;
    BandPass formant1, formant2;
    granular::Grain grains[8];

private:
    void updateFilters(float p1, float p2, float p3) noexcept
    {
        if (p1 == knobs[0] && p2 == knobs[1] && p3 == knobs[2])
            return;
        knobs[0] = p1;
        knobs[1] = p2;
        knobs[2] = p3;
        const float k = std::clamp(p1 / 10.0f, 0.0f, 1.0f) * 4.0f;
        // Capping j at 3 keeps j + 1 inside the tables: VOWEL 10 gives k = 4, j = 3 and frac = 1,
        // the last vowel exactly. VOWEL 6 gives k = 2.4, so f1 is 300 + 200 * 0.4 = 380 Hz before
        // the shift.
        const int j = std::clamp(static_cast<int>(std::floor(k)), 0, 3);
        const float frac = k - static_cast<float>(j);
        const float shift = 0.5f + 0.15f * p2;
        const float f1 = shift * (vowelF1[j] + (vowelF1[j + 1] - vowelF1[j]) * frac);
        const float f2 = shift * (vowelF2[j] + (vowelF2[j + 1] - vowelF2[j]) * frac);
        const float q = std::max(0.2f, 2.0f + 1.4f * p3);
        formant1.set(f1, q, ring.sampleRate);
        formant2.set(f2, std::max(0.2f, 1.2f * q), ring.sampleRate);
    }

    void spawn(float size) noexcept
    {
        const int index = granular::freeGrain(grains);
        if (index < 0)
            return;
        float r1 = 0.0f, r2 = 0.0f;
        // Each draw serves twice: r1 makes longer grains also play slightly faster, and r2 ties
        // the start offset to the pan.
        granular::drawTwo(randomState, r1, r2);
        auto& g = grains[index];
        g.active = true;
        g.age = 0.0f;
        g.length = size * (0.85f + 0.3f * r1);
        g.rate = 1.0f + (r1 - 0.5f) * 0.03f;
        // Starting at least 1.1 sizes back leaves room for the fastest grain, which gains at most
        // about 0.015 * 1.15 = 0.017 sizes on the write index and so does not overtake it.
        const auto back = static_cast<std::uint64_t>(std::floor(1.1f * size + 250.0f * r2));
        const std::uint64_t n = ring.mask + 1u;
        g.start = static_cast<float>((ring.writeIndex + n - std::min(back, ring.mask)) & ring.mask);
        g.setPan(0.1f + 0.8f * r2);
    }

    float knobs[3] = {-1.0f, -1.0f, -1.0f};
};

} // namespace VynDSP
