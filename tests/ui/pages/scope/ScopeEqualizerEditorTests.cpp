/*
 * Drives the equalizer editor on the scope page through simulated presses, drags, wheel turns and
 * keys, then checks the band fields and the filter coefficients that follow from them. An edit
 * changes a band and publishes targetCoeffs at once, while currentCoeffs and the filter states
 * follow only when processBlock() runs, so tests that look at the audio side call playBlock()
 * first. Badge hit areas exist only after a paint with a band selected, which is why paint() comes
 * before presses on the badge. Double clicks share one timestamp, lastDoubleClickMs, so tests must
 * wait out the pause between two that should both count.
 */
#include "EqualizerTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace orvelin::test::ui;
using VynDSP::FilterType;
using VynUI::OscilloscopeComponent;

// Adds the audio side to the page fixture, for checks that depend on what a processed block does
// with the published targets.
class ScopeEqualizerEditorTest : public EqualizerPageTest
{
protected:
    // Runs the equalizer as the audio thread would, over a block of noise.
    static void playBlock(int samples = 256)
    {
        // Static, so the noise sequence carries on from one call to the next instead of repeating
        // the same block. The fixed seed gives the generator the same start in each run.
        static std::mt19937 random(5);
        std::uniform_real_distribution<float> range(-0.5f, 0.5f);
        std::vector<float> left(static_cast<size_t>(samples)), right(static_cast<size_t>(samples));
        for (auto& x : left)
            x = range(random);
        right = left;
        eq().processBlock(left.data(), right.data(), samples);
    }
};

TEST_F(ScopeEqualizerEditorTest, DoubleClickOnEmptyPlotAddsOneSelectedBellThatADragMoves)
{
    // Five bands at indexes 0 to 4 are the starting point, so the band added below must land at
    // index 5.
    EXPECT_EQ(scope->getEqBandsText(), "5 BANDS ACTIVE (STEREO MASTER BUS)");
    // 60 px above the centre line at 1 kHz, where no node sits.
    const juce::Point<float> p {scope->frequencyToX(1000.0f), centreY() - 60.0f};
    press(p, 1);
    release(p);
    // Read before the second press, because that press handles the double click itself;
    // asThoughAtOnce() needs the time that stood before it.
    const auto recorded = scope->lastDoubleClickMs;
    press(p, 2);
    ASSERT_TRUE(scope->draggingNode);
    // Copied now, since the drag below overwrites the gain. The plot is 372 px high and 15 dB
    // spans 0.44 of that, about 10.91 px per dB: 60 px up gives 5.5 dB, and 30 px more gives 8.25
    // dB.
    const float addedGain = band(5).gainDb;
    // A drag that goes on after the double click moves the new node.
    dragTo(p.translated(0.0f, -30.0f));
    const float draggedGain = band(5).gainDb;
    release(p);
    asThoughAtOnce(recorded);
    scope->mouseDoubleClick(mouseEventAt(*scope, p, {}, 2));

    ASSERT_EQ(activeBands(), 6) << "the press and the double-click callback must add one band between them";
    const auto& b = band(5);
    EXPECT_TRUE(b.active && b.enabled);
    EXPECT_EQ(b.type, FilterType::Bell);
    EXPECT_NEAR(b.freqHz, 1000.0f, 0.5f);
    EXPECT_NEAR(addedGain, 5.5f, 0.01f);
    EXPECT_NEAR(draggedGain, 8.25f, 0.01f);
    EXPECT_FLOAT_EQ(b.q, 1.0f);
    EXPECT_EQ(b.colour, juce::Colour(0xfffb923c));
    EXPECT_EQ(scope->selectedBand, 5);
    // The published targets must match the band as it stands after the drag, not as it was first
    // added.
    EXPECT_EQ(eq().targetCoeffs[5], coeffsOf(b));

    // Nine bands: the one free index is filled; ten: a double click does nothing.
    for (int i = 0; i < 4; ++i)
        eq().addBand(FilterType::Bell, 5000.0f, 0.0f, 1.0f);
    // Six bands plus four make ten; taking out 3 leaves nine, with index 3 the only one free.
    eq().removeBand(3);
    const juce::Point<float> empty {scope->frequencyToX(300.0f), centreY() + 80.0f};
    // Without this pause the call would fall within 250 ms of the last double click and be
    // ignored.
    waitPastDoubleClickPause();
    scope->handleAddOrResetBandDoubleClick(empty);
    EXPECT_EQ(scope->selectedBand, 3);
    EXPECT_EQ(activeBands(), 10);
    waitPastDoubleClickPause();
    // Moved 200 px aside to miss the node just added: a double click on that node would flatten or
    // remove it instead of trying to add an eleventh band.
    scope->handleAddOrResetBandDoubleClick(empty.translated(200.0f, 0.0f));
    EXPECT_EQ(activeBands(), 10);
    EXPECT_EQ(scope->selectedBand, 3);
}

TEST_F(ScopeEqualizerEditorTest, BadgeFieldDragsSetTheBandAndItsTargets)
{
    struct Case
    {
        int field;         // 1 FREQ, 2 GAIN, 3 Q
        float pointerMove; // positive is down
        float hz, db, q;
    };
    // FREQ and Q move by a factor of ten per 100 px, GAIN by 0.2 dB per px, and up is more. From
    // 1000 Hz, 100 px up gives 10000 Hz, while 300 px up would give 1000000 Hz and stops at 20000.
    // For GAIN, 400 px down would be -80 dB and stops at -24. For Q, 300 px up would be 1000 and
    // stops at 18.
    const Case cases[] = {
        {1, -100.0f, 10000.0f, 0.0f, 1.0f}, {1, -300.0f, 20000.0f, 0.0f, 1.0f}, {1, 100.0f, 100.0f, 0.0f, 1.0f},
        {2, -30.0f, 1000.0f, 6.0f, 1.0f},   {2, 5.0f, 1000.0f, -1.0f, 1.0f},    {2, 400.0f, 1000.0f, -24.0f, 1.0f},
        {3, 100.0f, 1000.0f, 0.0f, 0.1f},   {3, -100.0f, 1000.0f, 0.0f, 10.0f}, {3, -300.0f, 1000.0f, 0.0f, 18.0f},
    };
    for (const auto& c : cases)
    {
        // Set afresh for each case, so that a drag starts from 1000 Hz, 0 dB and Q 1 and not from
        // the last result.
        setBand(2, FilterType::Bell, 1000.0f, 0.0f, 1.0f);
        scope->selectedBand = 2;
        // Lays out the badge for the selected band; its field bounds are read only after this.
        paint();
        const auto& field = c.field == 1   ? scope->badgeFreqBounds
                            : c.field == 2 ? scope->badgeGainBounds
                                           : scope->badgeQBounds;
        const auto start = field.getCentre();
        press(start);
        EXPECT_EQ(scope->badgeDragMode, c.field);
        dragTo(start.translated(0.0f, c.pointerMove));
        release(start.translated(0.0f, c.pointerMove));
        EXPECT_EQ(scope->badgeDragMode, 0);

        const auto& b = band(2);
        const auto where = ::testing::Message() << "field " << c.field << ", moved " << c.pointerMove << " px";
        // The tolerance for frequency and Q grows with the expected value, 2 Hz at 20000 Hz but
        // 0.01 Hz at 100 Hz. Gain needs a fixed one, since it can be expected to be 0.
        EXPECT_NEAR(b.freqHz, c.hz, c.hz * 1e-4f) << where;
        EXPECT_NEAR(b.gainDb, c.db, 1e-4f) << where;
        EXPECT_NEAR(b.q, c.q, c.q * 1e-4f) << where;
        EXPECT_EQ(eq().targetCoeffs[2], coeffsOf(b)) << where;
        EXPECT_EQ(scope->selectedBand, 2) << where;
    }

    // The audio thread takes the published band at its next block and glides onto it.
    setBand(2, FilterType::Bell, 1000.0f, 6.0f, 1.0f);
    playBlock();
    // An exact comparison: the glide must have landed on the targets by the end of one 256-sample
    // block, not merely be close to them.
    EXPECT_EQ(eq().currentCoeffs[2], eq().targetCoeffs[2]);
}

TEST_F(ScopeEqualizerEditorTest, WheelScalesQOfTheBandUnderThePointerOrTheSelectedOne)
{
    struct Case
    {
        float delta, startQ, q;
    };
    // The new Q is the old one times (1 + 1.6 * delta), held to 0.1..18. A delta of 0.25 gives
    // 1.4; -2 on a Q of 4 would give -8.8 and stops at 0.1; 3 on a Q of 4 would give 23.2 and
    // stops at 18.
    const Case cases[] = {
        {0.25f, 1.0f, 1.4f}, {-0.25f, 1.0f, 0.6f}, {-0.625f, 1.0f, 0.1f}, {-2.0f, 4.0f, 0.1f}, {3.0f, 4.0f, 18.0f}};
    juce::MouseWheelDetails wheel {};
    for (const auto& c : cases)
    {
        setBand(2, FilterType::Bell, 650.0f, 3.0f, c.startQ);
        wheel.deltaY = c.delta;
        // The pointer is about 7 px from the node's centre, so the wheel must find the band
        // without an exact hit.
        scope->mouseWheelMove(mouseEventAt(*scope, node(2).translated(5.0f, 5.0f)), wheel);
        EXPECT_NEAR(band(2).q, c.q, 1e-4f) << "delta " << c.delta;
        EXPECT_EQ(eq().targetCoeffs[2], coeffsOf(band(2)));
    }
    EXPECT_EQ(scope->selectedBand, -1) << "the wheel does not select";

    // Away from every node the wheel turns the selected band, and with none selected nothing.
    const juce::Point<float> empty {scope->frequencyToX(300.0f), centreY() + 100.0f};
    wheel.deltaY = 0.25f;
    scope->mouseWheelMove(mouseEventAt(*scope, empty), wheel);
    scope->selectedBand = 4;
    // Band 4 keeps the Q the fixture gave it, so the check is on the ratio, 1.4 for a delta of
    // 0.25.
    const float before = band(4).q;
    scope->mouseWheelMove(mouseEventAt(*scope, empty), wheel);
    EXPECT_NEAR(band(4).q, before * 1.4f, 1e-4f);
    EXPECT_NEAR(band(2).q, 18.0f, 1e-4f);
}

TEST_F(ScopeEqualizerEditorTest, NodeDragsPinAtThePlotEdgesAndCutsKeepNoGain)
{
    const auto& P = scope->plotBounds;
    struct Case
    {
        juce::Point<float> pointer;
        float hz, db;
    };
    // The first two pointers lie 286 px from the centre line, which would be about 26.2 dB, so the
    // gain stops at 24 dB either way. The third is on the scale: the middle of a logarithmic 20 to
    // 20000 Hz axis is the square root of 20 * 20000, 632.456 Hz, and 0.44 of the height is 15 dB.
    const Case cases[] = {
        {{P.getX() - 50.0f, P.getY() - 100.0f}, 20.0f, 24.0f},
        {{P.getRight() + 50.0f, P.getBottom() + 100.0f}, 20000.0f, -24.0f},
        {{P.getCentreX(), centreY() - 0.44f * P.getHeight()}, 632.456f, 15.0f},
    };
    for (const auto& c : cases)
    {
        setBand(2, FilterType::Bell, 650.0f, 0.0f, 1.0f);
        press(node(2));
        ASSERT_EQ(scope->selectedBand, 2);
        ASSERT_TRUE(scope->draggingNode);
        dragTo(c.pointer);
        release(c.pointer);
        EXPECT_FALSE(scope->draggingNode);
        EXPECT_NEAR(band(2).freqHz, c.hz, c.hz * 1e-4f);
        EXPECT_NEAR(band(2).gainDb, c.db, 1e-3f);
        EXPECT_EQ(eq().targetCoeffs[2], coeffsOf(band(2)));
        // Drawn no further than 18.75 dB from the centre line.
        EXPECT_GE(node(2).y, centreY() - 0.55f * P.getHeight() - 0.01f);
        EXPECT_LE(node(2).y, centreY() + 0.55f * P.getHeight() + 0.01f);
    }

    for (const auto cut : {FilterType::LowCut, FilterType::HighCut})
    {
        // Starts with 6 dB, so that the 0 found below can only come from the type change.
        setBand(1, FilterType::Bell, 120.0f, 6.0f, 0.707f);
        scope->handleCurveTypeMenuResult(1, static_cast<int>(cut) + 1);
        EXPECT_EQ(band(1).type, cut);
        EXPECT_EQ(band(1).gainDb, 0.0f) << "a type change to a cut sets the gain to 0";
        // A cut's node has no gain to show and sits 14 px below the centre line.
        EXPECT_FLOAT_EQ(node(1).y, centreY() + 14.0f);
        press(node(1));
        // For a bell, 100 px above the centre line would mean about 9.2 dB; a cut must take only
        // the frequency from the drag.
        const juce::Point<float> to {scope->frequencyToX(200.0f), centreY() - 100.0f};
        dragTo(to);
        release(to);
        EXPECT_NEAR(band(1).freqHz, 200.0f, 0.05f);
        EXPECT_EQ(band(1).gainDb, 0.0f);
        EXPECT_FLOAT_EQ(node(1).y, centreY() + 14.0f);
    }

    // To any other type the gain stays; results outside 1..9 change nothing.
    setBand(2, FilterType::Bell, 650.0f, 6.0f, 1.0f);
    scope->handleCurveTypeMenuResult(2, 2);
    EXPECT_EQ(band(2).type, FilterType::LowShelf);
    EXPECT_EQ(band(2).gainDb, 6.0f);
    // Menu results are the type's value plus one, which leaves 0 for a JUCE menu closed without a
    // choice.
    for (const int ignored : {0, 10, -1})
    {
        scope->handleCurveTypeMenuResult(2, ignored);
        EXPECT_EQ(band(2).type, FilterType::LowShelf);
    }
}

TEST_F(ScopeEqualizerEditorTest, DoubleClickOnANodeFlattensItAndASecondOneRemovesIt)
{
    setBand(0, FilterType::Bell, 50.0f, 4.0f, 1.0f); // keeps the equalizer filtering throughout
    setBand(2, FilterType::Bell, 650.0f, 6.0f, 1.0f);
    playBlock();
    // The filter must hold some signal here, or the zero states checked after the removal would
    // prove nothing.
    ASSERT_NE(eq().leftState1[2], 0.0f);

    const auto recorded = scope->lastDoubleClickMs;
    doubleClick(node(2));
    EXPECT_TRUE(band(2).active);
    EXPECT_EQ(band(2).gainDb, 0.0f);
    EXPECT_FALSE(scope->draggingNode);
    EXPECT_EQ(scope->selectedBand, 2);

    // The press and the callback of one double click, or a second within 250 ms, act once.
    asThoughAtOnce(recorded);
    scope->mouseDoubleClick(mouseEventAt(*scope, node(2), {}, 2));
    EXPECT_TRUE(band(2).active);

    waitPastDoubleClickPause();
    scope->mouseDoubleClick(mouseEventAt(*scope, node(2), {}, 2));
    EXPECT_FALSE(band(2).active);
    EXPECT_EQ(scope->selectedBand, -1);
    // Removal publishes identity targets straight away; the coefficients in use and the filter
    // memory are checked only after the next block.
    EXPECT_TRUE(eq().targetCoeffs[2].isIdentity());
    playBlock();
    EXPECT_TRUE(eq().currentCoeffs[2].isIdentity());
    for (const float s : {eq().leftState1[2], eq().leftState2[2], eq().rightState1[2], eq().rightState2[2]})
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(band(2).freqHz, 650.0f) << "the other fields keep their values";
}

TEST_F(ScopeEqualizerEditorTest, BadgeButtonsAndDeleteKeys)
{
    const auto deleteKey = juce::KeyPress(juce::KeyPress::deleteKey);
    EXPECT_FALSE(scope->keyPressed(deleteKey)) << "with nothing selected the key goes to the parent";

    setBand(2, FilterType::Bell, 650.0f, 6.0f, 1.0f);
    press(node(2));
    release(node(2));
    paint();
    const auto enabledCentre = pixelAt(paint(), node(2).x, node(2).y);

    // The enable button: the band keeps its node and values, its targets become identity.
    press(scope->badgePowerBounds.getCentre());
    // Checked with no release() in between: the button acts on the press.
    EXPECT_FALSE(band(2).enabled);
    EXPECT_TRUE(band(2).active);
    EXPECT_EQ(band(2).gainDb, 6.0f);
    EXPECT_TRUE(eq().targetCoeffs[2].isIdentity());
    const auto disabledCentre = pixelAt(paint(), node(2).x, node(2).y);
    EXPECT_GT(enabledCentre.getBrightness(), 0.9f);
    EXPECT_LT(colourDistance(disabledCentre, juce::Colour(0xff334155)), 40) << "a disabled node has a dark centre";
    press(scope->badgePowerBounds.getCentre());
    EXPECT_TRUE(band(2).enabled);
    EXPECT_EQ(eq().targetCoeffs[2], coeffsOf(band(2)));

    // The badge's delete button, then Backspace and Delete for the selected band.
    press(scope->badgeDeleteBounds.getCentre());
    EXPECT_FALSE(band(2).active);
    EXPECT_EQ(scope->selectedBand, -1);

    scope->selectedBand = 3;
    EXPECT_FALSE(scope->keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(scope->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey)));
    EXPECT_FALSE(band(3).active);
    EXPECT_EQ(scope->selectedBand, -1);
    scope->selectedBand = 4;
    EXPECT_TRUE(scope->keyPressed(deleteKey));
    EXPECT_FALSE(band(4).active);
    // The badge button, Backspace and Delete each took one band, which leaves two of the five.
    EXPECT_EQ(scope->getEqBandsText(), "2 BANDS ACTIVE (STEREO MASTER BUS)");
}

TEST_F(ScopeEqualizerEditorTest, PressesPickTheLowerNumberedNodeAndEmptySpaceDeselects)
{
    setBand(3, FilterType::Bell, 650.0f, 0.0f, 1.0f); // on top of band 2
    press(node(3).translated(3.0f, 0.0f));
    // Both nodes are in reach of the press, and the search must settle on the lower index.
    EXPECT_EQ(scope->selectedBand, 2);
    release(node(3));

    // A right click away from every node inside the plot changes nothing.
    const juce::Point<float> empty {scope->frequencyToX(300.0f), centreY() + 100.0f};
    press(empty, 1, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(scope->selectedBand, 2);
    // A press on the badge's background keeps the selection; one on empty plot space drops it.
    paint();
    press({scope->badgeBounds.getX() + 4.0f, scope->badgeBounds.getY() + 4.0f});
    EXPECT_EQ(scope->selectedBand, 2);
    press(empty);
    EXPECT_EQ(scope->selectedBand, -1);

    // Hover marks the first node within 15 px.
    scope->mouseMove(mouseEventAt(*scope, node(4).translated(10.0f, 10.0f)));
    // An offset of 10 px each way is about 14.1 px from the centre, just inside the 15 px reach.
    EXPECT_EQ(scope->hoveredBand, 4);
    scope->mouseMove(mouseEventAt(*scope, empty));
    EXPECT_EQ(scope->hoveredBand, -1);
}

TEST_F(ScopeEqualizerEditorTest, OtherViewsIgnoreTheGestures)
{
    scope->viewMode = OscilloscopeComponent::waveformView;
    const juce::Point<float> empty {scope->frequencyToX(300.0f), centreY() + 100.0f};
    doubleClick(empty);
    EXPECT_EQ(activeBands(), 5);
    scope->selectedBand = 2;
    EXPECT_FALSE(scope->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_TRUE(band(2).active);
}

TEST_F(ScopeEqualizerEditorTest, CurveTypeMenuHoldsTheNineTypesWithIcons)
{
    const auto& choices = OscilloscopeComponent::getCurveTypeChoices();
    const auto menu = scope->buildCurveTypeMenu(1); // a low shelf
    int row = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next(); ++row)
    {
        const auto& item = it.getItem();
        // Stops the test before a tenth row could index past the end of the choices.
        ASSERT_LT(row, 9);
        EXPECT_EQ(item.itemID, row + 1);
        EXPECT_EQ(item.text, choices[static_cast<size_t>(row)].text);
        EXPECT_NE(item.image, nullptr);
        EXPECT_TRUE(item.isEnabled);
        // The band's own type is marked by white text instead of a tick; row 1 is the low shelf
        // the menu was built for.
        EXPECT_FALSE(item.isTicked);
        EXPECT_EQ(item.colour, row == 1 ? juce::Colours::white : juce::Colour(0xff94a3b8));
    }
    EXPECT_EQ(row, 9);
    eq().removeBand(1);
    // An inactive band has no type to change, so its menu comes back empty.
    EXPECT_EQ(scope->buildCurveTypeMenu(1).getNumItems(), 0);

    // Icons: a 48 x 30 picture of the type's symbol, amber for the band's own type.
    for (const bool selected : {true, false})
    {
        const auto icon = OscilloscopeComponent::createFilterTypeIcon(FilterType::Bell, selected);
        ASSERT_NE(icon, nullptr);
        // The bounds must be the whole picture, not just the area the symbol covers.
        EXPECT_EQ(icon->getDrawableBounds(), juce::Rectangle<float>(0.0f, 0.0f, 48.0f, 30.0f));
        const auto image = drawToImage(48, 30, [&](juce::Graphics& g) { icon->draw(g, 1.0f); });
        const juce::Colour ink(selected ? 0xfff59e0b : 0xff94a3b8);
        // Only nearly opaque pixels close to the ink colour count, which leaves out the soft edges
        // of the line.
        EXPECT_GT(countPixels(image, [&](juce::Colour c) { return c.getAlpha() > 200 && colourDistance(c, ink) < 8; }),
                  40);
    }
    // The icon's 48 x 30 area less 4 px on each side, the same box that is passed to
    // getFilterIconPath(). The path's bounds do not include the thickness of a stroke.
    const juce::Rectangle<float> box {4.0f, 4.0f, 40.0f, 22.0f};
    for (const auto& c : choices)
    {
        const auto path = OscilloscopeComponent::getFilterIconPath(c.type, 4.0f, 4.0f, 40.0f, 22.0f);
        EXPECT_FALSE(path.isEmpty()) << c.text;
        EXPECT_TRUE(box.contains(path.getBounds())) << c.text;
    }
    // The nine types have the values 0 to 8, so 9 is the first that is no type and must give an
    // empty path.
    EXPECT_TRUE(OscilloscopeComponent::getFilterIconPath(static_cast<FilterType>(9), 0, 0, 40, 22).isEmpty());
}

} // namespace
