/*
 * Rings four tuned resonators from the mono sum of the input and blends them with the dry signal.
 * process refreshes the coefficients through updateSettings, which does work only when a knob has
 * changed, then advances each mode by one sample from its two previous outputs. In the code p1
 * sets the first mode's frequency, p2 the pole radius, p3 the stretch of the series and p4 the
 * excitation position. prepare invalidates the cached knobs because the pole angles depend on the
 * sample rate.
 */
#pragma once

#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Four two-pole resonators on the mono input, tuned from a harmonic series (STRUCT 0) to a
// stretched, inharmonic one; POS sets how strongly each mode is excited, as a strike position
// along a string would. Modes 1 and 3 go left, 2 and 4 right.
class RingsResonatorDSP
{
public:
    static constexpr FXModuleInfo info {FX_RINGS,
                                        "rings",
                                        "MI RINGS",
                                        "MI RINGS",
                                        "",
                                        {"STRUCT", "BRIGHT", "DAMP", "POS", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"MI RINGS", "MODAL RESONATOR", 240.0f, FXFamily::Delays, 9,
                                         "MI Rings Resonator", "MI Rings (Modal Resonator)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        // Knobs scaled for 0 to 10 do not match -1, so the next process call recomputes everything
        // for the new rate.
        knobs[0] = knobs[1] = knobs[2] = knobs[3] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        // Only the ringing is cleared; the coefficients stay valid because they depend on the
        // knobs and the rate alone.
        for (auto& m : modeState)
            m[0] = m[1] = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        // The modes stand still while bypassed and resume from their held values when the mix
        // returns.
        if (mix < info.bypassBelowMix)
            return;
        updateSettings(p1, p2, p3, p4);
        const float x = (l + r) * 0.5f;
        for (int n = 0; n < 4; ++n)
        {
            float* s = modeState[n];
            const float y = inputGain[n] * x + pole[n] * s[0] - radiusSquared * s[1];
            // The older output has to be shifted before s[0] is overwritten, or both taps would
            // hold the same sample.
            s[1] = s[0];
            // Limiting the stored value, not just the output, also bounds what the recursion feeds
            // on.
            s[0] = y > 4.0f ? 4.0f : (y < -4.0f ? -4.0f : y);
        }
        const float wetL = modeState[0][0] + modeState[2][0];
        const float wetR = modeState[1][0] + modeState[3][0];
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    // The frequency ratio of mode n (1..4) to the first mode: n + s(n - 1)^2.
    static float modeRatio(int n, float stretch) noexcept
    {
        // With a stretch of 0.9 the four ratios are 1, 2.9, 6.6 and 12.1; with 0 they are 1, 2, 3
        // and 4.
        const float k = static_cast<float>(n - 1);
        return static_cast<float>(n) + stretch * k * k;
    }

    double sampleRate = 44100.0;
    float modeState[4][2] = {}; // per mode: y1, y2

private:
    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 == knobs[0] && p2 == knobs[1] && p3 == knobs[2] && p4 == knobs[3])
            return;
        knobs[0] = p1;
        knobs[1] = p2;
        knobs[2] = p3;
        knobs[3] = p4;
        constexpr float pi = 3.14159265358979323846f;
        const float srf = static_cast<float>(sampleRate);
        const float f0 = 70.0f + 650.0f * p1 / 10.0f;
        // For p2 from 0 to 10 the radius runs from 0.91 to 0.996, below 1 so that each mode
        // decays; a larger radius rings longer.
        const float radius = 0.91f + 0.086f * p2 / 10.0f;
        const float stretch = 1.8f * p3 / 10.0f;
        const float position = (0.1f + 0.8f * p4 / 10.0f) * pi;
        radiusSquared = radius * radius;
        for (int n = 0; n < 4; ++n)
        {
            const float f = f0 * modeRatio(n + 1, stretch);
            // 188.49556 is 2 pi times 30 Hz, the lowest tuning. The upper limit of 0.45 of the
            // rate keeps high modes below Nyquist: 720 Hz times 20.2 is 14544 Hz, which a 22050 Hz
            // rate holds to about 9922 Hz.
            const float omega = f < 30.0f ? 188.49556f / srf : 2.0f * pi * std::min(0.45f * srf, f) / srf;
            pole[n] = 2.0f * radius * std::cos(omega);
            // The factor 1 - radius offsets the stronger resonance of a radius near 1. At p4 = 5
            // the position is pi/2, so the sines are 1, 0, -1 and 0 and modes 2 and 4 get
            // practically no input.
            inputGain[n] = (1.0f - radius) * std::sin(static_cast<float>(n + 1) * position);
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float pole[4] = {};
    float inputGain[4] = {};
    float radiusSquared = 0.0f;
};

} // namespace VynDSP
