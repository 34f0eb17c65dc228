// What a slot holds: the options menu of an occupied slot, the module selector of an empty one,
// the one operation that writes a slot's module type, and the DIMENSION D knob presets.

#include "ui/rack/ModularRackCanvas.h"

#include "dsp/effects/rack/FXModuleList.h"
#include "processor/ParameterIds.h"
#include "ui/rack/FXModulesLookAndFeel.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace VynUI
{
namespace
{
using namespace RackSlotParams;

// The module groups in FXFamily order (after None). Both menus offer the same modules under the
// same words: the group names and the long names, which say what each module does.
const char* const moduleMenuGroups[] = {
    "DYNAMICS & SATURATION",    "FILTERS & EQUALIZERS", "MODULATION & 3D SPACE",
    "DELAYS, REVERBS & GRAINS", "GRANULAR LAB",
};

// Knob values P1..P5 (0..10) of the four DIMENSION D modes, from subtle to deep.
constexpr float dimensionPresets[ModularRackCanvas::numDimensionModes][ModularRackCanvas::knobsPerSlot] = {
    {2.0f, 2.5f, 3.0f, 6.0f, 5.0f},
    {3.5f, 4.5f, 5.0f, 8.0f, 7.0f},
    {5.5f, 6.8f, 6.5f, 9.0f, 8.5f},
    {7.5f, 9.0f, 8.0f, 10.0f, 10.0f},
};

// A group's modules, read from the registry rows, by menu rank. An item's result code is its
// type + 1; the empty slot belongs to no group and is never offered.
juce::PopupMenu groupMenu(int group, juce::LookAndFeel* look)
{
    const auto family = static_cast<VynDSP::FXFamily>(group + 1);
    std::vector<const VynDSP::FXModuleInfo*> items;
    for (const auto& row : VynDSP::FXModules::rows)
        if (row.editor.family == family)
            items.push_back(&row);
    std::stable_sort(items.begin(), items.end(),
                     [](const auto* a, const auto* b) { return a->editor.menuRank < b->editor.menuRank; });

    juce::PopupMenu menu;
    menu.setLookAndFeel(look);
    for (const auto* row : items)
        menu.addItem(static_cast<int>(row->type) + 1, row->editor.longMenuName);
    return menu;
}

// How many modules the menus offer: every row that belongs to a group.
int numOfferedModules()
{
    return static_cast<int>(std::count_if(std::begin(VynDSP::FXModules::rows), std::end(VynDSP::FXModules::rows),
                                          [](const auto& row) { return row.editor.family != VynDSP::FXFamily::None; }));
}

void setNotifying(juce::RangedAudioParameter* param, float plainValue)
{
    if (param != nullptr)
        param->setValueNotifyingHost(param->convertTo0to1(plainValue));
}
} // namespace

juce::PopupMenu ModularRackCanvas::createModuleOptionsMenu(bool routingParallel, juce::LookAndFeel* look)
{
    juce::PopupMenu replace;
    replace.setLookAndFeel(look);
    for (int group = 0; group < static_cast<int>(std::size(moduleMenuGroups)); ++group)
        replace.addSubMenu(moduleMenuGroups[group], groupMenu(group, look));

    juce::PopupMenu menu;
    menu.setLookAndFeel(look);
    menu.addSectionHeader("MODULE OPTIONS");
    menu.addSubMenu("Replace with...", replace);
    menu.addSeparator();
    menu.addItem(flipRoutingCode,
                 routingParallel ? "Switch to Series Mode (Cascade)" : "Switch to Parallel Bus Mode (Split Send)");
    menu.addItem(clearSlotCode, "Remove / Clear Slot");
    return menu;
}

juce::PopupMenu ModularRackCanvas::createModuleSelectorMenu(juce::LookAndFeel* look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(look);
    menu.addSectionHeader("CHOOSE EURORACK MODULE (" + juce::String(numOfferedModules()) + " MODULES)");
    for (int group = 0; group < static_cast<int>(std::size(moduleMenuGroups)); ++group)
        menu.addSubMenu(moduleMenuGroups[group], groupMenu(group, look));
    return menu;
}

void ModularRackCanvas::showModuleMenu(int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    auto menu = createModuleOptionsMenu(routingSwitches[slot].getToggleState(), &lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButtons[slot]),
                       [self = juce::Component::SafePointer<ModularRackCanvas>(this), slot](int code)
                       {
                           if (auto* canvas = self.getComponent())
                               canvas->handleModuleMenuResult(slot, code);
                       });
}

void ModularRackCanvas::showModuleSelectorMenu(int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    auto menu = createModuleSelectorMenu(&lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&addButtons[slot]),
                       [self = juce::Component::SafePointer<ModularRackCanvas>(this), slot](int code)
                       {
                           if (auto* canvas = self.getComponent())
                               canvas->handleModuleMenuResult(slot, code);
                       });
}

void ModularRackCanvas::handleModuleMenuResult(int slot, int code)
{
    if (slot < 0 || slot >= numSlots)
        return;
    if (code >= 1 && code <= VynDSP::FX_NUM_TYPES)
        setSlotModuleType(slot, static_cast<VynDSP::FXType>(code - 1));
    else if (code == clearSlotCode)
        setSlotModuleType(slot, VynDSP::FX_EMPTY);
    else if (code == flipRoutingCode)
    {
        if (auto* routing = parameters.getParameter(slotParallel.at(slot).text))
            routing->setValueNotifyingHost(routing->getValue() > 0.5f ? 0.0f : 1.0f);
    }
}

void ModularRackCanvas::setSlotModuleType(int slot, VynDSP::FXType type)
{
    if (slot < 0 || slot >= numSlots || type < 0 || type >= VynDSP::FX_NUM_TYPES)
        return;
    auto* typeParam = parameters.getParameter(slotType.at(slot).text);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(typeParam))
        *choice = static_cast<int>(type); // tells the host only when the index changes
    else
        setNotifying(typeParam, static_cast<float>(type));

    // Choosing a module switches the slot on; clearing it switches it off.
    setNotifying(parameters.getParameter(slotOn.at(slot).text), type == VynDSP::FX_EMPTY ? 0.0f : 1.0f);

    updateSlotConfigs();
    resized();
    repaint();
    if (onSlotTypesRefreshed)
        onSlotTypesRefreshed();
}

void ModularRackCanvas::selectDimensionMode(int mode)
{
    dimensionMode = std::clamp(mode, 0, numDimensionModes - 1);
    for (int m = 0; m < numDimensionModes; ++m)
        dimensionButtons[static_cast<size_t>(m)]->setToggleState(m == dimensionMode, juce::dontSendNotification);

    const auto* first = std::find(std::begin(slotTypes), std::end(slotTypes), static_cast<int>(VynDSP::FX_DIMENSION));
    if (first != std::end(slotTypes))
    {
        const auto slot = static_cast<int>(first - std::begin(slotTypes));
        for (int k = 0; k < knobsPerSlot; ++k)
            knobs[slot][k].setValue(dimensionPresets[dimensionMode][k], juce::sendNotificationSync);
    }
    repaint();
}

} // namespace VynUI
