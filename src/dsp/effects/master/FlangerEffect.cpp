#include "dsp/effects/master/FlangerEffect.h"

#include "dsp/effects/master/DelayLineRead.h"
#include "dsp/effects/master/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
// Triangle over one cycle, -1 at the start, +1 half way.
inline double triangle(double phase) noexcept
{
    const double w = phase - std::floor(phase);
    return w < 0.5 ? 4.0 * w - 1.0 : 3.0 - 4.0 * w;
}
} // namespace

void FlangerEffect::setSampleRate(double rate)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
    // 35 ms covers the longest delay of 30 ms with room for the interpolator's neighbours.
    length = static_cast<int32_t>(0.035 * sampleRate) + 64;
    for (auto& line : lines)
        line.assign(static_cast<size_t>(length), 0.0f);
    toneCoefficient = static_cast<float>(1.0 - std::exp(-45238.934 / sampleRate)); // 2 pi x 7200
    lfoPhase = 0.0;
    centreDelay = 0.0035;
    reset();
}

void FlangerEffect::reset() noexcept
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    for (int e = 0; e < 3; ++e)
        for (int c = 0; c < 2; ++c)
            feedbackState[e][c] = toneState[e][c] = 0.0f;
}

void FlangerEffect::processLine(int engine, int channel, float* io, const HermitePosition* positions,
                                int numSamples) noexcept
{
    float* const line = lines[static_cast<size_t>(2 * engine + channel)].data();
    float t = toneState[engine][channel];
    float fb = feedbackState[engine][channel];
    int32_t w = writeIndex;
    for (int j = 0; j < numSamples; ++j)
    {
        const float x = io[j];
        const float read = readHermiteAt(line, length, positions[j]);
        t += (read - t) * toneCoefficient;
        if (!std::isfinite(t))
            t = 0.0f;
        // The feedback is saturated and smoothed, so even 0.94 cannot run away or ring harshly.
        fb = 0.8f * fb + 0.2f * accurateTanh(t * feedback);
        line[w] = std::isfinite(x) ? x + fb : fb;
        io[j] = 0.58f * x + 0.52f * t;
        if (++w >= length)
            w = 0;
    }
    toneState[engine][channel] = t;
    feedbackState[engine][channel] = fb;
}

void FlangerEffect::process(float& synthL, float& synthR, float& brassL, float& brassR, float& stringsL,
                            float& stringsR) noexcept
{
    processBlock(&synthL, &synthR, &brassL, &brassR, &stringsL, &stringsR, 1);
}

void FlangerEffect::processBlock(float* synthL, float* synthR, float* brassL, float* brassR, float* stringsL,
                                 float* stringsR, int numSamples) noexcept
{
    if (length < 1 || !(routeSynth || routeBrass || routeStrings))
        return;

    // The shared sweep for a stretch of samples first, then each routed line through the stretch:
    // every line reads only itself, so the order of the lines does not matter.
    constexpr int stretch = 64;
    HermitePosition positions[2][stretch];
    float* const io[3][2] = {{synthL, synthR}, {brassL, brassR}, {stringsL, stringsR}};
    const bool routed[3] = {routeSynth, routeBrass, routeStrings};
    // The settings hold for the block.
    const double lfoStep = speed / sampleRate;
    const double centreTarget = manual * 0.0097 + 0.0008;
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min(stretch, numSamples - start);
        int32_t w = writeIndex;
        for (int j = 0; j < n; ++j)
        {
            lfoPhase += lfoStep;
            if (lfoPhase >= 1.0)
                lfoPhase -= 1.0;
            // The centre glides between 0.8 ms and 10.5 ms, so turning the manual knob never clicks.
            centreDelay += (centreTarget - centreDelay) * 0.003;
            const double depth = intensity * std::min(0.75 * centreDelay, 0.0038);
            const double delayLeft = std::clamp(centreDelay + depth * triangle(lfoPhase), 0.0004, 0.03) * sampleRate;
            const double delayRight =
                std::clamp(centreDelay + depth * triangle(lfoPhase + 0.25), 0.0004, 0.03) * sampleRate;
            // Every engine's lines are read at the same two positions.
            positions[0][j] = hermitePosition(length, w, delayLeft);
            positions[1][j] = hermitePosition(length, w, delayRight);
            if (++w >= length)
                w = 0;
        }
        for (int e = 0; e < 3; ++e)
            if (routed[e])
                for (int c = 0; c < 2; ++c)
                    processLine(e, c, io[e][c] + start, positions[c], n);
        writeIndex = w;
    }
}

} // namespace VynDSP
