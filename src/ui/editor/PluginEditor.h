#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The instrument's window. Holds the front panel and pages as they land; for now it shows the
// parameters through the framework's generic editor.
class VynAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VynAudioProcessorEditor(VynAudioProcessor&);
    ~VynAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    VynAudioProcessor& processor;
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VynAudioProcessorEditor)
};
