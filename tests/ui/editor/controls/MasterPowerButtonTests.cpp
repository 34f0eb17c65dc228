/*
 * Checks that a power button's label and LED follow its toggle state, and that its tooltip is the
 * text given at construction, even when that is empty.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/MasterPowerButton.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class MasterPowerButtonTest : public ControlTest
{
};

TEST_F(MasterPowerButtonTest, DrawsItsLabelWithTheStateAndHasNoEmptyTooltip)
{
    VynUI::MasterPowerButton button("FX RACK", "");
    button.setSize(110, 22);
    EXPECT_TRUE(button.getTooltip().isEmpty());
    EXPECT_TRUE(button.getClickingTogglesState());

    const juce::Font font(8.8f, juce::Font::bold);
    for (const bool on : {false, true})
    {
        button.setToggleState(on, juce::dontSendNotification);
        juce::Image image;
        const auto glyphs = recordPaint(button, image);
        // Comparing the whole glyph list means that any extra or missing text fails, not just a
        // wrong suffix.
        EXPECT_EQ(glyphNumbers(glyphs), glyphsOf(on ? "FX RACK (ON)" : "FX RACK (OFF)", font)) << on;
        // Amber when on, the red warning when off: the LED beside its highlight.
        const auto led = pixelAt(image, 12.0f, 11.0f);
        // Red is strong in both states, so green decides: above 100 is amber, 100 or less is the
        // red warning.
        EXPECT_GT(led.getRed(), 200) << on;
        EXPECT_EQ(led.getGreen() > 100, on) << led.toDisplayString(true);
    }

    VynUI::MasterPowerButton seq("SEQ", "Sequencer on/off");
    EXPECT_EQ(seq.getTooltip(), "Sequencer on/off");
}

} // namespace
