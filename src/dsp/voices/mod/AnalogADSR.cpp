#include "dsp/voices/mod/AnalogADSR.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double fallbackSampleRate = 44100.0;
} // namespace

double AnalogADSR::usableRate(double rate) noexcept
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : fallbackSampleRate;
}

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

AnalogADSR::Coefficients AnalogADSR::coefficientsFor(float attackSeconds, float decaySeconds, float releaseSeconds,
                                                     bool fast, double rate)
{
    Coefficients c {coefficientFor(attackSeconds, rate), coefficientFor(decaySeconds, rate),
                    coefficientFor(releaseSeconds, rate), coefficientFor(adsrShape::gateSlewSeconds, rate)};
    if (fast)
        c.release = std::max(c.release, coefficientFor(adsrShape::fastReleaseSeconds, rate));
    return c;
}

void AnalogADSR::updateCoefficients()
{
    const Coefficients c = coefficientsFor(attack, decay, release, fastRelease, sampleRate);
    attackCoefficient = c.attack;
    decayCoefficient = c.decay;
    releaseCoefficient = c.release;
    gateCoefficient = c.gate;
}

} // namespace VynDSP
