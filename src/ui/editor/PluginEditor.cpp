#include "ui/editor/PluginEditor.h"

VynAudioProcessorEditor::VynAudioProcessorEditor(VynAudioProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p), generic(p)
{
    // Taken before any layout call: resized() writes the size back into the processor.
    const int width = juce::jlimit(1170, 3120, processor.uiWidth);
    const int height = juce::jlimit(540, 1440, processor.uiHeight);

    processor.onSampleMatchComplete = [](const VynDSP::SampleAnalysisResult&) {};
    addAndMakeVisible(generic);
    setResizable(true, true);
    setResizeLimits(1170, 540, 3120, 1440);
    setSize(width, height);
}

VynAudioProcessorEditor::~VynAudioProcessorEditor()
{
    processor.onSampleMatchComplete = nullptr;
    processor.parsePerfXYConfigToTargets(processor.performXYConfig);
}

void VynAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1b1d22));
}

void VynAudioProcessorEditor::resized()
{
    processor.uiWidth = getWidth();
    processor.uiHeight = getHeight();
    generic.setBounds(getLocalBounds());
}
