#include "dsp/effects/master/StereoDelay.h"

#include "dsp/core/ModulatorPhase.h"
#include "dsp/effects/master/DelayLineRead.h"
#include "dsp/effects/master/EffectMath.h"
#include "dsp/simd/SimdPack.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double radiansPerCycle = 6.283185307179586;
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
    dampCoefficient = std::clamp(static_cast<float>(1.0 - std::exp(-radiansPerCycle * cutoff / sampleRate)), 0.01f, 1.0f);
    highPassCoefficient = static_cast<float>(1.0 - std::exp(-radiansPerCycle * 120.0 / sampleRate));
    mixSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
}

void StereoDelay::process(float& left, float& right) noexcept
{
    processBlock(&left, &right, 1);
}

namespace
{
// processBlock's work, compiled for the baseline or for AVX2 (runOnVoiceInstructionSet).
ORVELIN_SIMD_INLINE void runDelay(StereoDelay& d, float* left, float* right, int numSamples) noexcept
{
    if (d.leftLine.empty() || d.rightLine.empty())
        return;

    const auto n = static_cast<int32_t>(std::min(d.leftLine.size(), d.rightLine.size()));
    const float target = std::clamp(static_cast<float>(d.sampleRate * d.time), 16.0f, static_cast<float>(n - 8));
    if (d.sampleRate != d.wobbleStepRate)
    {
        d.wobbleStepRate = d.sampleRate;
        d.wobbleStep1 = 0.65 / d.sampleRate;
        d.wobbleStep2 = 8.2 / d.sampleRate;
    }

    // The state lives in locals for the block, so that it stays in registers between samples.
    float* const lineL = d.leftLine.data();
    float* const lineR = d.rightLine.data();
    float sm = d.smoothedMix, delay = d.smoothedDelay;
    double phase1 = d.wobblePhase1, phase2 = d.wobblePhase2;
    int32_t w = d.writeIndex;
    // Both channels' repeat filters and saturators side by side: lane 0 left, lane 1 right.
    using F = simd::Pack<float, 4>;
    using D = simd::Pack<double, 2>;
    const auto pair = [](float l, float r) { return stereoPair(l, r); };
    F damped = pair(d.dampState[0], d.dampState[1]);
    F high = pair(d.highPassState[0], d.highPassState[1]);
    F previous = pair(d.previousDamp[0], d.previousDamp[1]);
    const float dampK = d.dampCoefficient, highK = 1.0f - d.highPassCoefficient;
    // The settings too: the lines' stores are floats and would otherwise make every sample load
    // them again.
    const float targetMix = d.mix, smoothing = d.mixSmoothing, repeats = d.feedback;
    const bool crossed = d.pingPong;
    const double wobbleScale = d.sampleRate;
    alignas(16) double wobbles[2];

    for (int j = 0; j < numSamples; ++j)
    {
        sm += (targetMix - sm) * smoothing;
        if (targetMix < 0.001f && sm < 0.001f)
        {
            // Turned off: the lines are emptied once, so turning it up again starts without old
            // echoes.
            sm = 0.0f;
            if (!d.cleared)
            {
                d.reset();
                w = 0;
                damped = high = previous = pair(0.0f, 0.0f);
                d.cleared = true;
            }
            continue;
        }
        d.cleared = false;

        delay += (target - delay) * 0.003f;

        // Tape wow and flutter: a slow and a fast sine on the read positions, both at once.
        advancePhase(phase1, d.wobbleStep1);
        advancePhase(phase2, d.wobbleStep2);
        {
            alignas(16) const double phases[2] = {phase1, phase2};
            // Each sine rounded to float, as the plain one is.
            const D sines = sinOfTurnsWide(simd::load<D>(phases));
            simd::store(wobbles, simd::lowToDouble(simd::fromDoubles(sines, sines)));
        }
        const double wobble = (0.55 * wobbles[0] + 0.18 * wobbles[1]) * wobbleScale / 44100.0;

        const double delayRight = crossed ? 0.75 * delay : delay;
        const float echoLeft = readHermiteAt(lineL, n, hermitePosition(n, w, delay + wobble));
        const float echoRight = readHermiteAt(lineR, n, hermitePosition(n, w, delayRight - wobble));
        const F echo = pair(echoLeft, echoRight);

        // Only the recirculated signal is darkened and high-passed; the echo heard is the raw read.
        damped = damped + (echo - damped) * dampK;
        high = highK * (high + damped - previous);
        previous = damped;
        const auto settled = simd::finite(high) & simd::finite(damped);
        damped = simd::keep(settled, damped);
        high = simd::keep(settled, high);
        previous = simd::keep(settled, previous);

        const F source = crossed ? swappedPair(high) : high;
        const F p = source * repeats * 1.08f;
        const F saturated = 0.96f * accurateTanh(p + 0.025f * p * p);
        const float inLeft = std::isfinite(left[j]) ? left[j] : 0.0f;
        const float inRight = std::isfinite(right[j]) ? right[j] : 0.0f;
        lineL[w] = leftOf(saturated) + inLeft;
        lineR[w] = rightOf(saturated) + inRight;
        if (++w >= n)
            w = 0;

        const float dry = 1.0f - 0.35f * sm;
        left[j] = left[j] * dry + echoLeft * sm;
        right[j] = right[j] * dry + echoRight * sm;
    }

    d.dampState[0] = leftOf(damped);
    d.dampState[1] = rightOf(damped);
    d.highPassState[0] = leftOf(high);
    d.highPassState[1] = rightOf(high);
    d.previousDamp[0] = leftOf(previous);
    d.previousDamp[1] = rightOf(previous);
    d.smoothedMix = sm;
    d.smoothedDelay = delay;
    d.wobblePhase1 = phase1;
    d.wobblePhase2 = phase2;
    d.writeIndex = w;
}

} // namespace

void StereoDelay::processBlock(float* left, float* right, int numSamples) noexcept
{
    runOnVoiceInstructionSet([&]() noexcept { runDelay(*this, left, right, numSamples); });
}

} // namespace VynDSP
