/*
 * Builds a four-note chord from each stereo sample. prepare sizes the shared buffers and has to
 * run first, since process leaves the audio untouched while they are empty. Each call stores the
 * input, picks four notes from the chord and inversion knobs, then loops over the voices, where
 * both sections work from input delayed by that voice's strum. The two sums are weighted,
 * saturated and mixed with the dry signal. Phases, strum delays and filter states carry over
 * between calls until reset.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/SpatialDelayRead.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Four-voice harmoniser: each chord note is a two-tap pitch shifter and a tuned resonator, panned
// across the field and strummed by delaying the upper voices. ENGINE crossfades from the
// shifters (0) to the resonators (10).
class ChordEngineDSP
{
public:
    static constexpr FXModuleInfo info {FX_CHORD,
                                        "chord",
                                        "CHORD ENGINE",
                                        "CHORD ENGINE",
                                        "HARMONIZER & RESON",
                                        {"CHORD", "INVERT", "STRUM", "ENGINE", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"CHORD ENGINE", "HARMONIZER & RESON", 255.0f, FXFamily::Modulation, 1,
                                         "Chord Engine", "Chord Engine (Harmonizer & Resonator)"}};

    // Semitones, one row per chord. The shifters apply them to the input, the resonators to a
    // fixed 130.81 Hz.
    static constexpr int chordVoicings[8][4] = {{0, 4, 7, 12},  {0, 3, 7, 12},  {0, 4, 7, 10},  {0, 3, 7, 10},
                                                {0, 4, 11, 14}, {0, 3, 10, 17}, {0, 5, 10, 15}, {0, 7, 14, 21}};
    // Each voice's left and right gains add up to 1.
    static constexpr float voicePanL[4] = {0.52f, 0.78f, 0.22f, 0.88f};
    static constexpr float voicePanR[4] = {0.48f, 0.22f, 0.78f, 0.12f};

    // The buffer holds a full shifter window behind the longest strum (0.22 s).
    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        window = static_cast<float>(std::round(0.046 * sampleRate));
        // At 44.1 kHz the strum takes 9702 samples and the window 2029. The extra 64 leave room
        // for the 32-sample tap offset and the interpolation neighbour.
        const double needed = std::floor(0.22 * sampleRate + window) + 64.0;
        const size_t n = delayBufferLength(needed, 1);
        bufferL.assign(n, 0.0f);
        bufferR.assign(n, 0.0f);
        // Positions wrap with a bitwise and, which works only if the length is a power of two.
        mask = n - 1;
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        write = 0;
        for (int i = 0; i < 4; ++i)
            shifterPhase[i] = strum[i] = ic1[i] = ic2[i] = 0.0f;
        vibratoPhase = 0.0f;
    }

    std::size_t tailSamples() const noexcept { return bufferL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        // Bypass returns before the write, so history, phases and filters stand still until the
        // mix rises.
        if (mix < info.bypassBelowMix || bufferL.empty())
            return;
        bufferL[write] = l;
        bufferR[write] = r;
        // Taken before write advances, so a delay of 0 reads the sample just stored.
        const double c0 = static_cast<double>(write);
        write = (write + 1) & mask;

        int notes[4];
        // CHORD 5 gives row 4; CHORD 10 gives 8, which the outer clamp brings back to row 7.
        const int chord = std::clamp(static_cast<int>(std::floor(std::clamp(0.8f * p1, -1.0f, 8.0f))), 0, 7);
        for (int i = 0; i < 4; ++i)
            notes[i] = chordVoicings[chord][i];
        // Steps fall at 2.5, 5 and 7.5. The notes 0, 4, 7, 12 become 12, 4, 7, 12, then 12, 16, 7,
        // 12, then 0, 4, -5, 12.
        const int inversion = std::clamp(static_cast<int>(std::floor(std::clamp(0.4f * p2, -1.0f, 4.0f))), 0, 3);
        if (inversion == 1 || inversion == 2)
            notes[0] += 12;
        if (inversion == 2)
            notes[1] += 12;
        if (inversion == 3)
            notes[2] -= 12;

        const float rate = static_cast<float>(sampleRate);
        vibratoPhase += 0.35f / rate;
        if (vibratoPhase >= 1.0f)
            vibratoPhase -= 1.0f;
        const float vib = std::sin(6.28318530717958647692f * vibratoPhase);
        const float d = std::clamp(p4 / 10.0f, 0.0f, 1.0f);
        // The sections overlap between 0.3 and 0.7: at ENGINE 5 both weights are 0.57. Outside
        // that range one weight is 0 and its section is skipped.
        const float resonatorWeight = std::clamp((d - 0.3f) / 0.35f, 0.0f, 1.0f);
        const float shifterWeight = std::clamp((0.7f - d) / 0.35f, 0.0f, 1.0f);
        // Inverse of the resonators' Q, which rises from 16 at ENGINE 0 to 80 at ENGINE 10.
        const float k = 1.0f / (16.0f + 64.0f * d);
        static constexpr float detune[4] = {0.0f, 0.04f, -0.03f, 0.06f};

        float shiftL = 0.0f, shiftR = 0.0f, resL = 0.0f, resR = 0.0f;
        const float strumTarget = p3 / 10.0f * 0.22f * rate / 3.0f;
        for (int i = 0; i < 4; ++i)
        {
            // Gliding by 0.5 % of the gap per sample keeps a STRUM change from making the read
            // positions jump. At full STRUM voice 3 settles at 0.22 s.
            strum[i] += 0.005f * (static_cast<float>(i) * strumTarget - strum[i]);
            const float semitones = static_cast<float>(notes[i]) + detune[i] * vib * (1.0f - 0.5f * d);
            const float ratio = std::exp2(semitones / 12.0f);

            if (shifterWeight > 0.001f)
            {
                float vl, vr;
                // At unison the phase would stand still and the two taps would comb-filter each
                // other, so a single plain read is used.
                if (std::abs(1.0f - ratio) < 1e-6f)
                {
                    vl = readLinearWrapped(bufferL, c0 - strum[i]);
                    vr = readLinearWrapped(bufferR, c0 - strum[i]);
                }
                else
                {
                    // The phase sets the tap's delay. An octave up has ratio 2, so the delay
                    // shrinks by one sample per sample and the tap reads at double speed.
                    float ph = shifterPhase[i] + (1.0f - ratio) / window;
                    ph -= std::floor(ph);
                    // Subtracting the floor of a tiny negative phase can round to exactly 1.
                    if (ph >= 1.0f)
                        ph = 0.0f;
                    shifterPhase[i] = ph;
                    float ph2 = ph + 0.5f;
                    ph2 -= std::floor(ph2);
                    const double at1 = c0 - (static_cast<double>(ph * window) + strum[i] + 32.0);
                    const double at2 = c0 - (static_cast<double>(ph2 * window) + strum[i] + 32.0);
                    // The taps sit half a window apart and their gains add up to 1. Each gain is 0
                    // where its own phase wraps, which hides the jump in delay.
                    const float g1 = 0.5f - 0.5f * std::cos(6.28318530717958647692f * ph);
                    const float g2 = 0.5f - 0.5f * std::cos(6.28318530717958647692f * ph2);
                    vl = g1 * readLinearWrapped(bufferL, at1) + g2 * readLinearWrapped(bufferL, at2);
                    vr = g1 * readLinearWrapped(bufferR, at1) + g2 * readLinearWrapped(bufferR, at2);
                }
                shiftL += voicePanL[i] * vl;
                shiftR += voicePanR[i] * vr;
            }

            if (resonatorWeight > 0.001f)
            {
                // Staying below half the sample rate keeps the tangent finite. A fifth, 7
                // semitones, tunes to about 196 Hz.
                const float f = std::min(std::max(130.81f * ratio, 40.0f), 0.44f * rate);
                const float g = std::tan(3.14159265f * f / rate);
                float x = l + r;
                if (strum[i] > 1.0f)
                {
                    // Whole samples suffice here. The unsigned difference may wrap below zero, and
                    // the mask still yields the right index.
                    const size_t at = (static_cast<size_t>(c0) - static_cast<size_t>(strum[i])) & mask;
                    x = bufferL[at] + bufferR[at];
                }
                // Trapezoidal state-variable filter: hp is solved first from the old states, then
                // bp and both states follow from it, so the order matters.
                const float hp = (0.5f * x - (k + g) * ic1[i] - ic2[i]) / (1.0f + g * (k + g));
                const float bp = ic1[i] + g * hp;
                ic1[i] = bp + g * hp;
                ic2[i] = ic2[i] + 2.0f * g * bp;
                // A non-finite state would feed itself forever, so the voice restarts from silence
                // and adds no resonator output for this sample.
                if (!std::isfinite(ic1[i]) || !std::isfinite(ic2[i]) || !std::isfinite(bp))
                {
                    ic1[i] = ic2[i] = 0.0f;
                    continue;
                }
                // The band-pass peaks at 1/k, so multiplying by k keeps the peak level equal at
                // every ENGINE setting.
                resL += voicePanL[i] * 3.0f * k * bp;
                resR += voicePanR[i] * 3.0f * k * bp;
            }
        }

        const float wetL = fastTanh(0.85f * (shifterWeight * shiftL + resonatorWeight * resL));
        const float wetR = fastTanh(0.85f * (shifterWeight * shiftR + resonatorWeight * resR));
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    std::vector<float> bufferL, bufferR;
    std::uint64_t mask = 0;
    std::uint64_t write = 0;
    float window = 2048.0f; // shifter window, samples
    float shifterPhase[4] = {};
    float strum[4] = {}; // samples
    float ic1[4] = {};
    float ic2[4] = {};
    float vibratoPhase = 0.0f; // cycles
};

} // namespace VynDSP
