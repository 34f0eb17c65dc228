#pragma once

// The two-pole filter's step (the 12 dB low-pass and the notch), shared by the filter and the
// synthesizer's filter lanes, which run it slot by slot.

#include "dsp/voices/filters/LadderKernel.h"

#include "dsp/core/DspMath.h"

namespace VynDSP::ladder
{

// One sub-sample on the states s1, s2 and the coefficients g, damping (1 / Q) and norm; the
// low-pass is made up by `compensation`.
LADDER_INLINE float twoPoleStep(float input, bool notch, float& state1, float& state2, float g, float damping,
                                float norm, float compensation) noexcept
{
    const float x = inputStage(input);
    float s1 = finiteOrZero(state1);
    float s2 = finiteOrZero(state2);
    const float hp = (x - damping * s1 - g * s1 - s2) * norm;
    const float hpDrive = g * fastTanh(hp);
    const float bp = s1 + hpDrive;
    s1 = bp + hpDrive;
    const float bpDrive = g * fastTanh(bp);
    const float lp = s2 + bpDrive;
    s2 = lp + bpDrive;
    state1 = s1;
    state2 = s2;
    if (notch)
        return limitOutput(hp + lp);
    return limitOutput(lp * compensation);
}

} // namespace VynDSP::ladder
