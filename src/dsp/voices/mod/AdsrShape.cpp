/*
 * Turns envelope times in seconds into one-pole coefficients for each sample step, with every rate
 * passing through usableRate first.
 */
#include "dsp/voices/mod/AdsrShape.h"

#include <algorithm>
#include <cmath>

namespace VynDSP::adsrShape
{

namespace
{
constexpr double fallbackSampleRate = 44100.0;
} // namespace

double usableRate(double rate) noexcept
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : fallbackSampleRate;
}

float coefficientFor(float seconds, double rate)
{
    const float samples = seconds * static_cast<float>(usableRate(rate));
    // The negated comparison also catches a NaN product.
    if (!(samples > 0.0f) || !std::isfinite(samples))
        return 1.0f;
    // 0.01 s at 44100 Hz is 441 samples, giving about 0.00227.
    return 1.0f - std::exp(-1.0f / samples);
}

Coefficients coefficientsFor(float attackSeconds, float decaySeconds, float releaseSeconds, bool fast, double rate)
{
    Coefficients c {coefficientFor(attackSeconds, rate), coefficientFor(decaySeconds, rate),
                    coefficientFor(releaseSeconds, rate), coefficientFor(gateSlewSeconds, rate)};
    // The larger coefficient is the faster, so a release already under 3 ms keeps its own.
    if (fast)
        c.release = std::max(c.release, coefficientFor(fastReleaseSeconds, rate));
    return c;
}

} // namespace VynDSP::adsrShape
