#pragma once

#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/osc/PolyBLEPOscillator.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// How the brass and string sections retune an oscillator. The frequency an oscillator at
// `current` takes for `target`, into `frequency`; false when it stays where it is (a move under
// half a millihertz, or a target that is not a number). The target is held to 1 Hz .. 0.49 x rate.
inline bool sectionMovedFrequency(double current, double target, double rate, double& frequency) noexcept
{
    if (!(std::abs(target - current) >= 0.0005))
        return false;
    frequency = target < 1.0 ? 1.0 : std::min(target, 0.49 * rate);
    return true;
}

// Gives a section's oscillator its frequency for `target`.
inline void retuneSectionOscillator(PolyBLEPOscillator& osc, double target) noexcept
{
    double frequency;
    if (sectionMovedFrequency(osc.frequency, target, osc.sampleRate, frequency))
    {
        osc.frequency = frequency;
        osc.phaseIncrement = frequency / osc.sampleRate;
    }
}

// The same for an oscillator held in sawtooth lanes; false, with nothing set, when the new
// increment is one the lanes cannot take (a quarter cycle or more).
inline bool retuneHeldSectionSaw(SawLanes& lanes, int lane, double target, double rate) noexcept
{
    double frequency;
    if (!sectionMovedFrequency(lanes.frequency(lane), target, rate, frequency))
        return true;
    const double increment = frequency / rate;
    if (!(increment > 0.0 && increment < 0.25))
        return false;
    lanes.setFrequency(lane, frequency, increment);
    return true;
}

} // namespace VynDSP
