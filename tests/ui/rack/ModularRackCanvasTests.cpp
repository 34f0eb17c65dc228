/*
 * Tests the rack canvas directly, without the page around it: slot geometry, child placement, drag
 * reordering, painting and refresh after outside type changes. The fixture writes types as
 * parameters, takes them over at once and lays the canvas out, then calls the mouse handlers or
 * paint itself. Slots and positions are separate numbers throughout: knobs, switches and
 * parameters belong to a slot, while bounds and drags use the position at which the engine's slot
 * order shows that slot. Drag tests therefore read the order from the processor and compare it
 * with what the canvas shows.
 */
#include "ProcessorProbe.h"
#include "RackPageTestSupport.h"
#include "RackTestSupport.h"
#include "ui/look/ControlProperties.h"
#include "ui/rack/FXModulesLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using namespace orvelin::test::ui;
using orvelin::test::runMessageLoopFor;
using VynUI::ModularRackCanvas;
using namespace VynDSP;

class RackCanvasTest : public RackPageTest
{
protected:
    void SetUp() override
    {
        RackPageTest::SetUp();
        // The canvas is built on the processor's link and value tree, so the base set-up has to
        // run first, and teardown releases the canvas before the base part.
        canvas = std::make_unique<ModularRackCanvas>(processor->getEditorLink(), processor->getValueTreeState(), look);
    }
    void TearDown() override
    {
        canvas.reset();
        RackPageTest::TearDown();
    }

    // Types set through the parameters, then taken over as the posted refresh would.
    void show(const std::array<int, 6>& types, int width, int height = 404)
    {
        setTypes(types);
        // Takes the types over immediately; the refresh posted by the parameter change may still
        // be waiting in the message queue.
        canvas->updateSlotConfigs();
        canvas->setBounds(0, 0, width, height);
        // setBounds calls resized when the size changes, so new types at an unchanged size would
        // otherwise keep the old layout.
        canvas->resized();
    }

    void press(float x, float y) { canvas->mouseDown(mouseEventAt(*canvas, {x, y})); }
    void dragTo(float x, float y) { canvas->mouseDrag(mouseEventAt(*canvas, {x, y})); }
    void release(float x, float y) { canvas->mouseUp(mouseEventAt(*canvas, {x, y})); }

    // Takes a position from the left, not a slot number; the two agree until the order changes.
    float centreOf(int position)
    {
        return canvas->getSlotBounds(position, (float)canvas->getWidth(), (float)canvas->getHeight()).getCentreX();
    }

    // Declared before the canvas so that it is destroyed after it.
    VynUI::FXModulesLookAndFeel look;
    std::unique_ptr<ModularRackCanvas> canvas;
};

constexpr std::array<int, 6> canvasAllEmpty {FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY};
constexpr std::array<int, 6> canvasAllPlateau {FX_PLATEAU, FX_PLATEAU, FX_PLATEAU, FX_PLATEAU, FX_PLATEAU, FX_PLATEAU};

// T is the sum of the natural widths and A the canvas width less 52 px, which is two 16 px margins
// and five 4 px gaps. Above T + 52 each slot but the last gets floor(width / T x A), and the last
// one takes what rounding left over. In the mixed row A is 1414, so PLATEAU gets floor(265 / 1320
// x 1414) = 283, and the last slot runs from 1233 to 1450, 16 px from the edge.
TEST_F(RackCanvasTest, SlotsStretchToFillAWideCanvasAndKeepTheirNaturalWidthsOnANarrowOne)
{
    struct Row
    {
        std::array<int, 6> types;
        int width;
        std::array<float, 6> x;
        std::array<float, 6> w;
    };
    const Row rows[] = {
        // T 1050 < A 1148: floor(175 / 1050 x 1148) = 191, the last slot ends 16 px from the edge.
        {canvasAllEmpty, 1200, {16, 211, 406, 601, 796, 991}, {191, 191, 191, 191, 191, 193}},
        // Narrower than T + 52: natural widths, the last one ending at 16 + T + 20.
        {canvasAllEmpty, 1000, {16, 195, 374, 553, 732, 911}, {175, 175, 175, 175, 175, 175}},
        // Exactly T + 52 is not wider than the rack: natural widths.
        {canvasAllEmpty, 1102, {16, 195, 374, 553, 732, 911}, {175, 175, 175, 175, 175, 175}},
        // Mixed widths (T 1320) on the page's 1466.
        {{FX_PLATEAU, FX_DIMENSION, FX_CHOW, FX_DIMENSION, FX_EMPTY, FX_COMP},
         1466,
         {16, 303, 553, 792, 1042, 1233},
         {283, 246, 235, 246, 187, 217}},
    };
    for (const auto& row : rows)
    {
        show(row.types, row.width, 404);
        for (int i = 0; i < 6; ++i)
        {
            // Height plays no part in the widths: each slot keeps 12 px free above and below, so
            // 404 leaves 380.
            const auto r = canvas->getSlotBounds(i, (float)row.width, 404.0f);
            EXPECT_EQ(r, juce::Rectangle<float>(row.x[i], 12.0f, row.w[i], 380.0f)) << row.width << " position " << i;
        }
    }
}

// Children are centred in the slot or measured from its right edge, with fractions cut off. Slot 0
// spans 16 to 299: its large knob sits at 16 + (283 - 44) / 2 = 135.5, so 135, its options button
// at 299 - 24 = 275, and its power switch ends 4 px before that, at 271.
TEST_F(RackCanvasTest, ChildrenSitWhereTheirSlotIsAndModeButtonsOnTheRightMostDimension)
{
    show({FX_PLATEAU, FX_DIMENSION, FX_CHOW, FX_DIMENSION, FX_EMPTY, FX_COMP}, 1466, 404);

    struct Row
    {
        int slot;
        int knob1, knob2, knob3, options, power, routing;
    };
    const Row modules[] = {{0, 135, 77, 201, 275, 217, 120},
                           {1, 404, 353, 462, 525, 467, 389},
                           {3, 893, 842, 951, 1014, 956, 878},
                           {5, 1319, 1275, 1371, 1426, 1368, 1304}};
    for (const auto& m : modules)
    {
        const auto& knobs = canvas->knobs[m.slot];
        EXPECT_EQ(knobs[0].getBounds(), juce::Rectangle<int>(m.knob1, 119, 44, 44)) << m.slot;
        EXPECT_EQ(knobs[1].getBounds(), juce::Rectangle<int>(m.knob2, 209, 36, 36)) << m.slot;
        EXPECT_EQ(knobs[2].getBounds(), juce::Rectangle<int>(m.knob3, 209, 36, 36)) << m.slot;
        EXPECT_EQ(knobs[3].getBounds(), juce::Rectangle<int>(m.knob2, 299, 36, 36)) << m.slot;
        EXPECT_EQ(knobs[4].getBounds(), juce::Rectangle<int>(m.knob3, 299, 36, 36)) << m.slot;
        EXPECT_EQ(canvas->optionsButtons[m.slot].getBounds(), juce::Rectangle<int>(m.options, 27, 18, 18));
        EXPECT_EQ(canvas->powerSwitches[m.slot].getBounds(), juce::Rectangle<int>(m.power, 25, 54, 22));
        EXPECT_EQ(canvas->routingSwitches[m.slot].getBounds(), juce::Rectangle<int>(m.routing, 360, 74, 20));
        EXPECT_TRUE(knobs[0].isVisible() && canvas->powerSwitches[m.slot].isVisible());
        EXPECT_FALSE(canvas->addButtons[m.slot].isVisible());
        // The component ID carries the knob style of the module's type, so it has to change along
        // with the type and not just with the slot.
        EXPECT_EQ(knobs[2].getComponentID(),
                  juce::String(ModularRackCanvas::getDefForType(canvas->slotTypes[m.slot]).knobStyle));
    }
    // The tooltip joins the module's name and the label of that knob; index 2 is the third
    // parameter.
    EXPECT_EQ(canvas->knobs[0][2].getTooltip(), "PLATEAU DAMP");

    // The empty slot shows its add button only.
    EXPECT_EQ(canvas->addButtons[4].getBounds(), juce::Rectangle<int>(1066, 174, 138, 44));
    EXPECT_TRUE(canvas->addButtons[4].isVisible());
    EXPECT_FALSE(canvas->knobs[4][0].isVisible() || canvas->powerSwitches[4].isVisible() ||
                 canvas->routingSwitches[4].isVisible() || canvas->optionsButtons[4].isVisible());

    // Two DIMENSION D slots (1 and 3): the buttons end up over the one further right.
    const int modeX[] = {855, 886, 917, 948};
    for (int m = 0; m < 4; ++m)
    {
        EXPECT_EQ(canvas->dimensionButtons[(size_t)m]->getBounds(), juce::Rectangle<int>(modeX[m], 76, 26, 18));
        EXPECT_TRUE(canvas->dimensionButtons[(size_t)m]->isVisible());
    }

    show(canvasAllEmpty, 1200);
    // Steps of 195 follow the slot width of 191 plus the gap. The last step is 196, because the
    // last slot is 193 wide and centring moves its button one pixel further.
    const int addX[] = {42, 237, 432, 627, 822, 1018};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(canvas->addButtons[s].getBounds(), juce::Rectangle<int>(addX[s], 174, 138, 44)) << s;
    // The shared mode buttons have to disappear again once no slot holds a DIMENSION D.
    EXPECT_FALSE(canvas->dimensionButtons[0]->isVisible());
}

// A knob keeps its parameter for life; reordering changes where it is drawn. If knobs were tied to
// positions, a move would make them edit another module.
TEST_F(RackCanvasTest, KnobsAreBoundToTheirSlotWhereverTheOrderShowsIt)
{
    show(canvasAllPlateau, 1654);
    processor->getEditorLink().moveRackSlot(3, 0); // order 3, 0, 1, 2, 4, 5
    // The move went through the link and not through a drag, so the layout is brought up to date
    // by hand.
    canvas->resized();
    ASSERT_EQ(order(), (std::vector<int> {3, 0, 1, 2, 4, 5}));

    // Whatever lies left of position 1 belongs to position 0. The knobs are visited in slot order,
    // so the list shows which slot's parameters are drawn there.
    const float leftEdge = canvas->getSlotBounds(1, 1654.0f, 404.0f).getX();
    std::vector<juce::String> leftMost;
    for (auto& slotKnobs : canvas->knobs)
        for (auto& knob : slotKnobs)
            if (knob.getX() < leftEdge)
                leftMost.push_back(knob.getProperties()[VynUI::ControlProperties::paramID].toString());
    EXPECT_EQ(leftMost, (std::vector<juce::String> {"FX_SLOT_3_P1", "FX_SLOT_3_P2", "FX_SLOT_3_P3", "FX_SLOT_3_P4",
                                                    "FX_SLOT_3_P5"}));

    // ... and the attachments follow the parameter, whatever the order.
    set("FX_SLOT_3_P4", 8.25f);
    EXPECT_DOUBLE_EQ(canvas->knobs[3][3].getValue(), 8.25);
    // The synchronous notification writes the parameter before the next line reads it.
    canvas->knobs[3][1].setValue(1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(get("FX_SLOT_3_P2"), 1.5f);
}

// A drag starts on a slot at y 14 to 56 and takes the slot out of its position to insert it at the
// drop position: 1 onto 4 turns 0,1,2,3,4,5 into 0,2,3,4,1,5. The gap after a slot counts as that
// slot, so 0 dropped just right of 2 gives 1,2,0,3,4,5. A drop beyond the last slot, which ends at
// 1638, changes nothing.
TEST_F(RackCanvasTest, DraggingTheUpperBandReordersTheRack)
{
    show(canvasAllPlateau, 1654);
    const float gapRightOf2 = canvas->getSlotBounds(2, 1654.0f, 404.0f).getRight() + 2.0f;
    struct Row
    {
        const char* what;
        float pressX, pressY, releaseX;
        std::vector<int> order;
    };
    const std::vector<int> unchanged {0, 1, 2, 3, 4, 5};
    const Row rows[] = {
        {"1 onto 4", centreOf(1), 30.0f, centreOf(4), {0, 2, 3, 4, 1, 5}},
        {"band top row", centreOf(1), 14.0f, centreOf(4), {0, 2, 3, 4, 1, 5}},
        {"band bottom row", centreOf(1), 56.0f, centreOf(4), {0, 2, 3, 4, 1, 5}},
        {"above the band", centreOf(1), 13.0f, centreOf(4), unchanged},
        {"below the band", centreOf(1), 57.0f, centreOf(4), unchanged},
        {"gap counts left", centreOf(0), 30.0f, gapRightOf2, {1, 2, 0, 3, 4, 5}},
        {"past the last slot", centreOf(1), 30.0f, 1652.0f, unchanged},
        {"onto itself", centreOf(2), 30.0f, centreOf(2) + 20.0f, unchanged},
        {"left margin press", 10.0f, 30.0f, centreOf(4), unchanged},
    };
    for (const auto& row : rows)
    {
        // Each row starts from the plain order again, written straight into the engine, since the
        // rows before it may have moved slots.
        std::copy(unchanged.begin(), unchanged.end(), ProcessorProbe::fxRackEngine(*processor).slotOrder);
        press(row.pressX, row.pressY);
        dragTo(row.releaseX, row.pressY + 100.0f); // only x counts while dragging
        release(row.releaseX, row.pressY + 100.0f);
        EXPECT_EQ(order(), row.order) << row.what;
        // The drag state must be cleared after refused and unchanged drags too, or a later mouse
        // move could go on with an old drag.
        EXPECT_FALSE(canvas->isDragging) << row.what;
        EXPECT_EQ(canvas->dragFromIndex, -1) << row.what;
        EXPECT_EQ(canvas->dragToIndex, -1) << row.what;
    }

    // The order reaches the saved state and the audio thread's packed copy.
    std::copy(unchanged.begin(), unchanged.end(), ProcessorProbe::fxRackEngine(*processor).slotOrder);
    // Writing slotOrder directly does not touch the packed copy, so it is set to match before the
    // drag that should change it.
    ProcessorProbe::fxRackEngine(*processor).packedSlotOrder =
        VynDSP::FXRackEngine::packOrder(ProcessorProbe::fxRackEngine(*processor).slotOrder);
    press(centreOf(1), 30.0f);
    dragTo(centreOf(4), 30.0f);
    release(centreOf(4), 30.0f);
    EXPECT_EQ(savedOrder(), "0,2,3,4,1,5");
    // One hex digit per position, with position 0 lowest: 0,2,3,4,1,5 reads from right to left as
    // 0x514320.
    EXPECT_EQ(ProcessorProbe::fxRackEngine(*processor).packedSlotOrder.load(), 0x514320u);
    // After a move the children follow their slot: slot 1 now sits at position 4.
    EXPECT_EQ(canvas->knobs[1][0].getX(), (int)(canvas->getSlotBounds(4, 1654.0f, 404.0f).getX() + (267 - 44) / 2.0f));
}

// The hand over the band is drawn by the instrument: JUCE's own dragging hand is decoded from a
// GIF, whose decoder reads in front of its buffer (a sanitizer build stops there).
TEST_F(RackCanvasTest, TheBandOverAModuleShowsTheHandAndNothingElseDoes)
{
    show(canvasAllPlateau, 1654);
    const juce::MouseCursor normal(juce::MouseCursor::NormalCursor);
    // The rows probe one pixel either side of the band's limits and the left margin, so the hand
    // appears just where a press would start a drag.
    const struct
    {
        float x, y;
        bool hand;
    } rows[] = {{centreOf(1), 30.0f, true},
                {centreOf(1), 13.0f, false},
                {centreOf(1), 57.0f, false},
                {10.0f, 30.0f, false},
                {centreOf(5), 56.0f, true}};
    for (const auto& row : rows)
    {
        canvas->mouseMove(mouseEventAt(*canvas, {row.x, row.y}));
        // Compared with the normal cursor because the hand is a custom one; the check says that it
        // differs, not how it looks.
        EXPECT_EQ(canvas->getMouseCursor() != normal, row.hand) << row.x << ", " << row.y;
    }
}

// The glow is the start slot's rectangle grown by 2 px on each side. The bar is 4 px wide, centred
// on the left edge of the target slot and kept 14 px from top and bottom, even when the drag goes
// to the right.
TEST_F(RackCanvasTest, ADragGlowsAtItsStartAndMarksTheDropWithAGreenBar)
{
    show(canvasAllPlateau, 1654);
    press(centreOf(1), 30.0f);
    dragTo(centreOf(4), 30.0f);
    ASSERT_TRUE(canvas->isDragging);

    juce::Image image(juce::Image::ARGB, 1654, 404, true);
    RackDrawRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        canvas->paint(g);
    }
    const auto start = canvas->getSlotBounds(1, 1654.0f, 404.0f);
    const auto target = canvas->getSlotBounds(4, 1654.0f, 404.0f);
    const auto glow = recorder.fillsAt(start.expanded(2.0f));
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_EQ(glow[0].fill.colour, juce::Colour(0xff00e676).withAlpha(0.2f));
    const auto marker = recorder.fillsAt({target.getX() - 2.0f, 14.0f, 4.0f, 404.0f - 28.0f});
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].fill.colour, juce::Colour(0xff00e676));

    // Hovering over the start position draws no marker.
    dragTo(centreOf(1), 30.0f);
    // A fresh image and recorder are used so that the marker recorded in the first painting cannot
    // be found again.
    juce::Image again(juce::Image::ARGB, 1654, 404, true);
    RackDrawRecorder second(again);
    {
        juce::Graphics g(second);
        canvas->paint(g);
    }
    EXPECT_TRUE(second.fillsAt({start.getX() - 2.0f, 14.0f, 4.0f, 376.0f}).empty());
    // Ends the drag on its own start, which must leave the order as it was.
    release(centreOf(1), 30.0f);
    EXPECT_EQ(order(), (std::vector<int> {0, 1, 2, 3, 4, 5}));
}

TEST_F(RackCanvasTest, OnlyModulesThatAreOffAreVeiledAndPlateauHasGoldScrews)
{
    show({FX_PLATEAU, FX_CHOW, FX_EMPTY, FX_COMP, FX_EMPTY, FX_EMPTY}, 1466);
    set("FX_SLOT_0_ON", 1.0f); // on
    set("FX_SLOT_1_ON", 0.0f); // off: veiled
    set("FX_SLOT_2_ON", 0.0f); // empty: never veiled
    set("FX_SLOT_3_ON", 0.0f); // off: veiled
    // The paint below depends on the switches having followed their parameters, so this is made
    // sure of first.
    ASSERT_TRUE(canvas->powerSwitches[0].getToggleState());

    juce::Image image(juce::Image::ARGB, 1466, 404, true);
    RackDrawRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        canvas->paint(g);
    }
    const auto veil = juce::Colours::black.withAlpha(0.24f);
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto r = canvas->getSlotBounds(slot, 1466.0f, 404.0f);
        int veils = 0;
        // The slot's rectangle may be filled more than once, so the veil is picked out by its
        // colour and must occur exactly once.
        for (const auto& fill : recorder.fillsAt(r))
            veils += fill.fill.colour == veil ? 1 : 0;
        EXPECT_EQ(veils, slot == 1 || slot == 3 ? 1 : 0) << slot;

        // Heads are 7 px wide, centred 9 px from the slot's side and 7 px from its top or bottom.
        // Two opposite corners are enough to show that both offsets follow the slot's size.
        const juce::Rectangle<float> topLeftHead(r.getX() + 9.0f - 3.5f, r.getY() + 7.0f - 3.5f, 7.0f, 7.0f);
        const juce::Rectangle<float> bottomRightHead(r.getRight() - 9.0f - 3.5f, r.getBottom() - 7.0f - 3.5f, 7.0f,
                                                     7.0f);
        const auto head = juce::Colour(slot == 0 ? 0xffd4af37 : 0xff737a88);
        for (const auto& where : {topLeftHead, bottomRightHead})
        {
            const auto heads = recorder.fillsAt(where);
            ASSERT_EQ(heads.size(), 1u) << slot;
            EXPECT_EQ(heads[0].fill.colour, head) << slot;
        }
    }
    // Both rails: full width, 14 high, one hole every 18 px.
    EXPECT_EQ(recorder.fillsAt({0.0f, 0.0f, 1466.0f, 14.0f}).size(), 1u);
    EXPECT_EQ(recorder.fillsAt({0.0f, 390.0f, 1466.0f, 14.0f}).size(), 1u);
    // Hole n is centred on 8 + 18n: number 80 lies at 1448, while number 81 would be centred on
    // 1466, the very edge of the canvas.
    EXPECT_EQ(recorder.fillsAt({8.0f + 18.0f * 80 - 2.0f, 390.0f + 5.0f, 4.0f, 4.0f}).size(), 1u);
    EXPECT_TRUE(recorder.fillsAt({8.0f + 18.0f * 81 - 2.0f, 5.0f, 4.0f, 4.0f}).empty()); // int(1466 / 18) = 81 holes
}

TEST_F(RackCanvasTest, ATypeSetFromOutsideRefreshesOnlyWhenThePostedMessageRuns)
{
    show(canvasAllEmpty, 1466);
    // Lets the refresh posted by the set-up run out, so that the next change is the one being
    // observed.
    runMessageLoopFor(20);

    setType(2, FX_DIMENSION);
    EXPECT_EQ(canvas->slotTypes[2], FX_EMPTY);
    EXPECT_TRUE(canvas->addButtons[2].isVisible());
    runMessageLoopFor(30);
    EXPECT_EQ(canvas->slotTypes[2], FX_DIMENSION);
    EXPECT_FALSE(canvas->addButtons[2].isVisible());
    EXPECT_TRUE(canvas->knobs[2][0].isVisible());
    EXPECT_TRUE(canvas->dimensionButtons[0]->isVisible());
    EXPECT_EQ(canvas->knobs[2][0].getBounds().getY(), 119); // laid out as well

    // From another thread the same: only the posted message touches the canvas.
    std::thread([this] { setType(4, FX_CHOW); }).join();
    EXPECT_EQ(canvas->slotTypes[4], FX_EMPTY);
    runMessageLoopFor(30);
    EXPECT_EQ(canvas->slotTypes[4], FX_CHOW);

    // A canvas deleted before its message runs is left alone.
    setType(5, FX_PLATEAU);
    // The refresh is still queued when the canvas goes; the test passes if running the queue does
    // not reach the deleted object.
    canvas.reset();
    runMessageLoopFor(30);
}

} // namespace

namespace
{
// SPACE ECHO's grey rule between its two bands runs above its TIME knob, not through it.
TEST_F(RackCanvasTest, SpaceEchoRuleClearsItsTimeKnob)
{
    show({FX_SPACE_ECHO, FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY}, 1466);
    const auto picture = paintToImage(*canvas);
    const auto slot = canvas->getSlotBounds(0, 1466.0f, 404.0f).toNearestInt();
    const auto knob = canvas->knobs[0][0].getBounds();
    // A small tolerance lets slightly blended edge pixels count as the rule.
    const auto isRule = [](juce::Colour c) { return colourDistance(c, juce::Colour(0xffb8c0cc)) < 12; };
    const auto ruleIn = [&](juce::Rectangle<int> area) { return countPixels(picture.getClippedImage(area), isRule); };
    // Asking for more pixels than the slot is wide proves that the rule is there; without this the
    // two zero counts below would also pass if it were not drawn at all.
    EXPECT_GT(ruleIn(slot.withBottom(knob.getY()).reduced(4, 0)), slot.getWidth()) << "the rule is drawn";
    // Looks at the strips left and right of the knob over its full height and leaves out the knob
    // itself, whose own drawing could contain a similar grey.
    EXPECT_EQ(ruleIn(slot.withY(knob.getY()).withBottom(knob.getBottom()).withRight(knob.getX())), 0);
    EXPECT_EQ(ruleIn(slot.withY(knob.getY()).withBottom(knob.getBottom()).withLeft(knob.getRight())), 0);
}
} // namespace
