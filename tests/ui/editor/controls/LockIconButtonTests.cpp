/*
 * Checks that a lock button switched from code redraws without calling onToggle, while each click
 * flips the state and reports it. One pixel of the padlock's body tells the locked look from the
 * unlocked one.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/LockIconButton.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class LockIconButtonTest : public ControlTest
{
};

// A point on the padlock's body, left of the keyhole, in both positions.
juce::Colour bodyColour(VynUI::LockIconButton& button)
{
    return pixelAt(paintToImage(button), 9.0f, 14.5f);
}

TEST_F(LockIconButtonTest, SilentStateChangeRedrawsWithoutCallbackAndAClickReportsTheNewState)
{
    VynUI::LockIconButton button("Keep the sequencer when presets change");
    button.setSize(26, 22);
    EXPECT_EQ(button.getName(), "LockIconButton");
    std::vector<bool> reported;
    button.onToggle = [&](bool locked) { reported.push_back(locked); };

    const auto unlocked = bodyColour(button);
    // Attached after the first paint and removed before the next, so the count belongs to the
    // silent change alone.
    auto& repaints = RepaintCounter::attach(button);
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_GE(repaints.count, 1);
    RepaintCounter::detach(button);
    EXPECT_TRUE(reported.empty());
    const auto locked = bodyColour(button);
    EXPECT_GT(locked.getRed(), 200) << locked.toDisplayString(true); // the amber body
    EXPECT_LT(unlocked.getRed(), 90) << unlocked.toDisplayString(true);

    click(button, {13.0f, 11.0f});
    click(button, {13.0f, 11.0f});
    // The silent change left the button locked, so the first click reports false and the second
    // locks it again.
    EXPECT_EQ(reported, (std::vector<bool> {false, true}));
    EXPECT_TRUE(button.getToggleState());
}

} // namespace
