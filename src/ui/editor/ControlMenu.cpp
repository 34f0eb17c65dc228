/*
 * Turns the menu model into a JUCE popup and finds entries in it by their text. Both functions
 * call themselves for sub-menus, so nesting can go to any depth.
 */
#include "ui/editor/ControlMenu.h"

namespace VynUI
{
// Searches depth first: an entry is tested before its own sub-items, and the first match wins if a
// text occurs twice. Headers and sub-menu titles match too. The pointer leads into the model and
// lasts only as long as that does.
const ControlMenuEntry* findControlMenuEntry(const ControlMenuModel& model, const juce::String& text)
{
    for (const auto& entry : model)
    {
        if (entry.kind != ControlMenuEntry::Kind::separator && entry.text == text)
            return &entry;
        if (const auto* inner = findControlMenuEntry(entry.subItems, text))
            return inner;
    }
    return nullptr;
}

juce::PopupMenu toPopupMenu(const ControlMenuModel& model, juce::LookAndFeel& look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    for (const auto& entry : model)
    {
        switch (entry.kind)
        {
        case ControlMenuEntry::Kind::header:
            menu.addSectionHeader(entry.text);
            break;
        case ControlMenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case ControlMenuEntry::Kind::subMenu:
            // The null argument is the icon, given only to reach the tick after it.
            menu.addSubMenu(entry.text, toPopupMenu(entry.subItems, look), entry.enabled, nullptr, entry.ticked);
            break;
        case ControlMenuEntry::Kind::item:
        {
            juce::PopupMenu::Item item(entry.text);
            item.setEnabled(entry.enabled);
            item.setTicked(entry.ticked);
            item.setAction(entry.action);
            menu.addItem(std::move(item));
            break;
        }
        }
    }
    return menu;
}
} // namespace VynUI
