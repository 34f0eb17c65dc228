#include "processor/PluginProcessor.h"

void VynAudioProcessor::handleMidiMessage(const juce::MidiMessage& message, const MidiContext& context)
{
    juce::ignoreUnused(message, context);
}

void VynAudioProcessor::releaseNoteEverywhere(int note, int channel)
{
    juce::ignoreUnused(note, channel);
}

void VynAudioProcessor::triggerNoteOnFromUI(int note, float velocity)
{
    juce::ignoreUnused(note, velocity);
}

void VynAudioProcessor::triggerNoteOffFromUI(int note)
{
    juce::ignoreUnused(note);
}

bool VynAudioProcessor::isNoteHeld(int note) const
{
    return note >= 0 && note < numKeys && heldKeys[note];
}

bool VynAudioProcessor::isHoldEnabled() const
{
    const auto* hold = VYN_PARAM(paramCache, "KEY_HOLD");
    return hold != nullptr && hold->load() > 0.5f;
}
