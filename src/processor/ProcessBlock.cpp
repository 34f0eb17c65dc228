#include "processor/PluginProcessor.h"

void VynAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    juce::ignoreUnused(midi);
}

void VynAudioProcessor::performAudioFlush() {}
