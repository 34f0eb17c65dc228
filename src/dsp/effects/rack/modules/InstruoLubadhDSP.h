/*
 * Repeats a stereo signal through two ring buffers and feeds the saturated echo back into them,
 * one sample per call. prepare sizes the buffers and must come first; until then process leaves
 * the audio untouched. process refreshes the settings cached from the knobs, moves the loop length
 * and two wobble phases, reads behind the write index, saturates, then stores input plus feedback
 * and mixes. Both channels share the write index, loop length and phases, so they stay aligned in
 * time.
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

// Saturating tape loop: a 0.1 to 2 s loop whose length glides like a tape motor, wobbled by wow
// and flutter, driven into a soft saturator and fed back at up to 0.96.
class InstruoLubadhDSP
{
public:
    static constexpr FXModuleInfo info {FX_LUBADH,
                                        "lubadh",
                                        "INSTRUO LUBADH",
                                        "INSTRUO LUBADH",
                                        "DUAL TAPE LOOPER",
                                        {"SPEED", "DECAY", "WARBLE", "SAT", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"INSTRUO LUBADH", "DUAL TAPE LOOPER", 260.0f, FXFamily::Delays, 3,
                                         "Instruo Lubadh", "Instruo Lubadh (Dual Tape Looper)"}};

    static constexpr float startLoopTime = 0.5f;

    // Message thread only: the buffers hold 2.5 s at the prepared rate.
    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        // The longest read is 2 s plus 4.2 ms of wobble, so it fits: at 44100 that is about 88385
        // samples in a buffer of 110250.
        const auto n = static_cast<size_t>(std::floor(2.5 * sampleRate));
        bufferL.assign(n, 0.0f);
        bufferR.assign(n, 0.0f);
        wowIncrement = static_cast<float>(2.0 * pi * 0.6 / sampleRate);
        flutterIncrement = static_cast<float>(2.0 * pi * 5.8 / sampleRate);
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeIndex = 0;
        wowPhase = flutterPhase = 0.0f;
        // The cached knobs and loopTarget survive a reset, so the loop glides again from 0.5 s to
        // the current SPEED setting.
        loopTime = startLoopTime;
    }

    // The loop glides through the whole buffer as its length moves.
    std::size_t tailSamples() const noexcept { return bufferL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        if (bufferL.empty() || bufferR.empty())
            return;
        updateSettings(p1, p2, p3, p4);
        const float mix = knob(p5) / 10.0f;

        // Closes 0.08 % of the gap per sample, a time constant of about 1250 samples or 28 ms at
        // 44100, so a SPEED change bends the pitch instead of jumping the read point.
        loopTime += 0.0008f * (loopTarget - loopTime);
        constexpr float twoPi = static_cast<float>(2.0 * pi);
        wowPhase += wowIncrement;
        if (wowPhase >= twoPi)
            wowPhase -= twoPi;
        flutterPhase += flutterIncrement;
        if (flutterPhase >= twoPi)
            flutterPhase -= twoPi;

        const auto n = static_cast<double>(bufferL.size());
        // In seconds. At full warble the two sines reach at most 4.2 ms together, far less than
        // the shortest loop of 0.1 s, so the delay stays positive.
        const float wobble = warble * (0.003f * std::sin(wowPhase) + 0.0012f * std::sin(flutterPhase));
        const double delay = static_cast<double>(loopTime + wobble) * sampleRate;
        // fmod keeps the sign of its first argument, hence the correction below. With writeIndex
        // 0, a 0.5 s delay at 44100 gives -22050, which becomes 88200.
        double pos = std::fmod(static_cast<double>(writeIndex) - delay, n);
        if (pos < 0.0)
            pos += n;
        const double base = std::floor(pos);
        // Adding n to a tiny negative remainder can round to n itself; the modulo turns that into
        // index 0.
        const auto i = static_cast<size_t>(base) % bufferL.size();
        const size_t j = i + 1 == bufferL.size() ? 0 : i + 1;
        const auto t = static_cast<float>(pos - base);
        const float readL = (1.0f - t) * bufferL[i] + t * bufferL[j];
        const float readR = (1.0f - t) * bufferR[i] + t * bufferR[j];

        const float sL = fastTanh(drive * readL);
        const float sR = fastTanh(drive * readR);
        // A quiet loop with silent input falls to exact zero instead of lingering as denormals.
        const bool quiet = std::abs(l) < 1e-7f && std::abs(r) < 1e-7f && std::abs(sL) < 1e-5f && std::abs(sR) < 1e-5f;
        const float wetL = quiet ? 0.0f : sL;
        const float wetR = quiet ? 0.0f : sR;

        // The loop stores the echo after saturation, so repeats are saturated again, and the clamp
        // bounds what is stored. This needs the dry l and r, before the mix below overwrites them.
        bufferL[writeIndex] = std::clamp(l + feedback * wetL, -2.0f, 2.0f);
        bufferR[writeIndex] = std::clamp(r + feedback * wetR, -2.0f, 2.0f);
        writeIndex = writeIndex + 1 == bufferL.size() ? 0 : writeIndex + 1;

        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    std::vector<float> bufferL, bufferR;
    std::uint64_t writeIndex = 0;
    float wowPhase = 0.0f;          // radians
    float flutterPhase = 0.0f;      // radians
    float loopTime = startLoopTime; // seconds, gliding toward the SPEED target

private:
    static constexpr double pi = 3.14159265358979323846;
    static float knob(float p) noexcept { return p > 0.0f ? (p < 10.0f ? p : 10.0f) : 0.0f; }

    // None of these settings depends on the sample rate, so prepare need not clear the knob cache.
    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            loopTarget = 0.1f + 0.19f * knob(p1); // 0.1..2 s
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            feedback = std::clamp(0.096f * knob(p2), 0.0f, 0.96f);
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            warble = knob(p3) / 10.0f;
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            drive = 1.0f + 0.4f * knob(p4);
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float loopTarget = startLoopTime;
    float feedback = 0.0f;
    float warble = 0.0f;
    float drive = 1.0f;
    float wowIncrement = 0.0f;
    float flutterIncrement = 0.0f;
};

} // namespace VynDSP
