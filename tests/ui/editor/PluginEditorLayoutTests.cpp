/*
 * Checks where the editor puts its parts and how they behave when it is resized, painted, closed
 * or reopened. Children are laid out on mainContent, a canvas that stays 1560 by 720, and a
 * transform stretches that canvas to the editor's real size; bounds in the tables are therefore
 * canvas units at any scale. The size travels through the processor's editor link, which is read
 * on opening and written on resizing. Other tests compare painted pixels, toggle the preset
 * browser against the pages, and use ProcessorProbe to reach the sample match callback that the
 * editor installs.
 */
#include "EditorTestSupport.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::PanelSection;

class PluginEditorLayout : public EditorTest
{
};

TEST_F(PluginEditorLayout, ChildrenSitWhereThePanelDrawsThem)
{
    auto& e = openEditor();
    struct Row
    {
        const char* what;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // The pages and the preset browser share one rectangle, as they take turns in the same place.
    // It ends at 82 + 444 = 526, 8 above the keyboard at 534. Waveform displays 2 and 3 share
    // theirs for the same reason.
    const Row rows[] = {
        {"presetBar", &e.presetBar, {303, 28, 340, 28}},
        {"mutateButton", &e.mutateButton, {651, 28, 66, 28}},
        {"TOTAL_VOLUME", e.getPanelControl("TOTAL_VOLUME"), {1360, 126, 46, 46}},
        {"MASTER_TRANSPOSE", e.getPanelControl("MASTER_TRANSPOSE"), {1349, 186, 152, 24}},
        {"SYNTH_VOICE_OVERSAMPLING", e.getPanelControl("SYNTH_VOICE_OVERSAMPLING"), {1001, 28, 88, 28}},
        {"OVERSAMPLING", e.getPanelControl("OVERSAMPLING"), {1099, 28, 88, 28}},
        {"CIRCUIT_AGE", e.getPanelControl("CIRCUIT_AGE"), {1197, 28, 100, 28}},
        {"TEMPERAMENT", e.getPanelControl("TEMPERAMENT"), {1307, 28, 104, 28}},
        {"zenView", e.zenView.get(), {47, 82, 1466, 444}},
        {"seqView", e.seqView.get(), {47, 82, 1466, 444}},
        {"fxRackView", e.fxRackView.get(), {47, 82, 1466, 444}},
        {"oscilloscopeView", e.oscilloscopeView.get(), {47, 82, 1466, 444}},
        {"performView", e.performView.get(), {47, 82, 1466, 444}},
        {"presetBrowser", e.presetBrowser.get(), {47, 82, 1466, 444}},
        {"keyboard", e.keyboard.get(), {47, 534, 1466, 178}},
        {"joystick", e.joystick.get(), {49, 358, 146, 162}},
        {"mpeDrawer", e.mpeDrawer.get(), {685, 48, 490, 130}},
        {"SYNTH_VCO3_EG_RELEASE", e.getPanelControl("SYNTH_VCO3_EG_RELEASE"), {907, 216, 40, 40}},
        {"LFO2_FADE_TIME", e.getPanelControl("LFO2_FADE_TIME"), {388, 474, 42, 42}},
        {"OSC 1 tab", &e.oscTabs[0], {605, 83, 78, 23}},
        {"OSC 3 tab", &e.oscTabs[2], {769, 83, 78, 23}},
        {"LFO 1 tab", &e.lfoTabs[0], {346, 83, 62, 23}},
        {"LFO 2 tab", &e.lfoTabs[1], {410, 83, 62, 23}},
        {"waveform display 2", &e.waveformDisplays[1], {577, 130, 114, 36}},
        {"waveform display 3", &e.waveformDisplays[2], {577, 130, 114, 36}},
    };
    for (const auto& row : rows)
    {
        ASSERT_NE(row.component, nullptr) << row.what;
        // Bounds are relative to the parent, so the numbers only mean canvas positions if the
        // parent is mainContent.
        EXPECT_EQ(row.component->getParentComponent(), &e.mainContent) << row.what;
        EXPECT_EQ(row.component->getBounds(), row.bounds) << row.what;
    }
    // Relies on presetBar staying the first row of the table.
    EXPECT_NE(dynamic_cast<VynUI::ElegantPresetBar*>(rows[0].component), nullptr);
    EXPECT_NE(dynamic_cast<VynUI::PresetBrowserComponent*>(e.presetBrowser.get()), nullptr);
    EXPECT_TRUE(e.presetBar.isVisible());
    EXPECT_FALSE(e.presetBrowser->isVisible());
}

// The bar's browse sign shows the browser over the pages area, closing every page but Perform,
// and hides it again; the bar's open flag follows.
TEST_F(PluginEditorLayout, BrowseSignTogglesTheBrowserOverThePages)
{
    auto& e = openEditor();
    // A failed ASSERT leaves only this lambda, so the test body carries on after the call.
    // Checking the zone first tells a moved browse sign apart from a click that does nothing.
    const auto clickBrowse = [&e]
    {
        ASSERT_EQ(e.presetBar.zoneAt(14.0f), VynUI::ElegantPresetBar::browseZone);
        e.presetBar.mouseDown(
            mouseEventAt(e.presetBar, {14.0f, 14.0f}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    };

    // A page is opened first so the browser has something to close. Its flag, its view and its
    // header button must all be reset, or the button would stay lit for a closed page.
    e.setFxRackViewActive(true);
    clickBrowse();
    EXPECT_TRUE(e.presetBrowser->isVisible());
    EXPECT_TRUE(e.presetBar.browserOpen);
    EXPECT_FALSE(e.fxRackViewActive);
    EXPECT_FALSE(e.fxRackView->isVisible());
    EXPECT_FALSE(e.fxPageButton.getToggleState());
    EXPECT_EQ(e.presetBrowser->getBounds(), juce::Rectangle<int>(47, 82, 1466, 444));

    clickBrowse();
    EXPECT_FALSE(e.presetBrowser->isVisible());
    EXPECT_FALSE(e.presetBar.browserOpen);

    // Perform is the exception: the browser opens while the page stays active and visible beneath
    // the same bounds.
    e.setPerformViewActive(true);
    clickBrowse();
    EXPECT_TRUE(e.presetBrowser->isVisible());
    EXPECT_TRUE(e.performViewActive);
    EXPECT_TRUE(e.performView->isVisible());

    // Opening a page closes the browser and clears the bar's flag.
    e.setSeqViewActive(true);
    EXPECT_FALSE(e.presetBrowser->isVisible());
    EXPECT_FALSE(e.presetBar.browserOpen);
}

TEST_F(PluginEditorLayout, UnusedControlsStayEmptyAfterEveryResize)
{
    auto& e = openEditor();
    // Scales of 0.75, 2 and 1. Every pass lays the panel out again, which must not give these
    // controls a place or make them visible.
    for (const auto& size : {juce::Point<int>(1170, 540), juce::Point<int>(3120, 1440), juce::Point<int>(1560, 720)})
    {
        e.setSize(size.x, size.y);
        for (const char* id : {"BRASS_TRIG_SELECT", "BRASS_SILENCE_NOTE", "SYNTH_DETUNE_MEMORY"})
        {
            EXPECT_TRUE(e.getPanelControl(id)->getBounds().isEmpty()) << id;
            EXPECT_FALSE(e.getPanelControl(id)->isVisible()) << id;
        }
        // Scaling is left to the transform, so the canvas bounds stay put whatever the editor's
        // size.
        EXPECT_EQ(e.mainContent.getBounds(), juce::Rectangle<int>(0, 0, 1560, 720));
    }
}

// The panel after a change of scale looks as the panel opened at that scale does, knobs included
// (their kept pictures are the same size at 1540 and 1560 pixels across).
TEST_F(PluginEditorLayout, KnobsAreRedrawnAtANewScale)
{
    auto& first = openEditor();
    first.setSize(1540, 711);
    // The image is thrown away, but the paint is needed: it makes the knobs keep pictures at the
    // smaller scale, which would be stale after the next resize.
    paintToImage(first);
    first.setSize(1560, 720);
    const auto rescaled = paintToImage(first);

    auto& e = openEditor();
    e.setSize(1560, 720);
    const auto fresh = paintToImage(e);

    auto& knob = *e.getPanelSlider("FLANGER_SPEED");
    // Converts the knob's bounds through the canvas transform into editor pixels, the coordinates
    // of both images.
    const auto area = e.getLocalArea(&knob, knob.getLocalBounds());
    int differing = 0;
    // A pixel counts only if its colours are more than 24 apart, which leaves room for slight
    // differences in antialiasing; a stale picture would exceed that along its edges.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += colourDistance(fresh.getPixelAt(x, y), rescaled.getPixelAt(x, y)) > 24 ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// The canvas hides the window behind the editor at every scale: a frame that redraws a knob
// paints nothing under the editor.
TEST_F(PluginEditorLayout, AKnobsFramePaintsNothingBehindTheEditor)
{
    for (const auto& size : {juce::Point<int>(1560, 720), juce::Point<int>(1950, 900), juce::Point<int>(1540, 711)})
    {
        SCOPED_TRACE(size.toString());
        auto& e = openEditor();
        PaintCounter window;
        // Leaves a margin around the editor: 10 px at the left, right and bottom, 30 px at the
        // top.
        window.setSize(size.x + 20, size.y + 40);
        window.addAndMakeVisible(e);
        e.setBounds(10, 30, size.x, size.y);
        auto& knob = *e.getPanelSlider("FLANGER_SPEED");
        // Only the knob's area is painted. If the canvas did not cover it as opaque, for instance
        // through rounding at 1540 / 1560, the window behind would have to paint as well.
        window.paintFrame(window.getLocalArea(&knob, knob.getLocalBounds()));
        EXPECT_EQ(window.paints, 0);
        // This corner lies in the margin, outside the editor, so the window must paint now. It
        // proves that the counter works and the zero above means something.
        window.paintFrame({0, 0, 5, 5});
        EXPECT_EQ(window.paints, 1);
        // The window does not own the editor and goes out of scope here, so the two are separated
        // first.
        window.removeChildComponent(&e);
    }
}

// Each placed control lies inside the frame of its section (the header ones above the frames),
// and no two controls that show together overlap.
TEST_F(PluginEditorLayout, ControlsStayInTheirSectionAndDoNotOverlap)
{
    auto& e = openEditor();
    // Frames in canvas units, 4 px apart: key assign ends at 47 + 150 = 197 and the next starts at
    // 201. Sections that share a strip return the same frame. The empty one for mpe can contain no
    // control, so a row of that section passes only by being skipped as unplaced.
    const auto frameOf = [](PanelSection s) -> juce::Rectangle<int>
    {
        switch (s)
        {
        case PanelSection::header:
            return {47, 0, 1466, 80};
        case PanelSection::keyAssign:
            return {47, 82, 150, 444};
        case PanelSection::flanger:
            return {201, 82, 138, 174};
        case PanelSection::arp:
            return {201, 260, 138, 266};
        case PanelSection::lfo1:
        case PanelSection::lfo2:
            return {343, 82, 132, 444};
        case PanelSection::osc1:
        case PanelSection::osc2:
        case PanelSection::osc3:
        case PanelSection::synth:
            return {479, 82, 513, 444};
        case PanelSection::brass:
            return {996, 82, 158, 444};
        case PanelSection::strings:
            return {1158, 82, 175, 444};
        case PanelSection::master:
            return {1337, 82, 176, 444};
        case PanelSection::mpe:
            return {};
        }
        return {};
    };
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> shown;
    for (size_t i = 0; i < VynUI::panelControls.size(); ++i)
    {
        const auto& row = VynUI::panelControls[i];
        // panelComponents runs parallel to panelControls: the same index means the same control.
        auto* c = e.panelComponents[i];
        if (!row.placed || row.bounds.isEmpty())
            continue;
        EXPECT_TRUE(frameOf(row.section).contains(c->getBounds())) << row.id;
        // Only visible controls are collected, because tabs stack their controls in one place and
        // would otherwise be reported as overlapping.
        if (c->isVisible())
            shown.emplace_back(row.id, c->getBounds());
    }
    // Without this, a panel that showed nothing would pass the overlap check with no pairs to
    // compare.
    ASSERT_GT(shown.size(), 100u);
    for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b)
            EXPECT_FALSE(shown[a].second.intersects(shown[b].second)) << shown[a].first << " / " << shown[b].first;
}

TEST_F(PluginEditorLayout, OpensAtTheStoredSizeEachSideClampedOnItsOwn)
{
    struct Row
    {
        int storedWidth, storedHeight, width, height;
    };
    // The limits are 1170 to 3120 across and 540 to 1440 down. Neither side adjusts the other:
    // 1000 by 2000 opens at 1170 by 1440, which is 0.75 across and 2 down, so the proportions are
    // not kept.
    const Row rows[] = {
        {1540, 720, 1540, 720},
        {1000, 2000, 1170, 1440},
        {5000, 100, 3120, 540},
        {1560, 720, 1560, 720},
    };
    for (const auto& row : rows)
    {
        processor.getEditorLink().setEditorSize(row.storedWidth, row.storedHeight);
        auto& e = openEditor();
        EXPECT_EQ(e.getWidth(), row.width);
        EXPECT_EQ(e.getHeight(), row.height);
        // The clamped size is written back, replacing the stored one that was out of range.
        EXPECT_EQ(processor.getEditorLink().editorWidth(), row.width);
        EXPECT_EQ(processor.getEditorLink().editorHeight(), row.height);
        const auto t = e.mainContent.getTransform();
        EXPECT_FLOAT_EQ(t.mat00, static_cast<float>(row.width) / 1560.0f);
        EXPECT_FLOAT_EQ(t.mat11, static_cast<float>(row.height) / 720.0f);
    }
    auto& e = openEditor();
    e.setSize(2340, 1080);
    EXPECT_EQ(processor.getEditorLink().editorWidth(), 2340);
    EXPECT_EQ(processor.getEditorLink().editorHeight(), 1080);
}

TEST_F(PluginEditorLayout, ClosingClearsTheCallbackAndHandsThePadsBack)
{
    // After the leading field come three fields per pad, the first two being its x and y targets.
    // Pad 0 thus gets TOTAL_TUNE for x and pad 3, the last group, ARP_SWING for y.
    const juce::String config = "1;TOTAL_TUNE;DELAY_MIX;0;REVERB_MIX;REVERB_SIZE;0;FLANGER_SPEED;FLANGER_FEEDBACK;0;"
                                "ARP_GATE;ARP_SWING;0";
    processor.getEditorLink().setPerformXYConfig(config);
    openEditor();
    // Shows that the callback is set while the editor is open, so finding it empty after closing
    // proves it was cleared. The callback writes the editor's status, so one left behind would
    // reach into a destroyed editor.
    EXPECT_TRUE(static_cast<bool>(ProcessorProbe::onSampleMatchComplete(processor)));
    closeEditor();
    EXPECT_FALSE(static_cast<bool>(ProcessorProbe::onSampleMatchComplete(processor)));
    // Closing must leave the pad setup with the processor, both as the stored text and as the
    // targets in use.
    EXPECT_EQ(processor.getEditorLink().performXYConfig(), config);
    EXPECT_EQ(processor.getPerfPadTarget(0).xTarget, "TOTAL_TUNE");
    EXPECT_EQ(processor.getPerfPadTarget(3).yTarget, "ARP_SWING");
    EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), nullptr);
}

TEST_F(PluginEditorLayout, SampleMatchResultsShowAsStatus)
{
    auto& e = openEditor();
    VynDSP::SampleAnalysisResult failed;
    failed.errorMessage = "no audio";
    // Calls the installed callback as a finished analysis would, with only the error message
    // filled in.
    ProcessorProbe::onSampleMatchComplete(processor)(failed);
    EXPECT_EQ(e.statusText, "Audio Clone Failed: no audio");
    EXPECT_EQ(e.statusTicks, 90);
    VynDSP::SampleAnalysisResult matched;
    matched.success = true;
    ProcessorProbe::onSampleMatchComplete(processor)(matched);
    EXPECT_TRUE(e.statusText.startsWith("High-Precision Audio Clone: "));
    // The new message restarts the count at its own length instead of adding to the 90 still
    // pending.
    EXPECT_EQ(e.statusTicks, 120);
}
} // namespace
