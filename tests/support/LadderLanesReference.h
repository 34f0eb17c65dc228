#pragma once

#include "ScalarLadder.h"

#include "dsp/voices/filters/LadderKernel.h"

namespace VynTest
{

// The state of f[0 .. count - 1] into lanes 0 .. count - 1 of `lanes`, as if each filter's calls
// had been made on its lane; the lanes past them, up to the width of the kernel that runs them,
// copy lane 0. For the checks of the lanes against the filter.
inline void gatherLadderLanes(VynDSP::LadderLanes& lanes, ScalarLadder* const* f, int count)
{
    lanes.coefficientsSet = 0;
    lanes.laneCount = (count >= 1 && count <= VynDSP::LadderLanes::maxLanes) ? count : 0;
    if (lanes.laneCount == 0)
        return;
    const int width = count <= 4 ? 4 : (count <= 8 ? 8 : 16);
    for (int l = 0; l < width; ++l)
    {
        const ScalarLadder& g = *f[l < count ? l : 0];
        for (int k = 0; k < 4; ++k)
        {
            lanes.stageState[k][l] = g.stageState[k];
            lanes.stageOutput[k][l] = g.stageOutput[k];
        }
        lanes.heat[l] = g.heat;
        lanes.stageGain[l] = g.stageGain;
        lanes.feedback[l] = g.feedback;
        lanes.heatCounter[l] = g.heatCounter;
        lanes.gainCompensation[l] = g.gainCompensation;
        lanes.stateGain[l] = g.stateGain;
        lanes.heatCoefficient[l] = g.heatCoefficient;
        lanes.oversampling[l] = g.oversampling;
        lanes.lastCutoff[l] = g.lastCutoff;
        lanes.lastResonance[l] = g.lastResonance;
        lanes.sampleRate[l] = VynDSP::ladder::usableRate(g.sampleRate);
        lanes.radiansPerHz[l] = VynDSP::ladder::radiansPerHz(lanes.sampleRate[l], g.oversampling);
    }
}

// Every value `lanes` hold written back into f[0 .. laneCount - 1] (the filters gathered, or copies
// of them), with the two-pole filter's coefficients worked out again for the lanes whose
// coefficients moved: each filter is then as the same calls on it alone would have left it. For
// the checks of the lanes against the filter.
inline void scatterLadderLanes(const VynDSP::LadderLanes& lanes, ScalarLadder* const* f)
{
    if (lanes.laneCount < 1 || lanes.laneCount > VynDSP::LadderLanes::maxLanes)
        return;
    for (int l = 0; l < lanes.laneCount; ++l)
    {
        ScalarLadder& g = *f[l];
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
