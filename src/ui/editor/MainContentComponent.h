#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VynAudioProcessorEditor;

// The editor's content: the whole front panel, always laid out at 1560 x 720 and scaled by the
// editor to its window. Every control, page and overlay is its child.
class MainContentComponent : public juce::Component
{
public:
    static constexpr int canvasWidth = 1560;
    static constexpr int canvasHeight = 720;

    explicit MainContentComponent(VynAudioProcessorEditor& owner) : editor(owner) {}

    void paint(juce::Graphics&) override;
    void resized() override;

    VynAudioProcessorEditor& editor;
    // The knob whose value is being shown, and the editor-timer ticks left to show it.
    juce::Component::SafePointer<juce::Component> activeKnob;
    int readoutCountdown = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainContentComponent)
};
