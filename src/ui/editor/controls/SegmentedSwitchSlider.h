#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A horizontal slider that works as a stepped selector: a click or drag on a step selects that
// step directly. Its steps are the "labels" property; without at least two of them, or when not
// horizontal, it is a plain slider. The step under the mouse is published in "hoveredStep" for
// the look-and-feel.
class SegmentedSwitchSlider : public juce::Slider
{
public:
    SegmentedSwitchSlider();
    ~SegmentedSwitchSlider() override;

    int getHoveredStep() const noexcept { return hoveredStep; }

    // The step under the event's x position, or -1 when this slider has no steps.
    int stepAt(const juce::MouseEvent&) const;
    void updateHover(const juce::MouseEvent&);
    void setHoveredStep(int);
    // Selects the step under the mouse; false (and nothing changed) when there are no steps.
    bool updateFromMouse(const juce::MouseEvent&);

    void mouseMove(const juce::MouseEvent&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

private:
    int hoveredStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SegmentedSwitchSlider)
};
