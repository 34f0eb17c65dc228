/*
 * Builds the preset menu as plain nodes, turns such nodes into a JUCE popup menu, and translates a
 * chosen ID back into a list index. buildPresetBarMenu fixes the ID layout from the list size
 * first and returns it with the nodes, because decode is only valid with the layout that numbered
 * the menu. A favourite can appear both in the favourites branch and in its own bank; the two
 * entries carry different IDs, so the result also tells which branch was used.
 */
#include "ui/presets/PresetBarMenu.h"

namespace VynUI
{
namespace
{
using Kind = PresetMenuNode::Kind;

PresetMenuNode item(const juce::String& text, int id, bool enabled, bool ticked)
{
    return {Kind::item, text, id, enabled, ticked, {}};
}

PresetMenuNode separator()
{
    return {Kind::separator, {}, 0, true, false, {}};
}

PresetMenuNode subMenu(const juce::String& title)
{
    return {Kind::subMenu, title, 0, true, false, {}};
}

juce::String itemText(const VynDSP::PresetData& preset)
{
    return preset.isFavorite ? preset.name + juce::String::fromUTF8("  \xe2\x99\xa5") : preset.name;
}
} // namespace

// A list of 300 keeps the favourites base at 10001. A list of 12000 has entry IDs up to 12000, so
// the base moves to 12001. A negative size counts as empty.
PresetMenuIds PresetMenuIds::forListSize(int numEntries)
{
    PresetMenuIds ids;
    ids.numEntries = juce::jmax(0, numEntries);
    ids.favouriteIdBase = juce::jmax(firstFavouriteId, ids.numEntries + 1);
    return ids;
}

// For a list of 300, 5 gives entry 4 and 10004 gives favourite 3. IDs from 301 to 10000, and from
// 10301 up, give nothing.
std::optional<PresetMenuIds::Choice> PresetMenuIds::decode(int result) const noexcept
{
    if (result <= 0)
        return std::nullopt;
    if (result >= favouriteIdBase)
    {
        const int index = result - favouriteIdBase;
        if (index < numEntries)
            return Choice {index, true};
        return std::nullopt;
    }
    if (result <= numEntries)
        return Choice {result - 1, false};
    return std::nullopt;
}

// The table's order is the order of the sub-menus. Each prefix ends in a space, so a name such as
// "SYNTH" does not match "SYN ".
const std::vector<BankDef>& presetBanks()
{
    static const std::vector<BankDef> banks {
        {"1: SYNTHS", "SYN "},   {"2: KEYS", "KEY "},
        {"3: PADS", "PAD "},     {"4: BASS", "BAS "},
        {"5: BRASS", "BRS "},    {"6: ARP", "ARP "},
        {"7: LEADS", "LED "},    {"8: CINEMA", "EXP "},
        {"9: ARCHIVE", "ARC "},  {"10: ASTRAL", "AST "},
        {"11: SEQ", "SEQ "},     {"12: SPLIT", "SPL "},
        {"13: MODULAR", "MOD "}, {"14: FRENCH RIVIERA", "RIV "},
    };
    return banks;
}

PresetMenuData buildPresetBarMenu(const std::vector<VynDSP::PresetData>& presets, int firstUserIndex,
                                  int currentProgram, bool browsingFavorites)
{
    const int n = static_cast<int>(presets.size());
    // Clamped so that the loops below stay inside the list: a negative index makes every entry a
    // user preset, one past the end leaves no user section.
    const int firstUser = juce::jlimit(0, n, firstUserIndex);
    const int c = currentProgram;
    const auto preset = [&](int i) -> const VynDSP::PresetData& { return presets[static_cast<size_t>(i)]; };

    PresetMenuData menu;
    menu.ids = PresetMenuIds::forListSize(n);
    const auto& ids = menu.ids;

    // The title stays empty until the loop has run, because it carries the number of favourites
    // found.
    auto favourites = subMenu({});
    for (int i = 0; i < n; ++i)
        if (preset(i).isFavorite)
            favourites.children.push_back(
                item(itemText(preset(i)), ids.favouriteId(i), true, i == c && browsingFavorites));
    favourites.text =
        juce::String::fromUTF8("\xe2\x99\xa5 FAVORITES (") + juce::String(favourites.children.size()) + ")";
    // Added after the count was taken, so the title still says 0. The placeholder is disabled, and
    // decode rejects its ID of -1.
    if (favourites.children.empty())
        favourites.children.push_back(
            item(juce::String::fromUTF8("(No favorites yet - click \xe2\x99\xa1 to favorite)"), -1, false, false));
    menu.root.push_back(std::move(favourites));
    menu.root.push_back(separator());

    if (n > 0)
    {
        // Entry 0 stands directly in the root, which is why the bank loop starts at 1.
        menu.root.push_back(item(itemText(preset(0)), ids.entryId(0), true, c == 0 && !browsingFavorites));
        menu.root.push_back(separator());
    }

    for (const auto& bank : presetBanks())
    {
        auto node = subMenu(bank.title);
        // The match is case-sensitive and keeps list order within a bank. A factory preset whose
        // name has none of the prefixes gets no bank entry.
        for (int i = 1; i < firstUser; ++i)
            if (preset(i).name.startsWith(bank.prefix))
                node.children.push_back(item(itemText(preset(i)), ids.entryId(i), true, i == c && !browsingFavorites));
        menu.root.push_back(std::move(node));
    }

    // With 120 presets and the first user index at 100, the title counts 20; without user presets
    // the section is left out.
    if (n > firstUser)
    {
        auto user = subMenu(juce::String::fromUTF8("\xe2\x98\x85 USER PRESETS (") + juce::String(n - firstUser) + ")");
        for (int i = firstUser; i < n; ++i)
            user.children.push_back(item(itemText(preset(i)), ids.entryId(i), true, i == c && !browsingFavorites));
        menu.root.push_back(std::move(user));
    }
    return menu;
}

juce::PopupMenu toPopupMenu(const std::vector<PresetMenuNode>& nodes, juce::LookAndFeel* lookAndFeel)
{
    juce::PopupMenu menu;
    // Each recursive call sets this too, so sub-menus are drawn in the same style. The menu does
    // not own the look-and-feel, which must outlive it.
    menu.setLookAndFeel(lookAndFeel);
    for (const auto& node : nodes)
    {
        switch (node.kind)
        {
        case Kind::item:
            menu.addItem(node.id, node.text, node.enabled, node.ticked);
            break;
        case Kind::separator:
            menu.addSeparator();
            break;
        case Kind::subMenu:
        {
            // Added as an item: addSubMenu would grey out a bank that has no presets yet, and the
            // banks stay in the menu, enabled, whatever the list holds.
            juce::PopupMenu::Item subMenuItem(node.text);
            subMenuItem.subMenu = std::make_unique<juce::PopupMenu>(toPopupMenu(node.children, lookAndFeel));
            subMenuItem.itemID = 0; // choosing the title itself picks nothing
            subMenuItem.isEnabled = node.enabled;
            menu.addItem(std::move(subMenuItem));
            break;
        }
        }
    }
    return menu;
}

} // namespace VynUI
