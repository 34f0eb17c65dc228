/*
 * Processes one stereo sample per call: cached settings are refreshed, the carrier advances, one
 * algorithm makes the wet pair, and that is mixed with the dry input. The carrier runs on under
 * every algorithm, though folding and Chebyshev shaping don't use it, so switching back to a
 * carrier-based one finds it in motion. A mix below the bypass threshold returns early with the
 * samples untouched and the carrier paused. prepare must precede process whenever the rate
 * changes, because the phase step and the DC blocker depend on it.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <cmath>

namespace VynDSP
{

// Four-algorithm modulator around an internal sine carrier (40..640 Hz): ring modulation, sine
// folding, quadrature cross-modulation between the channels, and Chebyshev shaping that
// crossfades a DC-free second harmonic against the third. Blends with the full mix.
class WarpsModulatorDSP
{
public:
    static constexpr FXModuleInfo info {
        FX_WARPS,
        "warps",
        "MI WARPS",
        "MI WARPS",
        "",
        {"DRIVE", "ALGO", "FREQ", "TIMBRE", "MIX"},
        0.001f,
        FXMeter::None,
        true,
        {"MI WARPS", "META-MODULATOR", 235.0f, FXFamily::Modulation, 7, "MI Warps", "MI Warps (Meta-Modulator)"}};

    enum Algorithm
    {
        RingModulation = 0,
        SineFolding = 1,
        QuadratureCross = 2,
        Chebyshev = 3
    };

    // ALGO 0..10 in four equal ranges; each boundary belongs to the range above it.
    static int algorithmFor(float algo) noexcept
    {
        // 2.4 truncates to 0 and 7.5 gives 3; the full knob, 10, gives 4 and is held to 3.
        const float a = std::trunc(algo / 2.5f);
        return a <= 0.0f ? 0 : (a >= 3.0f ? 3 : static_cast<int>(a));
    }

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        // At 44100 Hz this is about 0.9986, the same as the field's starting value.
        hpCoefficient = static_cast<float>(std::exp(-62.83185307179586 / sampleRate)); // 10 Hz pole
        knobs[2] = -1.0f; // the phase step depends on the rate
        reset();
    }

    void reset() noexcept
    {
        carrierPhase = 0.0;
        prevInputL = prevOutputL = prevInputR = prevOutputR = 0.0f;
        primed = false;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix)
        {
            // The blocker's history goes stale during bypass, so it must be primed again when the
            // effect returns.
            primed = false;
            return;
        }
        updateSettings(p1, p2, p3, p4);
        if (algorithm != Chebyshev)
            primed = false;

        carrierPhase += phaseStep;
        // One subtraction is enough at audio rates: at 640 Hz and 44100 Hz the step is only about
        // 0.091 radians.
        if (carrierPhase > twoPi)
            carrierPhase -= twoPi;
        const float phi = static_cast<float>(carrierPhase);
        const float s = std::sin(phi);
        const float c = std::cos(phi);

        float wetL = 0.0f;
        float wetR = 0.0f;
        switch (algorithm)
        {
        case RingModulation:
            wetL = drive * l * s;
            wetR = drive * r * s;
            break;
        case SineFolding:
            // Neither drive nor the carrier acts here; TIMBRE sets the depth through foldGain, 1
            // to 5. At gain 5 an input of 0.5 gives sin(2.5) + 0.35 sin(5), about 0.26, and no
            // input can push the result past 1.35.
            wetL = std::sin(foldGain * l) + 0.35f * std::sin(2.0f * foldGain * l);
            wetR = std::sin(foldGain * r) + 0.35f * std::sin(2.0f * foldGain * r);
            break;
        case QuadratureCross:
            // The left channel adds the two products and the right subtracts them. At TIMBRE 0 the
            // channels separate into plain ring modulation, left by the sine and right by the
            // cosine.
            wetL = drive * (l * s + timbre * r * c);
            wetR = drive * (r * c - timbre * l * s);
            break;
        default:
        {
            const float aL = fastTanh(drive * l);
            const float aR = fastTanh(drive * r);
            // For a full-scale cosine, 2a² equals 1 plus the second harmonic. The blocker below
            // removes that constant, which would otherwise shift the output.
            const float uL = 2.0f * aL * aL;
            const float uR = 2.0f * aR * aR;
            // Started from the first value, the blocker outputs 0 at once instead of a DC step.
            if (!primed)
            {
                primed = true;
                prevInputL = uL;
                prevInputR = uR;
                prevOutputL = prevOutputR = 0.0f;
            }
            // One-pole DC blocker: the change in input plus most of the previous output. Both
            // channels share the primed flag, so their histories must be set and updated together.
            const float yL = hpCoefficient * prevOutputL + uL - prevInputL;
            const float yR = hpCoefficient * prevOutputR + uR - prevInputR;
            prevInputL = uL;
            prevOutputL = yL;
            prevInputR = uR;
            prevOutputR = yR;
            // 4a³ - 3a turns a full-scale cosine into its third harmonic; at a = 0.5 it gives -1.
            wetL = timbre * yL + (1.0f - timbre) * (4.0f * aL * aL * aL - 3.0f * aL);
            wetR = timbre * yR + (1.0f - timbre) * (4.0f * aR * aR * aR - 3.0f * aR);
            break;
        }
        }

        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    double carrierPhase = 0.0;
    float hpCoefficient = 0.9986f;
    float prevInputL = 0.0f;
    float prevOutputL = 0.0f;
    float prevInputR = 0.0f;
    float prevOutputR = 0.0f;
    bool primed = false;

private:
    static constexpr double twoPi = 6.283185307179586;

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            drive = 1.0f + 7.0f * p1 / 10.0f;
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            algorithm = algorithmFor(p2);
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            // Knob 5 gives 340 Hz, about 0.0484 radians per sample at 44100 Hz.
            phaseStep = static_cast<double>(40.0f + 600.0f * p3 / 10.0f) * twoPi / sampleRate;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            timbre = p4 / 10.0f;
            foldGain = 1.0f + 4.0f * timbre;
        }
    }

    // Last knob values seen, so the derived settings are recomputed just when one changes. -1 lies
    // outside the knob range and makes the first call compute them all.
    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float drive = 1.0f;
    int algorithm = RingModulation;
    double phaseStep = 0.0;
    float timbre = 0.0f;
    float foldGain = 1.0f;
};

} // namespace VynDSP
