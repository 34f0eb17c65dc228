#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{

// A page header's power switch with its label: amber when on, a red warning glow when off, so a
// bypassed section is noticed at a glance. Its state belongs to the parameter attached to it.
class MasterPowerButton : public juce::ToggleButton
{
public:
    MasterPowerButton(const juce::String& label, const juce::String& tooltip);
    ~MasterPowerButton() override;

    // Painted as a whole component, so neither paintButton nor the look-and-feel's toggle drawing
    // ever runs for it.
    void paint(juce::Graphics&) override;

    // The caption drawn for the current state, e.g. "FX RACK (OFF)".
    juce::String getCaption() const;

private:
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MasterPowerButton)
};

} // namespace VynUI
