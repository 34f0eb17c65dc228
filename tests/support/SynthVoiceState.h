#pragma once

#include "PolyBLEPOscillator.h"
#include "dsp/voices/synth/StepwiseOscillatorLanes.h"
#include "dsp/voices/synth/SynthVoice.h"

#include <cstdint>

namespace VynTest
{

// A voice's oscillators as they stand in their lanes, as objects: copies, for setting them up and
// for comparing two voices' oscillators member by member.

inline PolyBLEPOscillator vcoState(const VynDSP::SynthVoice& v, int k) noexcept
{
    return getLane(*v.vcoSlot.lanes, v.vcoLane(k));
}

inline void setVco(VynDSP::SynthVoice& v, int k, const PolyBLEPOscillator& o) noexcept
{
    setLane(*v.vcoSlot.lanes, v.vcoLane(k), o);
}

// The sub-oscillator's phase, increment, smoother and wave (it has no drift of its own).
inline PolyBLEPOscillator subState(const VynDSP::SynthVoice& v) noexcept
{
    const auto& lanes = v.subSlot.lanes->state;
    const int slot = v.subSlot.slot;
    PolyBLEPOscillator o;
    static_cast<VynDSP::OscillatorWave&>(o) = lanes.wave[slot];
    o.phase = lanes.phase[slot];
    o.phaseIncrement = lanes.increment[slot];
    o.outputState = lanes.output[slot];
    return o;
}

// The sub-oscillator takes the phase, increment, smoother, its coefficient and wave of `o`, and
// the cycle count `cycle`.
inline void setSub(VynDSP::SynthVoice& v, const PolyBLEPOscillator& o, int32_t cycle) noexcept
{
    VynDSP::StepwiseOscillatorLanes& lanes = *v.subSlot.lanes;
    const int slot = v.subSlot.slot;
    lanes.wave(slot) = o;
    lanes.setRate(slot, o.sampleRate, o.outputCoefficient);
    lanes.state.cycle[slot] = static_cast<double>(cycle);
    lanes.state.phase[slot] = o.phase;
    lanes.state.increment[slot] = o.phaseIncrement;
    lanes.state.output[slot] = o.outputState;
}

// The sub-oscillator's count of VCO 1's cycles.
inline int32_t subCycle(const VynDSP::SynthVoice& v) noexcept
{
    return static_cast<int32_t>(v.subSlot.lanes->state.cycle[v.subSlot.slot]);
}

} // namespace VynTest
