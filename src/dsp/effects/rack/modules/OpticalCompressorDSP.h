#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VynDSP
{

// Linked stereo compressor with the slow, programme-dependent feel of an optical cell: one
// peak detector for both channels (so the stereo image does not wander), attack and release
// times from one knob, make-up gain on the wet share only.
class OpticalCompressorDSP
{
public:
    static constexpr FXModuleInfo info {
        FX_COMP,
        "comp",
        "OPTICAL COMP",
        "OPTICAL COMP",
        "",
        {"THRESH", "RATIO", "ATT/REL", "MAKEUP", "MIX"},
        0.001f,
        FXMeter::GainReduction,
        true,
        {"OPTICAL COMP", "VCA DYNAMICS", 200.0f, FXFamily::Dynamics, 2, "Optical Comp", "Optical Comp (VCA Dynamics)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[2] = -1.0f; // the time constants depend on the rate
        reset();
    }

    void reset() noexcept
    {
        envelope = 0.0f;
        gainReductionDb = 0.0f;
        gainReductionDisplay.store(0.0f, std::memory_order_relaxed);
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix)
        {
            setGainReduction(0.0f);
            return;
        }
        updateSettings(p1, p2, p3, p4);

        const float peak = std::max(std::abs(l), std::abs(r));
        envelope += (envelope < peak ? attackCoefficient : releaseCoefficient) * (peak - envelope);

        // Over the threshold the level in decibels rises only 1/ratio as fast:
        // gain = 10^(((L - T)/ratio + T - L)/20) = (envelope/threshold)^(1/ratio - 1), so one log
        // serves both the gain and the meter's decibels.
        float gain = 1.0f;
        float reductionDb = 0.0f;
        if (threshold > 1e-4f && envelope > threshold)
        {
            const float over = std::log(envelope * inverseThreshold);
            gain = fastExpNonPositive(slope * over);
            reductionDb = -decibelsPerNeper * slope * over;
        }

        l = l * (1.0f - mix) + l * gain * makeup * mix;
        r = r * (1.0f - mix) + r * gain * makeup * mix;

        // The meter reads at most 80 dB (a gain of 1e-4).
        const float target = gain < 0.999f ? std::min(reductionDb, 80.0f) : 0.0f;
        setGainReduction(gainReductionDb + 0.12f * (target - gainReductionDb));
    }

    float meterReading() const noexcept { return gainReductionDisplay.load(std::memory_order_relaxed); }

    double sampleRate = 44100.0;
    float envelope = 0.0f;        // linked peak detector, linear
    float gainReductionDb = 0.0f; // smoothed, decibels, 0 or more
    std::atomic<float> gainReductionDisplay {0.0f};

private:
    void setGainReduction(float db) noexcept
    {
        gainReductionDb = db;
        gainReductionDisplay.store(db, std::memory_order_relaxed);
    }

    static float smoothingCoefficient(float seconds, float rate) noexcept
    {
        return 1.0f - std::exp(-1.0f / (seconds * rate));
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            const float thresholdDb = 32.0f * p1 / 10.0f - 32.0f;
            threshold = std::pow(10.0f, thresholdDb / 20.0f);
            inverseThreshold = 1.0f / threshold;
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            const float ratio = 1.0f + 9.0f * p2 / 10.0f; // 1:1 to 10:1
            slope = 1.0f / ratio - 1.0f;
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            const float t = p3 / 10.0f;
            const float rate = static_cast<float>(sampleRate);
            attackCoefficient = smoothingCoefficient(0.001f + 0.08f * t, rate);
            releaseCoefficient = smoothingCoefficient(0.02f + 0.45f * t, rate);
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            makeup = std::pow(10.0f, (18.0f * p4 / 10.0f) / 20.0f);
        }
    }

    static constexpr float decibelsPerNeper = 8.685889638f; // 20 / ln 10

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float threshold = 0.15848932f;
    float inverseThreshold = 6.3095737f;
    float slope = 1.0f / 5.5f - 1.0f; // 1/ratio - 1, 0 or below
    float makeup = 1.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
};

} // namespace VynDSP
