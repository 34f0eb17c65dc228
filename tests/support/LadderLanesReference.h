#pragma once

#include "dsp/voices/filters/LadderKernel.h"

namespace VynTest
{

// Every value `lanes` hold written back into f[0 .. laneCount - 1] (the filters gathered, or copies
// of them), with the two-pole filter's coefficients worked out again for the lanes whose
// coefficients moved: each filter is then as the same calls on it alone would have left it. For
// the checks of the lanes against the filter.
inline void scatterLadderLanes(const VynDSP::LadderLanes& lanes, VynDSP::LadderFilter* const* f)
{
    if (lanes.laneCount < 1 || lanes.laneCount > VynDSP::LadderLanes::maxLanes)
        return;
    for (int l = 0; l < lanes.laneCount; ++l)
    {
        VynDSP::LadderFilter& g = *f[l];
        for (int k = 0; k < 4; ++k)
        {
            g.stageState[k] = lanes.stageState[k][l];
            g.stageOutput[k] = lanes.stageOutput[k][l];
        }
        g.heat = lanes.heat[l];
        g.stageGain = lanes.stageGain[l];
        g.feedback = lanes.feedback[l];
        g.heatCounter = lanes.heatCounter[l];
        if (lanes.coefficientsSet != 0)
        {
            g.gainCompensation = lanes.gainCompensation[l];
            g.stateGain = lanes.stateGain[l];
            g.heatCoefficient = lanes.heatCoefficient[l];
            g.oversampling = lanes.oversampling[l];
        }
        if (((lanes.coefficientsSet >> l) & 1u) == 0u)
            continue;
        g.lastCutoff = lanes.lastCutoff[l];
        g.lastResonance = lanes.lastResonance[l];
        VynDSP::ladder::CoefficientValues<float> c;
        VynDSP::ladder::coefficientsFor(lanes.lastCutoff[l], lanes.lastResonance[l], &lanes.radiansPerHz[l], c);
        g.svfG = c.svfG;
        g.svfDamping = c.svfDamping;
        g.svfNorm = c.svfNorm;
    }
}

} // namespace VynTest
