#pragma once

#include "processor/PluginProcessor.h"
#include "ui/look/DerurodLookAndFeel.h"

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
    VynUI::DerurodLookAndFeel derurodLookAndFeel;
    // The generic parameter list stands in for the front panel until it lands; its plain
    // linear sliders would read as stepped selectors in the instrument's look.
    juce::LookAndFeel_V4 placeholderLook;
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VynAudioProcessorEditor)
};
