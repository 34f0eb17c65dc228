#pragma once

#include "PolyBLEPOscillator.h"
#include "dsp/voices/osc/OscillatorLanes.h"

#include <memory>

namespace VynTest
{

// Lanes 0 .. count - 1 of `lanes` set up from osc[0 .. count - 1], every other lane still.
inline void setSawLanes(VynDSP::SawLanes& lanes, PolyBLEPOscillator* const* osc, int count)
{
    lanes.holdStill();
    for (int l = 0; l < count; ++l)
        setLane(lanes, l, *osc[l]);
}

// And back: each oscillator takes its lane's running state.
inline void getSawLanes(VynDSP::SawLanes& lanes, PolyBLEPOscillator* const* osc, int count)
{
    for (int l = 0; l < count; ++l)
        *osc[l] = getLane(lanes, l);
}

// `subSamples` (1..4) samples of each of `count` oscillators, all of which takesSawLanes, run side
// by side in sawtooth lanes: out[k][i] is sample i of osc[k], and every oscillator is left with
// the lanes' running state. For the checks of the lanes against each oscillator's own render.
inline void renderSawLanes(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples)
{
    constexpr int maxLanes = VynDSP::SawLanes::maxLanes;
    auto lanes = std::make_unique<VynDSP::SawLanes>();
    alignas(64) float samples[4 * maxLanes];
    for (int first = 0; first < count; first += maxLanes)
    {
        const int n = count - first < maxLanes ? count - first : maxLanes;
        setSawLanes(*lanes, osc + first, n);
        lanes->renderHeld(VynDSP::kernelSet(), samples, subSamples, 0, n, 0);
        for (int l = 0; l < n; ++l)
            for (int i = 0; i < subSamples; ++i)
                out[first + l][i] = samples[i * maxLanes + l];
        getSawLanes(*lanes, osc + first, n);
    }
}

} // namespace VynTest
