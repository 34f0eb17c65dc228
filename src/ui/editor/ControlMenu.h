#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The control menu as plain data: what each entry says, whether it is ticked or enabled, and the
// action it runs. The editor builds it fresh each time the menu button is pressed, so ticks and
// enabled states are those of that moment; tests run the actions without opening a menu.
namespace VynUI
{
struct ControlMenuEntry
{
    enum class Kind
    {
        header,
        item,
        separator,
        subMenu
    };

    Kind kind = Kind::item;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    std::function<void()> action; // items only: runs when the entry is chosen
    std::vector<ControlMenuEntry> subItems;
};

using ControlMenuModel = std::vector<ControlMenuEntry>;

struct ZoomChoice
{
    const char* text;
    int width, height;
};

// Every size keeps the panel's 1560 x 720 proportions.
inline constexpr std::array<ZoomChoice, 5> zoomChoices {{
    {"75% (Compact)", 1170, 540},
    {"100% (Standard 1080p)", 1560, 720},
    {"125% (Comfort)", 1950, 900},
    {"150% (2K / 1440p)", 2340, 1080},
    {"200% (4K Ultra-HD)", 3120, 1440},
}};

// The entry with this text, looked for in sub-menus too, or null.
const ControlMenuEntry* findControlMenuEntry(const ControlMenuModel&, const juce::String& text);

// The popup menu that shows the model; each item runs its entry's action when chosen.
juce::PopupMenu toPopupMenu(const ControlMenuModel&, juce::LookAndFeel&);
} // namespace VynUI
