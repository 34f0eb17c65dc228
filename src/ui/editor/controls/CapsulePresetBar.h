#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VynUI
{

// The capsule selector of a page header (sequencer patterns, effect chains): menu button, favourite
// heart, the current item's name and previous/next arrows. It keeps no model: the owner installs
// the callbacks and writes presetName and currentIsFavorite, then repaints the bar.
class CapsulePresetBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Zone
    {
        none = 0,
        menuZone = 1,
        heartZone = 2,
        nameZone = 3,
        previousZone = 4,
        nextZone = 5
    };

    CapsulePresetBar();
    ~CapsulePresetBar() override;

    std::function<void()> onMenu;
    std::function<void()> onPrevious;
    std::function<void()> onNext;
    // Called after the bar flipped currentIsFavorite; the owner applies the change and writes
    // back the state it ended with.
    std::function<void()> onFavoriteToggled;

    juce::String presetName {"Default"};
    bool currentIsFavorite = false;
    int hoverZone = none;

    // The zone under a mouse x position (never `none`).
    int zoneAt(float x) const noexcept;
    void updateTooltip();
    // Where the name is drawn: from x 62 up to the arrows, but never narrower than 20 px.
    juce::Rectangle<float> getNameArea() const noexcept;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CapsulePresetBar)
};

} // namespace VynUI
