#pragma once

#include "matching/SampleAnalysisResult.h"
#include "processor/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// How a successful sample match becomes synthesizer settings: the list of parameters it sets,
// in order, with their plain values. Besides the settings the match found, it sets everything
// the search's renderings held fixed (no LFO, unison, drift, cross-modulation, third
// oscillator or arpeggio; the second path filtered as the first), so that what plays is what
// was scored. Parameters no rendering depends on keep their values (volumes, oversampling,
// the editor's performance controls), and so do those a condition skips (the second
// oscillator's wave while it stays off, a layer's settings while it stays off).
namespace VynDSP::SampleMatchHandOff
{

struct Setting
{
    ParamId id;
    float value = 0.0f;    // plain value, in the parameter's own unit
    bool isSwitch = false; // an on/off parameter: on when value is not 0
};

std::vector<Setting> settingsFor(const SampleAnalysisResult& result);

// Sets every parameter of settingsFor(result) through its range conversion (which clamps and
// snaps), notifying the host, as one undo step when the tree has an undo manager. Message
// thread. Missing parameters and non-finite values are skipped, so the parameter keeps what it
// held. Does nothing for a failed result.
void apply(const SampleAnalysisResult& result, juce::AudioProcessorValueTreeState& parameters);

} // namespace VynDSP::SampleMatchHandOff
