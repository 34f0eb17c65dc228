#pragma once

namespace VynDSP
{

// One sample's step of a slow modulator's phase, in cycles, kept within 0..1. Steps are well
// under a cycle, so one subtraction brings the phase back.
inline void advancePhase(double& phase, double step) noexcept
{
    phase += step;
    if (phase >= 1.0)
        phase -= 1.0;
}

} // namespace VynDSP
