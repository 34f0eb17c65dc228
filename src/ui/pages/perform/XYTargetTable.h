#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <vector>

namespace VynUI
{

// One parameter an XY pad axis can drive: its ID in the parameter tree, the name shown in the
// menu and on the axis button, and the sub-menu that lists it.
struct XYTargetRow
{
    const char* paramID;
    const char* displayName;
    const char* group;
};

inline constexpr int numXYTargets = 58;

// Rows of one group are contiguous, so the menu's sub-menus keep table order.
extern const std::array<XYTargetRow, numXYTargets> xyTargetTable;

// The target menu as data: one sub-menu per group, in order of first appearance, each item with
// the ID the menu returns for it. Turned into a juce::PopupMenu only to be shown.
struct XYTargetMenuItem
{
    int id = 0;
    juce::String text;
    juce::String paramID;
    bool ticked = false;
};

struct XYTargetMenuGroup
{
    juce::String name;
    std::vector<XYTargetMenuItem> items;
};

struct XYTargetMenu
{
    std::vector<XYTargetMenuGroup> groups;
    std::map<int, juce::String> paramIDsByItem;
};

} // namespace VynUI
