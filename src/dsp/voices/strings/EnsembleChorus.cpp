#include "dsp/voices/strings/EnsembleChorus.h"

#include "dsp/core/DspMath.h"
#include "dsp/core/ModulatorPhase.h"
#include "dsp/simd/SimdPack.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// The sweep: a slow 0.59 Hz wave for the width and a fast 5.85 Hz one for the shimmer, each
// tap a third of a cycle ahead of the one before.
constexpr double slowRate = 0.59;
constexpr double fastRate = 5.85;
constexpr double centreDelayMs = 6.2;
constexpr double slowDepthMs = 2.5;
constexpr double fastDepthMs = 0.4;

// 60 ms of line holds the longest delay (9.1 ms) with room; the extra samples cover the
// interpolator's neighbours.
constexpr double lineSeconds = 0.06;
constexpr int lineGuardSamples = 32;

// Compander: a 12 ms attack and 45 ms release envelope sets a gain of about 0.55/sqrt(level),
// squeezing the line's dynamic range in half; the floor keeps quiet passages from being
// lifted into the line's noise.
constexpr float compressorScale = 0.55f;
constexpr float compressorFloor = 0.06f;
constexpr float minGain = 0.45f;
constexpr float maxGain = 2.2f;
constexpr float initialLevel = 0.1f;

// Pre-emphasis lifts the highs before the line so the de-emphasis after it can take the
// line's hiss down with them.
constexpr float emphasisAmount = 0.65f;

// A bucket-brigade line is slightly asymmetric and bandwidth limited between its stages.
constexpr float evenOrderAmount = 0.022f;
constexpr float stageLeak = 0.035f;
constexpr float driveIn = 0.94f;
constexpr float driveOut = 1.06f;

double usableRate(double rate) noexcept
{
    return std::isfinite(rate) && rate > 0.0 ? rate : 44100.0;
}

float onePoleCoefficient(double hertz, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-twoPi * hertz / rate));
}

// The line's output stage: the rational tanh shape, left unclipped so that a very hot line
// keeps rising gently past the knee instead of flattening.
template <typename V> inline V lineSaturate(V z) noexcept
{
    const V z2 = z * z;
    return driveOut * z * (z2 + 27.0f) / (9.0f * z2 + 27.0f);
}
} // namespace

void EnsembleChorus::prepare(double newSampleRate)
{
    sampleRate = usableRate(newSampleRate);
    length = static_cast<int>(lineSeconds * sampleRate) + lineGuardSamples;
    for (auto& line : lines)
        line.assign(static_cast<size_t>(length), 0.0f);
    tapSmoothCoef = onePoleCoefficient(5000.0, sampleRate);
    emphasisCoef = onePoleCoefficient(1800.0, sampleRate);
    attackCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.012 * sampleRate)));
    releaseCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.045 * sampleRate)));
    clear();
}

void EnsembleChorus::clear() noexcept
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    slowPhase = 0.0;
    fastPhase = 0.0;
    samplesToResync = 0;
    for (int k = 0; k < tapLanes; ++k)
    {
        tapSmooth[k] = 0.0f;
        tapPrevious[k] = 0.0f;
        deemphasis[k] = 0.0f;
    }
    emphasisState = 0.0f;
    level = initialLevel;
}

void EnsembleChorus::process(float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    if (!enabled || length <= 0)
    {
        outLeft = inLeft;
        outRight = inRight;
        return;
    }

    const float m = (inLeft + inRight) * 0.5f;
    if (sampleRate != sweepStepRate)
    {
        sweepStepRate = sampleRate;
        slowStep = slowRate / sampleRate;
        fastStep = fastRate / sampleRate;
        slowTurnSin = std::sin(twoPi * slowStep);
        slowTurnCos = std::cos(twoPi * slowStep);
        fastTurnSin = std::sin(twoPi * fastStep);
        fastTurnCos = std::cos(twoPi * fastStep);
        samplesToResync = 0;
    }
    advancePhase(slowPhase, slowStep);
    advancePhase(fastPhase, fastStep);

    emphasisState += (m - emphasisState) * emphasisCoef;
    const float x = m + emphasisAmount * (m - emphasisState);

    const float magnitude = std::abs(x);
    level += (magnitude - level) * (magnitude > level ? attackCoef : releaseCoef);
    const float gain = std::clamp(compressorScale / std::sqrt(std::max(level, compressorFloor)), minGain, maxGain);

    // Read every tap before this sample is written, so the shortest delay is never cut short.
    const double samplesPerMs = 0.001 * sampleRate;
    const double lineLength = static_cast<double>(length);
    // The taps' sweeps are one sine each, a third of a cycle apart: sin(a + 2 pi k / 3) from
    // sin a and cos a. Between the exact values every resyncPeriod samples the sweeps turn by
    // their step, which strays from the exact sine by a few units in the last place of a double.
    if (samplesToResync <= 0)
    {
        samplesToResync = resyncPeriod;
        slowSin = std::sin(twoPi * slowPhase);
        slowCos = std::cos(twoPi * slowPhase);
        fastSin = std::sin(twoPi * fastPhase);
        fastCos = std::cos(twoPi * fastPhase);
    }
    else
    {
        const double s = slowSin * slowTurnCos + slowCos * slowTurnSin;
        slowCos = slowCos * slowTurnCos - slowSin * slowTurnSin;
        slowSin = s;
        const double f = fastSin * fastTurnCos + fastCos * fastTurnSin;
        fastCos = fastCos * fastTurnCos - fastSin * fastTurnSin;
        fastSin = f;
    }
    --samplesToResync;
    constexpr double thirdCos = -0.5, thirdSin = 0.8660254037844386;
    const double slow[numTaps] = {slowSin, thirdCos * slowSin + thirdSin * slowCos,
                                  thirdCos * slowSin - thirdSin * slowCos};
    const double fast[numTaps] = {fastSin, thirdCos * fastSin + thirdSin * fastCos,
                                  thirdCos * fastSin - thirdSin * fastCos};
    // Each tap's four neighbours and fraction, the taps side by side.
    using Taps = simd::Pack<float, tapLanes>;
    alignas(16) float fraction[tapLanes] = {}, before[tapLanes] = {}, at[tapLanes] = {}, after[tapLanes] = {},
                      afterNext[tapLanes] = {};
    for (int k = 0; k < numTaps; ++k)
    {
        const double delayMs = centreDelayMs + slowDepthMs * slow[k] + fastDepthMs * fast[k];
        double position = static_cast<double>(writeIndex) - delayMs * samplesPerMs;
        while (position < 0.0)
            position += lineLength;
        while (position >= lineLength)
            position -= lineLength;
        int i = static_cast<int>(position);
        if (i >= length) // rounding at the very top of the range
            i = length - 1;
        fraction[k] = static_cast<float>(position - static_cast<double>(i));
        const float* line = lines[k].data();
        const int im1 = i > 0 ? i - 1 : length - 1;
        const int i1 = i + 1 < length ? i + 1 : i + 1 - length;
        const int i2 = i + 2 < length ? i + 2 : i + 2 - length;
        before[k] = line[im1];
        at[k] = line[i];
        after[k] = line[i1];
        afterNext[k] = line[i2];
    }
    const Taps value = hermite4(simd::load<Taps>(fraction), simd::load<Taps>(before), simd::load<Taps>(at),
                                simd::load<Taps>(after), simd::load<Taps>(afterNext));
    const Taps s = value + evenOrderAmount * value * simd::abs(value);
    const Taps w = s - stageLeak * (s - simd::load<Taps>(tapPrevious));
    simd::store(tapPrevious, s);
    const Taps taps = lineSaturate(driveIn * w);

    const float written = x * gain;
    for (auto& line : lines)
        line[static_cast<size_t>(writeIndex)] = written;

    const float inverseGain = 1.0f / gain;
    Taps smooth = simd::load<Taps>(tapSmooth);
    smooth = smooth + (taps - smooth) * tapSmoothCoef;
    simd::store(tapSmooth, smooth);
    const Taps d = simd::load<Taps>(deemphasis);
    simd::store(deemphasis, d + (smooth * inverseGain - d) * emphasisCoef);

    outLeft = 0.25f * inLeft + 0.6f * deemphasis[0] + 0.35f * deemphasis[1];
    outRight = 0.25f * inRight + 0.6f * deemphasis[2] + 0.35f * deemphasis[1];

    if (++writeIndex >= length)
        writeIndex = 0;

    // A non-finite input would otherwise circulate in the lines and the compander for good.
    if (!std::isfinite(outLeft + outRight)) [[unlikely]]
    {
        clear();
        outLeft = outRight = 0.0f;
    }
}

} // namespace VynDSP
