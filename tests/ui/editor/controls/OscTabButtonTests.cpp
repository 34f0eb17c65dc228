/*
 * Sends single mouse presses to an 80 by 24 tab button and records which callback each one fires,
 * then sends the same presses to a tab that has no callbacks set.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/OscTabButton.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class OscTabButtonTest : public ControlTest
{
};

TEST_F(OscTabButtonTest, LedZoneAndPopupClicksTogglePowerTheRestSelects)
{
    struct Row
    {
        float x;
        juce::ModifierKeys mods;
        const char* call;
    };
    // The LED zone ends just before x = 24: 23.9 still toggles power and 24.0 selects. The right
    // button toggles power even at 70.
    const Row rows[] = {
        {0.0f, leftButton(), "power"},   {23.0f, leftButton(), "power"},  {23.9f, leftButton(), "power"},
        {24.0f, leftButton(), "select"}, {70.0f, leftButton(), "select"}, {5.0f, rightButton(), "power"},
        {70.0f, rightButton(), "power"},
    };
    for (const auto& row : rows)
    {
        VynUI::OscTabButton tab("OSC 1");
        tab.setSize(80, 24);
        std::vector<std::string> calls;
        tab.onSelect = [&] { calls.push_back("select"); };
        tab.onPowerToggle = [&] { calls.push_back("power"); };
        tab.mouseDown(mouseEventAt(tab, {row.x, 12.0f}, row.mods));
        EXPECT_EQ(calls, std::vector<std::string> {row.call}) << row.x;
        // The press is only reported through the callbacks, so the button's own flags must keep
        // their starting values.
        EXPECT_FALSE(tab.selected);
        EXPECT_TRUE(tab.powered);
    }

    VynUI::OscTabButton empty("LFO 2");
    empty.setSize(80, 24);
    for (const auto& row : rows)
        empty.mouseDown(mouseEventAt(empty, {row.x, 12.0f}, row.mods));
    EXPECT_FALSE(empty.selected);
    EXPECT_TRUE(empty.powered);
    EXPECT_EQ(empty.getTooltip(), "LFO 2 - Click tab to select, click LED indicator to toggle ON/OFF");
}

} // namespace
