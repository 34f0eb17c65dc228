/*
 * Distorts and tone-shapes the two channels independently, one sample at a time. process first
 * lets updateSettings refresh the shared coefficients if a knob moved, then sends each channel
 * through drive with its own pair of filter states, and finally blends with the dry input. There
 * is no bypass return, so the filters keep following the input even at zero mix.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Germanium-style overdrive: a tanh clipper blended with the clean signal (more of the clipper
// as GAIN rises), then treble and bass shelves made from two fixed one-pole low-passes. The
// shelves' coefficients are fixed per sample, not per second.
class ChowCentaurDSP
{
public:
    static constexpr FXModuleInfo info {FX_CENTAUR,
                                        "centaur",
                                        "CHOW CENTAUR",
                                        "CHOW CENTAUR",
                                        "GERMANIUM OVERDRIVE",
                                        {"GAIN", "TREBLE", "OUTPUT", "BASS", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"CHOW CENTAUR", "GERMANIUM OVERDRIVE", 230.0f, FXFamily::Dynamics, 6,
                                         "Chow Centaur", "Chow Centaur (Germanium Overdrive)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        reset();
    }

    void reset() noexcept
    {
        trebleL = trebleR = 0.0f;
        bassL = bassR = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        updateSettings(p1, p2, p3, p4);
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        const float wetL = drive(l, trebleL, bassL);
        const float wetR = drive(r, trebleR, bassR);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    float trebleL = 0.0f; // treble shelf low-pass states
    float trebleR = 0.0f;
    float bassL = 0.0f; // bass shelf low-pass states
    float bassR = 0.0f;

private:
    float drive(float x, float& treble, float& bass) const noexcept
    {
        // At GAIN 0 the clipper term vanishes and the input passes unchanged; at GAIN 10 the
        // clipper is driven by 41.4 and a quarter of the clean signal remains.
        float c = gain * fastTanh(clipperGain * x) + cleanShare * x;
        treble += 0.12f * (c - treble);
        // What the low-pass leaves out is the treble. An amount of -1 removes it and +1 doubles
        // it.
        c = c + trebleAmount * (c - treble);
        // The bass filter follows the treble-adjusted signal, so swapping the shelves would change
        // the sound.
        bass += 0.04f * (c - bass);
        return (c + bassAmount * bass) * outputGain;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        // The coefficients depend on the knobs alone, so prepare need not invalidate this cache.
        if (p1 == knobs[0] && p2 == knobs[1] && p3 == knobs[2] && p4 == knobs[3])
            return;
        knobs[0] = p1;
        knobs[1] = p2;
        knobs[2] = p3;
        knobs[3] = p4;
        gain = std::clamp(p1 / 10.0f, 0.0f, 1.0f);
        clipperGain = 1.8f * (22.0f * gain + 1.0f);
        cleanShare = 1.0f - 0.75f * gain;
        trebleAmount = 0.2f * (p2 - 5.0f);
        // OUTPUT runs from 0.35 at 0 to 1.4 at 10, so it never mutes.
        outputGain = (0.5f + 0.15f * p3) * 0.7f;
        bassAmount = 0.15f * (p4 - 5.0f);
    }

    // Lies outside the 0 to 10 knob range, so the first call computes everything.
    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float gain = 0.0f;
    float clipperGain = 1.8f;
    float cleanShare = 1.0f;
    float trebleAmount = 0.0f;
    float outputGain = 0.35f;
    float bassAmount = 0.0f;
};

} // namespace VynDSP
