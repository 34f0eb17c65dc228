#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/simd/SimdPack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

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
                                        true,
                                        {"BOGAUDIO PRESSOR", "VCA / RMS DYNAMICS", 225.0f, FXFamily::Dynamics, 3,
                                         "Bogaudio Pressor", "Bogaudio Pressor (VCA / RMS Dynamics)"}};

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
        const float target = targetOf(level);
        reductionDb += (target > reductionDb ? attackCoefficient : releaseCoefficient) * (target - reductionDb);
        applyGain(l, r, gainOf(reductionDb), mix);
        setReadout(reductionDb);
    }

    // n samples in place, exactly as n calls of process with the same knobs. The detector and
    // the reduction each carry a chain from sample to sample, and everything else hangs off
    // them: the chains go in passes of their own with their state in registers, so the
    // decibels and the gains of many samples are worked out side by side. And the two chains
    // overlap: one loop takes the detector of a chunk and the reduction of the chunk before,
    // so the processor works both chains side by side.
    void processRun(float* left, float* right, size_t n, const float* p) noexcept
    {
        if (n == 0)
            return;
        const float mix = std::min(p[4] / 10.0f, 1.0f);
        if (mix < info.bypassBelowMix)
        {
            reductionDb = 0.0f;
            setReadout(0.0f);
            return;
        }
        updateSettings(p[0], p[1], p[2], p[3]);

        using Pack = simd::Pack<float, 4>;
        constexpr size_t chunk = 64;
        float detected = level, reduction = reductionDb;
        const float detector = detectorCoefficient, attack = attackCoefficient, release = releaseCoefficient;
        // A chunk's detector values, then their targets, then the reductions and the gains, in
        // one of two slots (the chunk after it fills the other meanwhile).
        alignas(16) float values[2][chunk];
        const auto detect = [&](size_t j, const float* l, const float* r, float* to) noexcept
        {
            detected += detector * (0.5f * (l[j] * l[j] + r[j] * r[j]) - detected);
            to[j] = detected;
        };
        const auto reduce = [&](size_t j, float* of) noexcept
        {
            const float target = of[j];
            reduction += (target > reduction ? attack : release) * (target - reduction);
            of[j] = reduction;
        };
        const auto targets = [&](float* of, size_t count) noexcept
        {
            for (size_t j = 0; j < count; ++j)
                of[j] = targetOf(of[j]);
        };
        // The gains four at a time (fastExpNonPositive lane by lane), the tail one by one, and
        // their application.
        const auto apply = [&](float* of, float* l, float* r, size_t count) noexcept
        {
            size_t j = 0;
            for (; j + 4 <= count; j += 4)
            {
                const Pack x = -0.4f * simd::load<Pack>(of + j) * nepersPerDecibel;
                const Pack above = simd::select(simd::ge(x, -87.0f), x, simd::broadcast<Pack>(-87.0f));
                const Pack held = simd::select(simd::le(above, 0.0f), above, simd::broadcast<Pack>(0.0f));
                simd::store(of + j, detail::expCore(held, -0.5f));
            }
            for (; j < count; ++j)
                of[j] = gainOf(of[j]);
            for (j = 0; j < count; ++j)
                applyGain(l[j], r[j], of[j], mix);
        };

        size_t count = std::min(chunk, n);
        for (size_t j = 0; j < count; ++j)
            detect(j, left, right, values[0]);
        targets(values[0], count);
        int slot = 0;
        for (size_t start = 0; start < n; start += chunk)
        {
            float* const now = values[slot];
            float* const next = values[1 - slot];
            const size_t nextStart = start + chunk;
            // Every chunk before the last is whole, so the next one is no longer than this.
            const size_t nextCount = nextStart < n ? std::min(chunk, n - nextStart) : 0;
            size_t j = 0;
            for (; j < nextCount; ++j)
            {
                reduce(j, now);
                detect(j, left + nextStart, right + nextStart, next);
            }
            for (; j < count; ++j)
                reduce(j, now);
            targets(next, nextCount);
            apply(now, left + start, right + start, count);
            count = nextCount;
            slot = 1 - slot;
        }
        level = detected;
        reductionDb = reduction;
        setReadout(reductionDb);
    }

    float meterReading() const noexcept { return gainReductionDisplay.load(std::memory_order_relaxed); }

    double sampleRate = 44100.0;
    float level = 0.0f;       // mean square of both channels
    float reductionDb = 0.0f; // gain reduction state, decibels, 0 or more
    std::atomic<float> gainReductionDisplay {0.0f};

private:
    // The reduction the static curve asks for at a mean square. A 4 dB knee: the reduction bends
    // in quadratically from 2 dB under the threshold. Below the knee (kneeLevel) the target is 0
    // whatever the decibels say, so they are not worked out there.
    float targetOf(float meanSquare) const noexcept
    {
        float target = 0.0f;
        const float over =
            meanSquare < kneeLevel ? -2.0f : 10.0f * std::log10(std::max(1e-12f, meanSquare)) - thresholdDb;
        if (over >= 2.0f)
            target = slope * over;
        else if (over > -2.0f)
            target = slope * (over + 2.0f) * (over + 2.0f) * 0.125f;
        return std::max(target, 0.0f);
    }

    // 10^(-state/20) * 10^(0.6 state/20): the reduction less the make-up.
    static float gainOf(float reduction) noexcept { return fastExpNonPositive(-0.4f * reduction * nepersPerDecibel); }

    static void applyGain(float& l, float& r, float gain, float mix) noexcept
    {
        const float wetL = limit(l * gain);
        const float wetR = limit(r * gain);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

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
