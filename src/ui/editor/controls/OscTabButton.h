#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VynUI
{

// A tab that selects which oscillator or LFO strip the panel shows; the LED at its left end
// switches that oscillator or LFO on and off. It changes no state of its own: the owner writes
// `selected` and `powered` and repaints.
class OscTabButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    // Clicks left of this x land on the LED.
    static constexpr float ledZoneWidth = 24.0f;

    explicit OscTabButton(const juce::String& name);
    ~OscTabButton() override;

    std::function<void()> onSelect;
    std::function<void()> onPowerToggle;

    juce::String tabName;
    bool selected = false;
    bool powered = true;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OscTabButton)
};

} // namespace VynUI
