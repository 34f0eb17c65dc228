#include "EditorTestSupport.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace orvelin::test::ui;

class PluginEditorShell : public EditorTest
{
protected:
    bool param(const char* id) { return *processor.getValueTreeState().getRawParameterValue(id) > 0.5f; }
    float plain(const char* id) { return processor.getValueTreeState().getRawParameterValue(id)->load(); }

    static const VynUI::ControlMenuEntry& entry(const VynUI::ControlMenuModel& menu, const juce::String& text)
    {
        const auto* found = VynUI::findControlMenuEntry(menu, text);
        if (found == nullptr)
            throw std::runtime_error(("no menu entry " + text).toStdString());
        return *found;
    }

    // A click as the button makes it: the state flips first, then the handler runs.
    static void click(juce::Button& button)
    {
        button.setToggleState(!button.getToggleState(), juce::dontSendNotification);
        ASSERT_TRUE(static_cast<bool>(button.onClick));
        button.onClick();
    }
};

// One table of steps through the page model; after each step the flags, the lit buttons, the
// shown pages, the browser and the panel's controls must agree.
TEST_F(PluginEditorShell, PagesBrowserAndButtonsMoveTogether)
{
    auto& e = openEditor();
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool zen, seq, fx, scope, perform, browser;
    };
    const Step steps[] = {
        {"a new editor", [] {}, false, false, false, false, false, false},
        {"open SEQ", [&] { e.setSeqViewActive(true); }, false, true, false, false, false, false},
        {"FX button", [&] { click(e.fxPageButton); }, false, false, true, false, false, false},
        {"browse", [&] { e.toggleBrowser(); }, false, false, false, false, false, true},
        {"browse again", [&] { e.toggleBrowser(); }, false, false, false, false, false, false},
        {"Perform button", [&] { click(e.performPageButton); }, false, false, false, false, true, false},
        {"browse over Perform", [&] { e.toggleBrowser(); }, false, false, false, false, true, true},
        {"close the browser", [&] { e.toggleBrowser(); }, false, false, false, false, true, false},
        {"browse again", [&] { e.toggleBrowser(); }, false, false, false, false, true, true},
        {"open SEQ over the browser", [&] { e.setSeqViewActive(true); }, false, true, false, false, false, false},
        {"Zen button", [&] { click(e.zenPageButton); }, true, false, false, false, false, false},
        {"scope button", [&] { click(e.scopePageButton); }, false, false, false, true, false, false},
        {"scope button again", [&] { click(e.scopePageButton); }, false, false, false, false, false, false},
        {"Zen closes itself", [&] { e.setZenViewActive(true), e.zenView->onClose(); }, false, false, false, false,
         false, false},
    };
    for (const auto& step : steps)
    {
        step.act();
        const bool flags[] = {e.zenViewActive, e.seqViewActive, e.fxRackViewActive, e.oscilloscopeViewActive,
                              e.performViewActive};
        const bool expected[] = {step.zen, step.seq, step.fx, step.scope, step.perform};
        juce::Button* buttons[] = {&e.zenPageButton, &e.seqPageButton, &e.fxPageButton, &e.scopePageButton,
                                   &e.performPageButton};
        juce::Component* pages[] = {e.zenView.get(), e.seqView.get(), e.fxRackView.get(), e.oscilloscopeView.get(),
                                    e.performView.get()};
        bool anyOpen = false;
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(flags[i], expected[i]) << step.what << ", page " << i;
            EXPECT_EQ(buttons[i]->getToggleState(), flags[i]) << step.what << ", button " << i;
            EXPECT_EQ(pages[i]->isVisible(), flags[i]) << step.what << ", page " << i;
            anyOpen = anyOpen || flags[i];
        }
        EXPECT_EQ(e.presetBrowser->isVisible(), step.browser) << step.what;
        EXPECT_EQ(e.presetBar.browserOpen, step.browser) << step.what;
        EXPECT_EQ(e.getPanelControl("TOTAL_VOLUME")->isVisible(), !anyOpen) << step.what;
        EXPECT_EQ(e.oscTabs[0].isVisible(), !anyOpen) << step.what;
    }
}

TEST_F(PluginEditorShell, APageNotCreatedIsSwitchedByFlagAndButtonOnly)
{
    auto& e = openEditor();
    e.zenView.reset();
    e.setZenViewActive(true);
    EXPECT_TRUE(e.zenViewActive);
    EXPECT_TRUE(e.zenPageButton.getToggleState());
    EXPECT_FALSE(e.getPanelControl("TOTAL_VOLUME")->isVisible());
    e.setSeqViewActive(true);
    EXPECT_FALSE(e.zenViewActive);
    EXPECT_FALSE(e.zenPageButton.getToggleState());
}

// The zoom menu's tick names the size the editor has, however it came by it.
TEST_F(PluginEditorShell, ZoomItemsSizeTheEditorAndTickTheSizeItHas)
{
    auto& e = openEditor();
    const auto ticked = [&e]
    {
        std::vector<juce::String> items;
        const auto menu = e.buildControlMenu(); // outlives the loop: entry() refers into it
        for (const auto& item : entry(menu, "Interface Scale / Zoom").subItems)
            if (item.ticked)
                items.push_back(item.text);
        return items;
    };
    using Texts = std::vector<juce::String>;

    // A fresh processor opens at the panel's own size, the one the menu calls 100%.
    EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(0, 0, 1560, 720));
    EXPECT_EQ(ticked(), Texts {"100% (Standard 1080p)"});

    entry(e.buildControlMenu(), "125% (Comfort)").action();
    EXPECT_EQ(e.getWidth(), 1950);
    EXPECT_EQ(e.getHeight(), 900);
    EXPECT_EQ(ticked(), Texts {"125% (Comfort)"});
    // The same choice again changes nothing.
    entry(e.buildControlMenu(), "125% (Comfort)").action();
    EXPECT_EQ(e.getBounds().getWidth(), 1950);

    // The window's corner: the tick follows the size, and a size no item offers ticks none.
    e.setSize(2340, 1080);
    EXPECT_EQ(ticked(), Texts {"150% (2K / 1440p)"});
    EXPECT_EQ(processor.getEditorLink().editorWidth(), 2340);
    e.setSize(1540, 711);
    EXPECT_EQ(ticked(), Texts {});
}

TEST_F(PluginEditorShell, TabLightsSwitchOscillatorsAndLfos)
{
    auto& e = openEditor();
    ASSERT_TRUE(param("SYNTH_VCO2_ON"));
    // The LED zone flips the oscillator without choosing its tab.
    e.oscTabs[1].onPowerToggle();
    EXPECT_FALSE(param("SYNTH_VCO2_ON"));
    EXPECT_FALSE(e.oscTabs[1].powered);
    EXPECT_EQ(e.currentOscTab, 0);
    e.oscTabs[1].onPowerToggle();
    EXPECT_TRUE(param("SYNTH_VCO2_ON"));
    EXPECT_TRUE(e.oscTabs[1].powered);

    // Choosing a silent oscillator's tab switches it on; oscillator 1 is never switched on so.
    setParameter("SYNTH_VCO2_ON", 0.0f);
    setParameter("SYNTH_VCO1_ON", 0.0f);
    e.oscTabs[1].onSelect();
    EXPECT_EQ(e.currentOscTab, 1);
    EXPECT_TRUE(e.oscTabs[1].selected);
    EXPECT_TRUE(param("SYNTH_VCO2_ON"));
    e.oscTabs[0].onSelect();
    EXPECT_EQ(e.currentOscTab, 0);
    EXPECT_FALSE(param("SYNTH_VCO1_ON"));
    EXPECT_FALSE(e.oscTabs[0].powered);

    setParameter("LFO2_ON", 0.0f);
    e.lfoTabs[1].onPowerToggle();
    EXPECT_TRUE(param("LFO2_ON"));
    EXPECT_TRUE(e.lfoTabs[1].powered);
    EXPECT_EQ(e.currentLfoTab, 0);

    // The LFO clock switch swaps the rate knob of its strip.
    auto* sync = e.getPanelButton("LFO_SYNC");
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(e.getPanelControl("LFO_SPEED")->isVisible());
    sync->setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(param("LFO_SYNC"));
    EXPECT_TRUE(e.getPanelControl("LFO_SYNC_RATE")->isVisible());
    EXPECT_FALSE(e.getPanelControl("LFO_SPEED")->isVisible());

    auto* arpSync = e.getPanelButton("ARP_SYNC");
    const bool wasSynced = arpSync->getToggleState();
    arpSync->setToggleState(!wasSynced, juce::sendNotificationSync);
    EXPECT_EQ(e.getPanelControl("ARP_RATE_SYNC")->isVisible(), !wasSynced);
    EXPECT_EQ(e.getPanelControl("ARP_RATE_FREE")->isVisible(), wasSynced);
}

TEST_F(PluginEditorShell, RouteTogglesAndWaveformDisplaysWriteTheirParameters)
{
    auto& e = openEditor();
    auto* route = dynamic_cast<VynUI::LfoRouteToggle*>(e.getPanelControl("SYNTH_VCO1_LFO_ROUTE"));
    ASSERT_NE(route, nullptr);
    route->onRouteChanged(2);
    EXPECT_FLOAT_EQ(plain("SYNTH_VCO1_LFO_ROUTE"), 2.0f);
    EXPECT_TRUE(param("SYNTH_VCO1_LFO_ON"));
    route->onRouteChanged(0);
    EXPECT_FLOAT_EQ(plain("SYNTH_VCO1_LFO_ROUTE"), 0.0f);
    EXPECT_FALSE(param("SYNTH_VCO1_LFO_ON"));

    for (int osc = 0; osc < 3; ++osc)
    {
        const int wave = 7 + osc * 11;
        e.waveformDisplays[static_cast<size_t>(osc)].onWaveChanged(wave);
        const auto id = "SYNTH_VCO" + juce::String(osc + 1) + "_WAVE";
        EXPECT_FLOAT_EQ(plain(id.toRawUTF8()), static_cast<float>(wave)) << id;
    }
}

// Records what the undo manager does with it.
struct CountingAction : juce::UndoableAction
{
    explicit CountingAction(int& performedCount, int& undoneCount) : performed(performedCount), undone(undoneCount) {}
    bool perform() override { return ++performed > 0; }
    bool undo() override { return ++undone > 0; }
    int& performed;
    int& undone;
};

TEST_F(PluginEditorShell, KeysUndoRedoStepProgramsAndCloseTheBrowser)
{
    auto& e = openEditor();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    enum Effect
    {
        undo,
        redo,
        back,
        forward,
        none
    };
    struct Row
    {
        const char* what;
        juce::KeyPress key;
        Effect effect;
    };
    const Row rows[] = {
        {"Ctrl+Z", juce::KeyPress('z', ctrl, 'z'), undo},
        {"Ctrl+Shift+Z", juce::KeyPress('Z', ctrl | shift, 'Z'), redo},
        {"Ctrl+Y", juce::KeyPress('y', ctrl, 'y'), redo},
        {"Left", juce::KeyPress(juce::KeyPress::leftKey), back},
        {"Up", juce::KeyPress(juce::KeyPress::upKey), back},
        {"p", juce::KeyPress('p', 0, 'p'), back},
        {"P", juce::KeyPress('p', shift, 'P'), back},
        {"[", juce::KeyPress('[', 0, '['), back},
        {"Right", juce::KeyPress(juce::KeyPress::rightKey), forward},
        {"Down", juce::KeyPress(juce::KeyPress::downKey), forward},
        {"n", juce::KeyPress('n', 0, 'n'), forward},
        {"N", juce::KeyPress('n', shift, 'N'), forward},
        {"]", juce::KeyPress(']', 0, ']'), forward},
        {"q", juce::KeyPress('q', 0, 'q'), none},
        {"Escape, browser hidden", juce::KeyPress(juce::KeyPress::escapeKey), none},
    };
    for (const auto& row : rows)
    {
        int performed = 0, undone = 0;
        // A program change is an undo step of its own: taken before the history is set up.
        processor.setCurrentProgram(5);
        processor.getUndoManager().clearUndoHistory();
        processor.getUndoManager().beginNewTransaction();
        processor.getUndoManager().perform(new CountingAction(performed, undone));
        processor.getUndoManager().beginNewTransaction();
        if (row.effect == redo)
            processor.getUndoManager().undo();
        e.presetBar.updateFromProcessor();
        const int performedBefore = performed, undoneBefore = undone;

        EXPECT_EQ(e.keyPressed(row.key), row.effect != none) << row.what;
        EXPECT_EQ(undone - undoneBefore, row.effect == undo ? 1 : 0) << row.what;
        EXPECT_EQ(performed - performedBefore, row.effect == redo ? 1 : 0) << row.what;
        const int program = row.effect == back ? 4 : row.effect == forward ? 6 : 5;
        EXPECT_EQ(processor.getCurrentProgram(), program) << row.what;
        EXPECT_EQ(e.presetBar.presetName, processor.getPresetManager().getPreset(program)->name) << row.what;
    }
    processor.getUndoManager().clearUndoHistory();

    // Escape is taken only while the browser shows, and closes it; stepping refreshes its list.
    e.toggleBrowser();
    EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(e.presetBrowser->isVisible());
    EXPECT_FALSE(e.presetBar.browserOpen);
    EXPECT_FALSE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
}

TEST_F(PluginEditorShell, ControlMenuItemsAndTheirHandlers)
{
    auto& e = openEditor();
    processor.getUndoManager().clearUndoHistory();
    auto menu = e.buildControlMenu();
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front().kind, VynUI::ControlMenuEntry::Kind::header);
    EXPECT_EQ(menu.front().text, "ORVELIN / CONTROL");
    EXPECT_EQ(entry(menu, "Interface Scale / Zoom").subItems.size(), 5u);
    EXPECT_FALSE(entry(menu, "Undo (Ctrl+Z)").enabled);
    EXPECT_FALSE(entry(menu, "Redo (Ctrl+Shift+Z)").enabled);
    // The popup shows the model entry for entry, sub-menu included.
    const auto popup = VynUI::toPopupMenu(menu, e.derurodLookAndFeel);
    size_t index = 0;
    for (juce::PopupMenu::MenuItemIterator it(popup); it.next(); ++index)
    {
        ASSERT_LT(index, menu.size());
        const auto& item = it.getItem();
        const auto& model = menu[index];
        EXPECT_EQ(item.isSeparator, model.kind == VynUI::ControlMenuEntry::Kind::separator) << index;
        EXPECT_EQ(item.isSectionHeader, model.kind == VynUI::ControlMenuEntry::Kind::header) << index;
        EXPECT_EQ(item.text, model.text) << index;
        EXPECT_EQ(item.isEnabled, model.enabled) << index;
        EXPECT_EQ(item.isTicked, model.ticked) << index;
        if (model.kind == VynUI::ControlMenuEntry::Kind::subMenu)
        {
            ASSERT_NE(item.subMenu, nullptr);
            EXPECT_EQ(item.subMenu->getNumItems(), 5);
        }
    }
    EXPECT_EQ(index, menu.size());

    // Undo and redo through the menu.
    int performed = 0, undone = 0;
    processor.getUndoManager().beginNewTransaction();
    processor.getUndoManager().perform(new CountingAction(performed, undone));
    processor.getUndoManager().beginNewTransaction();
    menu = e.buildControlMenu();
    EXPECT_TRUE(entry(menu, "Undo (Ctrl+Z)").enabled);
    EXPECT_FALSE(entry(menu, "Undo (Ctrl+Z)").ticked);
    entry(menu, "Undo (Ctrl+Z)").action();
    EXPECT_EQ(undone, 1);
    menu = e.buildControlMenu();
    EXPECT_TRUE(entry(menu, "Redo (Ctrl+Shift+Z)").enabled);
    entry(menu, "Redo (Ctrl+Shift+Z)").action();
    EXPECT_EQ(performed, 2);
    processor.getUndoManager().clearUndoHistory();

    // The console item is ticked by the parameter and flips it.
    const juce::String console = "Master Console Saturation (analog glue)";
    ASSERT_TRUE(param("MASTER_CONSOLE"));
    menu = e.buildControlMenu();
    EXPECT_TRUE(entry(menu, console).ticked);
    EXPECT_TRUE(entry(menu, console).enabled);
    entry(menu, console).action();
    EXPECT_FALSE(param("MASTER_CONSOLE"));
    menu = e.buildControlMenu();
    EXPECT_FALSE(entry(menu, console).ticked);
    entry(menu, console).action();
    EXPECT_TRUE(param("MASTER_CONSOLE"));

    // The drawer item shows and hides the drawer.
    const juce::String mpe = "POLY-AFTERTOUCH / MPE...";
    EXPECT_FALSE(entry(e.buildControlMenu(), mpe).ticked);
    entry(e.buildControlMenu(), mpe).action();
    EXPECT_TRUE(e.mpeDrawer->isVisible());
    EXPECT_TRUE(entry(e.buildControlMenu(), mpe).ticked);
    entry(e.buildControlMenu(), mpe).action();
    EXPECT_FALSE(e.mpeDrawer->isVisible());

    // The four page items toggle their pages; Perform has none.
    struct PageItem
    {
        const char* text;
        const bool& flag;
    };
    const PageItem pages[] = {{"FX Rack View", e.fxRackViewActive},
                              {"Shaper Step Sequencer", e.seqViewActive},
                              {"Oscilloscope / Spectrum", e.oscilloscopeViewActive},
                              {"Zen Performance Cover", e.zenViewActive}};
    for (const auto& page : pages)
    {
        EXPECT_FALSE(entry(e.buildControlMenu(), page.text).ticked) << page.text;
        entry(e.buildControlMenu(), page.text).action();
        EXPECT_TRUE(page.flag) << page.text;
        EXPECT_TRUE(entry(e.buildControlMenu(), page.text).ticked) << page.text;
        entry(e.buildControlMenu(), page.text).action();
        EXPECT_FALSE(page.flag) << page.text;
    }
    EXPECT_EQ(VynUI::findControlMenuEntry(e.buildControlMenu(), "Perform XY"), nullptr);
}

TEST_F(PluginEditorShell, MenuItemsChosenAfterTheEditorClosedDoNothing)
{
    auto& e = openEditor();
    e.setSize(1560, 720);
    const auto menu = e.buildControlMenu();
    closeEditor();
    const juce::String console = "Master Console Saturation (analog glue)";
    for (const char* text :
         {"75% (Compact)", "200% (4K Ultra-HD)", "POLY-AFTERTOUCH / MPE...", "FX Rack View", "Shaper Step Sequencer",
          "Oscilloscope / Spectrum", "Zen Performance Cover", "Undo (Ctrl+Z)", "Redo (Ctrl+Shift+Z)"})
        entry(menu, text).action();
    EXPECT_EQ(processor.getEditorLink().editorWidth(), 1560);
    EXPECT_EQ(processor.getEditorLink().editorHeight(), 720);
    // The console item works on the parameter, which outlives the editor.
    entry(menu, console).action();
    EXPECT_FALSE(param("MASTER_CONSOLE"));
}

TEST_F(PluginEditorShell, SampleMatchStatusRestartsWithEachResult)
{
    auto& e = openEditor();
    VynDSP::SampleAnalysisResult failed;
    failed.errorMessage = "file is silent";
    ProcessorProbe::onSampleMatchComplete(processor)(failed);
    EXPECT_EQ(e.statusText, "Audio Clone Failed: file is silent");
    EXPECT_EQ(e.statusTicks, 90);
    e.statusTicks = 12; // as if the timer had counted part of it down
    VynDSP::SampleAnalysisResult matched;
    matched.success = true;
    ProcessorProbe::onSampleMatchComplete(processor)(matched);
    EXPECT_EQ(e.statusText, "High-Precision Audio Clone: " + matched.getSummary());
    EXPECT_EQ(e.statusTicks, 120);
    e.statusTicks = 3;
    ProcessorProbe::onSampleMatchComplete(processor)(failed);
    EXPECT_EQ(e.statusTicks, 90);
}

// A job still running when the editor closes delivers its result to the processor alone.
TEST_F(PluginEditorShell, AResultAfterTheEditorClosedReachesNoEditor)
{
    const auto file = juce::File::createTempFile(".wav");
    file.replaceWithText("not audio");
    openEditor();
    ASSERT_TRUE(processor.matchSampleFromFile(file));
    closeEditor();
    orvelin::test::runMessagesUntil([this]
                                    { return ProcessorProbe::lastMatchResult(processor).errorMessage.isNotEmpty(); });
    EXPECT_FALSE(static_cast<bool>(ProcessorProbe::onSampleMatchComplete(processor)));
    EXPECT_FALSE(ProcessorProbe::lastMatchResult(processor).success);
    file.deleteFile();
}
} // namespace

// In a real window the shortcuts answer without a click on the panel: the editor takes the
// keyboard focus when its window becomes active, at start and after a file was dropped on it
// while another window was active, whose match is then one Ctrl+Z away.
TEST_F(PluginEditorShell, ShortcutsAnswerInAnActiveWindowWithoutAClick)
{
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "keyboard focus needs a window (Xvfb is not installed)";
    auto& e = openEditor();
    // As the standalone application holds it: the editor is the content of a document window,
    // which takes the focus itself when it is activated.
    juce::DocumentWindow window("Orvelin", juce::Colours::black, 0, true);
    window.setContentNonOwned(&e, true);
    window.setVisible(true);
    juce::DocumentWindow other("Other", juce::Colours::black, 0, true);
    other.setBounds(0, 0, 200, 100);
    other.setVisible(true);

    // Activation is what a window manager does on a click on the title bar or a switch of
    // windows; the private display has no window manager, so the test asks for it.
    const auto activate = [](juce::DocumentWindow& w)
    {
        for (int tries = 0; tries < 50 && !w.getPeer()->isFocused(); ++tries)
        {
            w.toFront(true);
            orvelin::test::runMessageLoopFor(20);
        }
        orvelin::test::runMessageLoopFor(50);
        return w.getPeer()->isFocused();
    };
    // A key as the window's peer delivers it: to the focused component, then up its parents.
    const auto press = [&window](const juce::KeyPress& key) { return window.getPeer()->handleKeyPress(key); };
    const juce::KeyPress ctrlZ('z', juce::ModifierKeys::ctrlModifier, 'z');

    processor.setCurrentProgram(0);
    processor.getUndoManager().clearUndoHistory();
    if (!activate(window))
        GTEST_SKIP() << "the private display gave no window the keyboard focus";
    EXPECT_TRUE(e.hasKeyboardFocus(true));
    // Each step by key is an undo step of its own.
    for (const int program : {1, 2})
    {
        EXPECT_TRUE(press(juce::KeyPress('n', 0, 'n')));
        EXPECT_EQ(processor.getCurrentProgram(), program);
    }
    for (const int program : {1, 0})
    {
        EXPECT_TRUE(press(ctrlZ));
        EXPECT_EQ(processor.getCurrentProgram(), program);
    }

    ASSERT_TRUE(activate(other));
    juce::TemporaryFile sample(".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(sample.getFile()), 44100.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        juce::AudioBuffer<float> tone(1, 22050);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * i / 44100.0f));
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    e.filesDropped({sample.getFile().getFullPathName()}, 10, 10);
    orvelin::test::runMessagesUntil([&e] { return !e.statusText.startsWith("Analyzing"); });
    ASSERT_TRUE(e.statusText.startsWith("High-Precision Audio Clone")) << e.statusText;
    ASSERT_EQ(processor.getUndoManager().getUndoDescription(), "Sample match");

    ASSERT_TRUE(activate(window));
    EXPECT_TRUE(e.hasKeyboardFocus(true));
    EXPECT_TRUE(press(ctrlZ));
    EXPECT_EQ(processor.getUndoManager().getRedoDescription(), "Sample match");

    // The window's activation and the first key can arrive together: a key the window takes
    // before the focus has moved on reaches the editor all the same.
    window.grabKeyboardFocus();
    ASSERT_TRUE(window.hasKeyboardFocus(false));
    const int program = processor.getCurrentProgram();
    EXPECT_TRUE(press(juce::KeyPress('n', 0, 'n')));
    EXPECT_EQ(processor.getCurrentProgram(), program + 1);

    window.clearContentComponent();
}
