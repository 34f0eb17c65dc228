/*
 * Thickens a stereo signal with two short modulated delay lines, one per channel, that feed back
 * into themselves. process rebuilds the phase increments when RATE or SPREAD moves, advances eight
 * phases, sums four sines per channel into a delay offset, reads, then writes input plus feedback
 * and mixes. prepare has to run first, since process returns the input unchanged while the buffers
 * are empty.
 */
#pragma once

#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/SpatialDelayRead.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Ensemble: eight free-running LFOs at inharmonic ratios; the odd ones move the left delay, the
// even ones the right, around an 8 ms centre, with feedback.
class InstruoOchdDSP
{
public:
    static constexpr FXModuleInfo info {FX_OCHD,
                                        "ochd",
                                        "INSTRUO OCHD",
                                        "INSTRUO OCHD",
                                        "8-LFO ENSEMBLE",
                                        {"RATE", "SPREAD", "DEPTH", "FEEDBK", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"INSTRUO OCHD", "8-LFO ENSEMBLE", 230.0f, FXFamily::Modulation, 6,
                                         "Instruo ochd", "Instruo ochd (8-LFO Ensemble)"}};

    // The longest read is the centre plus four LFOs at full depth (13 ms); the buffers hold it at
    // the prepared rate, so the modulated read never crosses the write position.
    void prepare(double rate)
    {
        // NaN fails the comparison and infinity fails isfinite, so both fall back to 44100, as do
        // rates of 1000 or less.
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        const size_t n = delayBufferLength(0.013 * sampleRate + 4.0, 4096);
        bufferL.assign(n, 0.0f);
        bufferR.assign(n, 0.0f);
        // The increments contain the sample rate, so the cache is cleared to make the next process
        // call rebuild them.
        knobs[0] = knobs[1] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        write = 0;
        for (int i = 0; i < 4; ++i)
            phasesA[i] = phasesB[i] = 0.0f;
    }

    std::size_t tailSamples() const noexcept { return bufferL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        if (bufferL.empty())
            return;
        updateRates(p1, p2);
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        for (int i = 0; i < 4; ++i)
        {
            advance(phasesA[i], increments[i]);
            advance(phasesB[i], increments[i + 4]);
        }
        // LFOs 1..4 live in phasesA, 5..8 in phasesB; odd LFOs (1, 3, 5, 7) move the left read.
        const float a = std::sin(phasesA[0]) + std::sin(phasesA[2]) + std::sin(phasesB[0]) + std::sin(phasesB[2]);
        const float b = std::sin(phasesA[1]) + std::sin(phasesA[3]) + std::sin(phasesB[1]) + std::sin(phasesB[3]);

        // Swing per LFO in samples. DEPTH 10 gives 1.25 ms, so four aligned peaks move the delay 5
        // ms either way, between 3 and 13 ms.
        const double depth = 0.000125 * static_cast<double>(p3) * sampleRate;
        const double centre = 0.008 * sampleRate;
        const double w = static_cast<double>(write);
        // The position goes negative while write is smaller than the delay, for example 100 -
        // 352.8 = -252.8 at 44100, and is handed over unfolded.
        const float readL = readLinearWrapped(bufferL, w - (centre + a * depth));
        const float readR = readLinearWrapped(bufferR, w - (centre + b * depth));

        const float fb = std::clamp(0.085f * p4, 0.0f, 0.85f);
        bufferL[write] = std::clamp(l + fb * readL, -2.0f, 2.0f);
        bufferR[write] = std::clamp(r + fb * readR, -2.0f, 2.0f);
        write = (write + 1) % bufferL.size();

        l = l * (1.0f - mix) + readL * mix;
        r = r * (1.0f - mix) + readR * mix;
    }

    double sampleRate = 44100.0;
    std::vector<float> bufferL, bufferR;
    std::uint64_t write = 0;
    float phasesA[4] = {}; // LFOs 1 to 4, radians
    float phasesB[4] = {}; // LFOs 5 to 8, radians

private:
    // One subtraction is enough because a step is far below a full turn: with the knobs at 10 the
    // fastest LFO moves about 0.0046 rad per sample at 44100.
    static void advance(float& phase, float increment) noexcept
    {
        constexpr float twoPi = 6.28318530717958647692f;
        phase += increment;
        if (phase >= twoPi)
            phase -= twoPi;
    }

    void updateRates(float p1, float p2) noexcept
    {
        if (p1 == knobs[0] && p2 == knobs[1])
            return;
        knobs[0] = p1;
        knobs[1] = p2;
        // The first ratio is 0, so LFO 1 keeps the base rate whatever SPREAD is. With RATE and
        // SPREAD at 10 the base is 4 Hz and LFO 8 runs at 4 * (1 + 4.77 * 1.5) = 32.62 Hz.
        static constexpr double ratios[8] = {0.0, 0.27, 0.63, 1.11, 1.71, 2.49, 3.49, 4.77};
        const double base = 0.05 + 0.395 * p1;
        const double s = p2 / 10.0 + 0.5;
        for (int i = 0; i < 8; ++i)
            increments[i] =
                static_cast<float>(2.0 * 3.14159265358979323846 * base * (1.0 + ratios[i] * s) / sampleRate);
    }

    float knobs[2] = {-1.0f, -1.0f};
    float increments[8] = {};
};

} // namespace VynDSP
