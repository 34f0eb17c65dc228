#include "dsp/effects/master/StereoDelay.h"

#include "dsp/effects/master/DelayLineRead.h"
#include "dsp/effects/master/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double twoPi = 6.283185307179586;
}

void StereoDelay::prepare(double rate)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
    const auto size = static_cast<size_t>(2.5 * sampleRate) + 32;
    leftLine.assign(size, 0.0f);
    rightLine.assign(size, 0.0f);
    smoothedDelay = static_cast<float>(0.35 * sampleRate);
    wobblePhase1 = wobblePhase2 = 0.0;
    makeCoefficients();
    reset();
}

void StereoDelay::reset() noexcept
{
    std::fill(leftLine.begin(), leftLine.end(), 0.0f);
    std::fill(rightLine.begin(), rightLine.end(), 0.0f);
    writeIndex = 0;
    clearFilters();
}

void StereoDelay::clearFilters() noexcept
{
    for (int c = 0; c < 2; ++c)
        dampState[c] = highPassState[c] = previousDamp[c] = 0.0f;
}

void StereoDelay::setDamp(float newDamp) noexcept
{
    if (!std::isfinite(newDamp))
        return;
    const float d = std::clamp(newDamp, 0.0f, 0.95f);
    if (d == damp && sampleRate == coefficientRate)
        return;
    damp = d;
    makeCoefficients();
}

void StereoDelay::makeCoefficients() noexcept
{
    coefficientRate = sampleRate;
    // The repeats' low-pass runs from 4.8 kHz with the knob at 0 down to 1.38 kHz at 0.95.
    const double cutoff = (1.0 - damp) * 3600.0 + 1200.0;
    dampCoefficient = std::clamp(static_cast<float>(1.0 - std::exp(-twoPi * cutoff / sampleRate)), 0.01f, 1.0f);
    highPassCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * 120.0 / sampleRate));
    mixSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
}

void StereoDelay::process(float& left, float& right) noexcept
{
    if (leftLine.empty() || rightLine.empty())
        return;

    smoothedMix += (mix - smoothedMix) * mixSmoothing;
    if (mix < 0.001f && smoothedMix < 0.001f)
    {
        // Turned off: the lines are emptied once, so turning it up again starts without old echoes.
        smoothedMix = 0.0f;
        if (!cleared)
        {
            reset();
            cleared = true;
        }
        return;
    }
    cleared = false;

    const auto n = static_cast<int32_t>(std::min(leftLine.size(), rightLine.size()));
    const float target = std::clamp(static_cast<float>(sampleRate * time), 16.0f, static_cast<float>(n - 8));
    smoothedDelay += (target - smoothedDelay) * 0.003f;

    // Tape wow and flutter: a slow and a fast sine on the read positions.
    if (sampleRate != wobbleStepRate)
    {
        wobbleStepRate = sampleRate;
        wobbleStep1 = 0.65 / sampleRate;
        wobbleStep2 = 8.2 / sampleRate;
    }
    wobblePhase1 += wobbleStep1;
    if (wobblePhase1 >= 1.0)
        wobblePhase1 -= 1.0;
    wobblePhase2 += wobbleStep2;
    if (wobblePhase2 >= 1.0)
        wobblePhase2 -= 1.0;
    const double wobble = (0.55 * sinOfTurns(wobblePhase1) + 0.18 * sinOfTurns(wobblePhase2)) * sampleRate / 44100.0;

    const double delayRight = pingPong ? 0.75 * smoothedDelay : smoothedDelay;
    const float echoLeft = readHermite(leftLine.data(), n, writeIndex, smoothedDelay + wobble);
    const float echoRight = readHermite(rightLine.data(), n, writeIndex, delayRight - wobble);

    // Only the recirculated signal is darkened and high-passed; the echo heard is the raw read.
    const float echo[2] = {echoLeft, echoRight};
    float filtered[2];
    for (int c = 0; c < 2; ++c)
    {
        dampState[c] += (echo[c] - dampState[c]) * dampCoefficient;
        highPassState[c] = (1.0f - highPassCoefficient) * (highPassState[c] + dampState[c] - previousDamp[c]);
        previousDamp[c] = dampState[c];
        if (!std::isfinite(highPassState[c]) || !std::isfinite(dampState[c]))
            dampState[c] = highPassState[c] = previousDamp[c] = 0.0f;
        filtered[c] = highPassState[c];
    }

    const float sourceLeft = pingPong ? filtered[1] : filtered[0];
    const float sourceRight = pingPong ? filtered[0] : filtered[1];
    const auto saturate = [this](float source)
    {
        const float p = source * feedback * 1.08f;
        return accurateTanh(p + 0.025f * p * p);
    };
    const float inLeft = std::isfinite(left) ? left : 0.0f;
    const float inRight = std::isfinite(right) ? right : 0.0f;
    leftLine[static_cast<size_t>(writeIndex)] = 0.96f * saturate(sourceLeft) + inLeft;
    rightLine[static_cast<size_t>(writeIndex)] = 0.96f * saturate(sourceRight) + inRight;
    if (++writeIndex >= n)
        writeIndex = 0;

    const float dry = 1.0f - 0.35f * smoothedMix;
    left = left * dry + echoLeft * smoothedMix;
    right = right * dry + echoRight * smoothedMix;
}

} // namespace VynDSP
