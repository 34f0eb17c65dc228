// Undo and redo from the editor: one undo takes back exactly the last edit, whole, and redo
// brings it back; what shows, what sounds and what is saved agree after either.

#include "EditorTestSupport.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace
{
using namespace orvelin::test::ui;

// What a user sees, hears and saves that an edit can change, one text per item.
using Facts = std::map<juce::String, juce::String>;

Facts factsOf(VynAudioProcessor& p)
{
    Facts facts;
    auto& link = p.getEditorLink();
    // Every parameter but the pads' own positions, which follow their targets and are written
    // without notice when a pad takes new targets.
    for (auto* parameter : p.getParameters())
        if (const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            ranged != nullptr && !ranged->paramID.startsWith("PERF_PAD"))
            facts["parameter " + ranged->paramID] = ranged->getCurrentValueAsText();
    const int program = link.getCurrentProgram();
    facts["program"] = juce::String(program) + " " + p.getProgramName(program);
    facts["output trim"] = juce::String(ProcessorProbe::presetGainTrim(p).load(), 5);
    const auto& source = link.rackSource();
    facts["rack source"] = juce::String(static_cast<int>(source.kind())) + " " + source.name() +
                           (link.rackChangedSinceSource() ? " *" : "");
    for (int position = 0; position < VynDSP::FXRackEngine::numSlots; ++position)
        facts["rack order"] << link.rackSlotAt(position) << " ";
    for (int pad = 0; pad < EditorLink::numPads; ++pad)
        facts["pad " + juce::String(pad + 1)] = link.perfPadTarget(pad, true) + " / " + link.perfPadTarget(pad, false);
    const auto steps = link.sequencer().capture();
    facts["pattern"] = juce::String(steps.pattern);
    for (int i = 0; i < steps.count; ++i)
        facts["steps"] << juce::String(steps.levels[i], 3) << ":" << steps.shapes[i] << (steps.gates[i] ? "+ " : "- ");
    for (const auto& band : link.equalizerBands())
        if (band.active)
            facts["equalizer"] << static_cast<int>(band.type) << "/" << juce::String(band.freqHz, 1) << "/"
                               << juce::String(band.gainDb, 2) << "/" << juce::String(band.q, 2)
                               << (band.enabled ? " " : " off ");
    return facts;
}

// What the editor shows of them: the program's name, the rack's chain name, the pattern's name
// and the pads' axis buttons.
// Read after the editor's and the SEQ page's timers ran, as they do many times a second, and
// with the rack's chain name as the rack page shows it once open.
Facts shownBy(VynAudioProcessorEditor& e)
{
    static_cast<juce::Timer&>(e).timerCallback();
    static_cast<juce::Timer&>(*e.seqView).timerCallback();
    e.fxRackView->followRackSource();
    Facts facts;
    facts["preset bar"] = e.presetBar.presetName;
    facts["rack capsule"] = e.fxRackView->presetBar.presetName;
    facts["pattern bar"] = e.seqView->patternBar.presetName;
    for (int pad = 0; pad < EditorLink::numPads; ++pad)
        facts["pad buttons " + juce::String(pad + 1)] = e.performView->getPad(pad).xButton->getButtonText() + " " +
                                                        e.performView->getPad(pad).yButton->getButtonText();
    return facts;
}

// The items that differ, for a failure's message.
std::string differences(const Facts& expected, const Facts& actual)
{
    std::string text;
    for (const auto& [key, value] : expected)
    {
        const auto found = actual.find(key);
        const auto other = found == actual.end() ? juce::String("(missing)") : found->second;
        if (other != value)
            text += "\n  " + key.toStdString() + ": expected [" + value.toStdString() + "] got [" +
                    other.toStdString() + "]";
    }
    return text;
}

Facts factsAfterRestoring(VynAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    VynAudioProcessor restored;
    restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    return factsOf(restored);
}

class EditorUndo : public UiTest
{
public:
    void TearDown() override
    {
        closeEditor();
        UiTest::TearDown();
    }

    void openSession()
    {
        closeEditor();
        processor = std::make_unique<VynAudioProcessor>();
        editor.reset(dynamic_cast<VynAudioProcessorEditor*>(processor->createEditorIfNeeded()));
        ASSERT_NE(editor, nullptr);
    }

    void closeEditor()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted(editor.get());
        editor.reset();
        processor.reset();
    }

    EditorLink& link() { return processor->getEditorLink(); }

    // A press of the mouse as JUCE delivers it: first to the control, then to the editor, which
    // listens to every control; then the drag and the release, the same way.
    void press(juce::Component& control, juce::Point<float> at, std::optional<juce::Point<float>> dragTo = {})
    {
        const auto down = mouseEventAt(control, at, juce::ModifierKeys::leftButtonModifier);
        control.mouseDown(down);
        editor->mouseDown(down);
        const auto end = dragTo.value_or(at);
        if (dragTo)
        {
            const auto drag = mouseEventAt(control, end, juce::ModifierKeys::leftButtonModifier);
            control.mouseDrag(drag);
            editor->mouseDrag(drag);
        }
        const auto up = mouseEventAt(control, end);
        control.mouseUp(up);
        editor->mouseUp(up);
    }

    // A press on a control that acts on its own: on release (a button), through a menu it opens,
    // or, `onPress`, on the press itself, before the editor hears of the press.
    void click(juce::Component& control, const std::function<void()>& action, bool onPress = false)
    {
        const auto down = mouseEventAt(control, {2.0f, 2.0f}, juce::ModifierKeys::leftButtonModifier);
        if (onPress)
            action();
        editor->mouseDown(down);
        if (!onPress)
            action();
        editor->mouseUp(mouseEventAt(control, {2.0f, 2.0f}));
    }

    // A turn of the wheel, to the control and then to the editor, as JUCE delivers it.
    void wheel(juce::Component& control, float deltaY)
    {
        const auto at = mouseEventAt(control, {control.getWidth() / 2.0f, control.getHeight() / 2.0f});
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        control.mouseWheelMove(at, details);
        editor->mouseWheelMove(at, details);
    }

    VynUI::OscilloscopeComponent& openEqualizer()
    {
        editor->setOscilloscopeViewActive(true);
        auto& scope = *editor->oscilloscopeView;
        scope.viewMode = VynUI::OscilloscopeComponent::eqView;
        paintToImage(scope); // lays out the plot
        return scope;
    }

    // The end of the message that made a change: what is queued then runs, and with it the
    // recording of what the change did, without waiting for any timer.
    static void messageDone() { orvelin::test::runMessageLoopFor(0); }

    void setParameter(const char* id, float plain)
    {
        auto* parameter = processor->getValueTreeState().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }

    // An edit before the one under test, in a step of its own: a knob turned and a step drawn.
    void editBefore()
    {
        auto& cutoff = *editor->getPanelSlider("SYNTH_VCF_CUTOFF");
        const auto down = mouseEventAt(cutoff, {5.0f, 5.0f}, juce::ModifierKeys::leftButtonModifier);
        cutoff.mouseDown(down);
        editor->mouseDown(down);
        cutoff.setValue(cutoff.getValue() + 2.4, juce::sendNotificationSync);
        link().noteEdit(EditedState::sequencer);
        link().sequencer().setLevel(0, 0.25f);
        link().sequencer().setLevel(1, 0.75f);
        editor->mouseUp(mouseEventAt(cutoff, {5.0f, 5.0f}));
        messageDone();
    }

    orvelin::test::ScopedTemporaryHome home;
    std::unique_ptr<VynAudioProcessor> processor;
    std::unique_ptr<VynAudioProcessorEditor> editor;
};

using Edit = std::function<void(EditorUndo&)>;
using SeqPage = VynUI::ShaperStepToolComponent;

// A click on one of the SEQ page's header buttons.
Edit seqHeaderClick(juce::TextButton SeqPage::*button, void (SeqPage::*action)())
{
    return [button, action](EditorUndo& t)
    {
        t.editor->setSeqViewActive(true);
        auto& page = *t.editor->seqView;
        t.click(page.*button, [&] { (page.*action)(); });
        t.messageDone();
    };
}

int programNamed(VynAudioProcessor& p, const juce::String& start)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName(i).startsWith(start))
            return i;
    return -1;
}

// Each kind of edit, taken back by one undo (and brought back by one redo): every parameter, the
// program, the rack's chain name and order, the pads' targets, the steps and the equalizer are
// as they were before it (after it), the edit before it stays, and a processor that restores the
// state saved then holds the same.
TEST_F(EditorUndo, OneUndoTakesBackExactlyTheLastEditAndRedoBringsItBack)
{
    struct Row
    {
        const char* what;
        Edit edit;
    };
    const Row rows[] = {
        {"pad 2 dragged to its upper right",
         [](EditorUndo& t)
         {
             t.editor->setPerformViewActive(true);
             auto& page = *t.editor->performView;
             const auto area = page.getPad(1).padArea;
             t.press(page, area.getCentre(), area.getTopRight());
             t.messageDone();
         }},
        {"next program by key", [](EditorUndo& t) { ASSERT_TRUE(t.editor->keyPressed(juce::KeyPress('n', 0, 'n'))); }},
        {"next program by the preset bar's arrow",
         [](EditorUndo& t)
         {
             // The bar changes the program on the press itself, before the editor hears of it.
             auto& bar = t.editor->presetBar;
             t.press(bar, {static_cast<float>(bar.getWidth()) - 8.0f, static_cast<float>(bar.getHeight()) / 2.0f});
             t.messageDone();
         }},
        {"program chosen in the browser",
         [](EditorUndo& t)
         {
             t.editor->setPerformViewActive(true);
             auto& browser = *t.editor->presetBrowser;
             browser.updateFilteredList();
             const int wanted = programNamed(*t.processor, "SEQ 01");
             const auto& rows = browser.getFilteredIndices();
             const auto row = std::find(rows.begin(), rows.end(), wanted) - rows.begin();
             ASSERT_LT(row, static_cast<long>(rows.size()));
             t.click(browser,
                     [&] {
                         browser.listBoxItemClicked(static_cast<int>(row), mouseEventAt(browser, {200.0f, 5.0f}));
                     });
         }},
        {"program set by the host",
         [](EditorUndo& t) { t.processor->setCurrentProgram(programNamed(*t.processor, "SEQ 01")); }},
        {"next pattern by the pattern bar's arrow",
         [](EditorUndo& t)
         {
             t.editor->setSeqViewActive(true);
             auto& page = *t.editor->seqView;
             // The bar steps on the press itself, before the editor hears of it.
             t.click(
                 page.patternBar, [&] { page.nextPattern(); }, true);
             t.messageDone();
         }},
        {"pattern chosen from the pattern menu",
         [](EditorUndo& t)
         {
             t.editor->setSeqViewActive(true);
             auto& page = *t.editor->seqView;
             t.click(page.patternBar, [] {});
             page.handlePatternMenuResult(22);
             t.messageDone();
         }},
        {"chain stepped on the rack's capsule",
         [](EditorUndo& t)
         {
             t.editor->setFxRackViewActive(true);
             auto& rack = *t.editor->fxRackView;
             t.click(
                 rack.presetBar, [&] { rack.navigatePresetDelta(1); }, true);
             t.messageDone();
         }},
        {"chain stepped by the wheel on the rack's capsule",
         [](EditorUndo& t)
         {
             t.editor->setFxRackViewActive(true);
             t.wheel(t.editor->fxRackView->presetBar, -1.0f);
             t.wheel(t.editor->fxRackView->presetBar, -1.0f);
             t.messageDone();
         }},
        {"step drawn",
         [](EditorUndo& t)
         {
             t.editor->setSeqViewActive(true);
             auto& page = *t.editor->seqView;
             const auto grid = page.gridBounds;
             const juce::Point<float> from {grid.getX() + 10.0f, grid.getY() + 40.0f};
             t.press(page, from, from.translated(grid.getWidth() * 0.3f, 60.0f));
             t.messageDone();
         }},
        {"INVERT", seqHeaderClick(&SeqPage::invertButton, &SeqPage::invertSteps)},
        {"REVERSE", seqHeaderClick(&SeqPage::reverseButton, &SeqPage::reverseSteps)},
        {"CLEAR", seqHeaderClick(&SeqPage::clearButton, &SeqPage::clearSteps)},
        {"rack slot dragged to another place",
         [](EditorUndo& t)
         {
             t.editor->setFxRackViewActive(true);
             auto& canvas = t.editor->fxRackView->canvas;
             const float w = static_cast<float>(canvas.getWidth()), h = static_cast<float>(canvas.getHeight());
             const float y = (VynUI::ModularRackCanvas::dragBandTop + VynUI::ModularRackCanvas::dragBandBottom) / 2.0f;
             t.press(canvas, {canvas.getSlotBounds(0, w, h).getCentreX(), y},
                     juce::Point<float> {canvas.getSlotBounds(3, w, h).getCentreX(), y});
             t.messageDone();
         }},
        {"equalizer band added",
         [](EditorUndo& t)
         {
             auto& scope = t.openEqualizer();
             const juce::Point<float> at {scope.frequencyToX(1000.0f), scope.gainToY(6.0f)};
             t.click(scope, [&] { scope.handleAddOrResetBandDoubleClick(at); });
             t.messageDone();
         }},
        {"equalizer band moved",
         [](EditorUndo& t)
         {
             auto& scope = t.openEqualizer();
             const auto& band = t.link().equalizerBands()[2];
             const juce::Point<float> node {scope.frequencyToX(band.freqHz), scope.gainToY(band.gainDb)};
             t.press(scope, node, node.translated(80.0f, -50.0f));
             t.messageDone();
         }},
        {"equalizer band removed",
         [](EditorUndo& t)
         {
             auto& scope = t.openEqualizer();
             const auto& band = t.link().equalizerBands()[2];
             t.press(scope, {scope.frequencyToX(band.freqHz), scope.gainToY(band.gainDb)});
             t.messageDone();
             ASSERT_TRUE(scope.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
             t.messageDone();
         }},
        {"pad target chosen from the menu",
         [](EditorUndo& t)
         {
             t.editor->setPerformViewActive(true);
             auto& page = *t.editor->performView;
             const auto ids = page.buildParamMenu(1, true).paramIDsByItem;
             const auto delayMix =
                 std::find_if(ids.begin(), ids.end(), [](const auto& item) { return item.second == "DELAY_MIX"; });
             ASSERT_NE(delayMix, ids.end());
             t.click(*page.getPad(1).xButton, [&] { page.handleParamMenuResult(1, true, delayMix->first, ids); });
             t.messageDone();
         }},
    };

    for (const auto& row : rows)
        for (const bool redo : {false, true})
        {
            SCOPED_TRACE(juce::String(row.what) + (redo ? ", undo then redo" : ", undo"));
            openSession();
            editBefore();
            const auto before = factsOf(*processor);
            const auto shownBefore = shownBy(*editor);
            row.edit(*this);
            const auto after = factsOf(*processor);
            const auto shownAfter = shownBy(*editor);
            ASSERT_TRUE(before != after) << "the edit changed nothing";

            editor->undo();
            EXPECT_TRUE(factsOf(*processor) == before) << differences(before, factsOf(*processor));
            EXPECT_TRUE(shownBy(*editor) == shownBefore) << differences(shownBefore, shownBy(*editor));
            if (redo)
            {
                editor->redo();
                EXPECT_TRUE(factsOf(*processor) == after) << differences(after, factsOf(*processor));
                EXPECT_TRUE(shownBy(*editor) == shownAfter) << differences(shownAfter, shownBy(*editor));
            }
            const auto& expected = redo ? after : before;
            const auto restored = factsAfterRestoring(*processor);
            EXPECT_TRUE(restored == expected) << differences(expected, restored);
        }
}

// The fast cases: undo follows a change before anything took it into the history (the tree's
// timer has not run, nor has the message that made it ended). Undo takes back that change first.
TEST_F(EditorUndo, UndoRightAfterAChangeTakesBackThatChange)
{
    openSession();
    editBefore();
    const auto turned = factsOf(*processor);
    auto& pingPong = *editor->getPanelButton("DELAY_PINGPONG");
    const bool wasOn = pingPong.getToggleState();
    click(pingPong, [&] { pingPong.setToggleState(!wasOn, juce::sendNotificationSync); });
    const auto clicked = factsOf(*processor);
    ASSERT_TRUE(clicked != turned);

    editor->undo();
    EXPECT_TRUE(factsOf(*processor) == turned) << differences(turned, factsOf(*processor));
    EXPECT_EQ(pingPong.getToggleState(), wasOn);
    editor->redo();
    EXPECT_TRUE(factsOf(*processor) == clicked) << differences(clicked, factsOf(*processor));
}

// Two clicks in a row, each before the tree's timer could have run: each is a step of its own.
TEST_F(EditorUndo, EachOfTwoQuickClicksIsAStepOfItsOwn)
{
    openSession();
    const auto start = factsOf(*processor);
    const auto toggle = [this](const char* id)
    {
        auto& button = *editor->getPanelButton(id);
        click(button, [&] { button.setToggleState(!button.getToggleState(), juce::sendNotificationSync); });
        messageDone();
    };
    toggle("DELAY_PINGPONG");
    const auto first = factsOf(*processor);
    toggle("DELAY_VIBRATO_ON");
    ASSERT_TRUE(factsOf(*processor) != first);

    editor->undo();
    EXPECT_TRUE(factsOf(*processor) == first) << differences(first, factsOf(*processor));
    editor->undo();
    EXPECT_TRUE(factsOf(*processor) == start) << differences(start, factsOf(*processor));
}

// Pad 2 on Default drives X-Mod and Filter FM. A drag and one undo: the readout and the saved
// state hold the targets' own values again, not the pad's restored position relayed onto them.
TEST_F(EditorUndo, UndoingAPadDragRestoresItsTargetsAsTheyWere)
{
    openSession();
    editor->setPerformViewActive(true);
    auto& page = *editor->performView;
    const auto readout = [&page]
    {
        const auto& pad = page.getPad(1);
        return page.getParamDisplayText(pad.xParamID, pad.x) + " / " + page.getParamDisplayText(pad.yParamID, pad.y);
    };
    ASSERT_EQ(page.getPad(1).xParamID, "SYNTH_CROSS_MOD");
    ASSERT_EQ(page.getPad(1).yParamID, "SYNTH_FILTER_FM");
    const auto shown = readout();
    const auto before = factsOf(*processor);

    const auto area = page.getPad(1).padArea;
    press(page, area.getCentre(), area.getTopRight());
    const auto dragged = readout();
    ASSERT_NE(dragged, shown);

    editor->undo();
    page.timerCallback();
    EXPECT_EQ(readout(), shown);
    EXPECT_TRUE(factsAfterRestoring(*processor) == before) << differences(before, factsAfterRestoring(*processor));
    editor->redo();
    page.timerCallback();
    EXPECT_EQ(readout(), dragged);
}

} // namespace
