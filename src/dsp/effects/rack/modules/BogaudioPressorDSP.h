#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VynDSP
{

// RMS compressor: a 15 ms mean-square detector of both channels, a 4 dB soft knee around the
// threshold, attack and release on the gain reduction in decibels, and a make-up that gives back
// 60 % of the reduction, so the level is held down by 40 % of what the meter shows. Peaks above
// full scale are rounded off by a tanh.
class BogaudioPressorDSP
{
public:
    static constexpr FXModuleInfo info {FX_BOGAUDIO_PRESSOR,
                                        "bogaudio_pressor",
                                        "BOGAUDIO PRESSOR",
                                        "BOGAUDIO PRESSOR",
                                        "VCA / RMS DYNAMICS",
                                        {"THRESH", "RATIO", "ATTACK", "RELEASE", "MIX"},
                                        0.001f,
                                        FXMeter::GainReduction,
                                        true};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        detectorCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.015 * sampleRate)));
        knobs[2] = knobs[3] = -1.0f; // the ballistics depend on the rate
        reset();
    }

    void reset() noexcept
    {
        level = 0.0f;
        reductionDb = 0.0f;
        setReadout(0.0f);
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = std::min(p5 / 10.0f, 1.0f);
        if (mix < info.bypassBelowMix)
        {
            reductionDb = 0.0f;
            setReadout(0.0f);
            return;
        }
        updateSettings(p1, p2, p3, p4);

        level += detectorCoefficient * (0.5f * (l * l + r * r) - level);

        // A 4 dB knee: the reduction bends in quadratically from 2 dB under the threshold. Below
        // the knee (kneeLevel) the target is 0 whatever the decibels say, so they are not
        // worked out there.
        float target = 0.0f;
        const float over = level < kneeLevel ? -2.0f : 10.0f * std::log10(std::max(1e-12f, level)) - thresholdDb;
        if (over >= 2.0f)
            target = slope * over;
        else if (over > -2.0f)
            target = slope * (over + 2.0f) * (over + 2.0f) * 0.125f;
        target = std::max(target, 0.0f);

        reductionDb += (target > reductionDb ? attackCoefficient : releaseCoefficient) * (target - reductionDb);

        // 10^(-state/20) * 10^(0.6 state/20): the reduction less the make-up.
        const float gain = fastExpNonPositive(-0.4f * reductionDb * nepersPerDecibel);
        const float wetL = limit(l * gain);
        const float wetR = limit(r * gain);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
        setReadout(reductionDb);
    }

    float meterReading() const noexcept { return gainReductionDisplay.load(std::memory_order_relaxed); }

    double sampleRate = 44100.0;
    float level = 0.0f;       // mean square of both channels
    float reductionDb = 0.0f; // gain reduction state, decibels, 0 or more
    std::atomic<float> gainReductionDisplay {0.0f};

private:
    static float limit(float y) noexcept
    {
        if (y > 1.0f)
            return 1.0f + 0.5f * std::tanh(y - 1.0f);
        if (y < -1.0f)
            return -1.0f + 0.5f * std::tanh(y + 1.0f);
        return y;
    }

    void setReadout(float db) noexcept { gainReductionDisplay.store(db, std::memory_order_relaxed); }

    static float coefficient(double seconds, double rate) noexcept
    {
        return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            thresholdDb = 4.0f * p1 - 40.0f; // -40 dB to 0 dB
            // The mean square 2 dB under the threshold, lowered by 1e-4 (4e-4 dB) so that any
            // level below it gives decibels at or below the knee's start after their rounding.
            kneeLevel =
                static_cast<float>(std::pow(10.0, (static_cast<double>(thresholdDb) - 2.0) / 10.0) * (1.0 - 1e-4));
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            // slope = 1 - 1/ratio, from about 1:1 at 0 to almost a limiter at 10.
            const double q = std::clamp(static_cast<double>(p2) / 10.0, 0.001, 0.999);
            const double t = std::tan((1.0 - std::pow(q, 1.5)) * 0.78539816339744831);
            slope = static_cast<float>(1.0 - std::max(1e-4, t));
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            const double ta = std::clamp(static_cast<double>(p3) / 10.0, 0.001, 1.0);
            attackCoefficient = coefficient(std::max(1e-4, 0.5 * ta * ta), sampleRate);
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            const double tr = std::clamp(static_cast<double>(p4) / 10.0, 0.001, 1.0);
            releaseCoefficient = coefficient(std::max(0.01, 2.0 * tr * tr), sampleRate);
        }
    }

    static constexpr float nepersPerDecibel = 0.11512925f; // ln 10 / 20

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float detectorCoefficient = 0.0015105737f; // 1 - exp(-1 / (15 ms at 44.1 kHz))
    float thresholdDb = -20.0f;
    float kneeLevel = 0.0f; // mean square safely below the knee (0 until the threshold is set)
    float slope = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
};

} // namespace VynDSP
