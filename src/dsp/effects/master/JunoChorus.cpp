/*
 * Turns one stereo sample at a time into chorus by reading two short delay lines at positions
 * swept in opposite directions, then colouring and mixing the result. setSampleRate has to run
 * first, because it sizes the lines and derives the filters; until then samples pass through
 * unchanged. While a mode is on or still fading, processRunning stores the input, glides the
 * settings, reads both lines and moves the write position on.
 */
#include "dsp/effects/master/JunoChorus.h"

#include "dsp/core/DspMath.h"
#include "dsp/core/ModulatorPhase.h"
#include "dsp/effects/master/DelayLineRead.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double twoPi = 6.283185307179586;

struct ModeTargets
{
    double rate1, depth1, rate2, depth2;
    float wetGain;
};

// Mode I is a slow, shallow sweep; II faster and deeper; I+II adds a fast shallow wobble on
// top of a medium sweep. OFF keeps LFO 1 where it is so the fade-out does not move the delay.
constexpr ModeTargets modeTargets[4] = {
    {0.0, 0.0, 0.0, 0.0, 1.22f},
    {0.513, 1.45, 0.0, 0.0, 1.22f},
    {0.865, 2.65, 0.0, 0.0, 1.25f},
    {1.0, 1.6, 8.2, 0.65, 1.28f},
};

// The LFO table peaks near 0.98, so mode II's 2.65 ms depth sweeps about 2.0 to 7.2 ms: always
// positive and far inside the 60 ms line.
constexpr double centreDelayMs = 4.6;

// Transposed direct form II; a state that has gone non-finite clears the filter.
inline float biquad(float x, const float* c, float* s) noexcept
{
    float y = c[0] * x + s[0];
    // s[0] takes the old s[1], so it must be updated first.
    s[0] = c[1] * x - c[3] * y + s[1];
    s[1] = c[2] * x - c[4] * y;
    if (!std::isfinite(s[0]) || !std::isfinite(s[1]))
        s[0] = s[1] = 0.0f;
    // Clearing the states only rescues later samples; this output needs its own check.
    if (!std::isfinite(y))
        y = 0.0f;
    return y;
}

// The bucket-brigade line's soft overload; the rational curve without the hard clip of
// fastTanh, since the wet level stays far below the point where they part.
inline float saturate(float x) noexcept
{
    // Slope 1 at zero, 0.778 at x = 1 and exactly 1 at x = 3; beyond that it keeps rising, roughly
    // as x / 9.
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}
} // namespace

JunoChorus::JunoChorus()
{
    // The factor 0.96 keeps asin off its sharp corners; at i = 256 the entry is asin(0.96) x
    // 0.7639, about 0.983.
    for (int i = 0; i < lfoTableSize; ++i)
        lfoTable[i] = std::asin(0.96 * std::sin(twoPi * i / lfoTableSize)) * 0.7639376217430092;
}

void JunoChorus::setSampleRate(double newSampleRate)
{
    const double r = newSampleRate > 0.0 && std::isfinite(newSampleRate) ? newSampleRate : 44100.0;
    sampleRate = r;
    length = static_cast<int32_t>(0.06 * r) + 64;
    delayLeft.assign(static_cast<size_t>(length), 0.0f);
    delayRight.assign(static_cast<size_t>(length), 0.0f);
    writeIndex = 0;

    {
        // The 0.45 r limit takes over below 30 kHz and keeps the corner under half the sample
        // rate.
        const double f = std::min(0.45 * r, 13500.0);
        const double w = twoPi * f / r;
        const double alpha = std::sin(w) / 1.41421356;
        const double cw = std::cos(w);
        const double a0 = 1.0 + alpha;
        lowPassCoefficients[0] = static_cast<float>((1.0 - cw) / 2.0 / a0);
        lowPassCoefficients[1] = static_cast<float>((1.0 - cw) / a0);
        lowPassCoefficients[2] = lowPassCoefficients[0];
        lowPassCoefficients[3] = static_cast<float>(-2.0 * cw / a0);
        lowPassCoefficients[4] = static_cast<float>((1.0 - alpha) / a0);
    }
    {
        // +1.8 dB presence peak at 3.8 kHz, Q 1.2: the brightness of the wet path.
        const double w = 23876.10416728243 / r;
        const double alpha = std::sin(w) / 2.4;
        // This is 10^(1.8 / 40); the peak gain is its square, about 1.23.
        const double a = 1.109174815262401;
        const double cw = std::cos(w);
        const double a0 = 1.0 + alpha / a;
        peakCoefficients[0] = static_cast<float>((1.0 + alpha * a) / a0);
        peakCoefficients[1] = static_cast<float>(-2.0 * cw / a0);
        peakCoefficients[2] = static_cast<float>((1.0 - alpha * a) / a0);
        peakCoefficients[3] = peakCoefficients[1];
        peakCoefficients[4] = static_cast<float>((1.0 - alpha / a) / a0);
    }
    // 12 ms is a time constant: a glide has covered about 63 % of its way by then.
    smoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.012 * r)));
    highPassCoefficient = static_cast<float>(1.0 - std::exp(-942.47784 / r));

    for (auto& s : lowPassState)
        s[0] = s[1] = 0.0f;
    for (auto& s : peakState)
        s[0] = s[1] = 0.0f;
    highPassState[0] = highPassState[1] = 0.0f;
}

void JunoChorus::reset() noexcept
{
    std::fill(delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill(delayRight.begin(), delayRight.end(), 0.0f);
    writeIndex = 0;
    phase1 = phase2 = 0.0;
    for (auto& s : lowPassState)
        s[0] = s[1] = 0.0f;
    for (auto& s : peakState)
        s[0] = s[1] = 0.0f;
    highPassState[0] = highPassState[1] = 0.0f;
    mix = 0.0f;
    wetGain = 1.0f;
    rate1 = 0.513;
    depth1 = 1.45;
    rate2 = 0.0;
    depth2 = 0.0;
}

double JunoChorus::readLfo(double phase) const noexcept
{
    const double position = phase * lfoTableSize;
    const int i = static_cast<int>(position);
    const double t = position - i;
    const double a = lfoTable[i & (lfoTableSize - 1)];
    // The mask wraps entry 1024 to 0, which requires a power-of-two table size.
    const double b = lfoTable[(i + 1) & (lfoTableSize - 1)];
    return a + (b - a) * t;
}

float JunoChorus::readHermite(const std::vector<float>& line, double delaySamples) const noexcept
{
    if (line.empty())
        return 0.0f;
    return VynDSP::readHermite(line.data(), std::min(length, static_cast<int32_t>(line.size())), writeIndex,
                               delaySamples);
}

void JunoChorus::processRunning(float& left, float& right, int mode) noexcept
{
    // process also sends an unsized chorus here; write would index empty lines.
    if (length < 1)
        return;

    const int m = std::clamp(mode, 0, 3);
    const float on = m > 0 ? 1.0f : 0.0f;
    const auto& target = modeTargets[m];
    mix += (on - mix) * smoothing;

    write(left, right);

    // The fade only approaches 0, so it is cut off here, about 7.6 time constants (91 ms) after
    // full mix. The exact 0 is what lets process take its short path.
    if (on == 0.0f && mix < 0.0005f)
    {
        mix = 0.0f;
        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
        return;
    }

    const double glide = smoothing;
    if (m > 0)
    {
        rate1 += (target.rate1 - rate1) * glide;
        depth1 += (target.depth1 - depth1) * glide;
    }
    rate2 += (target.rate2 - rate2) * glide;
    depth2 += (target.depth2 - depth2) * glide;
    wetGain += (target.wetGain - wetGain) * smoothing;

    advancePhase(phase1, rate1 / sampleRate);
    double m2 = 0.0;
    // On leaving I+II, LFO 2 keeps turning while its rate and depth glide down, so its wobble
    // fades instead of stopping dead.
    if (rate2 > 0.0)
    {
        advancePhase(phase2, rate2 / sampleRate);
        m2 = readLfo(phase2);
    }
    const double modulationMs = readLfo(phase1) * depth1 + m2 * depth2;

    const double msToSamples = 0.001 * sampleRate;
    float wet[2] = {readHermite(delayLeft, (centreDelayMs + modulationMs) * msToSamples),
                    readHermite(delayRight, (centreDelayMs - modulationMs) * msToSamples)};

    for (int c = 0; c < 2; ++c)
    {
        float x = saturate(wet[c] * 1.08f);
        x = biquad(x, peakCoefficients, peakState[c]);
        x = biquad(x, lowPassCoefficients, lowPassState[c]);
        // The state follows the lows, and subtracting it leaves a high-pass.
        highPassState[c] += (x - highPassState[c]) * highPassCoefficient;
        wet[c] = x - highPassState[c];
    }

    // The wet term includes the dry signal: at mix 1 the output is (0.85 wet + dry) x wetGain, at
    // mix 0 the plain input.
    const float wetScale = wetGain * mix;
    const float dryScale = 1.0f - mix;
    float outLeft = dryScale * left + (0.85f * wet[0] + left) * wetScale;
    float outRight = dryScale * right + (0.85f * wet[1] + right) * wetScale;
    left = std::isfinite(outLeft) ? outLeft : 0.0f;
    right = std::isfinite(outRight) ? outRight : 0.0f;

    writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
}

} // namespace VynDSP
