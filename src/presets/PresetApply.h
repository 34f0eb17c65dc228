#pragma once

#include "dsp/sequencing/ShaperStepEngine.h"
#include "presets/PresetData.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace VynDSP::PresetApply
{

// The user's locks: a locked rack or sequencer keeps its settings across preset changes.
struct Locks
{
    bool fxRack = false;
    bool sequencer = false;
};

// The output trim of a preset as a linear gain. The trim is limited to -80..+24 dB so that no
// preset can silence the output for good or drive it to infinity; a trim that is not a number
// plays at unity, the record's default.
float outputTrimGain(float trimDb) noexcept;

// Sets every parameter the record carries, converted to the parameter's unit, then the rack
// and the sequencer unless locked. The sequencer, when switched on, takes its settings from the
// record's pattern and gets that pattern as its pending pattern. `preset` should have its
// inherit sentinels resolved. A field that is not a finite number leaves its parameter alone.
// Message thread only.
void applyToParameters(const PresetData& preset, juce::AudioProcessorValueTreeState& tree, ShaperStepEngine& shaper,
                       Locks locks);

// Sets the sequencer's "SEQ_" settings (length, rate, swing, smoothing, depths, cutoff,
// resonance, pitch and mix) to a pattern's, the host notified; the trigger mode and the switch
// are left alone. Message thread only.
void applyPatternSettings(const SequencePreset& pattern, juce::AudioProcessorValueTreeState& tree);

} // namespace VynDSP::PresetApply
