#pragma once

#include "dsp/voices/synth/StepwiseOscillatorLanes.h"
#include "dsp/voices/synth/SynthVoice.h"

#include <cstdint>

namespace VynTest
{

// A voice's oscillators as they stand, wherever their running state lives (its lane or its
// object): copies, for comparing two voices' oscillators member by member.

inline VynDSP::PolyBLEPOscillator vcoState(const VynDSP::SynthVoice& v, int k) noexcept
{
    VynDSP::PolyBLEPOscillator o = v.vco(k);
    if (v.vcoInLanes(k))
        v.vcoSlot.lanes->getLane(v.vcoLane(k), o);
    return o;
}

inline VynDSP::PolyBLEPOscillator subState(const VynDSP::SynthVoice& v) noexcept
{
    VynDSP::PolyBLEPOscillator o = v.oscillators.sub;
    int32_t cycle = 0;
    if (v.subSlot.inLane)
        v.subSlot.lanes->getLane(v.subSlot.slot, o, cycle);
    return o;
}

// The sub-oscillator's count of VCO 1's cycles.
inline int32_t subCycle(const VynDSP::SynthVoice& v) noexcept
{
    VynDSP::PolyBLEPOscillator o;
    int32_t cycle = v.oscillators.subCycleCount;
    if (v.subSlot.inLane)
        v.subSlot.lanes->getLane(v.subSlot.slot, o, cycle);
    return cycle;
}

} // namespace VynTest
