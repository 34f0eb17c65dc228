#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class VynAudioProcessorEditor;

// The editor's content: the whole front panel, always laid out at 1560 x 720 and scaled by the
// editor to its window. Every control, page and overlay is its child.
class MainContentComponent : public juce::Component
{
public:
    static constexpr int canvasWidth = 1560;
    static constexpr int canvasHeight = 720;

    // Opaque: the static layer covers every pixel, so the editor behind it need not be painted.
    explicit MainContentComponent(VynAudioProcessorEditor& owner) : editor(owner) { setOpaque(true); }

    void paint(juce::Graphics&) override;
    // The knob value readout, beside the active knob while it is showing.
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    // The active knob when it exists and is showing (visible with all its parents), else null.
    juce::Slider* getShownKnob() const;
    // The readout's popup where it would be drawn now; empty when no knob is shown.
    juce::Rectangle<float> getReadoutBounds() const;
    // Erases the popup where it was last drawn and draws it where it belongs now, leaving the
    // rest of the canvas alone.
    void repaintReadout();

    VynAudioProcessorEditor& editor;
    // The knob whose value is being shown, and the editor-timer ticks left to show it.
    juce::Component::SafePointer<juce::Slider> activeKnob;
    int readoutCountdown = 0;

private:
    // The background, sides, bevels and logo, and over them (unless a page covers the panel)
    // the frames, sub-headers and captions: they change only with the size, the device scale or
    // the images, and drawing them afresh cost most of a repaint.
    void paintStaticLayer(juce::Graphics&, bool withPanelArt);

    // Where the readout was last drawn, so that moving or ending it repaints only that.
    juce::Rectangle<int> readoutDrawnArea;

    // [0] background and logo, [1] the same with the panel's frames and captions.
    std::array<juce::Image, 2> staticLayers;
    std::array<juce::Image, 7> staticSources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainContentComponent)
};
