#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VynUI
{

// Routes one oscillator to no LFO (0), LFO 1 (1) or LFO 2 (2): a small rocker with a state pill.
// A click steps OFF, LFO 1, LFO 2, OFF; a popup-menu click offers the three states directly.
class LfoRouteToggle : public juce::Component, public juce::SettableTooltipClient
{
public:
    LfoRouteToggle();
    ~LfoRouteToggle() override;

    std::function<void(int)> onRouteChanged;
    // Written by the owner without notification, who then calls updateTooltip() and repaint().
    int routeState = 1;

    void updateTooltip();
    void showPopupMenu();
    // The route menu: ids 1..3 for OFF, LFO 1 and LFO 2, the current state ticked.
    juce::PopupMenu createPopupMenu() const;
    // Where the menu's result arrives: 0 is a dismissal; 1..3 choose a state.
    void popupMenuResult(int result);

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

private:
    void setStateFromUser(int newState);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LfoRouteToggle)
};

} // namespace VynUI
