#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The rack's plain buttons. Their owner installs what a click does (module menu, module selector,
// mode choice).
namespace VynUI
{

// The small arrow that opens a slot's module menu.
class ModuleOptionsButton : public juce::Button
{
public:
    ModuleOptionsButton();
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// The "+ ADD MODULE" area of an empty slot.
class EmptySlotAddButton : public juce::Button
{
public:
    EmptySlotAddButton();
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// One of the mode buttons "1" to "4" over a DIMENSION D module. Its toggle state shows the chosen
// mode and is set only by its owner; hovering or pressing does not change its look.
class DimensionModeButton : public juce::Button
{
public:
    explicit DimensionModeButton(const juce::String& text);
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

} // namespace VynUI
