/*
 * Opens the editor on a live processor and checks that joystick and keyboard leave the processor
 * at rest when they are cut short, by a parameter change or by closing the window. The tests call
 * the mouse and timer handlers directly, then compare the control's own state with what the
 * processor holds: its joystick values, its parameter tree and its queue of UI notes.
 */
#include "EditorTestSupport.h"
#include "ProcessorProbe.h"
#include "controls/SurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class PluginEditorSurfaces : public EditorTest
{
};

TEST_F(PluginEditorSurfaces, TheOrbitToggleFollowsItsParameterAndSwitchingItOffStopsAnOrbit)
{
    auto& e = openEditor();
    ASSERT_NE(e.joystick, nullptr);
    auto& stick = *e.joystick;
    EXPECT_EQ(stick.orbitButton.getProperties()["paramID"].toString(), "JOYSTICK_BOUNCE");

    setParameter("JOYSTICK_BOUNCE", 1.0f);
    EXPECT_TRUE(stick.orbitButton.getToggleState());
    const juce::Point<float> at(73.0f + 16.2f, 64.0f);
    stick.mouseDown(mouseEventAt(stick, at));
    stick.mouseUp(mouseEventAt(stick, at));
    for (int step = 0; step < 30; ++step)
        stick.timerCallback();
    // Without a running orbit and a non-zero value here, the checks for a stopped timer and zeroed
    // axes below would pass trivially.
    ASSERT_TRUE(stick.isTimerRunning());
    EXPECT_NE(ProcessorProbe::joystickY(processor).load(), 0.0f);

    // As a preset that switches it off would.
    setParameter("JOYSTICK_BOUNCE", 0.0f);
    EXPECT_FALSE(stick.orbitButton.getToggleState());
    EXPECT_FALSE(stick.isTimerRunning());
    EXPECT_EQ(stick.position, juce::Point<float>());
    EXPECT_TRUE(stick.trail.empty());
    EXPECT_EQ(ProcessorProbe::joystickX(processor).load(), 0.0f);
    EXPECT_EQ(ProcessorProbe::joystickY(processor).load(), 0.0f);

    // A click on the toggle is the same as the parameter.
    stick.orbitButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(processor.getValueTreeState().getRawParameterValue("JOYSTICK_BOUNCE")->load(), 1.0f);
}

TEST_F(PluginEditorSurfaces, ClosingTheEditorWhileAKeyIsDownEndsTheNote)
{
    auto& e = openEditor();
    ASSERT_NE(e.keyboard, nullptr);
    auto& keys = *e.keyboard;
    EXPECT_TRUE(keys.isTimerRunning());
    const juce::Point<float> c4(14.5f * keys.getWidth() / 36.0f, keys.getHeight() * 0.8f);
    keys.mouseDown(mouseEventAt(keys, c4));
    ASSERT_EQ(keys.currentNote, 60);
    closeEditor();
    // No mouseUp was sent, so the note-off (0x80) can only come from closing the editor.
    EXPECT_EQ(drainUiQueue(processor), (std::vector<QueuedNote> {{0x90, 60, 108}, {0x80, 60, 0}}));
}

} // namespace
