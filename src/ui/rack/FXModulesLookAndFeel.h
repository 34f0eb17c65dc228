#pragma once

#include "ui/look/DerurodLookAndFeel.h"

namespace VynUI
{

// The effect rack page's look: its scroll bar, text buttons and combo boxes, and the module knobs,
// each drawn in the look its component ID names (the module's knob style, or "master_vol" for the
// rack's output knob). Knobs with any other ID, and everything not drawn here, look as they do on
// the rest of the editor.
class FXModulesLookAndFeel : public DerurodLookAndFeel
{
public:
    FXModulesLookAndFeel() = default;

    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

} // namespace VynUI
