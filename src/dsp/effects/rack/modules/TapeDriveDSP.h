/*
 * Saturates each sample on its own with a shifted curve, then smooths the result and blends it
 * with the input. The curve has no memory; what carries over between samples is the flutter phase,
 * the two filter states and the meter level. The flutter phase is shared, so both channels get the
 * same gain wobble. The meter level is published through an atomic, apart from the audio path.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VynDSP
{

// Tape-style saturation: a biased tanh drive whose gain wobbles with a 3.5 Hz flutter, then a
// one-pole tone filter. The bias adds even harmonics; subtracting the shaped bias keeps the
// output free of a DC step.
class TapeDriveDSP
{
public:
    static constexpr FXModuleInfo info {FX_CHOW,
                                        "chow",
                                        "CHOW TAPE",
                                        "CHOW TAPE",
                                        "",
                                        {"DRIVE", "SAT", "TONE", "FLUTTER", "MIX"},
                                        0.001f,
                                        FXMeter::DriveLevel,
                                        true,
                                        {"CHOW TAPE", "ANALOG HYSTERESIS", 220.0f, FXFamily::Dynamics, 1, "Chow Tape",
                                         "Chow Tape (Analog Hysteresis)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        // 7 pi per second is 3.5 turns. This is the one value here that depends on the rate, so
        // the cached knob settings stay valid across prepare.
        flutterStep = 7.0 * 3.14159265358979323846 / sampleRate;
        reset();
    }

    void reset() noexcept
    {
        flutterPhase = 0.0;
        toneL = toneR = 0.0f;
        driveLevel = 0.0f;
        driveLevelDisplay.store(0.0f, std::memory_order_relaxed);
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix)
        {
            // The meter is cleared on this path too, or it would keep showing the last level while
            // the effect is out of circuit.
            setDriveLevel(0.0f);
            return;
        }
        // Silence in and a settled filter: stay exactly silent and keep the flutter where it is.
        if (std::abs(l) < 1e-7f && std::abs(r) < 1e-7f && std::abs(toneL) < 1e-6f && std::abs(toneR) < 1e-6f)
        {
            toneL = toneR = 0.0f;
            l = r = 0.0f;
            setDriveLevel(0.0f);
            return;
        }
        updateSettings(p1, p2, p3, p4);

        flutterPhase += flutterStep;
        if (flutterPhase > 2.0 * 3.14159265358979323846)
            flutterPhase -= 2.0 * 3.14159265358979323846;
        // FLUTTER at 10 gives a depth of 0.025, so the gain moves between 0.975 and 1.025.
        const float g = 1.0f + depth * std::sin(static_cast<float>(flutterPhase));

        const float yL = shape(drive * l * g);
        const float yR = shape(drive * r * g);
        toneL += tone * (yL - toneL);
        toneR += tone * (yR - toneR);
        l = l * (1.0f - mix) + toneL * mix;
        r = r * (1.0f - mix) + toneR * mix;
        // The meter follows the louder channel after the curve but before the tone filter and the
        // mix. It covers 8 percent of the gap per sample: from 0, a peak of 0.5 gives 0.04.
        setDriveLevel(driveLevel + 0.08f * (std::max(std::abs(yL), std::abs(yR)) - driveLevel));
    }

    // Relaxed order is enough because the reading is a single value that no other data depends on.
    float meterReading() const noexcept { return driveLevelDisplay.load(std::memory_order_relaxed); }

    double sampleRate = 44100.0;
    double flutterPhase = 0.0; // radians, 0..2 pi
    float toneL = 0.0f;
    float toneR = 0.0f;
    float driveLevel = 0.0f;
    std::atomic<float> driveLevelDisplay {0.0f};

private:
    float shape(float u) const noexcept
    {
        // Zero is also what the full formula gives at u = 0, since biasOffset is the curve taken
        // at the bias alone.
        if (std::abs(u) < 1e-9f)
            return 0.0f;
        // The clamp keeps 1.15 v inside the range where fastTanh is still curved.
        const float v = std::clamp(u + bias, -1.25f, 1.25f);
        return fastTanh(1.15f * v) - biasOffset;
    }

    void setDriveLevel(float level) noexcept
    {
        driveLevel = level;
        driveLevelDisplay.store(level, std::memory_order_relaxed);
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        // One moved knob recomputes all the settings. With every knob at 5, drive is 4.25, bias
        // 0.075, tone 0.545 and depth 0.0125.
        if (p1 == knobs[0] && p2 == knobs[1] && p3 == knobs[2] && p4 == knobs[3])
            return;
        knobs[0] = p1;
        knobs[1] = p2;
        knobs[2] = p3;
        knobs[3] = p4;
        drive = 1.0f + 6.5f * p1 / 10.0f;
        bias = 0.15f * p2 / 10.0f;
        // Must follow the bias and use the same 1.15 factor as shape, otherwise silence would come
        // out as a constant offset.
        biasOffset = fastTanh(1.15f * bias);
        tone = std::clamp(0.12f + 0.85f * p3 / 10.0f, 0.05f, 0.98f);
        depth = 0.025f * p4 / 10.0f;
    }

    double flutterStep = 7.0 * 3.14159265358979323846 / 44100.0; // 3.5 Hz in radians per sample
    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float drive = 1.0f;
    float bias = 0.0f;
    float biasOffset = 0.0f;
    float tone = 0.12f;
    float depth = 0.0f;
};

} // namespace VynDSP
