// The step-sequencer page on a real processor: header clicks, step actions, grid presses, pattern
// browsing and favourites, each observed through the sequencer's link, the parameters, rendered
// blocks or the painted page.

#include "../../UiTestSupport.h"
#include "FileSizeLimit.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "presets/PresetData.h"
#include "processor/PluginProcessor.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/pages/sequencer/ShaperStepToolComponent.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::ShaperStepToolComponent;

// Builds a fresh processor and page for each test, so steps, parameters and favourites changed by
// one test do not reach the next through these objects. Tests call the page's handlers and
// timerCallback directly, so nothing depends on a running message loop or on real time.
class SequencerPageTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        processor = orvelin::test::createPreparedProcessor(44100.0, 512);
        page = std::make_unique<ShaperStepToolComponent>(processor->getEditorLink(), processor->getValueTreeState(),
                                                         lookAndFeel);
        page->setSize(1466, 444);
    }
    void TearDown() override
    {
        // The page was built on the processor's link and value tree, so it has to go before the
        // processor does.
        page.reset();
        processor.reset();
        UiTest::TearDown();
    }

    // engine() is the step engine inside the processor, read after a rendered block or for its
    // favourite names. seq() is the link the page itself works through, where edits show without
    // rendering.
    VynDSP::ShaperStepEngine& engine() { return ProcessorProbe::shaperStepEngine(*processor); }
    SequencerLink& seq() { return processor->getEditorLink().sequencer(); }
    // The steps as coming from pattern `index`, or from none (-1).
    void setPattern(int index)
    {
        if (index >= 0)
            seq().loadPattern(index);
        else
        {
            // Capturing and restoring changes the pattern number alone; levels, shapes and gates
            // stay as they were.
            auto steps = seq().capture();
            steps.pattern = -1;
            seq().restore(steps);
        }
    }
    // Turns the normalised 0 to 1 value back into plain units, so a length of 24 steps reads as 24
    // and not as a fraction of the range.
    float param(const char* id)
    {
        auto* p = processor->getValueTreeState().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }
    void setLength(int steps) { orvelin::test::setPlainValue(*processor, "SEQ_LENGTH", static_cast<float>(steps)); }
    // Reads the raw value held by the tree, a second route to the same setting. Comparing it with
    // param() shows whether a change got through to both.
    float treeValue(const char* id) { return processor->getValueTreeState().getRawParameterValue(id)->load(); }

    // Distinct levels, shapes and gates on every step, so moves and swaps show.
    void fillSteps()
    {
        // Step 7, for example, gets level 7/32 = 0.21875, shape 2 and an open gate; steps 0, 3, 6
        // and so on have closed gates. All 32 steps are filled whatever the length, so tests can
        // also see what happens beyond the last playing step.
        for (int i = 0; i < 32; ++i)
        {
            seq().setLevel(i, static_cast<float>(i) / 32.0f);
            seq().setShape(i, i % 5);
            seq().setGate(i, (i % 3) != 0);
        }
    }

    float gx() const { return page->gridBounds.getX(); }
    float gy() const { return page->gridBounds.getY(); }
    // These helpers repeat the page's own grid layout: 22 px above the level area, 32 px below it
    // for the shape and gate rows, and a 4 px margin on each side. If the page's layout changes,
    // they must change with it, or presses land in the wrong row.
    float levelTop() const { return gy() + 22.0f; }
    float levelBottom() const { return page->gridBounds.getBottom() - 32.0f; }
    // The 8 px are the two side margins. The width follows the current length, so call setLength
    // before working out any column position. In a grid 808 px wide with 16 steps a column is 50
    // px, and column 5 has its centre 4 + 5.5 * 50 = 279 px from the left edge.
    float stepWidth() { return (page->gridBounds.getWidth() - 8.0f) / param("SEQ_LENGTH"); }
    float columnCentre(int i) { return gx() + 4.0f + (static_cast<float>(i) + 0.5f) * stepWidth(); }

    void press(juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Sends the press straight to the page's handler, with no matching release or drag.
        page->mouseDown(mouseEventAt(*page, p, mods));
    }

    VynUI::DerurodLookAndFeel lookAndFeel;
    std::unique_ptr<VynAudioProcessor> processor;
    std::unique_ptr<ShaperStepToolComponent> page;
};

// A drag event: pressed at `down`, now at `now`, well past the click distance.
juce::MouseEvent dragEvent(juce::Component& c, juce::Point<float> down, juce::Point<float> now, juce::ModifierKeys mods)
{
    // The button went down a second ago, and the final `true` marks the mouse as moved, so neither
    // time nor distance lets the event pass for a click.
    const auto t0 = juce::Time::getCurrentTime() - juce::RelativeTime::seconds(1.0);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), now, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), down, t0, 1,
                            true);
}

TEST_F(SequencerPageTest, LengthAndTriggerButtonsWriteEngineAndParameter)
{
    fillSteps();
    setLength(16);
    // Button k stands for 8 * (k + 1) steps, so index 2 is 24.
    page->lengthButtons[2].onClick(); // "24"
    EXPECT_FLOAT_EQ(param("SEQ_LENGTH"), 24.0f);
    EXPECT_FLOAT_EQ(treeValue("SEQ_LENGTH"), 24.0f) << "the length must reach the tree the processor reads";
    // Steps 16 to 23 were outside the old length. Lengthening must bring them back with the values
    // they held, not reset them or copy earlier steps.
    for (int i = 16; i < 24; ++i)
    {
        EXPECT_FLOAT_EQ(seq().level(i), static_cast<float>(i) / 32.0f);
        EXPECT_EQ(seq().shape(i), i % 5);
    }

    EXPECT_EQ(page->triggerButtons[0].getButtonText(), "SYNC");
    // Button index and parameter value differ: the first button writes 1, not 0.
    page->triggerButtons[0].onClick();
    EXPECT_FLOAT_EQ(param("SEQ_TRIG"), 1.0f);
    // The two rows need separate radio groups, or choosing a length would switch off the chosen
    // trigger button.
    EXPECT_EQ(page->lengthButtons[0].getRadioGroupId(), 101);
    EXPECT_EQ(page->triggerButtons[2].getRadioGroupId(), 102);
}

TEST_F(SequencerPageTest, LockingSwitchesTheSequencerOnAndUnlockingLeavesIt)
{
    // The sequencer has to start off, or the 1 found after locking would prove nothing.
    ASSERT_FLOAT_EQ(param("SEQ_ON"), 0.0f);
    page->lockButton.onToggle(true);
    EXPECT_TRUE(processor->getEditorLink().seqLocked());
    EXPECT_FLOAT_EQ(param("SEQ_ON"), 1.0f);
    page->lockButton.onToggle(false);
    EXPECT_FALSE(processor->getEditorLink().seqLocked());
    EXPECT_FLOAT_EQ(param("SEQ_ON"), 1.0f);

    // A lock restored while the page is hidden shows when it next opens.
    processor->getEditorLink().setSeqLocked(true);
    // Hiding first makes the next call a real change of visibility, which is what lets the page
    // take in the lock set behind its back.
    page->setVisible(false);
    page->setVisible(true);
    EXPECT_TRUE(page->lockButton.getToggleState());
}

// The sync is a look at the sequencer: it writes no parameter, whatever the engine last ran, and
// the header shows the length and trigger mode the parameters hold.
TEST_F(SequencerPageTest, SyncChangesNoParameterAndShowsTheParameters)
{
    setLength(8);
    orvelin::test::setPlainValue(*processor, "SEQ_TRIG", static_cast<float>(VynDSP::FREE));
    orvelin::test::setPlainValue(*processor, "SEQ_SWING", 50.0f);
    // A default engine is published after the parameters were set, so the link now carries
    // settings that disagree with them. A sync that copied the engine back would overwrite length
    // 8, FREE and 50 % swing.
    VynDSP::ShaperStepEngine audio; // settings the engine ran before the parameters changed
    seq().publishFrom(audio);
    // The normalised values are compared exactly and for each parameter, so even a write that only
    // rounds a value is noticed.
    std::vector<float> before;
    for (auto* p : processor->getParameters())
        before.push_back(p->getValue());

    page->syncControlsFromEngine();
    const auto& after = processor->getParameters();
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i]->getValue(), before[static_cast<size_t>(i)]) << after[i]->getName(64);
    EXPECT_TRUE(page->lengthButtons[0].getToggleState());
    EXPECT_FALSE(page->lengthButtons[1].getToggleState());
    EXPECT_TRUE(page->triggerButtons[2].getToggleState());
    EXPECT_NEAR(page->knobs[0].getValue(), 50.0, 0.01);

    // A length set elsewhere (a preset, undo, the host) shows at the next tick.
    setLength(24);
    // The length changed without a click on the page, so its buttons can learn of it only by
    // reading the parameter on a tick.
    page->timerCallback();
    EXPECT_TRUE(page->lengthButtons[2].getToggleState());
    EXPECT_FALSE(page->lengthButtons[0].getToggleState());
}

TEST_F(SequencerPageTest, StepActionsKeepThePatternAndActOnTheRightSteps)
{
    page->loadPattern(3);
    page->syncControlsFromEngine();
    // The name is kept to show at the end that editing steps does not turn the pattern into a
    // custom one.
    const auto name = page->patternBar.presetName;

    fillSteps();
    setLength(8);
    // Reversing swaps whole steps within the current length. With 8 steps, step 0 takes over step
    // 7: level 7/32, shape 2 and an open gate.
    page->reverseSteps();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(seq().level(i), static_cast<float>(7 - i) / 32.0f) << i;
        EXPECT_EQ(seq().shape(i), (7 - i) % 5);
        EXPECT_EQ(seq().gate(i), ((7 - i) % 3) != 0);
    }
    // Steps beyond the length keep their levels, so a longer length later finds them unchanged.
    for (int i = 8; i < 32; ++i)
        EXPECT_FLOAT_EQ(seq().level(i), static_cast<float>(i) / 32.0f) << i;

    fillSteps();
    // With five steps, 0 and 4 change places, then 1 and 3, and step 2 stays where it is.
    setLength(5);
    page->reverseSteps();
    EXPECT_FLOAT_EQ(seq().level(2), 2.0f / 32.0f) << "an odd length keeps its middle";
    EXPECT_FLOAT_EQ(seq().level(0), 4.0f / 32.0f);

    fillSteps();
    // The length is still 5 here, yet all 32 levels are inverted: unlike reversing, this action
    // ignores the length. Step 8 goes from 0.25 to 0.75.
    page->invertSteps();
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(seq().level(i), 1.0f - static_cast<float>(i) / 32.0f) << i;

    fillSteps();
    // Cleared means neutral, not silent: full level, shape 0 and an open gate, again on all 32
    // steps.
    page->clearSteps();
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_FLOAT_EQ(seq().level(i), 1.0f);
        EXPECT_EQ(seq().shape(i), 0);
        EXPECT_TRUE(seq().gate(i));
    }
    EXPECT_EQ(seq().pattern(), 3);
    EXPECT_EQ(page->patternBar.presetName, name);
}

TEST_F(SequencerPageTest, GridPressesEditTheStepUnderThePointer)
{
    page->resized();
    setLength(16);
    struct Case
    {
        const char* what;
        float x, y;
        bool right;
        int column;
        float level; // expected level, or -1 when the level must not change
        int shape;   // expected shape, or -1 when unchanged
    };
    const float b = levelBottom(), t = levelTop();
    // Lies 2 px inside the grid's right edge, within the 4 px margin past column 15. The press
    // must count for that last column instead of computing a column 16.
    const float lastX = page->gridBounds.getRight() - 2.0f;
    // The rows meet at b + 2: a left press at b + 1.9 still sets a level, held at 0, while one at
    // b + 2.0 changes the shape. Height maps linearly to level, so midway between t and b gives
    // 0.5, and above t the level is held at 1. A right press sets the level to 0 even in the gate
    // row.
    const Case cases[] = {
        {"left margin edits column 0", gx() + 2.0f, t, false, 0, 1.0f, -1},
        {"right of the last column", lastX, t, false, 15, 1.0f, -1},
        {"half height", columnCentre(5), (t + b) / 2.0f, false, 5, 0.5f, -1},
        {"just above the shape row", columnCentre(6), b + 1.9f, false, 6, 0.0f, -1},
        {"shape row cycles 4 to 0", columnCentre(4), b + 2.0f, false, 4, -1.0f, 0},
        {"shape row cycles 1 to 2", columnCentre(1), b + 10.0f, false, 1, -1.0f, 2},
        {"above the level area", columnCentre(7), gy() + 5.0f, false, 7, 1.0f, -1},
        {"right press zeroes", columnCentre(8), t + 10.0f, true, 8, 0.0f, -1},
        {"right press in the gate row zeroes", columnCentre(9), b + 20.0f, true, 9, 0.0f, -1},
    };
    for (const auto& c : cases)
    {
        // Shapes and gates come from fillSteps, which gives column 4 shape 4 and column 1 shape 1.
        // Levels are then set flat to 0.3, a value no case expects as its result, so an edit that
        // did not happen or hit the wrong column stands out.
        fillSteps();
        for (int i = 0; i < 32; ++i)
            seq().setLevel(i, 0.3f);
        const int shapeBefore = seq().shape(c.column);
        const bool gateBefore = seq().gate(c.column);
        press({c.x, c.y}, c.right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        EXPECT_NEAR(seq().level(c.column), c.level < 0.0f ? 0.3f : c.level, 1e-4f) << c.what;
        EXPECT_EQ(seq().shape(c.column), c.shape < 0 ? shapeBefore : c.shape) << c.what;
        // Holds for each case in the table, including the right press in the gate row, where a
        // left press would flip the gate.
        EXPECT_EQ(seq().gate(c.column), gateBefore) << c.what;
        for (int i = 0; i < 32; ++i)
        {
            if (i == c.column)
                continue;
            EXPECT_FLOAT_EQ(seq().level(i), 0.3f) << c.what << ", column " << i;
        }
    }

    fillSteps();
    const bool gate = seq().gate(2);
    press({columnCentre(2), b + 20.0f});
    EXPECT_NE(seq().gate(2), gate) << "a left click in the gate row flips the gate";
    // Both presses miss the grid: one is 1 px left of it, the other exactly on its bottom edge,
    // which a JUCE rectangle does not count as inside. Column 3 therefore keeps 3/32.
    press({gx() - 1.0f, t}); // outside the grid
    press({columnCentre(3), page->gridBounds.getBottom()});
    EXPECT_FLOAT_EQ(seq().level(3), 3.0f / 32.0f);
}

TEST_F(SequencerPageTest, DragsPaintLevelsButNeverShapesOrGates)
{
    page->resized();
    setLength(16);
    fillSteps();
    const float b = levelBottom();
    const auto left = juce::ModifierKeys::leftButtonModifier;

    // Left drag from the level area down into the shape row: no shape change, no level paint.
    const int shape = seq().shape(3);
    const float level = seq().level(3);
    // The drag began in the level area but ends 8 px below it. If a drag acted like a press there,
    // the shape would cycle on each mouse move.
    page->mouseDrag(dragEvent(*page, {columnCentre(2), b - 50.0f}, {columnCentre(3), b + 8.0f}, left));
    EXPECT_EQ(seq().shape(3), shape);
    EXPECT_FLOAT_EQ(seq().level(3), level);

    // Right drag across the gate row zeroes levels and keeps gates.
    for (int i : {5, 6, 7})
    {
        // Gates 5 and 7 start open and gate 6 closed, so a drag that opened, closed or flipped
        // gates would show in at least one of them.
        const bool gate = seq().gate(i);
        page->mouseDrag(dragEvent(*page, {columnCentre(4), b + 20.0f}, {columnCentre(i), b + 20.0f},
                                  juce::ModifierKeys::rightButtonModifier));
        EXPECT_FLOAT_EQ(seq().level(i), 0.0f) << i;
        EXPECT_EQ(seq().gate(i), gate) << i;
    }

    // Left drag through the levels paints each column passed.
    page->mouseDrag(dragEvent(*page, {columnCentre(8), b - 10.0f}, {columnCentre(10), levelTop()}, left));
    // The pointer ends at the top of the level area, which stands for full level, so step 10 rises
    // from 10/32 to 1.
    EXPECT_FLOAT_EQ(seq().level(10), 1.0f);
}

TEST_F(SequencerPageTest, PlayheadOnlyWhileTheSequencerRuns)
{
    page->resized();
    setLength(16);
    // With each level at 0 no bar reaches the pixel sampled below, so its brightness comes from
    // the background or the playhead alone.
    for (int i = 0; i < 32; ++i)
        seq().setLevel(i, 0.0f);
    VynDSP::ShaperStepEngine audio; // as the audio thread publishes its clock
    audio.steps = 16;
    audio.currentStep = 5;
    const float x = columnCentre(5);
    const float y = (levelTop() + levelBottom()) / 2.0f;

    auto brightness = [&](bool running)
    {
        // The switch is the only thing that differs between the two paintings; the playing step
        // stays 5, so a playhead drawn from the step alone would fail the first check.
        audio.enabled = running;
        seq().publishFrom(audio);
        const auto image = paintToImage(*page);
        return pixelAt(image, x, y).getBrightness();
    };
    const float off = brightness(false);
    const float on = brightness(true);
    EXPECT_LT(off, 0.2f) << "no playhead while the sequencer is off";
    EXPECT_GT(on, off + 0.3f) << "the playhead line runs down the playing column";
}

// The page asks to repaint only what changed: nothing while the sequencer stands still, the
// columns of a changed step or a moved playhead, the grid when the length changes; and painted
// only where it asked, it looks exactly like the page painted whole.
TEST_F(SequencerPageTest, RepaintsOnlyTheColumnsThatChanged)
{
    page->setVisible(true); // JUCE asks only a visible component for repaints
    auto& recorder = RepaintRecorder::install(*page);
    fillSteps();
    setLength(32);
    VynDSP::ShaperStepEngine audio; // as the audio thread publishes its clock
    audio.enabled = true;
    audio.currentStep = 5;
    seq().publishFrom(audio);
    // This tick takes in the changes made during setup. The page is then painted whole as the
    // starting picture and the recorded areas are cleared, so only requests made from here on
    // count.
    page->timerCallback();
    auto window = paintToImage(*page);
    recorder.areas.clear();

    page->timerCallback();
    page->timerCallback();
    EXPECT_TRUE(recorder.areas.empty()) << "a sequencer standing still asks for nothing";

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::vector<int> columns; // the columns repainted, or none for the whole grid
    };
    // The cases build on one another: each starts from the sequencer and the picture its
    // predecessor left, so their order matters. A moved playhead needs two columns, the one it
    // leaves, to wipe the old line, and the one it enters. When the sequencer stops, only column 6
    // has a line to remove.
    const Case cases[] = {
        {"a level set elsewhere", [&] { seq().setLevel(7, 0.9f); }, {7}},
        {"a shape", [&] { seq().setShape(3, 4); }, {3}},
        {"a gate", [&] { seq().setGate(20, !seq().gate(20)); }, {20}},
        {"several steps", [&] { seq().setLevel(0, 1.0f), seq().setLevel(31, 0.0f); }, {0, 31}},
        {"the playhead moves on", [&] { audio.currentStep = 6, seq().publishFrom(audio); }, {5, 6}},
        {"the sequencer stops", [&] { audio.enabled = false, seq().publishFrom(audio); }, {6}},
        {"a press in the grid",
         [&] {
             press({columnCentre(9), levelTop() + 10.0f});
         },
         {9}},
        {"a shorter pattern", [&] { setLength(16); }, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The change comes first and the tick after it, so a request made during a press and one
        // made by the tick are counted together; column 9 must still be asked for just once.
        c.change();
        page->timerCallback();
        // Going from 32 to 16 steps doubles the width of each column, so no single column is
        // enough. Other areas may be asked for as well, since one that covers the grid meets the
        // need.
        if (c.columns.empty())
            EXPECT_TRUE(std::any_of(recorder.areas.begin(), recorder.areas.end(),
                                    [&](const auto& area) { return area.contains(page->gridBounds.toNearestInt()); }));
        else
        {
            // Both the number and the order of the areas must match, because area k is compared
            // with column k below.
            ASSERT_EQ(recorder.areas.size(), c.columns.size());
            for (size_t k = 0; k < c.columns.size(); ++k)
            {
                const auto area = recorder.areas[k].toFloat();
                EXPECT_TRUE(area.contains(columnCentre(c.columns[k]), levelTop()));
                // An area may overhang its column by less than 8 px in all and must stay inside
                // the grid.
                EXPECT_LT(area.getWidth(), stepWidth() + 8.0f) << area.toString();
                EXPECT_TRUE(page->gridBounds.contains(area)) << area.toString();
            }
        }
        // Paints the asked areas over the previous picture. A column that changed without being
        // asked for keeps its old pixels and shows up in the comparison with a whole paint.
        recorder.paintAskedAreas(window);
        // Where an area's edge cuts an anti-aliased fill, the renderer blends that pixel a level or
        // two apart from a whole paint; a stale bar or playhead would be far more.
        EXPECT_LE(largestDifference(window, paintToImage(*page)), 2);
    }
}

TEST_F(SequencerPageTest, PatternStepsWrapAroundTheList)
{
    struct Case
    {
        int from;
        bool next;
        int to;
    };
    // The list holds 50 patterns, and the target works out as (from + 50 + 1 or - 1) % 50. From no
    // pattern, -1, the next one is 0 and the previous one is (-1 - 1 + 50) % 50 = 48, not the last
    // in the list.
    const Case cases[] = {{49, true, 0},   {0, false, 49}, {-1, true, 0},
                          {-1, false, 48}, {10, true, 11}, {10, false, 9}};
    for (const auto& c : cases)
    {
        // The page is not synced after this, so it has to step from the pattern the sequencer
        // holds and not from the name it last showed.
        setPattern(c.from);
        c.next ? page->nextPattern() : page->previousPattern();
        EXPECT_EQ(seq().pattern(), c.to) << c.from << (c.next ? " next" : " previous");
        EXPECT_EQ(page->patternBar.presetName, juce::String::fromUTF8(seq().patterns()[(size_t)c.to].name));
    }
    setPattern(-1);
    page->syncControlsFromEngine();
    EXPECT_EQ(page->patternBar.presetName, "Custom Pattern");
}

TEST_F(SequencerPageTest, LoadingAPatternKeepsTriggerModeAndSwitch)
{
    // The switch and the trigger mode are set before loading, so a pattern that brought its own
    // would be noticed. Length, in contrast, is expected to come from the pattern.
    orvelin::test::setPlainValue(*processor, "SEQ_ON", 1.0f);
    page->setTriggerMode(VynDSP::FREE);
    page->handlePatternMenuResult(13); // pattern 12
    const auto& p = seq().patterns()[12];
    EXPECT_EQ(seq().pattern(), 12);
    EXPECT_FLOAT_EQ(seq().level(1), p.levels[1]);
    EXPECT_FLOAT_EQ(param("SEQ_TRIG"), static_cast<float>(VynDSP::FREE));
    EXPECT_FLOAT_EQ(param("SEQ_ON"), 1.0f);
    EXPECT_FLOAT_EQ(param("SEQ_LENGTH"), static_cast<float>(p.steps));

    // JUCE reports a dismissed menu as 0, which is why item ids are the pattern index plus one.
    // The id -1 belongs to the disabled entry of an empty favourites list, and it must load
    // nothing either.
    page->handlePatternMenuResult(0); // dismissed
    page->handlePatternMenuResult(-1);
    EXPECT_EQ(seq().pattern(), 12);
}

// A pattern picked from the menu sets its settings as turns of the knobs would: the knobs, the
// block loop and the saved state hold them at once, and none of the three disagrees.
TEST_F(SequencerPageTest, APatternsSettingsReachTheKnobsTheSoundAndTheSavedState)
{
    page->handlePatternMenuResult(21); // "Filter Sweeps & Acid": "21: Acid 303 Saw Reso"
    const auto& p = seq().patterns()[20];
    ASSERT_EQ(seq().pattern(), 20);
    // Patterns and engine hold fractions where the parameters hold percentages. A swing of 0.25 is
    // expected as 25 in the parameter, and the engine's 0.25 is multiplied by the scale of 100
    // before comparing. Cutoff and pitch depth have the same units on both sides.
    const struct
    {
        const char* id;
        float value;
        float engineScale; // the engine holds value / engineScale
        float tolerance;   // half the parameter's own step
    } settings[] = {
        {"SEQ_LENGTH", static_cast<float>(p.steps), 1.0f, 0.0f},
        {"SEQ_RATE", static_cast<float>(p.rateIndex), 1.0f, 0.0f},
        {"SEQ_SWING", p.swing * 100.0f, 100.0f, 0.05f},
        {"SEQ_SMOOTH", p.smooth * 100.0f, 100.0f, 0.05f},
        {"SEQ_VOL_DEPTH", p.volDepth * 100.0f, 100.0f, 0.05f},
        {"SEQ_FILTER_DEPTH", p.filterDepth * 100.0f, 100.0f, 0.05f},
        {"SEQ_FILTER_CUTOFF", p.filterCutoffHz, 1.0f, 0.25f},
        {"SEQ_FILTER_RESO", p.filterReso * 100.0f, 100.0f, 0.05f},
        {"SEQ_PAN_DEPTH", p.panDepth * 100.0f, 100.0f, 0.05f},
        {"SEQ_PITCH_DEPTH", p.pitchDepth, 1.0f, 0.25f},
        {"SEQ_MIX", p.mix * 100.0f, 100.0f, 0.05f},
    };
    // The pattern differs from where the sequencer stood, so nothing passes by standing still.
    EXPECT_NE(p.filterCutoffHz, 1400.0f);
    EXPECT_NE(p.filterReso, 0.25f);

    // The engine takes over the parameters while a block is processed, so it is read only after
    // one has been rendered.
    orvelin::test::renderBlocks(*processor, 1, 512);
    const auto& e = engine();
    // The order must follow `settings` line by line, since the loop below pairs the two by index.
    const float engineValues[] = {static_cast<float>(e.steps),
                                  static_cast<float>(e.rateIndex),
                                  e.swing,
                                  e.smooth,
                                  e.volDepth,
                                  e.filterDepth,
                                  e.filterCutoffHz,
                                  e.filterReso,
                                  e.panDepth,
                                  e.pitchDepth,
                                  e.mix};

    // The state goes into a second processor that never saw the pattern, so the values read from
    // it can only have come through the saved data.
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    VynAudioProcessor restarted;
    restarted.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    for (size_t k = 0; k < std::size(settings); ++k)
    {
        const auto& s = settings[k];
        EXPECT_NEAR(param(s.id), s.value, s.tolerance) << s.id;
        EXPECT_NEAR(treeValue(s.id), s.value, s.tolerance) << s.id << ": the processor's own value";
        // The extra 0.001 allows for float rounding when the engine's fraction is scaled back to a
        // percentage.
        EXPECT_NEAR(engineValues[k] * s.engineScale, s.value, s.tolerance + 1.0e-3f) << s.id << ": the block loop";
        EXPECT_NEAR(orvelin::test::plainValue(restarted, s.id), s.value, s.tolerance) << s.id << ": saved";
    }
    for (const auto& knob : page->knobs)
    {
        // Each knob carries the id of its parameter as a property, so the loop checks the knobs
        // without relying on their order.
        const auto id = knob.getProperties()["paramID"].toString();
        EXPECT_NEAR(knob.getValue(), param(id.toRawUTF8()), 1.0e-3) << id;
    }
    // Selector ids start at 1 because JUCE keeps 0 for no selection, hence the index plus one.
    EXPECT_EQ(page->rateSelector.getSelectedId(), p.rateIndex + 1);
    // The buttons stand for 8, 16, 24 and 32 steps; a pattern of any other length must leave all
    // four unlit.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(page->lengthButtons[k].getToggleState(), p.steps == 8 * static_cast<int>(k + 1)) << k;
}

TEST_F(SequencerPageTest, MenuListsFavouritesAndFiveCategoriesOfTen)
{
    orvelin::test::ScopedTemporaryHome home;
    // The processor was built before the temporary home was set up, so the names are emptied by
    // hand to start from a known count.
    engine().favoriteNames.clear();
    setPattern(12);
    auto menu = page->buildPatternMenuModel();
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].title, juce::String::fromUTF8("\xe2\x99\xa5 FAVORITES (0)"));
    // An empty list still gets one entry, disabled and with an id that loads no pattern, so the
    // submenu does not open blank.
    ASSERT_EQ(menu[0].items.size(), 1u);
    EXPECT_FALSE(menu[0].items[0].enabled);
    EXPECT_EQ(menu[0].items[0].id, -1);
    const char* titles[] = {"Sidechain & Ducking", "Trance & Rhythmic Gates", "Filter Sweeps & Acid",
                            "Pitch & Arp Sequences", "Complex & Polyrhythms"};
    for (int c = 0; c < 5; ++c)
    {
        EXPECT_EQ(menu[(size_t)c + 1].title, titles[c]);
        ASSERT_EQ(menu[(size_t)c + 1].items.size(), 10u);
        // Ids run on across the categories. The third item of the second category is 1 * 10 + 2 +
        // 1 = 13, which is pattern 12, the one ticked below.
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(menu[(size_t)c + 1].items[(size_t)k].id, c * 10 + k + 1);
    }
    EXPECT_TRUE(menu[2].items[2].ticked);

    page->syncControlsFromEngine();
    page->patternBar.currentIsFavorite = true; // the bar flips its own heart before calling
    page->toggleCurrentFavorite();
    menu = page->buildPatternMenuModel();
    EXPECT_EQ(menu[0].title, juce::String::fromUTF8("\xe2\x99\xa5 FAVORITES (1)"));
    ASSERT_EQ(menu[0].items.size(), 1u);
    // The favourite has the same id as the entry in its category, so picking either one loads
    // pattern 12.
    EXPECT_EQ(menu[0].items[0].id, 13);
    EXPECT_TRUE(menu[0].items[0].text.endsWith(juce::String::fromUTF8("  \xe2\x99\xa5")));
    EXPECT_TRUE(menu[2].items[2].text.endsWith(juce::String::fromUTF8("  \xe2\x99\xa5")));
}

TEST_F(SequencerPageTest, HeartWritesTheFavouritesFileAndIgnoresCustomPatterns)
{
    orvelin::test::ScopedTemporaryHome home;
    engine().favoriteNames.clear();
    // Pattern 20 is marked before pattern 3, so the file is tested with more than one name, and
    // its order is checked against the names themselves.
    for (int index : {20, 3})
    {
        setPattern(index);
        page->patternBar.currentIsFavorite = true;
        page->toggleCurrentFavorite();
        EXPECT_TRUE(page->patternBar.currentIsFavorite);
    }
    const auto file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                          .getChildFile("Orvelin/sequencer_favorites.xml");
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    const auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "SEQUENCER_FAVORITES");
    juce::StringArray names;
    // Takes the name from the attribute, or from the element's text if there is no such attribute.
    for (auto* child : xml->getChildIterator())
        names.add(child->getStringAttribute("name", child->getAllSubText()));
    auto sorted = names;
    // `false` asks for a case-sensitive sort, and the file's order must match exactly that.
    sorted.sort(false);
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(names, sorted);

    // A custom pattern has no name to store. The page must take back the heart the bar has already
    // flipped, and the two stored favourites must stay as they are.
    setPattern(-1);
    page->patternBar.currentIsFavorite = true;
    page->toggleCurrentFavorite();
    EXPECT_FALSE(page->patternBar.currentIsFavorite) << "a custom pattern's heart stays empty";
    EXPECT_EQ(engine().favoriteNames.size(), 2u);
}

TEST_F(SequencerPageTest, AHeartTheDiskCannotKeepDoesNotFlipAndSaysWhy)
{
    orvelin::test::ScopedTemporaryHome home;
    engine().favoriteNames.clear();
    std::vector<juce::String> said;
    page->onFailure = [&](const juce::String& text) { said.push_back(text); };
    setPattern(20);
    {
        // The limit covers just the toggle and ends with this block, before any check runs, so
        // test output written to a file is not affected by it.
        orvelin::test::ScopedFileSizeLimit full(0);
        page->patternBar.currentIsFavorite = true; // the bar flips its own heart before calling
        page->toggleCurrentFavorite();
    }
    EXPECT_FALSE(page->patternBar.currentIsFavorite);
    // The name must leave memory again as well. Otherwise the menu would show a favourite that is
    // gone after a restart.
    EXPECT_TRUE(engine().favoriteNames.empty());
    const juce::String name = seq().patterns()[20].name;
    // Comparing the whole list also proves that the failure is told once and not repeated.
    EXPECT_EQ(said,
              std::vector<juce::String> {"COULD NOT WRITE FAVORITE PATTERN TO DISK: " + name + " (File too large)"});
}

TEST_F(SequencerPageTest, LabelsRateItemsAndTimer)
{
    const auto& labels = ShaperStepToolComponent::macroLabels();
    ASSERT_EQ(labels.size(), 10);
    EXPECT_EQ(labels[0], "RATE");
    EXPECT_EQ(labels[9], "DRY / WET");
    // The twelve ids run from 1 to 12, one above the rate index each item stands for.
    ASSERT_EQ(page->rateSelector.getNumItems(), 12);
    EXPECT_EQ(page->rateSelector.getItemText(0), "1/1 Bar");
    EXPECT_EQ(page->rateSelector.getItemId(0), 1);
    EXPECT_EQ(page->rateSelector.getItemText(11), "1/64");
    EXPECT_EQ(page->rateSelector.getItemId(11), 12);
    EXPECT_EQ(page->knobs[0].getProperties()["paramID"].toString(), "SEQ_SWING");

    // The timer runs only while the page is visible, so a hidden page costs no polling. An
    // interval of 33 ms gives about 30 ticks a second.
    page->setVisible(false);
    EXPECT_FALSE(page->isTimerRunning());
    page->setVisible(true);
    EXPECT_TRUE(page->isTimerRunning());
    EXPECT_EQ(page->getTimerInterval(), 33);
    page->setVisible(false);
    EXPECT_FALSE(page->isTimerRunning());
}

TEST_F(SequencerPageTest, PresetPatternShowsAfterTheNextBlockAndTick)
{
    page->setVisible(true);
    setPattern(0);
    page->syncControlsFromEngine();

    VynDSP::PresetData preset;
    preset.category = "SEQ";
    // Differs from pattern 0 loaded above, so the final checks cannot pass on what the page
    // already showed.
    preset.seqPattern = 27;
    processor->applyPresetDataToParameters(preset);
    // This early sync must not make the page believe it is up to date. If it did, the tick after
    // the block would skip the refresh and the old name would stay.
    page->syncControlsFromEngine(); // as the editor does, before the audio thread installs it
    // The pattern is installed while a block is processed, so the tick has to come after this for
    // the page to find number 27.
    orvelin::test::renderBlocks(*processor, 1, 512);
    page->timerCallback();
    EXPECT_EQ(seq().pattern(), 27);
    EXPECT_EQ(page->patternBar.presetName, juce::String::fromUTF8(seq().patterns()[27].name));
    // The length is read back from the parameter, which ties the lit button to the value the
    // preset's pattern has set.
    const int steps = static_cast<int>(param("SEQ_LENGTH"));
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(page->lengthButtons[k].getToggleState(), steps == 8 * static_cast<int>(k + 1));
}

} // namespace
