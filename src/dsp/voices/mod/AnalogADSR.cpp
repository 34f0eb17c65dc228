/*
 * Works out an envelope's stored coefficients from its times, rate and fastRelease, leaving level
 * and stage alone.
 */
#include "dsp/voices/mod/AnalogADSR.h"

namespace VynDSP
{

void AnalogADSR::setSampleRate(double newSampleRate)
{
    // Stored first, because updateCoefficients reads it.
    sampleRate = adsrShape::usableRate(newSampleRate);
    updateCoefficients();
}

void AnalogADSR::updateCoefficients()
{
    const adsrShape::Coefficients c = adsrShape::coefficientsFor(attack, decay, release, fastRelease, sampleRate);
    attackCoefficient = c.attack;
    decayCoefficient = c.decay;
    releaseCoefficient = c.release;
    gateCoefficient = c.gate;
}

} // namespace VynDSP
