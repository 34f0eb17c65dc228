/*
 * Checks a toggle with three route states, 0, 1 and 2, changed by a click, by a menu result or by
 * its owner. The fixture collects every value passed to onRouteChanged, so a test can compare the
 * state the toggle holds with what it reported. Owner writes go through ownerWrites and must
 * report nothing, which lets the tests set a starting state freely.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/LfoRouteToggle.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::LfoRouteToggle;

class LfoRouteToggleTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        toggle.setSize(80, 24);
        toggle.onRouteChanged = [this](int state) { reported.push_back(state); };
    }

    // Plays the owner of the toggle: it writes the field directly, then refreshes the tooltip and
    // the picture itself.
    void ownerWrites(int state)
    {
        toggle.routeState = state;
        toggle.updateTooltip();
        toggle.repaint();
    }

    LfoRouteToggle toggle;
    std::vector<int> reported;
};

TEST_F(LfoRouteToggleTest, ClicksCycleOffLfo1Lfo2Off)
{
    ownerWrites(0);
    EXPECT_TRUE(reported.empty()) << "an owner write never calls back";
    for (int i = 0; i < 3; ++i)
        toggle.mouseDown(mouseEventAt(toggle, {10.0f, 12.0f}, leftButton()));
    // The callback gets the new state, not the old one, and the third click wraps from 2 to 0.
    EXPECT_EQ(reported, (std::vector<int> {1, 2, 0}));
    EXPECT_EQ(toggle.routeState, 0);
}

TEST_F(LfoRouteToggleTest, MenuChoosesAStateAndIgnoresTheTickedItemAndDismissal)
{
    struct Row
    {
        int state, result;
        int after;
        std::vector<int> calls;
    };
    // A menu result is the wanted state plus one: result 3 from state 1 gives state 2 and one call
    // with 2. Results 0, 4 and -1 match no item, so state and calls stay as they were.
    const Row rows[] = {
        {1, 1, 0, {0}}, {0, 2, 1, {1}}, {1, 3, 2, {2}}, {2, 3, 2, {}}, // the ticked item
        {1, 0, 1, {}},                                                 // dismissed
        {1, 4, 1, {}},  {1, -1, 1, {}},
    };
    for (const auto& row : rows)
    {
        ownerWrites(row.state);
        reported.clear();
        const auto menu = toggle.createPopupMenu();
        std::vector<int> ticked;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().isTicked)
                ticked.push_back(it.getItem().itemID);
        EXPECT_EQ(ticked, std::vector<int> {row.state + 1});

        toggle.popupMenuResult(row.result);
        EXPECT_EQ(toggle.routeState, row.after) << row.state << " " << row.result;
        EXPECT_EQ(reported, row.calls) << row.state << " " << row.result;
    }
}

TEST_F(LfoRouteToggleTest, TooltipNamesTheStateAndWhatAClickDoes)
{
    const std::pair<int, const char*> rows[] = {
        {0, "LFO Route: OFF (Click to activate LFO 1, right-click for menu)"},
        {1, "LFO Route: LFO 1 active (Click to switch to LFO 2, right-click for menu)"},
        {2, "LFO Route: LFO 2 active (Click to turn OFF, right-click for menu)"},
    };
    // Not touched by ownerWrites, so this shows that construction alone sets both the state and
    // its tooltip.
    LfoRouteToggle fresh;
    EXPECT_EQ(fresh.routeState, 1);
    EXPECT_EQ(fresh.getTooltip(), rows[1].second);
    for (const auto& [state, tooltip] : rows)
    {
        ownerWrites(state);
        EXPECT_EQ(toggle.getTooltip(), tooltip);
    }
    ownerWrites(0);
    toggle.mouseDown(mouseEventAt(toggle, {10.0f, 12.0f}, leftButton()));
    EXPECT_EQ(toggle.getTooltip(), rows[1].second) << "a click updates the tooltip itself";
}

} // namespace
