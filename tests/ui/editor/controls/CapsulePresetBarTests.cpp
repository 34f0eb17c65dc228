/*
 * Drives a CapsulePresetBar through its mouse handlers and checks how an x position becomes a
 * zone, and a zone becomes a callback, a tooltip or a highlight. Presses and wheel turns are
 * observed through CallLog, redraws through RepaintCounter, and colours by painting the bar into
 * an image. The favourite flag is shared between bar and owner: the bar flips it on a press, and
 * the owner may overwrite it from the callback.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/CapsulePresetBar.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::CapsulePresetBar;

// Installs every callback and records which ran, in order.
struct CallLog
{
    // The callbacks capture this object's address, so the log must stay in place and alive for as
    // long as the bar may call them.
    explicit CallLog(CapsulePresetBar& bar)
    {
        bar.onMenu = [this] { calls.push_back("menu"); };
        bar.onPrevious = [this] { calls.push_back("previous"); };
        bar.onNext = [this] { calls.push_back("next"); };
        bar.onFavoriteToggled = [this] { calls.push_back("favorite"); };
    }
    std::vector<std::string> calls;
};

class CapsulePresetBarTest : public ControlTest
{
};

TEST_F(CapsulePresetBarTest, PressesReachTheCallbackOfTheirZone)
{
    struct Row
    {
        float x;
        const char* call;
        bool heartAfter;
    };
    // The x values sit on both sides of the zone borders at width 200: 31.9 is still the menu
    // while 32.0 is the heart, and the borders at 62, 156 and 178 are probed the same way.
    const Row rows[] = {
        {0.0f, "menu", false},   {31.9f, "menu", false},  {32.0f, "favorite", true},   {61.9f, "favorite", true},
        {62.0f, "menu", false},  {155.9f, "menu", false}, {156.0f, "previous", false}, {177.9f, "previous", false},
        {178.0f, "next", false}, {199.0f, "next", false},
    };
    for (const auto& row : rows)
    {
        CapsulePresetBar bar;
        bar.setSize(200, 26);
        CallLog log(bar);
        for (const auto& mods : {leftButton(), rightButton()})
        {
            log.calls.clear();
            // A press on the heart flips this flag, so without the reset the right-button pass
            // would start from true and end at false.
            bar.currentIsFavorite = false;
            bar.mouseDown(mouseEventAt(bar, {row.x, 13.0f}, mods));
            EXPECT_EQ(log.calls, std::vector<std::string> {row.call}) << row.x;
            EXPECT_EQ(bar.currentIsFavorite, row.heartAfter) << row.x;
        }
    }
}

TEST_F(CapsulePresetBarTest, HeartFlipsWithoutCallbackAndShowsWhatTheOwnerWritesBack)
{
    CapsulePresetBar bar;
    bar.setSize(200, 26);
    // No callback is installed yet, so these two presses also prove that the bar copes with an
    // empty onFavoriteToggled.
    bar.mouseDown(mouseEventAt(bar, {40.0f, 13.0f}, leftButton()));
    EXPECT_TRUE(bar.currentIsFavorite);
    bar.mouseDown(mouseEventAt(bar, {40.0f, 13.0f}, leftButton()));
    EXPECT_FALSE(bar.currentIsFavorite);

    // An owner whose favourite could not change writes the old state back.
    bool seen = true;
    bar.onFavoriteToggled = [&]
    {
        seen = bar.currentIsFavorite;
        bar.currentIsFavorite = false;
    };
    bar.mouseDown(mouseEventAt(bar, {40.0f, 13.0f}, leftButton()));
    EXPECT_TRUE(seen) << "the owner reads the flipped state";
    EXPECT_FALSE(bar.currentIsFavorite);
}

TEST_F(CapsulePresetBarTest, NarrowBarKeepsItsNameAreaAndTheHeart)
{
    CapsulePresetBar bar;
    bar.setSize(90, 26);
    // The arrows take 22 pixels each, so at width 90 the previous zone would start at 90 - 44 =
    // 46, inside the heart. The name area still starts at 62 and keeps a width of 20.
    EXPECT_EQ(bar.getNameArea(), juce::Rectangle<float>(62.0f, 0.0f, 20.0f, 26.0f));
    for (float x = 32.0f; x < 62.0f; x += 1.5f)
        EXPECT_EQ(bar.zoneAt(x), CapsulePresetBar::heartZone) << x;
    EXPECT_EQ(bar.zoneAt(46.0f), CapsulePresetBar::heartZone); // previous would begin at 46
    EXPECT_EQ(bar.zoneAt(62.0f), CapsulePresetBar::previousZone);
    EXPECT_EQ(bar.zoneAt(68.0f), CapsulePresetBar::nextZone);

    bar.setSize(200, 26);
    // With room to spare the name area runs from the heart's end to the previous arrow: 156 - 62 =
    // 94.
    EXPECT_EQ(bar.getNameArea(), juce::Rectangle<float>(62.0f, 0.0f, 94.0f, 26.0f));
}

TEST_F(CapsulePresetBarTest, WheelStepsOnlyForClearMovements)
{
    struct Row
    {
        float dx, dy;
        std::vector<std::string> calls;
    };
    // Right and down mean next, left and up mean previous. A movement of 0.01 on either axis is
    // still too small to count.
    const Row rows[] = {
        {0.5f, 0.0f, {"next"}}, {0.0f, -0.5f, {"next"}}, {-0.5f, 0.0f, {"previous"}}, {0.0f, 0.5f, {"previous"}},
        {0.005f, 0.005f, {}},   {-0.01f, 0.01f, {}},     {0.5f, 0.5f, {"previous"}}, // vertical wins
    };
    for (const auto& row : rows)
    {
        CapsulePresetBar bar;
        bar.setSize(200, 26);
        CallLog log(bar);
        turnWheel(bar, row.dx, row.dy);
        EXPECT_EQ(log.calls, row.calls) << row.dx << " " << row.dy;
    }
}

TEST_F(CapsulePresetBarTest, TooltipFollowsTheZoneAndOutlivesTheExit)
{
    CapsulePresetBar bar;
    bar.setSize(200, 26);
    auto& repaints = RepaintCounter::attach(bar);
    struct Row
    {
        float x;
        bool favourite;
        const char* tooltip;
    };
    // The two heart rows are separated by a visit to the name area, so the second one enters the
    // zone afresh with the favourite already set.
    const Row rows[] = {
        {10.0f, false, "Select Preset (Click to open menu or use mouse wheel)"},
        {40.0f, false, "Mark as favorite"},
        {100.0f, false, "Select Preset (Click to open menu or use mouse wheel)"},
        {40.0f, true, "Favorite active"},
        {160.0f, false, "Previous Preset"},
        {190.0f, false, "Next Preset"},
    };
    for (const auto& row : rows)
    {
        bar.currentIsFavorite = row.favourite;
        bar.mouseMove(mouseEventAt(bar, {row.x, 13.0f}));
        EXPECT_EQ(bar.getTooltip(), row.tooltip) << row.x;
        EXPECT_EQ(bar.hoverZone, bar.zoneAt(row.x));
    }
    const int before = repaints.count;
    // The last row left the mouse at 190, and 195 is in the same next zone, which starts at 178.
    bar.mouseMove(mouseEventAt(bar, {195.0f, 13.0f}));
    EXPECT_EQ(repaints.count, before) << "same zone, nothing to redraw";

    bar.mouseExit(mouseEventAt(bar, {250.0f, 13.0f}));
    // Zero stands for no zone; leaving costs exactly one repaint, which removes the highlight.
    EXPECT_EQ(bar.hoverZone, 0);
    EXPECT_EQ(bar.getTooltip(), "Next Preset");
    EXPECT_EQ(repaints.count, before + 1);
    RepaintCounter::detach(bar);
}

TEST_F(CapsulePresetBarTest, LitZoneAndFavouriteDrawAmber)
{
    const juce::Colour amber(VynUI::DerurodLookAndFeel::accent);
    CapsulePresetBar bar;
    bar.setSize(200, 26);
    // The previous arrow's centre and a point on the heart's fill.
    const auto arrowAt = [&] { return pixelAt(paintToImage(bar), 170.0f, 14.0f); };
    const auto heartAt = [&] { return pixelAt(paintToImage(bar), 47.0f, 15.0f); };

    EXPECT_LE(colourDistance(arrowAt(), juce::Colours::white), 8);
    bar.hoverZone = CapsulePresetBar::previousZone;
    EXPECT_LE(colourDistance(arrowAt(), amber), 8);

    EXPECT_GT(colourDistance(heartAt(), amber), 60) << "an empty heart is only outlined";
    bar.currentIsFavorite = true;
    EXPECT_LE(colourDistance(heartAt(), amber), 8);
}

} // namespace
