/*
 * Supplies the waveform lookups, phase wrapping, noise and pulse-width modulation that the
 * per-sample oscillator step calls on. For a table wave the step picks a level from the pitch,
 * then reads the shared bank at that level. A hard sync instead takes the difference of two
 * uncorrected values to size its jump. The noise state and modulation phase belong to the caller
 * and are advanced through references.
 */
#include "dsp/voices/osc/OscillatorStep.h"

#include "dsp/voices/osc/WavetableBank.h"

#include <cmath>

namespace VynDSP::osc
{

namespace
{
constexpr double kTwoPi = 6.283185307179586;

inline int clampedWave(uint32_t wave) noexcept
{
    return static_cast<int>(wave < static_cast<uint32_t>(WavetableBank::numWaves)
                                ? wave
                                : static_cast<uint32_t>(WavetableBank::numWaves - 1));
}
} // namespace

// Each level halves the partial count, so the first that fits keeps the most harmonics; if none
// fits, the last is used.
int wavetableLevel(double sampleRate, double frequency) noexcept
{
    // Keep the top partial of the chosen level below 0.475 x rate, a little under Nyquist.
    const double limit = sampleRate > 1000.0 ? 0.475 * sampleRate : 20947.5;
    const double f = frequency > 1.0 ? frequency : 1.0; // NaN reads as 1 Hz
    for (int level = 0; level < WavetableBank::numLevels; ++level)
        if (static_cast<double>(WavetableBank::maxHarmonics >> level) * f <= limit)
            return level;
    return WavetableBank::numLevels - 1;
}

float tableValue(const OscillatorWave& w, int level, double phase) noexcept
{
    return WavetableBank::getInstance().read(clampedWave(w.waveIndex), level, phase);
}

float naiveValue(const OscillatorWave& w, double atPhase) noexcept
{
    if (w.waveIndex >= firstWavetableWave)
        return tableValue(w, 0, atPhase);

    switch (w.shape)
    {
    case saw:
    {
        const float u = static_cast<float>(2.0 * atPhase - 1.0);
        return u + (u * u - 0.3333f) * (-0.08f);
    }
    case pulse:
    case pwm:
        // Uses the width samplePulseWidth recorded, so that must run earlier in the same sample.
        return atPhase < static_cast<double>(w.currentPulseWidth) ? 1.0f : -1.0f;
    case triangle:
        return 2.0f * std::abs(static_cast<float>(2.0 * atPhase - 1.0)) - 1.0f;
    case sine:
        return simd::sine(static_cast<float>(kTwoPi * atPhase));
    default:
        return 0.0f;
    }
}

double wrapToCycle(double next) noexcept
{
    if (next >= 1.0)
    {
        next -= 1.0;
        if (next >= 1.0)
            next -= std::floor(next);
    }
    else if (next < 0.0)
    {
        next += 1.0;
        // For -1.3, adding 1 leaves -0.3 and this gives 0.7. For -2.0 it gives exactly 1.0, which
        // the range check below turns into 0.
        if (next < 0.0)
            next = std::fmod(next, 1.0) + 1.0;
    }
    if (!(next >= 0.0 && next < 1.0))
        next = sanitisePhase(next);
    return next;
}

float whiteNoise(uint32_t& state) noexcept
{
    // A zero state would stay zero, so the seed must be nonzero.
    state ^= state >> 13;
    state ^= state << 17;
    state ^= state >> 5;
    return static_cast<float>(static_cast<int32_t>(state)) * 4.656612873077393e-10f; // 2^-31
}

float pwmWidth(double& pwmPhase, float pwmRate, float pwmDepth, double sampleRate) noexcept
{
    pwmPhase += static_cast<double>(pwmRate) / sampleRate;
    if (pwmPhase >= 1.0)
        pwmPhase -= 1.0;
    pwmPhase = sanitisePhase(pwmPhase);
    // Full depth swings between about 0.06 and 0.94; a NaN width falls through to 0.05.
    const float w = 0.5f + 0.44f * pwmDepth * simd::sine(static_cast<float>(kTwoPi * pwmPhase));
    // Narrower pulses thin out to nothing and the edges' corrections start to overlap.
    return w > 0.95f ? 0.95f : (w >= 0.05f ? w : 0.05f);
}

} // namespace VynDSP::osc
