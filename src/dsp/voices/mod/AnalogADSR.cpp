#include "dsp/voices/mod/AnalogADSR.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double fallbackSampleRate = 44100.0;

double usableRate(double rate)
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : fallbackSampleRate;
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
    gateCoefficient = coefficientFor(adsrShape::gateSlewSeconds, sampleRate);
    if (fastRelease)
        releaseCoefficient = std::max(releaseCoefficient, coefficientFor(adsrShape::fastReleaseSeconds, sampleRate));
}

} // namespace VynDSP
