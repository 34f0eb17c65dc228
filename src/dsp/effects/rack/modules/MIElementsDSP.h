/*
 * Turns the input into ringing tones by driving sixteen two-pole resonators and, once SPACE is
 * open enough, a small reverb. process follows the input level with two envelopes, lets excite1
 * add its sources to the mono input, runs the resonators, passes their sums to runRoom and mixes
 * the limited result with the dry signal. updateSettings rebuilds the coefficients these steps
 * share when a knob moves. prepare sizes the room and clears the knob cache; reset silences the
 * state but keeps the coefficients.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Sixteen-mode resonator with its own exciter (a strike on input onsets, a bowed friction
// oscillator and filtered noise, all following the input's envelope) and a small four-line
// feedback-delay room. GEOMETRY morphs the mode ratios string -> bar -> bell -> plate; SPACE
// lengthens the modes and opens the room.
class MIElementsDSP
{
public:
    static constexpr FXModuleInfo info {FX_ELEMENTS,
                                        "elements",
                                        "MI ELEMENTS",
                                        "MI ELEMENTS",
                                        "MODAL SYNTHESIZER",
                                        {"TUNE", "EXCITE", "GEOMETRY", "SPACE", "MIX"},
                                        0.0005f,
                                        FXMeter::None,
                                        true,
                                        {"MI ELEMENTS", "MODAL SYNTHESIZER", 260.0f, FXFamily::Delays, 10,
                                         "MI Elements Modal Synthesizer",
                                         "MI Elements (Modal Synthesizer & Resonator)"}};

    static constexpr int numModes = 16;
    static constexpr std::uint32_t seed = 1592595255u;

    static constexpr float RATIOS_STRING[numModes] = {1,      2,       3.008f, 4.018f, 5.035f,  6.06f,
                                                      7.095f, 8.14f,   9.198f, 10.27f, 11.355f, 12.455f,
                                                      13.57f, 14.702f, 15.85f, 17.016f};
    static constexpr float RATIOS_BAR[numModes] = {1,      2.756f, 5.404f, 8.933f, 13.34f, 18.64f, 24.81f,  31.87f,
                                                   39.81f, 48.62f, 58.32f, 68.9f,  80.35f, 92.68f, 105.89f, 119.98f};
    static constexpr float RATIOS_BELL[numModes] = {1,      2,      2.98f,  4.12f,  5.38f,  6.74f,  8.21f,  9.77f,
                                                    11.43f, 13.18f, 15.02f, 16.96f, 18.99f, 21.11f, 23.32f, 25.62f};
    static constexpr float RATIOS_PLATE[numModes] = {1,    1.59f, 2.14f, 2.3f,  2.65f, 2.92f, 3.16f, 3.5f,
                                                     3.6f, 4.06f, 4.15f, 4.65f, 5.15f, 5.73f, 6.3f,  6.9f};

    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        const double d = sampleRate / 44100.0;
        static constexpr double base[4] = {587.0, 853.0, 1181.0, 1523.0};
        for (int k = 0; k < 4; ++k)
        {
            // Scaling with the rate keeps the delay times constant: 587 samples at 44100 become
            // 639 at 48000. The line is allocated longer, but roomIndex wraps at roomLength, which
            // alone sets the delay.
            roomLength[k] = static_cast<std::uint64_t>(std::round(base[k] * d));
            roomLine[k].assign(static_cast<size_t>(std::max<std::uint64_t>(64, roomLength[k] + 16)), 0.0f);
        }
        // Poles, filters and strike length contain the sample rate, so the next settings update
        // must rebuild them.
        knobs[0] = knobs[1] = knobs[2] = knobs[3] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        for (auto& m : modeState)
            m[0] = m[1] = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            std::fill(roomLine[k].begin(), roomLine[k].end(), 0.0f);
            roomIndex[k] = 0;
            roomDamp[k] = 0.0f;
        }
        fastEnvelope = slowEnvelope = 0.0f;
        strikeCounter = 0;
        strikeAmplitude = 0.0f;
        oscillatorPhase = 0.0f;
        frictionSmoother = 0.0f;
        randomState = seed;
        noiseIc1 = noiseIc2 = 0.0f;
        strikeIc1 = strikeIc2 = 0.0f;
    }

    // The room's lines feed one another; the modes ring on in the output.
    std::size_t tailSamples() const noexcept
    {
        return roomLine[0].size() + roomLine[1].size() + roomLine[2].size() + roomLine[3].size();
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        // Returning early freezes envelopes, modes and room, so they resume from the same state
        // when MIX comes up again.
        if (mix < info.bypassBelowMix)
            return;
        updateSettings(p1, p2, p3, p4);

        const float mono = (l + r) * 0.5f;
        const float a = std::abs(mono);
        // Both followers rise faster than they fall. The slow one lags behind a sudden level, and
        // excite1 takes that gap as an onset.
        fastEnvelope += (a > fastEnvelope ? 0.05f : 0.0015f) * (a - fastEnvelope);
        slowEnvelope += (a > slowEnvelope ? 0.008f : 0.0004f) * (a - slowEnvelope);

        float excitation = 0.0f;
        if (excite > 0.005f)
            excitation = excite1(mono, a);

        const float v = mono * (1.0f - 0.35f * excite) + excitation;

        float sumL = 0.0f, sumR = 0.0f;
        for (int i = 0; i < numModes; ++i)
        {
            float* s = modeState[i];
            // Two-pole recursion: 2R cos(w) times the last output, minus R squared times the one
            // before, plus the scaled input. Both old outputs must be read before s[0] and s[1]
            // are replaced below.
            float y = modePole[i] * s[0] + modeInput[i] * v - modeRadiusSquared[i] * s[1];
            if (std::abs(y) <= 1e-15f)
                y = 0.0f;
            const float old = std::abs(s[0]) <= 1e-15f ? 0.0f : s[0];
            s[0] = std::clamp(y, -3.5f, 3.5f);
            s[1] = old;
            sumL += s[0] * panLeft[i];
            sumR += s[0] * panRight[i];
        }

        float roomL = 0.0f, roomR = 0.0f;
        // At or below this threshold the lines are neither read nor written, so an old tail stays
        // in them until SPACE rises.
        if (space > 0.04f)
            runRoom(sumL, sumR, roomL, roomR);

        const float wetL = limit(0.7f * sumL + 0.75f * space * roomL);
        const float wetR = limit(0.7f * sumR + 0.75f * space * roomR);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    // The frequency ratio of mode i (0..15) for a GEOMETRY knob value.
    static float modeRatio(int i, float geometryKnob) noexcept
    {
        const float g = std::clamp(geometryKnob / 10.0f, 0.0f, 1.0f) * 3.0f;
        // Capping j at 2 keeps j + 1 inside the tables: knob 10 gives j = 2 and t = 1, exactly the
        // plate. Knob 5 gives g = 1.5, halfway from bar to bell, so mode 1 gets the ratio 2.378.
        const int j = std::clamp(static_cast<int>(std::floor(g)), 0, 2);
        const float t = g - static_cast<float>(j);
        const float* tables[4] = {RATIOS_STRING, RATIOS_BAR, RATIOS_BELL, RATIOS_PLATE};
        const float a = tables[j][i];
        const float b = tables[j + 1][i];
        return a + (b - a) * t;
    }

    double sampleRate = 44100.0;
    float modeState[numModes][2] = {}; // per mode: y1, y2
    std::vector<float> roomLine[4];
    std::uint64_t roomIndex[4] = {};
    std::uint64_t roomLength[4] = {};
    float roomDamp[4] = {};
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    std::int32_t strikeCounter = 0;
    float strikeAmplitude = 0.0f;
    float oscillatorPhase = 0.0f;
    float frictionSmoother = 0.0f;
    std::uint32_t randomState = seed;
    float noiseIc1 = 0.0f, noiseIc2 = 0.0f;
    float strikeIc1 = 0.0f, strikeIc2 = 0.0f;

private:
    // Coefficients of a trapezoidal state-variable filter.
    struct Svf
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    };

    Svf svfFor(double fc, float k) const noexcept
    {
        // The limits keep the tangent finite and positive: 0.45 of the rate gives about 6.3, while
        // half the rate would hit its pole.
        const double clamped = fc < 20.0 ? 20.0 : std::min(fc, 0.45 * sampleRate);
        const auto g = static_cast<float>(std::tan(3.14159265358979323846 * clamped / sampleRate));
        Svf s;
        s.a1 = 1.0f / (1.0f + g * (g + k));
        s.a2 = g * s.a1;
        s.a3 = g * s.a2;
        return s;
    }

    static void runSvf(const Svf& c, float x, float& ic1, float& ic2, float& bp, float& lp) noexcept
    {
        const float d = x - ic2;
        bp = c.a1 * ic1 + c.a2 * d;
        lp = ic2 + c.a2 * ic1 + c.a3 * d;
        // The integrator states move last, because both outputs are computed from their old
        // values.
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
    }

    static float limit(float w) noexcept
    {
        if (w > 2.5f)
            return 1.8f;
        if (w < -2.5f)
            return -1.8f;
        return w / (1.0f + 0.25f * std::abs(w));
    }

    // Sums the three sources for one sample. process must update both envelopes first, because the
    // onset test, the friction and the noise level read them.
    float excite1(float mono, float a) noexcept
    {
        // Strike on an onset; a running strike is not restarted.
        if (a - slowEnvelope > 0.035f && strikeCounter <= 0)
        {
            strikeCounter = strikeLength;
            // From silence, an input of 0.1 lifts slowEnvelope to 0.0008, so the strike gets 3.5 *
            // 0.0992 = 0.347.
            strikeAmplitude = std::clamp(3.5f * (a - slowEnvelope), 0.15f, 1.2f);
        }
        float strike = 0.0f;
        if (strikeCounter >= 1)
        {
            // A half sine over 15 ms. At 44100 the counter runs from 661 down to 1 against a span
            // of 661.5, so the pulse starts and ends near zero.
            const float pulse = strikeAmplitude * std::sin(3.14159265358979323846f *
                                                           (1.0f - static_cast<float>(strikeCounter) / strikeSpan));
            float bp = 0.0f;
            runSvf(strikeFilter, pulse, strikeIc1, strikeIc2, bp, strike);
            --strikeCounter;
        }

        oscillatorPhase += phaseIncrement;
        if (oscillatorPhase >= 1.0f)
            oscillatorPhase -= 1.0f;
        // Both draws are scaled to lie from 0 to just under 2. The band-pass output used for the
        // noise removes the constant part of rb.
        const std::uint32_t first = lcgNext(randomState);
        const std::uint32_t second = lcgNext(randomState);
        const float ra = static_cast<float>(first >> 16) / 32768.0f;
        const float rb = static_cast<float>(second >> 16) / 32768.0f;

        const float saw = 2.0f * oscillatorPhase - 1.0f + 0.08f * ra;
        const float x = (saw - 0.5f * mono) * (0.8f + 1.5f * fastEnvelope);
        // A friction curve: force rises steeply for small slip and fades for large slip, about
        // 0.47 at x = 0.5 and 0.016 at x = 1.5. The 0.18 keeps the division defined at x = 0.
        const float y = std::exp(-1.8f * x * x) * x / (std::abs(x) + 0.18f);
        frictionSmoother += 0.15f * (y - frictionSmoother);
        const float friction = frictionSmoother * fastEnvelope;

        float b = 0.0f, lp = 0.0f;
        runSvf(noiseFilter, rb, noiseIc1, noiseIc2, b, lp);
        const float noise = b - 0.25f * b * b * b;

        // pow needs a base that is not negative; fastEnvelope qualifies because it starts at 0 and
        // moves part of the way toward an absolute value. The strike got its level at the onset,
        // so no envelope scales it here.
        return 1.4f * excite * (0.45f * std::pow(fastEnvelope, 0.85f) * noise + 0.85f * strike + 0.75f * friction);
    }

    void runRoom(float sumL, float sumR, float& roomL, float& roomR) noexcept
    {
        // The four outputs are read before a line is written, since the mix needs them together.
        // Before prepare the lengths are 0 and the lines empty, so such lines are skipped.
        float d[4];
        for (int k = 0; k < 4; ++k)
            d[k] = roomLength[k] == 0 ? 0.0f : roomLine[k][static_cast<size_t>(roomIndex[k])];
        // Subtracting half the sum from the four outputs is a reflection that preserves energy: 1,
        // 0, 0, 0 becomes 0.5, -0.5, -0.5, -0.5. The decay comes from the damping and from
        // roomGain, at most 0.88.
        const float m = (d[0] + d[1] + d[2] + d[3]) * 0.5f;
        const float injection = 0.175f * (sumL + sumR);
        for (int k = 0; k < 4; ++k)
        {
            if (roomLength[k] == 0)
                continue;
            roomDamp[k] += 0.28f * ((d[k] - m) - roomDamp[k]);
            roomLine[k][static_cast<size_t>(roomIndex[k])] =
                std::clamp(roomDamp[k] * roomGain + injection, -3.0f, 3.0f);
            if (++roomIndex[k] >= roomLength[k])
                roomIndex[k] = 0;
        }
        roomL = (d[0] + d[2]) - 0.6f * (d[1] + d[3]);
        roomR = (d[1] + d[3]) - 0.6f * (d[0] + d[2]);
    }

    // Everything that depends on the knobs alone: the modes' poles and input gains, the filters'
    // coefficients, the strike length.
    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 == knobs[0] && p2 == knobs[1] && p3 == knobs[2] && p4 == knobs[3])
            return;
        // Compared before the cache is overwritten. GEOMETRY and SPACE do not enter the filters or
        // the strike, so moving them skips that block.
        const bool tuneMoved = p1 != knobs[0];
        const bool exciteMoved = p2 != knobs[1];
        knobs[0] = p1;
        knobs[1] = p2;
        knobs[2] = p3;
        knobs[3] = p4;
        const auto sr = static_cast<float>(sampleRate);
        const float f0 = 45.0f * std::pow(2.0f, 0.46f * std::clamp(p1, 0.0f, 10.0f));
        excite = std::clamp(p2 / 10.0f, 0.0f, 1.0f);
        space = std::clamp(p4 / 10.0f, 0.0f, 1.0f);
        if (tuneMoved || exciteMoved || strikeLength == 0)
        {
            phaseIncrement = f0 / sr;
            strikeSpan = 0.015f * sr;
            strikeLength = static_cast<std::int32_t>(std::floor(0.015 * sampleRate));
            strikeFilter = svfFor(350.0 + 3500.0 * static_cast<double>(excite), 1.4144272f);
            noiseFilter = svfFor(1.5 * static_cast<double>(f0), 1.0f / 3.5f);
        }
        const float qBase = 7.0f + 473.0f * space * space;
        const float spacing = 0.045f + 0.09f * (1.0f - space);
        constexpr float pi = 3.14159265358979323846f;
        for (int i = 0; i < numModes; ++i)
        {
            float f = modeRatio(i, p3) * f0;
            // Modes that would pass 0.46 of the rate are pinned there, below half the rate. With
            // TUNE at 10, f0 is about 1091 Hz, so at 44100 the bar ratios from 18.64 up share
            // 20286 Hz.
            f = f < 20.0f ? 20.0f : std::min(f, 0.46f * sr);
            const float q = std::max(2.0f, qBase / (1.0f + static_cast<float>(i) * spacing));
            // Pole radius from frequency and q. At 44100, 440 Hz with q 7 gives 0.9955; q 480
            // would give 0.99993 and is held at 0.9994, a decay constant of about 1667 samples.
            const float rad = std::min(std::exp(-pi * f / (q * sr)), 0.9994f);
            modePole[i] = 2.0f * rad * std::cos(2.0f * pi * f / sr);
            // A pole closer to 1 builds up more, so the factor 1 - rad offsets longer ringing.
            modeInput[i] = (1.0f - rad) * 1.35f / (1.0f + 0.32f * static_cast<float>(i));
            modeRadiusSquared[i] = rad * rad;
            const int k = i & 3;
            // Even modes lean left and odd ones right, further as k grows: mode 0 gets 0.65 left
            // and 0.35 right, mode 3 gets 0.02 left and 1.31 right.
            const float strong = 0.65f + 0.22f * static_cast<float>(k);
            const float weak = 0.35f - 0.11f * static_cast<float>(k);
            panLeft[i] = (i % 2 == 0) ? strong : weak;
            panRight[i] = (i % 2 == 0) ? weak : strong;
        }
        roomGain = 0.4f + 0.48f * space;
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float modePole[numModes] = {};
    float modeInput[numModes] = {};
    float modeRadiusSquared[numModes] = {};
    float panLeft[numModes] = {};
    float panRight[numModes] = {};
    float excite = 0.0f;
    float space = 0.0f;
    float roomGain = 0.4f;
    float phaseIncrement = 0.0f;
    float strikeSpan = 1.0f;
    std::int32_t strikeLength = 0;
    Svf strikeFilter, noiseFilter;
};

} // namespace VynDSP
