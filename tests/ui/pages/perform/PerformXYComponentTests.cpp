/*
 * Drives the XY page with mouse events, button clicks, menu results and timer ticks called by
 * hand, then checks that the pad's own x and y, its PERF_PAD parameters and its two target
 * parameters agree. A press opens a gesture on those four parameters and writes them, a drag
 * writes again, and a release closes the gesture. GestureLog listens on the processor's parameters
 * to check that order. In the other direction, timerCallback carries target changes back to pads
 * that are not being dragged. The page must be destroyed before the processor whose parameters it
 * uses.
 */
#include "ProcessorProbe.h"
#include "XYPerformFixture.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/perform/PerformXYComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace orvelin::test::ui;
using VynUI::PerformXYComponent;

// The character after the space is outside ASCII, so it has to go through fromUTF8; axis button
// captions are compared with this suffix attached.
const juce::String arrow = juce::String::fromUTF8(" \xe2\x96\xbe");

// Notes every gesture start and end of the parameters it watches, with the four pad-1 values
// seen at the moment each gesture ended.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // The values are sampled at gesture starts as well as ends, in the order of the read list, and
    // stay empty when that list is empty.
    struct Event
    {
        std::string id;
        bool starting;
        std::vector<float> valuesAtEvent;
    };

    // The IDs must name existing parameters, because the lookups here and in the callbacks are
    // dereferenced without a null check.
    GestureLog(juce::AudioProcessorValueTreeState& tree, std::vector<std::string> watchedIDs,
               std::vector<std::string> readIDs)
        : apvts(tree), watched(std::move(watchedIDs)), read(std::move(readIDs))
    {
        for (const auto& id : watched)
            apvts.getParameter(id)->addListener(this);
    }
    // The listeners sit on the processor's parameters, not on the page, so a log may outlive the
    // page but has to go before the processor.
    ~GestureLog() override
    {
        for (const auto& id : watched)
            apvts.getParameter(id)->removeListener(this);
    }
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int index, bool starting) override
    {
        Event e {idOf(index), starting, {}};
        for (const auto& id : read)
            e.valuesAtEvent.push_back(apvts.getParameter(id)->getValue());
        events.push_back(e);
    }
    // JUCE reports a gesture by parameter index, so the ID is found by comparing indices over the
    // watched list.
    std::string idOf(int index) const
    {
        for (const auto& id : watched)
            if (apvts.getParameter(id)->getParameterIndex() == index)
                return id;
        return "?";
    }

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<std::string> watched, read;
    std::vector<Event> events;
};

// The order matters: pad X, pad Y, then the X target and the Y target. Tests rely on it when they
// index expected values as x, y, x, y, and gestures are expected to start and end in this order.
const std::vector<std::string> pad1Params = {"PERF_PAD1_X", "PERF_PAD1_Y", "SYNTH_VCF_CUTOFF", "SYNTH_EG_DECAY"};

class PerformXYTest : public XYPageTest
{
protected:
    // These cases are about the page itself: with no current preset it keeps the processor's
    // own pairs instead of auto-mapping them.
    void chooseStartingPreset() override { ProcessorProbe::currentPresetIndex(*processor) = -1; }

    // Values here are normalised, 0 to 1, so a pad coordinate can be compared with its parameter
    // without conversion.
    float value(const juce::String& id) { return param(id).getValue(); }
    void setAll(const std::vector<std::string>& ids, float v)
    {
        for (const auto& id : ids)
            param(id).setValueNotifyingHost(v);
    }
    // These three call the page's handlers directly with points in page coordinates, so no child
    // component gets a chance to take the click first.
    void press(juce::Point<float> p) { page->mouseDown(mouseEventAt(*page, p)); }
    void drag(juce::Point<float> p) { page->mouseDrag(mouseEventAt(*page, p)); }
    void release(juce::Point<float> p) { page->mouseUp(mouseEventAt(*page, p)); }
};
} // namespace

//==============================================================================
TEST_F(PerformXYTest, LaysOutFourCardsWithTheirButtonsAndSquareAreas)
{
    // Cards are 347 wide with 14 between them, which makes the step 361. The square area is
    // centred in its card: (347 - 292) / 2 = 27.5.
    const float cardX[] = {18.0f, 379.0f, 740.0f, 1101.0f};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const auto& pad = page->getPad(i);
        EXPECT_EQ(pad.cardBounds, juce::Rectangle<float>(cardX[i], 46.0f, 347.0f, 390.0f));
        EXPECT_EQ(pad.padArea, juce::Rectangle<float>(cardX[i] + 27.5f, 110.0f, 292.0f, 292.0f));
        // Both small buttons hang from the card's right edge: the centre button ends 8 short of
        // it, and the spring button ends 4 before the centre button starts.
        EXPECT_EQ(pad.centerButton->getBounds(), juce::Rectangle<int>(int(cardX[i]) + 347 - 32, 52, 24, 20));
        EXPECT_EQ(pad.springButton->getBounds(), juce::Rectangle<int>(int(cardX[i]) + 347 - 94, 52, 58, 20));
    }
    EXPECT_EQ(page->getPad(0).xButton->getBounds(), juce::Rectangle<int>(28, 78, 161, 22));
    EXPECT_EQ(page->getPad(0).yButton->getBounds(), juce::Rectangle<int>(193, 78, 161, 22));
    EXPECT_EQ(page->getAutoMapButton().getBounds(), juce::Rectangle<int>(1201, 10, 110, 26));
    EXPECT_EQ(page->getAdaptButton().getBounds(), juce::Rectangle<int>(1321, 10, 125, 26));

    EXPECT_EQ(page->getPad(0).xButton->getButtonText(), "X: VCF Cutoff" + arrow);
    EXPECT_EQ(page->getPad(3).yButton->getButtonText(), "Y: Flanger Speed" + arrow);
    EXPECT_EQ(page->getPad(2).name, "PAD 3");
    EXPECT_EQ(page->getPad(1).springButton->getButtonText(), "SPRING");
    EXPECT_EQ(page->getAutoMapButton().getButtonText(), "AUTO-MAP: ON");
    EXPECT_TRUE(page->isAutoAdaptEnabled());
}

TEST_F(PerformXYTest, ConstructionTakesTheProcessorPairsAndTheTargetsPresentValues)
{
    // Pairs are read at construction, so the fixture's page is dropped first and a new one is
    // built after the processor has been set up.
    page.reset();
    processor->setPerfPadTarget(1, true, "DELAY_MIX");
    processor->setPerfPadTarget(1, false, {}); // an empty axis falls back to the pad's default
    param("DELAY_MIX").setValueNotifyingHost(0.25f);
    param("SYNTH_FILTER_FM").setValueNotifyingHost(0.75f);
    page = std::make_unique<PerformXYComponent>(processor->getEditorLink(), processor->getValueTreeState());

    EXPECT_EQ(page->getPad(1).xParamID, "DELAY_MIX");
    EXPECT_EQ(page->getPad(1).yParamID, "SYNTH_FILTER_FM");
    EXPECT_FLOAT_EQ(page->getPad(1).x, 0.25f);
    EXPECT_FLOAT_EQ(page->getPad(1).y, 0.75f);
    // Pad 1 was not touched, so it shows that setting one pad's targets leaves the others with
    // their own pairs.
    EXPECT_EQ(page->getPad(0).xParamID, "SYNTH_VCF_CUTOFF");
    EXPECT_EQ(page->getPad(0).yParamID, "SYNTH_EG_DECAY");
}

TEST_F(PerformXYTest, FollowingRunsOnlyWhileShownAndAShownPageHasCaughtUp)
{
    EXPECT_FALSE(page->isTimerRunning()); // made hidden, as the editor makes it

    page->setVisible(true);
    EXPECT_TRUE(page->isTimerRunning());
    page->setVisible(false);
    EXPECT_FALSE(page->isTimerRunning());

    // A target that moved while the page was hidden is where it belongs the moment it shows.
    param("SYNTH_VCF_CUTOFF").setValueNotifyingHost(0.9f);
    // Confirms the pad really is stale before showing it. No messages run between the next two
    // lines, so the catching up has to happen inside setVisible and cannot wait for a first timer
    // tick.
    EXPECT_NE(page->getPad(0).x, 0.9f);
    page->setVisible(true);
    EXPECT_FLOAT_EQ(page->getPad(0).x, 0.9f);
}

TEST_F(PerformXYTest, PressesAndDragsWriteThePadAndItsTargets)
{
    // Pad 1's area is (45.5, 110) to (337.5, 402); its puck's centre travels 19.5 inside it,
    // from (65, 129.5) to (318, 382.5).
    struct Row
    {
        const char* what;
        juce::Point<float> down;
        juce::Point<float> dragTo; // equal to down: no drag
        bool writes;
        float x, y;
    };
    // The travel is 292 - 2 * 19.5 = 253 and y counts upwards. For the quarter row, x is (128.25 -
    // 65) / 253 = 0.25 and y is (382.5 - 319.25) / 253 = 0.25. Points in the 19.5 margin are
    // pinned, so (47, 400) gives 0, 0.
    const Row rows[] = {
        {"top-left corner", {45.5f, 110.0f}, {45.5f, 110.0f}, true, 0.0f, 1.0f},
        {"centre", {191.5f, 256.0f}, {191.5f, 256.0f}, true, 0.5f, 0.5f},
        {"quarter", {128.25f, 319.25f}, {128.25f, 319.25f}, true, 0.25f, 0.25f},
        {"margin at the lower-left corner", {47.0f, 400.0f}, {47.0f, 400.0f}, true, 0.0f, 0.0f},
        {"drag above and left pins", {191.5f, 256.0f}, {-40.0f, 20.0f}, true, 0.0f, 1.0f},
        {"drag below and right pins", {191.5f, 256.0f}, {900.0f, 900.0f}, true, 1.0f, 0.0f},
        {"card above the area", {100.0f, 60.0f}, {100.0f, 60.0f}, false, 0, 0},
        {"header", {600.0f, 20.0f}, {600.0f, 20.0f}, false, 0, 0},
        {"readout below the area", {100.0f, 415.0f}, {100.0f, 415.0f}, false, 0, 0},
        {"gap between cards", {370.0f, 200.0f}, {370.0f, 200.0f}, false, 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // 0.3 is not the expected result of any writing row, so both a missing write and an
        // unwanted one show up.
        setAll(pad1Params, 0.3f);
        GestureLog log(processor->getValueTreeState(), pad1Params, {});
        press(row.down);
        if (row.dragTo != row.down)
            drag(row.dragTo);
        // The pad parameters and their targets receive the same pair, hence x, y twice.
        const float expected[] = {row.x, row.y, row.x, row.y};
        for (size_t i = 0; i < pad1Params.size(); ++i)
            EXPECT_NEAR(value(pad1Params[i]), row.writes ? expected[i] : 0.3f, 1.0e-6f) << pad1Params[i];
        if (row.writes)
        {
            // Still four events after a drag: dragging writes inside the gesture the press opened
            // and must not start another. The check is fatal because the loop below indexes the
            // events.
            ASSERT_EQ(log.events.size(), 4u);
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ(log.events[i].id, pad1Params[i]);
                EXPECT_TRUE(log.events[i].starting);
            }
            EXPECT_TRUE(page->getPad(0).isDragging);
        }
        else
            EXPECT_TRUE(log.events.empty());
        release(row.dragTo);
        EXPECT_FALSE(page->getPad(0).isDragging);
        // Four starts and four ends. A press that missed the area must not produce an end without
        // a start either.
        EXPECT_EQ(log.events.size(), row.writes ? 8u : 0u);
    }
}

TEST_F(PerformXYTest, ReleaseSpringsBackOnlyWithSpringOnAndBeforeTheGestureEnds)
{
    for (bool spring : {false, true})
    {
        SCOPED_TRACE(spring);
        if (page->getPad(0).springButton->getToggleState() != spring)
            click(*page->getPad(0).springButton);
        ASSERT_EQ(page->getPad(0).springToCenter, spring);
        // Watching one parameter leaves exactly a start and an end, while the read list captures
        // all four values at both moments.
        GestureLog log(processor->getValueTreeState(), {"PERF_PAD1_X"}, pad1Params);
        press({45.5f, 110.0f});
        release({45.5f, 110.0f});
        ASSERT_EQ(log.events.size(), 2u);
        // Springing back has to be written before the gesture closes, so that a host recording
        // automation gets it as part of the same move. The press in the top-left corner gives 0
        // and 1; with spring on, both are already 0.5 when the end arrives.
        const auto& atEnd = log.events[1].valuesAtEvent;
        const float expected[] = {spring ? 0.5f : 0.0f, spring ? 0.5f : 1.0f};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(atEnd[i], expected[i % 2]) << pad1Params[i];
        EXPECT_FLOAT_EQ(page->getPad(0).x, expected[0]);
    }
}

TEST_F(PerformXYTest, DoubleClickAndCentreButtonCentreWhateverSpringSays)
{
    for (bool viaButton : {false, true})
    {
        SCOPED_TRACE(viaButton);
        setAll(pad1Params, 0.9f);
        GestureLog log(processor->getValueTreeState(), pad1Params, {});
        if (viaButton)
            click(*page->getPad(0).centerButton);
        else
            page->mouseDoubleClick(mouseEventAt(*page, {60.0f, 120.0f}, {}, 2));
        for (const auto& id : pad1Params)
            EXPECT_FLOAT_EQ(value(id), 0.5f) << id;
        EXPECT_EQ(log.events.size(), 8u); // a complete gesture on all four
        EXPECT_FALSE(page->getPad(0).isDragging);
    }
    // A double-click outside every area centres nothing.
    setAll(pad1Params, 0.9f);
    page->mouseDoubleClick(mouseEventAt(*page, {10.0f, 10.0f}, {}, 2));
    EXPECT_FLOAT_EQ(value("PERF_PAD1_X"), 0.9f);
}

TEST_F(PerformXYTest, AnAxisWithoutAParameterStillMovesItsPadParameterAndReadsAsAPercentage)
{
    // The unknown ID is kept as it is, in the processor and on the button, instead of being
    // replaced by a default.
    page->setPadMapping(0, "NO_SUCH_PARAM", "SYNTH_EG_DECAY");
    EXPECT_EQ(page->getPad(0).xButton->getButtonText(), "X: NO_SUCH_PARAM" + arrow);
    EXPECT_EQ(processor->getPerfPadTarget(0).xTarget, "NO_SUCH_PARAM");

    press({128.25f, 256.0f});
    release({128.25f, 256.0f});
    EXPECT_FLOAT_EQ(value("PERF_PAD1_X"), 0.25f);

    // With no target to follow, the timer takes the axis from the pad's own parameter.
    param("PERF_PAD1_X").setValueNotifyingHost(0.8f);
    page->timerCallback();
    EXPECT_FLOAT_EQ(page->getPad(0).x, 0.8f);

    EXPECT_EQ(page->getParamDisplayText("NO_SUCH_PARAM", 0.5f), "50%");
    EXPECT_EQ(page->getParamDisplayText("NO_SUCH_PARAM", 0.125f), "12%"); // halves go to even
    EXPECT_EQ(page->getParamDisplayText("", 1.0f), "100%");
    // The earlier press at y = 256, the vertical centre, left this parameter at 0.5, so its own
    // current text is the one to expect for 0.5.
    EXPECT_EQ(page->getParamDisplayText("SYNTH_EG_DECAY", 0.5f), param("SYNTH_EG_DECAY").getCurrentValueAsText());
}

TEST_F(PerformXYTest, TimerFollowsTargetMovesAboveTheThresholdAndLeavesADraggedPadAlone)
{
    struct Row
    {
        float from, to;
        bool moves;
    };
    // The rows place the threshold between a change of 0.0015, which is ignored, and one of 0.003,
    // which is followed.
    const Row rows[] = {{0.5f, 0.503f, true}, {0.5f, 0.501f, false}, {0.5f, 0.2f, true}, {0.7f, 0.6985f, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.to);
        param("SYNTH_JUNO_CHORUS").setValueNotifyingHost(row.from);
        // This first tick brings the pad to the starting value, so the second tick sees just the
        // change under test.
        page->timerCallback();
        const float before = page->getPad(3).x;
        param("SYNTH_JUNO_CHORUS").setValueNotifyingHost(row.to);
        page->timerCallback();
        // Compares with the parameter's reading instead of row.to, which stays right if the
        // parameter rounds what it is given.
        EXPECT_FLOAT_EQ(page->getPad(3).x, row.moves ? param("SYNTH_JUNO_CHORUS").getValue() : before);
    }

    press({191.5f, 256.0f}); // pad 1 held at the centre
    param("SYNTH_VCF_CUTOFF").setValueNotifyingHost(0.9f);
    param("SYNTH_EG_SUSTAIN").setValueNotifyingHost(0.1f);
    page->timerCallback();
    // The held pad keeps 0.5 although its target moved, while pad 3 follows in the same tick.
    // Dragging blocks a single pad, not the whole timer.
    EXPECT_FLOAT_EQ(page->getPad(0).x, 0.5f);
    EXPECT_FLOAT_EQ(page->getPad(2).x, 0.1f);
    release({191.5f, 256.0f});
    page->timerCallback();
    // The release did not write the old position over the target, so the next tick picks up the
    // 0.9 that arrived during the hold.
    EXPECT_FLOAT_EQ(page->getPad(0).x, 0.9f);
}

//==============================================================================
TEST_F(PerformXYTest, TargetTableRowsNameParametersAndLabelTheButtons)
{
    const auto& rows = page->getAvailableParams();
    ASSERT_EQ(rows.size(), 58u);
    std::set<juce::String> ids;
    for (const auto& row : rows)
    {
        EXPECT_NE(processor->getValueTreeState().getParameter(row.paramID), nullptr) << row.paramID;
        ids.insert(row.paramID);
    }
    // A set drops duplicates, so the same size as the table proves the IDs are distinct. A
    // repeated ID would tick two menu rows for one target.
    EXPECT_EQ(ids.size(), 58u);

    struct Lookup
    {
        const char* id;
        const char* name;
    };
    // Lookup is exact and case-sensitive; an ID without a table row comes back unchanged, and an
    // empty one stays empty.
    const Lookup lookups[] = {{"SYNTH_VCF_CUTOFF", "VCF Cutoff"},
                              {"SYNTH_JUNO_CHORUS", "Poly Chorus"},
                              {"ARP_SWING", "Arp Swing"},
                              {"TOTAL_VOLUME", "Master Volume"},
                              {"synth_vcf_cutoff", "synth_vcf_cutoff"},
                              {"PERF_PAD1_X", "PERF_PAD1_X"},
                              {"", ""}};
    for (const auto& l : lookups)
        EXPECT_EQ(page->getParamShortName(l.id), l.name) << l.id;
}

TEST_F(PerformXYTest, MenuHoldsTenGroupsWhoseItemIDsAreTableRowsWithTheCurrentTargetTicked)
{
    const auto menu = page->buildParamMenu(0, true);
    // The group sizes add up to 58, the length of the table, so no row is left out of the menu.
    const std::vector<std::pair<const char*, size_t>> groups = {
        {"FILTER", 8}, {"OSC & MOD", 9}, {"ENVELOPE", 5},    {"LFO & MOD", 3}, {"FLANGER", 4},
        {"BRASS", 11}, {"STRINGS", 8},   {"ARPEGGIATOR", 2}, {"EFFECTS", 7},   {"MASTER", 1}};
    ASSERT_EQ(menu.groups.size(), groups.size());
    // Item IDs are the table index plus one and run on across groups. They cannot start at 0,
    // which a JUCE popup menu returns when it is dismissed.
    int row = 1;
    int ticked = 0;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        EXPECT_EQ(menu.groups[g].name, groups[g].first);
        ASSERT_EQ(menu.groups[g].items.size(), groups[g].second);
        for (const auto& item : menu.groups[g].items)
        {
            EXPECT_EQ(item.id, row);
            EXPECT_EQ(item.paramID, page->getAvailableParams()[size_t(row - 1)].paramID);
            EXPECT_EQ(menu.paramIDsByItem.at(row), item.paramID);
            if (item.ticked)
            {
                ++ticked;
                EXPECT_EQ(item.text, "VCF Cutoff");
            }
            ++row;
        }
    }
    EXPECT_EQ(ticked, 1);
    // An index outside 0 to 3 gives an empty menu, with no groups at all.
    EXPECT_TRUE(page->buildParamMenu(4, true).groups.empty());
    EXPECT_TRUE(page->buildParamMenu(-1, false).groups.empty());
}

TEST_F(PerformXYTest, ChosenMenuRowsReplaceOneAxisThroughTheHandler)
{
    const auto ids = page->buildParamMenu(0, true).paramIDsByItem;
    param("DELAY_MIX").setValueNotifyingHost(0.3f);
    param("SYNTH_EG_DECAY").setValueNotifyingHost(0.6f);

    // The first eight groups hold 50 rows, so EFFECTS covers IDs 51 to 57 and its fourth item,
    // DELAY_MIX, is 54.
    page->handleParamMenuResult(0, true, 54, ids);
    EXPECT_EQ(page->getPad(0).xParamID, "DELAY_MIX");
    EXPECT_EQ(page->getPad(0).yParamID, "SYNTH_EG_DECAY");
    EXPECT_EQ(processor->getPerfPadTarget(0).xTarget, "DELAY_MIX");
    EXPECT_EQ(processor->getPerfPadTarget(0).yTarget, "SYNTH_EG_DECAY");
    EXPECT_EQ(page->getPad(0).xButton->getButtonText(), "X: Delay Mix" + arrow);
    EXPECT_FLOAT_EQ(page->getPad(0).x, 0.3f);
    // A new mapping pulls the pad parameters to the targets' present values, so choosing a target
    // does not change its sound.
    EXPECT_FLOAT_EQ(value("PERF_PAD1_X"), 0.3f);
    EXPECT_FLOAT_EQ(value("PERF_PAD1_Y"), 0.6f);

    // The ticked row again re-applies the pair: the puck jumps to the targets' present values.
    param("DELAY_MIX").setValueNotifyingHost(0.8f);
    // Moves the pad away from its target by hand. The timer is not ticked here, so the jump to 0.8
    // below must come from the handler.
    page->getPad(0).x = 0.1f;
    const auto again = page->buildParamMenu(0, true);
    EXPECT_TRUE(again.groups[8].items[3].ticked);
    page->handleParamMenuResult(0, true, 54, again.paramIDsByItem);
    EXPECT_FLOAT_EQ(page->getPad(0).x, 0.8f);
    EXPECT_FLOAT_EQ(value("PERF_PAD1_X"), 0.8f);

    // The Y menu keeps X.
    page->handleParamMenuResult(0, false, 57, ids);
    EXPECT_EQ(page->getPad(0).xParamID, "DELAY_MIX");
    EXPECT_EQ(page->getPad(0).yParamID, "REVERB_MIX");
    EXPECT_EQ(page->getPad(0).yButton->getButtonText(), "Y: Reverb Mix" + arrow);

    // Dismissals and IDs the menu never handed out change nothing.
    for (int result : {0, -1, 59, 1000})
    {
        page->handleParamMenuResult(0, true, result, ids);
        EXPECT_EQ(page->getPad(0).xParamID, "DELAY_MIX") << result;
    }
}

TEST_F(PerformXYTest, ATargetOutsideTheTableLeavesTheMenuUntickedAndLabelsTheButtonWithItsID)
{
    // The ID has no row in the table, so nothing can be ticked and the button falls back to the
    // raw ID.
    page->setPadMapping(2, "PERF_PAD4_Y", "SYNTH_EG_RELEASE");
    for (const auto& group : page->buildParamMenu(2, true).groups)
        for (const auto& item : group.items)
            EXPECT_FALSE(item.ticked) << item.text;
    EXPECT_EQ(page->getPad(2).xButton->getButtonText(), "X: PERF_PAD4_Y" + arrow);
}

TEST_F(PerformXYTest, OutOfRangePadIndicesDoNothing)
{
    const auto before = processor->getPerfPadTarget(0).xTarget;
    page->setPadMapping(4, "DELAY_MIX", "REVERB_MIX");
    page->setPadMapping(-1, "DELAY_MIX", "REVERB_MIX");
    page->beginPadGesture(7);
    page->endPadGesture(-2);
    page->updatePadValuesFromMouse(4, {100.0f, 100.0f});
    // The item ID and its map are valid here, so the pad index is the sole reason to refuse the
    // result.
    page->handleParamMenuResult(5, true, 1, page->buildParamMenu(0, true).paramIDsByItem);
    page->showParamMenu(9, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(page->getPad(i).xParamID, "DELAY_MIX");
    EXPECT_EQ(processor->getPerfPadTarget(0).xTarget, before);
}

//==============================================================================
TEST_F(PerformXYTest, AdaptButtonConfirmsForOneSecondPerClickEvenWithoutAPreset)
{
    ProcessorProbe::currentPresetIndex(*processor) = -1;
    // This reference belongs to the page and must not be used once the page is reset further down.
    auto& adapt = page->getAdaptButton();
    const auto pairs = [this]
    {
        juce::StringArray s;
        for (int i = 0; i < 4; ++i)
            s.add(page->getPad(i).xParamID + "/" + page->getPad(i).yParamID);
        return s;
    };
    const auto before = pairs();

    click(adapt);
    EXPECT_EQ(adapt.getButtonText(), juce::String::fromUTF8("\xe2\x9c\x93 ADAPTED"));
    EXPECT_EQ(adapt.findColour(juce::TextButton::textColourOffId), juce::Colour(0xff34d399));
    EXPECT_EQ(adapt.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff064e3b));
    // With no current preset there is nothing to map from, so the button confirms the click but
    // the pairs stay as they were.
    EXPECT_EQ(pairs(), before);

    orvelin::test::runMessageLoopFor(600);
    click(adapt); // its own reset comes 1 s later, the first click's sooner (unless this machine was slower)
    // Waits on the text, then checks the colours, so the reset has to restore both together.
    orvelin::test::runMessagesUntil([&adapt] { return adapt.getButtonText() == "ADAPT TO PATCH"; });
    EXPECT_EQ(adapt.findColour(juce::TextButton::textColourOffId), juce::Colour(0xfffbbf24));
    EXPECT_EQ(adapt.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff1e2433));

    // A reset that arrives after the page is gone touches nothing.
    click(adapt);
    page.reset();
    // 1.1 s outlasts the one-second delay, so the pending reset comes due while the page no longer
    // exists.
    orvelin::test::runMessageLoopFor(1100);
}

TEST_F(PerformXYTest, AutoMapSwitchTogglesItsLabelAndLeavesThePads)
{
    // These are not the pad's default targets, so a switch that remapped or restored the pads
    // would be noticed below.
    page->setPadMapping(1, "ARP_GATE", "ARP_SWING");
    auto& autoMap = page->getAutoMapButton();
    click(autoMap);
    EXPECT_FALSE(page->isAutoAdaptEnabled());
    EXPECT_EQ(autoMap.getButtonText(), "AUTO-MAP: OFF");
    click(autoMap);
    EXPECT_TRUE(page->isAutoAdaptEnabled());
    EXPECT_TRUE(autoMap.getToggleState());
    EXPECT_EQ(autoMap.getButtonText(), "AUTO-MAP: ON");
    EXPECT_EQ(page->getPad(1).xParamID, "ARP_GATE");
    EXPECT_EQ(page->getPad(1).yParamID, "ARP_SWING");
}

TEST_F(PerformXYTest, SmallPagesHaveNoPadAreaAndIgnorePresses)
{
    // One dimension is too small at a time: 1466 by 152 leaves no height for an area, and 158 by
    // 444 no width.
    for (auto size : {juce::Point<int>(1466, 152), juce::Point<int>(158, 444)})
    {
        SCOPED_TRACE(size.toString());
        page->setSize(size.x, size.y);
        // Written as not greater than zero so that an empty or a negative width both count as no
        // area.
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(page->getPad(i).padArea.getWidth() > 0.0f);
        setAll(pad1Params, 0.3f);
        press({30.0f, 115.0f});
        release({30.0f, 115.0f});
        EXPECT_FLOAT_EQ(value("PERF_PAD1_X"), 0.3f);
        juce::Image image;
        recordPaint(*page, image); // paints badges and buttons only
    }
}

TEST_F(PerformXYTest, DestroyingThePageEndsAGestureStillOpen)
{
    GestureLog log(processor->getValueTreeState(), pad1Params, {});
    press({100.0f, 200.0f});
    page.reset();
    // No mouseUp was sent, so events 4 to 7 come from the page's destruction. A gesture left open
    // would have the host believe the control is still held.
    ASSERT_EQ(log.events.size(), 8u);
    for (size_t i = 4; i < 8; ++i)
    {
        EXPECT_FALSE(log.events[i].starting);
        EXPECT_EQ(log.events[i].id, pad1Params[i - 4]);
    }
}

//==============================================================================
// The puck, glow included, stays inside the area that takes the presses, whatever its position:
// at a corner it is not drawn over the readout, and a press where it is drawn reaches it.
TEST_F(PerformXYTest, PuckStaysInsideItsAreaAndGrowsWhileDragged)
{
    auto& pad = page->getPad(0);
    const auto a = pad.padArea;
    // Shrinks the area by the puck's reach of 19.5, leaving x from 65 to 318 and y from 129.5 to
    // 382.5, the range the puck's centre may take.
    const auto t = a.reduced(PerformXYComponent::puckReach);
    struct Row
    {
        float x, y;
        bool dragging;
        juce::Point<float> centre;
        float radius, halo;
    };
    // y = 0 is the bottom edge. In the last row, y = 0.25 puts the centre three quarters of the
    // way down: 129.5 + 0.75 * 253 = 319.25.
    const Row rows[] = {
        {0.0f, 0.0f, false, t.getBottomLeft(), 10.5f, 0.2f},
        {1.0f, 1.0f, false, t.getTopRight(), 10.5f, 0.2f},
        {1.0f, 0.0f, true, t.getBottomRight(), 12.5f, 0.35f},
        {0.5f, 0.25f, true, {a.getCentreX(), t.getY() + 0.75f * t.getHeight()}, 12.5f, 0.35f},
    };
    for (const auto& row : rows)
    {
        // The fields are set directly, without parameters or gestures, since puckShapeOf works
        // from the pad alone.
        pad.x = row.x;
        pad.y = row.y;
        pad.isDragging = row.dragging;
        const auto shape = PerformXYComponent::puckShapeOf(pad);
        EXPECT_EQ(shape.centre, row.centre);
        EXPECT_FLOAT_EQ(shape.radius, row.radius);
        EXPECT_FLOAT_EQ(shape.haloAlpha, row.halo);
        // The dragged radius of 12.5 is the tight case: adding the halo must not exceed puckReach,
        // or the glow would leave the area at the edges.
        const float reach = shape.radius + PerformXYComponent::puckHaloWidth;
        EXPECT_TRUE(a.contains(juce::Rectangle<float>(2 * reach, 2 * reach).withCentre(shape.centre)));
    }

    // Painted at the lower-left corner: the core colour at the puck's centre, and the readout
    // strip below the area free of amber.
    pad.x = 0.0f;
    pad.y = 0.0f;
    pad.isDragging = false;
    juce::Image image;
    recordPaint(*page, image);
    const auto centre = PerformXYComponent::puckShapeOf(pad).centre;
    EXPECT_LE(colourDistance(pixelAt(image, centre.x, centre.y), juce::Colour(0xfffde047)), 8);
    // Scans y = 412, 10 below the area, over the 40 pixels nearest the corner. A puck centred on
    // the corner itself, with radius 10.5, would colour this strip.
    for (float x = a.getX(); x < a.getX() + 40.0f; x += 1.0f)
    {
        const auto readoutPixel = pixelAt(image, x, a.getBottom() + 10.0f);
        EXPECT_LE(readoutPixel.getRed(), readoutPixel.getBlue() + 8) << x; // no amber over the dark strip
    }

    // A press on the drawn puck holds it where it is.
    page->mouseDown(mouseEventAt(*page, centre));
    EXPECT_TRUE(pad.isDragging);
    // The drawn centre (65, 382.5) maps back to exactly 0, 0. Drawing and mouse handling must use
    // the same inset, or the puck would jump when pressed.
    EXPECT_EQ(pad.x, 0.0f);
    EXPECT_EQ(pad.y, 0.0f);
    page->mouseUp(mouseEventAt(*page, centre));
}
