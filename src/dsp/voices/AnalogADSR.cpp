#include "dsp/voices/AnalogADSR.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
// Short attacks aim higher: a fast RC charge toward a far target reaches full scale in a nearly
// straight line, which gives short attacks their snap.
constexpr float shortAttackSeconds = 0.025f;
constexpr float shortAttackTarget = 1.65f;
constexpr float longAttackTarget = 1.35f;

// Short decays bend harder near the top (the decay slows more as it nears the sustain level).
constexpr float shortDecaySeconds = 0.35f;
constexpr float shortDecayCurve = 0.85f;
constexpr float longDecayCurve = 0.35f;
constexpr float decayEndDistance = 0.0002f;

// The release aims slightly below zero so it crosses the end threshold in finite time.
constexpr float releaseTarget = -0.015f;
constexpr float releaseEndLevel = 0.00004f;

constexpr float gateSlewSeconds = 0.0015f;
constexpr float gateEndLevel = 0.0001f;
constexpr float fastReleaseSeconds = 0.003f;

constexpr double fallbackSampleRate = 44100.0;

double usableRate(double rate)
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : fallbackSampleRate;
}

float clampOutput(float value)
{
    // Written so that a NaN also maps to 0.
    return value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
}
} // namespace

float AnalogADSR::coefficientFor(float seconds, double rate)
{
    const float samples = seconds * static_cast<float>(usableRate(rate));
    if (!(samples > 0.0f) || !std::isfinite(samples))
        return 1.0f;
    return 1.0f - std::exp(-1.0f / samples);
}

void AnalogADSR::setSampleRate(double newSampleRate)
{
    sampleRate = usableRate(newSampleRate);
    updateCoefficients();
}

void AnalogADSR::updateCoefficients()
{
    attackCoefficient = coefficientFor(attack, sampleRate);
    decayCoefficient = coefficientFor(decay, sampleRate);
    releaseCoefficient = coefficientFor(release, sampleRate);
    gateCoefficient = coefficientFor(gateSlewSeconds, sampleRate);
    if (fastRelease)
        releaseCoefficient = std::max(releaseCoefficient, coefficientFor(fastReleaseSeconds, sampleRate));
}

float AnalogADSR::getNextSample()
{
    if (gateMode)
    {
        const float target = stage == sustainStage ? 1.0f : 0.0f;
        level += (target - level) * gateCoefficient;
        if (stage == releaseStage && level <= gateEndLevel)
        {
            level = 0.0f;
            stage = idleStage;
            return 0.0f;
        }
        // A start request opens the gate from the next sample on.
        if (stage == attackStage || stage == decayStage)
            stage = sustainStage;
        if (!std::isfinite(level))
            level = 0.0f;
        return clampOutput(level);
    }

    switch (stage)
    {
        case attackStage:
        {
            const float target = attack < shortAttackSeconds ? shortAttackTarget : longAttackTarget;
            level += (target - level) * attackCoefficient;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decayStage;
                return 1.0f;
            }
            break;
        }
        case decayStage:
        {
            const float curve = decay < shortDecaySeconds ? shortDecayCurve : longDecayCurve;
            const float distance = level - sustain;
            const float previous = level;
            level -= distance * decayCoefficient * (curve * distance + 1.0f);
            // Long decays take steps smaller than half a float ulp of the level well before the
            // end distance; a step that no longer moves the level has arrived too. Without this
            // the envelope would hang just above its sustain level, in the decay stage, for good.
            if (std::abs(level - sustain) < decayEndDistance || level == previous)
            {
                level = sustain;
                stage = sustainStage;
            }
            break;
        }
        case sustainStage:
            level = sustain;
            break;
        case releaseStage:
        {
            const float start = std::min(level, 1.0f);
            level = start + (releaseTarget - start) * releaseCoefficient;
            if (level <= releaseEndLevel)
            {
                level = 0.0f;
                stage = idleStage;
                return 0.0f;
            }
            break;
        }
        case idleStage:
            level = 0.0f;
            return 0.0f;
        default:
            break;
    }

    // A non-finite sustain written by an owner must not latch the envelope into NaN.
    if (!std::isfinite(level))
        level = 0.0f;
    return clampOutput(level);
}

} // namespace VynDSP
