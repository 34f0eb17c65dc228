#pragma once

#include "ui/presets/PresetBarMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EditorLink;

namespace VynUI
{

// The front panel's preset selector: browse sign, favourite heart, the current preset's name
// (a click opens the categorized menu) and previous/next arrows; the wheel steps as well. It reads
// the processor's preset list and current program; the editor calls updateFromProcessor() from
// its timer and after program changes of its own.
class ElegantPresetBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Zone
    {
        none = 0,
        browseZone = 1,
        heartZone = 2,
        nameZone = 3,
        previousZone = 4,
        nextZone = 5
    };

    explicit ElegantPresetBar(EditorLink& link);
    ~ElegantPresetBar() override;

    std::function<void()> onBrowse;
    std::function<void()> onFavoriteToggled;
    std::function<void()> onPresetChanged;
    // A favourite the file could not keep: the words for the editor's status line.
    std::function<void(const juce::String&)> onFailure;

    // Re-reads the current program; repaints only when something shown changed.
    void updateFromProcessor();
    void updateTooltip();
    void showPresetPopupMenu();

    // The menu showPresetPopupMenu() would open now, as data.
    PresetMenuData buildMenu() const;
    // What a menu result does: 0 or less, or an ID the menu's layout never gave, does nothing.
    void handleMenuResult(int result, const PresetMenuIds& ids);

    // The zone of a mouse x position (never `none`).
    int zoneAt(float x) const noexcept;

    int currentIndex = 0;
    juce::String presetName;
    bool currentIsFavorite = false;
    bool favoritesMode = false;
    bool browserOpen = false;
    int hoverZone = none;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;

private:
    void stepped();

    EditorLink& link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ElegantPresetBar)
};

} // namespace VynUI
