#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The knob value readout's text: the knob's value in the unit the sound engine uses (times,
// frequencies, levels, tunings, percentages, sync divisions, the effect-rack knobs' own units).
// Empty for a null knob. Effect-rack knobs read their slot's module type from `parameters`.
juce::String formatKnobValue(juce::Slider* knob, const juce::AudioProcessorValueTreeState& parameters);

namespace VynUI
{
// Where the readout popup sits beside a knob (all in content coordinates): right of the knob,
// or left of it when it would pass the content's right margin; vertically centred on the knob
// but kept 8 px below the top and clear of the bottom edge.
juce::Rectangle<float> knobReadoutBounds(juce::Rectangle<int> knob, float textWidth, int contentWidth,
                                         int contentHeight);

// One editor-timer tick of the readout. A wheel readout (countdown above 0) runs out after its
// ticks; a readout whose countdown is spent ends at the first tick that finds the knob's mouse
// button up, so a knob still held keeps it. `clear`: drop the active knob and erase the popup.
struct KnobReadoutTick
{
    int countdown;
    bool clear;
};
KnobReadoutTick stepKnobReadout(int countdown, bool hasKnob, bool knobButtonDown) noexcept;
} // namespace VynUI
