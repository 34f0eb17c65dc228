#include "ui/editor/PluginEditor.h"

VynAudioProcessorEditor::VynAudioProcessorEditor(VynAudioProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p), generic(p)
{
    // Taken before any layout call: resized() writes the size back into the processor.
    const int width = juce::jlimit(1170, 3120, processor.uiWidth);
    const int height = juce::jlimit(540, 1440, processor.uiHeight);

    // Every stock component of every page draws through the instrument's look. Fonts resolved
    // before it became the default are dropped so they pick up its typeface.
    juce::LookAndFeel::setDefaultLookAndFeel(&derurodLookAndFeel);
    juce::Typeface::clearTypefaceCache();
    setLookAndFeel(&derurodLookAndFeel);

    processor.onSampleMatchComplete = [](const VynDSP::SampleAnalysisResult&) {};
    generic.setLookAndFeel(&placeholderLook);
    addAndMakeVisible(generic);
    setResizable(true, true);
    setResizeLimits(1170, 540, 3120, 1440);
    setSize(width, height);
}

VynAudioProcessorEditor::~VynAudioProcessorEditor()
{
    processor.onSampleMatchComplete = nullptr;
    processor.parsePerfXYConfigToTargets(processor.performXYConfig);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &derurodLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    generic.setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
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
