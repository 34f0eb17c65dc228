#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{

// The lit rocker that switches one engine section's output. Its state is the attached
// parameter's; only the drawing is its own.
class OutputPowerButton : public juce::ToggleButton
{
public:
    OutputPowerButton();
    ~OutputPowerButton() override;

protected:
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutputPowerButton)
};

} // namespace VynUI
