#pragma once

#include "presets/PresetData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace VynUI
{

// What a menu ID of the preset bar's menu stands for. Entry i of the list is i + 1; favourite i
// is favouriteIdBase + i, and the base lies past every entry ID of the list the menu was built
// from, so the two ranges never meet whatever the list's size.
struct PresetMenuIds
{
    static constexpr int firstFavouriteId = 10001;

    int numEntries = 0;
    int favouriteIdBase = firstFavouriteId;

    struct Choice
    {
        int index = -1;
        bool fromFavourites = false;
        bool operator==(const Choice& other) const
        {
            return index == other.index && fromFavourites == other.fromFavourites;
        }
    };

    static PresetMenuIds forListSize(int numEntries);
    int entryId(int index) const noexcept { return index + 1; }
    int favouriteId(int index) const noexcept { return favouriteIdBase + index; }
    // Nothing for a dismissed menu (0 or less) or an ID this layout never hands out.
    std::optional<Choice> decode(int result) const noexcept;
};

// The bar's categorized menu as data: the root holds items, separators and sub-menus, a sub-menu
// holds items. Built by buildPresetBarMenu, turned into a juce::PopupMenu only to be shown.
struct PresetMenuNode
{
    enum class Kind
    {
        item,
        separator,
        subMenu
    };

    Kind kind = Kind::item;
    juce::String text;
    int id = 0;
    bool enabled = true;
    bool ticked = false;
    std::vector<PresetMenuNode> children;
};

struct PresetMenuData
{
    std::vector<PresetMenuNode> root;
    PresetMenuIds ids;
};

// A bank sub-menu: its title and the name prefix that puts a factory preset into it.
struct BankDef
{
    juce::String title;
    juce::String prefix;
};

const std::vector<BankDef>& presetBanks();

// The whole menu for a list, the current program and the favourites navigation flag.
PresetMenuData buildPresetBarMenu(const std::vector<VynDSP::PresetData>& presets, int firstUserIndex,
                                  int currentProgram, bool browsingFavorites);

juce::PopupMenu toPopupMenu(const std::vector<PresetMenuNode>& nodes, juce::LookAndFeel* lookAndFeel);

} // namespace VynUI
