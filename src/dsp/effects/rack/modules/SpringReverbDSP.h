/*
 * Builds a reverb from four recirculating delay lines of different lengths, driven by the
 * saturated input and blended with the dry signal. process first lets updateSettings turn changed
 * knobs into delays and gains, then runs line once per delay line and sums the results in pairs
 * for each side. prepare must allocate the buffers before anything is heard, and it invalidates
 * the cached knobs so that the delays and the tone follow the new rate. Later knob changes leave
 * the buffer contents in place.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace VynDSP
{

// Four spring lines, each a feedback delay with a dispersion allpass and a tone low-pass in its
// loop; lines 1 and 3 hear the left input and feed the left output, 2 and 4 the right.
class SpringReverbDSP
{
public:
    static constexpr FXModuleInfo info {FX_BEFACO_SPRING,
                                        "befaco_spring",
                                        "BEFACO SPRING",
                                        "SPRING REVERB",
                                        "",
                                        {"DRIVE", "TIME", "TONE", "FEEDBK", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"SPRING REVERB", "PHYSICAL TANK", 225.0f, FXFamily::Delays, 8,
                                         "Befaco Spring Reverb", "Befaco Spring (Physical Tank)"}};

    void prepare(double rate)
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        // The longest delay is 0.069 s times 1.45, about 0.1 s, so 0.22 s leaves ample room; the
        // minimum of 512 also keeps the shortest delay of 16 inside the buffer.
        const size_t n = std::max<size_t>(512, static_cast<size_t>(0.22 * sampleRate));
        for (auto& b : lineBuffer)
            b.assign(n, 0.0f);
        knobs[0] = knobs[1] = knobs[2] = knobs[3] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            std::fill(lineBuffer[i].begin(), lineBuffer[i].end(), 0.0f);
            lineIndex[i] = 0;
            lineAllpass[i] = 0.0f;
            lineTone[i] = 0.0f;
        }
    }

    std::size_t tailSamples() const noexcept { return lineBuffer[0].size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        // The lines stand still below the mix limit, and their old echoes continue when it is
        // raised again.
        if (mix < info.bypassBelowMix || lineBuffer[0].empty())
            return;
        updateSettings(p1, p2, p3, p4);
        const float iL = fastTanh(drive * l);
        const float iR = fastTanh(drive * r);
        const float y1 = line(0, iL);
        const float y2 = line(1, iR);
        const float y3 = line(2, iL);
        const float y4 = line(3, iR);
        const float wetL = fastTanh(0.65f * (y1 + y3));
        const float wetR = fastTanh(0.65f * (y2 + y4));
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    // The delay of line i (0..3) in samples for the current knobs.
    size_t delayOf(int i) const noexcept { return lineDelay[i]; }

    double sampleRate = 44100.0;
    std::vector<float> lineBuffer[4];
    size_t lineIndex[4] = {};
    float lineAllpass[4] = {};
    float lineTone[4] = {};

private:
    float line(int i, float input) noexcept
    {
        auto& b = lineBuffer[i];
        size_t& w = lineIndex[i];
        const size_t n = b.size();
        const size_t d = lineDelay[i];
        // Since d is between 16 and n - 1, the read finds the sample stored d calls ago, before
        // b[w] is replaced below. In the second case the unsigned difference wraps and adding n
        // brings it back into range.
        const float v = w >= d ? b[w - d] : b[w - d + n];
        // First-order allpass with a coefficient of 0.6: it shifts phase by frequency but keeps
        // the level, so it adds no gain to the loop.
        const float y = lineAllpass[i] - 0.6f * v;
        lineAllpass[i] = v + 0.6f * y;
        lineTone[i] += tone * (y - lineTone[i]);
        // The new input enters after the tone filter, so the first echo is not darkened and each
        // further pass is.
        b[w] = lineTone[i] * feedback + input;
        if (++w >= n)
            w = 0;
        return y;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 == knobs[0] && p2 == knobs[1] && p3 == knobs[2] && p4 == knobs[3])
            return;
        // This must be compared before knobs[1] is overwritten below; the delays depend on no knob
        // but p2.
        if (p2 != knobs[1])
        {
            static constexpr double baseDelay[4] = {0.027, 0.038, 0.051, 0.069};
            const double t = static_cast<double>(0.55f + 0.9f * p2 / 10.0f);
            const size_t n = lineBuffer[0].size();
            for (int i = 0; i < 4; ++i)
            {
                const double m = baseDelay[i] * sampleRate * t;
                // At p2 = 5 the factor t is 1, so at 44.1 kHz the four delays run from 1190 to
                // 3042 samples. The fraction is dropped because line reads whole samples.
                lineDelay[i] = m < 16.0 ? 16 : std::min(static_cast<size_t>(m), n - 1);
            }
        }
        knobs[0] = p1;
        knobs[1] = p2;
        knobs[2] = p3;
        knobs[3] = p4;
        drive = 1.0f + 3.5f * p1 / 10.0f;
        const float g = (600.0f + 6900.0f * p3 / 10.0f) * 6.28318530717958647692f / static_cast<float>(sampleRate);
        // The upper clamp keeps the one-pole step below 1. At 44.1 kHz it is reached near p3 =
        // 8.5, beyond which the tone gets no brighter.
        tone = g < 0.02f ? 0.02f : (g > 0.92f ? 0.92f : g);
        // p4 from 0 to 10 gives 0.4 to 0.94, and staying below 1 is what makes the echoes die
        // away.
        feedback = 0.4f + 0.54f * p4 / 10.0f;
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    size_t lineDelay[4] = {16, 16, 16, 16};
    float drive = 1.0f;
    float tone = 0.02f;
    float feedback = 0.4f;
};

} // namespace VynDSP
