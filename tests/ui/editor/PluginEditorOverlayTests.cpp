/*
 * Drives an open editor through what it shows over or beside its panel: modulation rings, rack
 * meters, the knob readout, the MIDI learning menu and banner, file drops and the status line. The
 * tests call the editor's handlers directly and run timerCallback() by hand, which lets them count
 * ticks. Results are read back from the editor's fields, the processor's parameters and MIDI learn
 * table, and the pixels of painted images. A learning menu is a model built for one moment, so a
 * test builds it again after each change before it reads texts or ticks.
 */
#include "EditorTestSupport.h"
#include "FileSizeLimit.h"
#include "ProcessorProbe.h"
#include "ui/editor/KnobReadout.h"
#include "ui/look/ControlProperties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace orvelin::test::ui;
namespace props = VynUI::ControlProperties;

// Adds helpers for menus, files and presets to EditorTest, from which the tests take the processor
// and the calls that open and close the editor.
class PluginEditorOverlay : public EditorTest
{
protected:
    // Sub-menu items are found as well as top-level ones. The result points into the menu, so the
    // model must outlive it; null means that no entry has that text.
    static const VynUI::ControlMenuEntry* find(const VynUI::ControlMenuModel& menu, const juce::String& text)
    {
        return VynUI::findControlMenuEntry(menu, text);
    }

    // An ASSERT here returns from this helper only: a missing entry is recorded as a failure, but
    // the calling test carries on. Whether the entry is enabled is not checked.
    static void choose(const VynUI::ControlMenuModel& menu, const juce::String& text)
    {
        const auto* entry = find(menu, text);
        ASSERT_NE(entry, nullptr) << text;
        ASSERT_TRUE(static_cast<bool>(entry->action)) << text;
        entry->action();
    }

    // Lists texts in menu order, an entry before its sub-items. Comparing the whole list also
    // catches a tick that should not be there.
    static std::vector<juce::String> tickedItems(const VynUI::ControlMenuModel& menu)
    {
        std::vector<juce::String> ticked;
        for (const auto& entry : menu)
        {
            if (entry.ticked)
                ticked.push_back(entry.text);
            for (const auto& sub : entry.subItems)
                if (sub.ticked)
                    ticked.push_back(sub.text);
        }
        return ticked;
    }

    // A property that was never set is a void var, which converts to 0.0, so an untouched knob
    // reads as having no offset.
    static double modOffset(juce::Slider& knob) { return static_cast<double>(knob.getProperties()[props::modOffset]); }

    juce::File folder() const { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

    // Writes a tenth of a second of mono 16-bit tone: 4410 samples at 44100 Hz, which is 22 whole
    // cycles of 220 Hz at half scale. The writer owns the stream, and its destruction on return
    // completes the file before the caller gets to use it.
    juce::File writeWav(const juce::String& name)
    {
        const auto file = folder().getChildFile(name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> tone(1, 4410);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f * i / 44100.0f));
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
        return file;
    }

    // Copies the first presets of the manager under new names, so "Banked " with a count of 2
    // gives "Banked 0" and "Banked 1". The count must not exceed the number of presets held. The
    // name may lead into a subfolder, which has to exist beforehand.
    juce::File writeBank(const juce::String& name, int count, const juce::String& prefix)
    {
        std::vector<VynDSP::PresetData> presets;
        for (int i = 0; i < count; ++i)
        {
            presets.push_back(*processor.getPresetManager().getPreset(i));
            presets.back().name = prefix + juce::String(i);
        }
        const auto file = folder().getChildFile(name);
        EXPECT_TRUE(VynDSP::PresetManager::exportBankToFile(file, presets, "Drops"));
        return file;
    }

    // Goes by way of the preset's XML: each attribute of the root element becomes a string
    // property of the same name, while child elements are not carried over. The returned var holds
    // the reference that keeps the object alive.
    juce::var presetAsJson(const juce::String& name)
    {
        auto preset = *processor.getPresetManager().getPreset(0);
        preset.name = name;
        const auto xml = VynDSP::PresetManager::presetToXml(preset);
        auto* object = new juce::DynamicObject();
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            object->setProperty(xml->getAttributeName(i), xml->getAttributeValue(i));
        return juce::var(object);
    }

    juce::File writeText(const juce::String& name, const juce::String& text)
    {
        const auto file = folder().getChildFile(name);
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    int presetCount() const { return processor.getPresetManager().getNumPresets(); }
};

TEST_F(PluginEditorOverlay, TimerMirrorsRoutesAndModulationRingsPastTheirThresholds)
{
    auto& e = openEditor();
    auto* toggle = dynamic_cast<VynUI::LfoRouteToggle*>(e.getPanelControl("SYNTH_VCO2_LFO_ROUTE"));
    ASSERT_NE(toggle, nullptr);
    auto* route = processor.getValueTreeState().getRawParameterValue("SYNTH_VCO2_LFO_ROUTE");
    // Storing into the atomic bypasses the parameter's own range, so the timer meets values no
    // control would send: 9.0 has to show as 2 and -3.0 as 0. Neighbouring rows expect different
    // states, so an update that is skipped shows up as a failure.
    for (const auto& [raw, state] : {std::pair {2.7f, 2}, {-0.5f, 0}, {1.2f, 1}, {-3.0f, 0}, {9.0f, 2}})
    {
        route->store(raw);
        e.timerCallback();
        EXPECT_EQ(toggle->routeState, state) << raw;
    }

    // Steps of 0.005 reach the ring only once they add up past 0.008.
    auto& cutoff = *e.getPanelSlider("SYNTH_VCF_CUTOFF");
    auto& detune = *e.getPanelSlider("SYNTH_VCO1_DETUNE");
    // m1 and m2 are the modulation values handed to the display; ring1 and ring2 are the offsets
    // the knobs should carry after the tick.
    struct Step
    {
        float m1, m2;
        double ring1, ring2;
    };
    // The change is measured from the offset last shown, not from the last tick. 0.010 is shown
    // because it is 0.010 away from 0; 0.015 is only 0.005 from that and is held back; 0.020 is
    // 0.010 away and gets through. In the last row both values move by 0.005 or less, so both
    // rings stay.
    const Step steps[] = {
        {0.005f, 0.0f, 0.0, 0.0},     {0.010f, 0.0f, 0.010, 0.0},     {0.015f, 0.0f, 0.010, 0.0},
        {0.020f, -0.5f, 0.020, -0.5}, {0.024f, -0.495f, 0.020, -0.5},
    };
    for (const auto& step : steps)
    {
        // Slot 0 feeds the cutoff rings of both the SYNTH and the BRASS section, slot 1 the detune
        // ring.
        ProcessorProbe::modulationDisplay(processor)[0] = step.m1;
        ProcessorProbe::modulationDisplay(processor)[1] = step.m2;
        e.timerCallback();
        EXPECT_NEAR(modOffset(cutoff), step.ring1, 1e-6) << step.m1;
        EXPECT_NEAR(modOffset(*e.getPanelSlider("BRASS_VCF_CUTOFF")), step.ring1, 1e-6) << step.m1;
        EXPECT_NEAR(modOffset(detune), step.ring2, 1e-6) << step.m2;
    }
}

TEST_F(PluginEditorOverlay, RackMetersAreWrittenOnlyWhileTheRackPageIsOpen)
{
    auto& e = openEditor();
    auto& canvas = e.fxRackView->canvas;
    // Planted values: with the page closed a tick must leave the tape level at 0.7, although the
    // engine's own level is 0.
    canvas.tapeDriveLevel = 0.7f;
    canvas.compressorGainReductionDb = 0.03f;
    e.timerCallback();
    EXPECT_EQ(canvas.tapeDriveLevel, 0.7f);

    // Nothing in the rack drives the meters: the tape needle falls back, while a reduction
    // within 0.05 dB of the engine's is left as it was.
    e.setFxRackViewActive(true);
    e.timerCallback();
    EXPECT_EQ(canvas.tapeDriveLevel, 0.0f);
    EXPECT_EQ(canvas.compressorGainReductionDb, 0.03f);
    // The engine reports no reduction. The 0.03 above lay within 0.05 of that and was kept; 3.0
    // lies well outside, so the next tick overwrites it with 0.
    canvas.compressorGainReductionDb = 3.0f;
    e.timerCallback();
    EXPECT_EQ(canvas.compressorGainReductionDb, 0.0f);
}

TEST_F(PluginEditorOverlay, ReadoutFollowsPressDragAndWheel)
{
    auto& e = openEditor();
    auto& knob = *e.getPanelSlider("SYNTH_VCF_CUTOFF");
    ASSERT_TRUE(knob.isRotary());
    // Plants a mutation origin, both the flag and an entry in the map, so that the press below can
    // be seen to clear the two of them.
    ProcessorProbe::mutationOriginValid(processor) = true;
    ProcessorProbe::mutationOrigin(processor)["SYNTH_VCF_CUTOFF"] = 1.0f;

    // The editor's handler is called directly with an event that belongs to the knob. The readout
    // then follows activeKnob, which is set by the press and cleared by the release.
    e.mouseDown(mouseEventAt(knob, {5, 5}));
    EXPECT_EQ(e.mainContent.activeKnob.getComponent(), &knob);
    EXPECT_FALSE(ProcessorProbe::mutationOriginValid(processor));
    EXPECT_TRUE(ProcessorProbe::mutationOrigin(processor).empty());
    EXPECT_FALSE(e.mainContent.getReadoutBounds().isEmpty());
    e.mouseUp(mouseEventAt(knob, {5, 5}));
    EXPECT_EQ(e.mainContent.activeKnob.getComponent(), nullptr);

    // A wheel readout lasts 15 ticks and ignores the release of a button.
    e.mouseWheelMove(mouseEventAt(knob, {5, 5}), {});
    e.mouseUp(mouseEventAt(knob, {5, 5}));
    // Ticks 1 to 14 must leave the readout up; the fifteenth, after the loop, takes it down. The
    // release before the loop must not have shortened this.
    for (int tick = 1; tick < 15; ++tick)
    {
        e.timerCallback();
        ASSERT_EQ(e.mainContent.activeKnob.getComponent(), &knob) << tick;
    }
    e.timerCallback();
    EXPECT_EQ(e.mainContent.activeKnob.getComponent(), nullptr);

    // A stepped selector gets no popup, but the touch still drops the mutation origin.
    juce::Slider* selector = nullptr;
    // Keeps the last visible slider that is not rotary. Which one it is does not matter, only that
    // there is one.
    for (auto* child : e.mainContent.getChildren())
        if (auto* s = dynamic_cast<juce::Slider*>(child); s != nullptr && !s->isRotary() && s->isVisible())
            selector = s;
    ASSERT_NE(selector, nullptr);
    ProcessorProbe::mutationOriginValid(processor) = true;
    e.mouseDown(mouseEventAt(*selector, {2, 2}));
    // The drag is sent too, because a readout could otherwise still be opened by the movement
    // after a press that rightly opened none.
    e.mouseDrag(mouseEventAt(*selector, {3, 2}));
    EXPECT_EQ(e.mainContent.activeKnob.getComponent(), nullptr);
    EXPECT_FALSE(ProcessorProbe::mutationOriginValid(processor));
}

TEST_F(PluginEditorOverlay, EachPressOnTheEditorIsItsOwnUndoStep)
{
    auto& e = openEditor();
    auto& cutoff = *e.getPanelSlider("SYNTH_VCF_CUTOFF");
    auto& reso = *e.getPanelSlider("SYNTH_VCF_RESO");
    // Flushes parameter values still waiting to reach the tree. Otherwise the flush after the
    // first gesture could record them along with it, and the undo steps would no longer match the
    // gestures.
    processor.getValueTreeState().copyState();
    const double cutoffBefore = cutoff.getValue();
    const double resoBefore = reso.getValue();
    ASSERT_FALSE(processor.getUndoManager().canUndo());

    // Two gestures, each a press and a move of its own knob.
    e.mouseDown(mouseEventAt(cutoff, {5, 5}));
    // The synchronous notification passes the new value on to the parameter before the next line
    // copies the state.
    cutoff.setValue(cutoff.getMaximum(), juce::sendNotificationSync);
    processor.getValueTreeState().copyState(); // the tree takes the value in as its timer would
    e.mouseUp(mouseEventAt(cutoff, {5, 5}));
    // Unless a new transaction starts between the two changes, the undo manager puts both in one
    // step, and the first undo below would take back the cutoff as well.
    e.mouseDown(mouseEventAt(reso, {5, 5}));
    reso.setValue(reso.getMaximum(), juce::sendNotificationSync);
    processor.getValueTreeState().copyState();
    e.mouseUp(mouseEventAt(reso, {5, 5}));
    // Had a knob started at its maximum, setValue would have changed nothing and the undo checks
    // would prove nothing.
    ASSERT_NE(cutoff.getValue(), cutoffBefore);
    ASSERT_NE(reso.getValue(), resoBefore);

    // One undo takes back the second gesture only; the next one the first; the start stays.
    e.undo();
    EXPECT_DOUBLE_EQ(reso.getValue(), resoBefore);
    EXPECT_EQ(cutoff.getValue(), cutoff.getMaximum());
    e.undo();
    EXPECT_DOUBLE_EQ(cutoff.getValue(), cutoffBefore);
    EXPECT_FALSE(processor.getUndoManager().canUndo());
}

TEST_F(PluginEditorOverlay, PopupIsDrawnBesideTheKnob)
{
    auto& e = openEditor();
    auto& knob = *e.getPanelSlider("SYNTH_VCF_CUTOFF");
    e.mouseDown(mouseEventAt(knob, {5, 5}));
    const auto box = e.mainContent.getReadoutBounds();
    // The knob's area is converted to the content component's coordinates, those of the readout
    // box. The box then has to start 4 pixels to the right of the knob.
    const auto knobArea = e.mainContent.getLocalArea(&knob, knob.getLocalBounds()).toFloat();
    EXPECT_EQ(box.getX(), knobArea.getRight() + 4.0f);

    // The image starts out fully transparent and only paintOverChildren() draws on it, so a pixel
    // with any alpha was painted by the overlay.
    juce::Image image(juce::Image::ARGB, MainContentComponent::canvasWidth, MainContentComponent::canvasHeight, true);
    {
        juce::Graphics g(image);
        e.mainContent.paintOverChildren(g);
    }
    // The amber outline round the popup's dark body, and nothing elsewhere.
    const auto popup = image.getClippedImage(box.expanded(2.0f).getSmallestIntegerContainer());
    // Faint edge pixels are left out by the alpha limit. The rest are compared as opaque colours,
    // so that the blending of the outline does not count as a difference in hue.
    const auto amber = [](juce::Colour c)
    { return c.getAlpha() > 100 && colourDistance(c.withAlpha(1.0f), juce::Colour(0xfff59e0b)) < 60; };
    EXPECT_GT(countPixels(popup, amber), 40);
    EXPECT_LE(colourDistance(pixelAt(image, box.getX() + 3.0f, box.getBottom() - 3.0f).withAlpha(1.0f),
                             juce::Colour(0xff0c0e13)),
              16);
    // The crop is the box grown by 2 pixels to take in its outline. If the whole image has no more
    // painted pixels than the crop, nothing was drawn outside it.
    EXPECT_EQ(countPixels(image, [](juce::Colour c) { return c.getAlpha() > 0; }),
              countPixels(popup, [](juce::Colour c) { return c.getAlpha() > 0; }));
    e.mouseUp(mouseEventAt(knob, {5, 5}));
    juce::Image after(juce::Image::ARGB, MainContentComponent::canvasWidth, MainContentComponent::canvasHeight, true);
    {
        juce::Graphics g(after);
        e.mainContent.paintOverChildren(g);
    }
    EXPECT_TRUE(isTransparent(after));
}

TEST_F(PluginEditorOverlay, RightClickOpensTheLearningMenuExceptOnTheScopePage)
{
    auto& e = openEditor();
    auto& knob = *e.getPanelSlider("SYNTH_VCF_CUTOFF");
    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    // dismissAllActiveMenus() tells whether a menu was open. Clearing leftovers first makes the
    // answers below speak for this test's clicks alone.
    juce::PopupMenu::dismissAllActiveMenus();

    // Control is the command key on Linux, not a popup-menu click.
    e.mouseDown(mouseEventAt(
        knob, {5, 5}, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());

    e.setOscilloscopeViewActive(true);
    e.mouseDown(mouseEventAt(knob, {5, 5}, right));
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());

    e.setOscilloscopeViewActive(false);
    // Skipping only here lets the two checks that no menu opens run without a display as well.
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "no display to open a menu on";
    e.mouseDown(mouseEventAt(knob, {5, 5}, right));
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F(PluginEditorOverlay, LearningMenuFollowsTheTable)
{
    auto& e = openEditor();
    const juce::String cutoff = "SYNTH_VCF_CUTOFF", resonance = "SYNTH_VCF_RESO";
    const auto name = processor.getValueTreeState().getParameter(cutoff)->getName(64);

    auto menu = e.buildMidiLearnMenu(cutoff);
    // Without an assignment the menu has just the title, the learn item and the list of
    // controllers: no range items, no removal and no ticks.
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].text, "MIDI Learn: " + name);
    EXPECT_EQ(menu[1].text, "Learn MIDI CC");
    EXPECT_EQ(menu[2].text, "Quick CC Assignment");
    EXPECT_EQ(menu[2].subItems.size(), 9u);
    EXPECT_TRUE(tickedItems(menu).empty());

    choose(menu, "Expression (CC 11)");
    menu = e.buildMidiLearnMenu(cutoff);
    EXPECT_NE(find(menu, "Re-Learn MIDI CC (Current: CC 11)"), nullptr);
    EXPECT_NE(find(menu, "Remove CC Assignment"), nullptr);
    // A fresh assignment starts at full range, so two ticks are expected: one for the range and
    // one for the controller.
    EXPECT_EQ(tickedItems(menu), (std::vector<juce::String> {"Full Range (0% -> 100%)", "Expression (CC 11)"}));

    choose(menu, "Inverted Range (100% -> 0%)");
    const auto mapping = processor.getMidiLearn().getMapping(11);
    EXPECT_EQ(mapping.paramID, cutoff);
    EXPECT_TRUE(mapping.inverted);
    // Inversion is a flag of its own; the limits stay 0 and 1 and are not swapped.
    EXPECT_EQ(mapping.minValue, 0.0f);
    EXPECT_EQ(mapping.maxValue, 1.0f);
    EXPECT_EQ(tickedItems(e.buildMidiLearnMenu(cutoff)),
              (std::vector<juce::String> {"Inverted Range (100% -> 0%)", "Expression (CC 11)"}));

    // CC 11 moves to another parameter: the first is free again.
    choose(e.buildMidiLearnMenu(resonance), "Expression (CC 11)");
    EXPECT_NE(find(e.buildMidiLearnMenu(cutoff), "Learn MIDI CC"), nullptr);
    EXPECT_EQ(find(e.buildMidiLearnMenu(cutoff), "Remove CC Assignment"), nullptr);

    // Learning pending here shows the waiting line; choosing learn elsewhere moves it there.
    choose(e.buildMidiLearnMenu(cutoff), "Learn MIDI CC");
    menu = e.buildMidiLearnMenu(cutoff);
    // find() points into the menu, so this entry is looked up in the named model. The temporary
    // menus in the neighbouring checks live only to the end of their statement, which is enough
    // for a comparison with null.
    const auto* waiting = find(menu, ">> Waiting for MIDI CC... (move a hardware knob or fader)");
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->enabled);
    EXPECT_NE(find(menu, "Cancel MIDI Learn"), nullptr);
    // Resonance still holds CC 11, so its item reads Re-Learn. Choosing it replaces the pending
    // cutoff instead of queueing behind it.
    choose(e.buildMidiLearnMenu(resonance), "Re-Learn MIDI CC (Current: CC 11)");
    EXPECT_EQ(processor.getMidiLearn().getPendingParamID(), resonance);
    EXPECT_NE(find(e.buildMidiLearnMenu(cutoff), "Learn MIDI CC"), nullptr);
    choose(e.buildMidiLearnMenu(resonance), "Cancel MIDI Learn");
    EXPECT_FALSE(processor.getMidiLearn().isLearning.load());

    choose(e.buildMidiLearnMenu(resonance), "Remove CC Assignment");
    // -1 means that no controller is assigned to the parameter.
    EXPECT_EQ(processor.getMidiLearn().getControllerFor(resonance), -1);

    // An ID without a parameter behind it appears in the title as it stands, in place of a name.
    EXPECT_EQ(e.buildMidiLearnMenu("NO_SUCH_PARAM")[0].text, "MIDI Learn: NO_SUCH_PARAM");

    // An action chosen after the editor closed does nothing.
    const auto late = e.buildMidiLearnMenu(cutoff);
    // The model is kept while its editor goes away. choose() still requires the action to be
    // callable, so it must notice by itself that the editor is gone; the processor lives on and
    // would show a learn that was started.
    closeEditor();
    choose(late, "Learn MIDI CC");
    EXPECT_FALSE(processor.getMidiLearn().isLearning.load());
}

// Under ThreadSanitizer: the audio thread completes learns and applies controllers while the
// menu's actions edit the table.
TEST_F(PluginEditorOverlay, MenuActionsRaceTheAudioThreadSafely)
{
    auto& e = openEditor();
    std::atomic<bool> stop {false};
    std::thread audio(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                processor.getMidiLearn().applyDeferredControllers();
                // Cycles through controllers 20 to 23 and values 0 to 127. None of these is CC 16,
                // which the menu assigns below, so learns completed here and choices made there
                // compete for the same parameters under different controllers.
                processor.getMidiLearn().processMidiController(20 + i % 4, i % 128);
            }
        });
    const juce::String ids[] = {"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO", "SYNTH_EG_ATTACK"};
    for (int round = 0; round < 300; ++round)
    {
        const auto& id = ids[round % 3];
        auto menu = e.buildMidiLearnMenu(id);
        // The item may be missing without anything being wrong: a parameter that already has a
        // controller offers Re-Learn instead.
        if (const auto* learn = find(menu, "Learn MIDI CC"))
            learn->action();
        choose(e.buildMidiLearnMenu(id), "General Slider 1 (CC 16)");
        // The range items appear only once a controller is assigned, so CC 16 has to be chosen
        // first and the menu built again.
        choose(e.buildMidiLearnMenu(id), "Upper Half (50% -> 100%)");
        if (round % 5 == 0)
            choose(e.buildMidiLearnMenu(id), "Remove CC Assignment");
        // Ends a learn that the audio thread has not completed, so that it is not carried into the
        // next round.
        e.cancelMidiLearn();
    }
    stop = true;
    // The thread must be joined before its std::thread object is destroyed, which would otherwise
    // terminate the program, and before the table is read for the final check.
    audio.join();
    // Which assignments survive depends on timing, so only their form is checked: no controller
    // may be left with a range that is not finite.
    for (int cc = 0; cc < 128; ++cc)
    {
        const auto mapping = processor.getMidiLearn().getMapping(cc);
        EXPECT_TRUE(std::isfinite(mapping.minValue) && std::isfinite(mapping.maxValue)) << cc;
    }
}

TEST_F(PluginEditorOverlay, DropsTakeTheFirstFileTheEditorKnows)
{
    auto& e = openEditor();
    const auto wav = writeWav("x.wav");
    const auto xml = writeText("notes.xml", "<a/>");

    // The XML file is listed first and yet the sample is the one taken, so the order of the files
    // alone does not decide.
    e.filesDropped({xml.getFullPathName(), wav.getFullPathName()}, 10, 10);
    EXPECT_EQ(e.statusText, "Analyzing audio sample: x.wav");
    EXPECT_EQ(e.statusTicks, 40);

    // The bank is taken; the sample behind it is not.
    e.statusText = {};
    // Starts from zero, since a sample match would set the ticks. Finding them still at zero shows
    // that the wav was left alone.
    e.statusTicks = 0;
    const int before = presetCount();
    e.filesDropped({writeBank("set.vynbank", 2, "Banked ").getFullPathName(), wav.getFullPathName()}, 0, 0);
    EXPECT_EQ(presetCount(), before + 2);
    EXPECT_EQ(e.statusTicks, 0);

    // JSON: an object with "presets" is a bank; a preset object goes to the single-preset reader.
    juce::Array<juce::var> two {presetAsJson("Json A"), presetAsJson("Json B")};
    // The object is reference counted and belongs to the var made from it in the drop below. It is
    // freed when that statement ends and must not be used afterwards.
    auto* bank = new juce::DynamicObject();
    bank->setProperty("presets", two);
    int count = presetCount();
    e.filesDropped({writeText("bank.json", juce::JSON::toString(juce::var(bank))).getFullPathName()}, 0, 0);
    EXPECT_EQ(presetCount(), count + 2);
    count = presetCount();
    e.filesDropped({writeText("one.orvelin", juce::JSON::toString(presetAsJson("Json C"))).getFullPathName()}, 0, 0);
    EXPECT_EQ(presetCount(), count + 1);
    // A single preset is not just added to the list but also becomes the current program.
    EXPECT_EQ(processor.getProgramName(processor.getCurrentProgram()), "Json C");

    // Files that hold no preset change nothing and say so.
    auto* empty = new juce::DynamicObject();
    empty->setProperty("presets", juce::Array<juce::var>());
    // Four ways to hold no preset: a bank whose list is empty, JSON that does not parse, JSON that
    // is an array and not an object, and a bank file with plain text in it.
    for (const auto& [fileName, text] :
         {std::pair<juce::String, juce::String> {"empty.json", juce::JSON::toString(juce::var(empty))},
          {"broken.json", "{ not json"},
          {"list.json", "[1, 2, 3]"},
          {"bad.vynbank", "garbage"}})
    {
        count = presetCount();
        // Reset for each file, so that the 90 ticks have to come from this drop and not from the
        // one before.
        e.statusTicks = 0;
        e.filesDropped({writeText(fileName, text).getFullPathName()}, 0, 0);
        EXPECT_EQ(presetCount(), count) << fileName;
        EXPECT_TRUE(e.statusText.startsWith("Preset import failed")) << fileName;
        EXPECT_EQ(e.statusTicks, 90) << fileName;
    }

    // A folder imports the files directly inside it.
    const auto dir = folder().getChildFile("drops");
    ASSERT_TRUE(dir.createDirectory());
    writeBank("drops/more.vynbank", 3, "Folder ");
    count = presetCount();
    e.filesDropped({dir.getFullPathName()}, 0, 0);
    EXPECT_EQ(presetCount(), count + 3);

    // An audio file that cannot be opened is reported, not announced as analysed.
    e.filesDropped({folder().getChildFile("missing.wav").getFullPathName()}, 0, 0);
    // The name alone gets the file picked as audio; the failure comes only when it is opened.
    EXPECT_TRUE(e.statusText.startsWith("Audio Clone Failed")) << e.statusText;
}

TEST_F(PluginEditorOverlay, AnImportThatCannotBeStoredSaysSo)
{
    auto& e = openEditor();
    const auto bank = writeBank("kept.vynbank", 2, "Unsaved ");
    const auto dir = folder().getChildFile("more");
    ASSERT_TRUE(dir.createDirectory());
    writeBank("more/inside.vynbank", 1, "Inside ");

    // A plain file where the product folder belongs: no preset file can be written.
    const auto product = VynDSP::PresetManager::productFolder();
    // Deleting succeeds as well when nothing is there. The parent is then created, because the
    // blocking file needs a folder to lie in.
    ASSERT_TRUE(product.deleteRecursively());
    ASSERT_TRUE(product.getParentDirectory().createDirectory());
    // With a file in the folder's place, creating anything below that path fails for every user,
    // including one whom file permissions would not stop.
    ASSERT_TRUE(product.replaceWithText("in the way"));
    for (const auto& dropped : {bank, dir})
    {
        const int count = presetCount();
        e.statusText = {};
        e.filesDropped({dropped.getFullPathName()}, 0, 0);
        // The presets are in the list in memory although they could not be written, so the message
        // is about saving and not about the import.
        EXPECT_GT(presetCount(), count) << dropped.getFileName();
        EXPECT_TRUE(e.statusText.startsWith("Preset import not saved")) << e.statusText;
    }

    // With the obstacle gone the same bank imports and saves without a word: success leaves the
    // status line empty.
    ASSERT_TRUE(product.deleteFile());
    e.statusText = {};
    e.filesDropped({bank.getFullPathName()}, 0, 0);
    EXPECT_EQ(e.statusText, juce::String());
}

// The bar's heart and the pages' hearts show their failures on the one status line.
TEST_F(PluginEditorOverlay, AFavouriteTheDiskCannotKeepIsReportedOnTheStatusLine)
{
    orvelin::test::ScopedTemporaryHome home;
    auto& e = openEditor();
    // Puts a named chain in the rack; the failure message checked below quotes its name.
    e.fxRackView->selectFactoryPreset(0);
    // Clears the line first, so that the text comes from this click. The limit of 0 bytes holds
    // only until the lambda returns, and the text is returned as a copy.
    const auto saidAfter = [&](const std::function<void()>& click)
    {
        e.statusText = {};
        orvelin::test::ScopedFileSizeLimit full(0);
        click();
        return e.statusText;
    };
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE(saidAfter(
                    [&] {
                        e.presetBar.mouseDown(mouseEventAt(e.presetBar, {45.0f, 14.0f}, left));
                    })
                    .startsWith("COULD NOT WRITE FAVORITE TO DISK: "));
    // Compared in full to show that the system's reason follows in brackets; the other two
    // messages are checked by their beginning only.
    EXPECT_EQ(saidAfter([&] { e.fxRackView->toggleCurrentFavorite(); }),
              "COULD NOT WRITE FAVORITE CHAIN TO DISK: Warm Tape & Opto Glue (File too large)");
    EXPECT_TRUE(saidAfter([&] { e.seqView->toggleCurrentFavorite(); })
                    .startsWith("COULD NOT WRITE FAVORITE PATTERN TO DISK: "));
    EXPECT_EQ(e.statusTicks, 90);
}

TEST_F(PluginEditorOverlay, OnlyAudioDragsShowTheOverlay)
{
    auto& e = openEditor();
    const auto dir = folder().getChildFile("presets");
    ASSERT_TRUE(dir.createDirectory());
    struct Row
    {
        juce::StringArray files;
        bool interested, overlay;
    };
    // Interest and overlay are separate answers: folders and preset files are accepted, but only
    // audio raises the overlay. In the last row the audio file stands behind a text file and has
    // an upper-case extension. The test creates none of the /tmp files, so the name has to be
    // enough, while the folder has to exist to count as one.
    const Row rows[] = {
        {{}, false, false},
        {{dir.getFullPathName()}, true, false},
        {{"/tmp/a.json"}, true, false},
        {{"/tmp/a.xml"}, true, false},
        {{"/tmp/a.txt"}, false, false},
        {{"/tmp/a.txt", dir.getFullPathName(), "/tmp/B.FLAC"}, true, true},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(e.isInterestedInFileDrag(row.files), row.interested) << row.files.joinIntoString(",");
        e.fileDragEnter(row.files, 0, 0);
        EXPECT_EQ(e.dragHover, row.overlay) << row.files.joinIntoString(",");
        e.fileDragExit(row.files);
        EXPECT_FALSE(e.dragHover);
    }
    e.fileDragEnter({"/tmp/a.wav"}, 0, 0);
    // A drop arrives here without a fileDragExit() before it. The overlay must go even though the
    // dropped file is of no use.
    e.filesDropped({"/tmp/a.txt"}, 0, 0);
    EXPECT_FALSE(e.dragHover);
}

TEST_F(PluginEditorOverlay, BannerOverlayAndStatusShareTheTop)
{
    auto& e = openEditor();
    const auto green = [](juce::Colour c) { return colourDistance(c, juce::Colour(0xff10b981)) < 40; };
    // Paints the editor anew at each call and keeps the top 40 rows, where the status message is
    // drawn in green.
    const auto topStrip = [&]
    {
        auto image = paintToImage(e);
        return image.getClippedImage({0, 0, image.getWidth(), 40});
    };

    e.statusText = "Analyzing audio sample: x.wav";
    // One tick left: the message is still painted now and is gone after a single timer call.
    e.statusTicks = 1;
    EXPECT_GT(countPixels(topStrip(), green), 20);
    e.timerCallback();
    EXPECT_EQ(e.statusTicks, 0);
    EXPECT_EQ(countPixels(topStrip(), green), 0);

    processor.getMidiLearn().startLearning("SYNTH_VCF_CUTOFF");
    e.timerCallback();
    EXPECT_EQ(e.getLearningBannerText(),
              "[MIDI LEARN ACTIVE] Move a hardware knob/fader to assign \"" +
                  processor.getValueTreeState().getParameter("SYNTH_VCF_CUTOFF")->getName(64) +
                  "\" (Right-click to cancel)");
    processor.getMidiLearn().startLearning("NO_SUCH_PARAM");
    // The text is worked out from the learn table on request and so is right at once; the banner
    // component takes it over only at the next tick.
    EXPECT_TRUE(e.getLearningBannerText().contains("\"NO_SUCH_PARAM\""));
    e.timerCallback();
    EXPECT_EQ(e.learningBanner.getText(), e.getLearningBannerText());

    // Learning and a drag together: banner and overlay, no status message.
    e.statusTicks = 30;
    e.fileDragEnter({"/tmp/a.wav"}, 0, 0);
    const auto image = paintToImage(e);
    EXPECT_LE(colourDistance(pixelAt(image, 130.0f, 10.0f), juce::Colour(0xff121318)), 20);
    EXPECT_LE(colourDistance(pixelAt(image, 40.0f, image.getHeight() / 2.0f), juce::Colour(0xff090a0f)), 20);
    // The status still has ticks left, so the lack of green shows that it is being held back and
    // has not run out.
    EXPECT_EQ(countPixels(image.getClippedImage({0, 0, image.getWidth(), 40}), green), 0);
    e.fileDragExit({});
    processor.getMidiLearn().cancelLearning();
}

// The banner lies over the top row's page buttons: the clicks that land on it are its own, a
// right-click on it or Escape ends learning, and nothing hidden under it is pressed through it.
TEST_F(PluginEditorOverlay, LearningBannerTakesItsClicksAndCancels)
{
    auto& e = openEditor();
    e.setVisible(true); // as in a window: what the mouse finds under a point
    auto& banner = e.learningBanner;
    const auto seq = e.getLocalArea(&e.seqPageButton, e.seqPageButton.getLocalBounds());
    // A point that lies on both the SEQ button and the banner's box, so the same click can be
    // tried with the banner hidden and shown. The assertion below makes sure that the two really
    // overlap.
    const auto under = seq.getIntersection(VynUI::LearningBanner::boxFor(e.getLocalBounds())).getCentre();
    ASSERT_FALSE(seq.getIntersection(VynUI::LearningBanner::boxFor(e.getLocalBounds())).isEmpty());
    EXPECT_EQ(e.getComponentAt(under), &e.seqPageButton);
    // The same point in the banner's own coordinates, for the events sent to it directly.
    const auto onBanner = banner.getLocalPoint(&e, under).toFloat();
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    auto& table = processor.getMidiLearn();

    e.startMidiLearn("SYNTH_VCF_CUTOFF");
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.getText(), e.getLearningBannerText());
    EXPECT_EQ(e.getComponentAt(under), &banner);

    // A plain click is taken and changes nothing; a right-click ends learning and the button
    // is within reach again.
    banner.mouseDown(mouseEventAt(banner, onBanner, left));
    EXPECT_TRUE(table.isLearning.load());
    EXPECT_FALSE(e.seqViewActive);
    banner.mouseDown(mouseEventAt(banner, onBanner, right));
    EXPECT_FALSE(table.isLearning.load());
    EXPECT_FALSE(e.seqViewActive);
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(e.getComponentAt(under), &e.seqPageButton);

    // Escape ends learning before anything else it does.
    e.startMidiLearn("SYNTH_VCF_RESO");
    EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(table.isLearning.load());
    EXPECT_FALSE(banner.isVisible());
    // With learning over and nothing else to close, a second Escape is not taken, so the key is
    // left for others.
    EXPECT_FALSE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));

    // A controller that completes the learn (on the audio thread) takes the banner away at the
    // next tick.
    e.startMidiLearn("SYNTH_VCF_RESO");
    // Called on the test's own thread in place of the audio callback. It ends the learn in the
    // table, and the tick that follows brings the banner into line.
    table.processMidiController(20, 64);
    e.timerCallback();
    EXPECT_FALSE(banner.isVisible());
}
} // namespace
