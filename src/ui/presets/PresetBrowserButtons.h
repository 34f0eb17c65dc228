#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{

// The browser's glowing orange "SAVE AS..." button.
class LuminousOrangeActionButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};

// The browser's close cross in a small square plate.
class CloseCrossButton : public juce::Button
{
public:
    explicit CloseCrossButton(const juce::String& name) : juce::Button(name) {}
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};

// The small cross at the right end of the search field.
class ClearSearchCrossButton : public juce::Button
{
public:
    explicit ClearSearchCrossButton(const juce::String& name) : juce::Button(name) {}
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace VynUI
