/*
 * Checks the toolbar's page buttons and the two momentary buttons from a shared table of
 * factories. The first test builds each button afresh and compares its name, tooltip, painted
 * glyphs and behaviour on a click with its row. The second test has a shorter table of its own: it
 * paints the lit buttons, reads one LED pixel from each, and then compares the unlit LED rims of
 * two buttons.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/MutateButton.h"
#include "ui/editor/controls/PageButtons.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace orvelin::test::ui;

class PageButtonsTest : public ControlTest
{
};

// Holds a factory instead of a button because the table is static: a component kept in it would
// outlive the test and carry its toggle state along.
struct Row
{
    std::function<std::unique_ptr<juce::Button>()> make;
    const char* name;
    juce::String caption;
    float captionHeight;
    const char* tooltip;
    // Toggle state expected after one click on a new button, so false means it fires without
    // latching.
    bool toggles;
};

const std::vector<Row>& buttonRows()
{
    // Built on the first call, so the JUCE strings in it are not created during the program's
    // static initialisation.
    static const std::vector<Row> rows {
        {[] { return std::make_unique<VynUI::ZenPageButton>(); }, "ZenPageButton", "ZEN", 11.5f,
         "Zen / Performance View: Minimalist animated orbs view with audio-reactive fluid shaders", true},
        {[] { return std::make_unique<VynUI::SeqPageButton>(); }, "SeqPageButton", "SEQ", 11.5f,
         "Toggle Shaper Step Tool Sequencer (32-Step Rhythmic Modulation)", true},
        {[] { return std::make_unique<VynUI::FxPageButton>(); }, "FxPageButton", "FX RACK", 11.5f,
         "Toggle between Synthesizer Panel and FX Modular Rack", true},
        {[] { return std::make_unique<VynUI::ScopePageButton>(); }, "ScopePageButton", "OSC", 11.5f,
         "Toggle Real-Time High-Resolution Oscilloscope & Vector Scope", true},
        {[] { return std::make_unique<VynUI::PerformPageButton>(); }, "PerformPageButton", "PERF", 11.0f,
         "Toggle 4-Pad Performance XY Matrix (Real-Time Parameter Control)", true},
        // Its down-pointing triangle is a path: the typeface has no glyph for it.
        {[] { return std::make_unique<VynUI::MenuPageButton>(); }, "MenuPageButton", "MENU", 11.0f,
         "Open Global Menu (MPE, Views, Presets, Settings)", false},
        {[] { return std::make_unique<MutateButton>(); }, "MutateButton", "DICE", 11.0f,
         "Dice: Intelligently randomizes & morphs synth & effects for instant musical inspiration", false},
    };
    return rows;
}

TEST_F(PageButtonsTest, NamesCaptionsTooltipsAndToggling)
{
    for (const auto& row : buttonRows())
    {
        auto button = row.make();
        button->setSize(90, 24);
        EXPECT_EQ(button->getName(), row.name);
        EXPECT_EQ(button->getTooltip(), row.tooltip) << row.name;

        juce::Image image;
        // Compares glyph numbers, not pixels. An extra glyph in the painted text fails the check
        // as surely as a missing one, so anything drawn besides the caption has to be a path.
        EXPECT_EQ(glyphNumbers(recordPaint(*button, image)),
                  glyphsOf(row.caption, juce::Font(row.captionHeight, juce::Font::bold)))
            << row.name;

        // Page buttons stay lit after a click; the dice and menu buttons keep no state.
        int clicks = 0;
        button->onClick = [&] { ++clicks; };
        click(*button, {45.0f, 12.0f});
        EXPECT_EQ(clicks, 1) << row.name;
        EXPECT_EQ(button->getToggleState(), row.toggles) << row.name;
    }
}

TEST_F(PageButtonsTest, LitLedsHaveTheirPagesColourAndTheUnlitZenLedHasNoRing)
{
    // 80 x 24: face (2.2, 2.2, 75.6, 19.6), LED centred at (13.2, 12); this pixel is inside the
    // LED core and clear of its highlight.
    struct Led
    {
        std::function<std::unique_ptr<juce::Button>()> make;
        juce::uint32 colour;
    };
    // The menu and dice buttons have no row here because they hold no toggle state that could
    // light an LED.
    const Led rows[] = {
        {[] { return std::make_unique<VynUI::ZenPageButton>(); }, 0xfff3e8ff},
        {[] { return std::make_unique<VynUI::SeqPageButton>(); }, 0xfffbbf24},
        {[] { return std::make_unique<VynUI::FxPageButton>(); }, 0xff00e5ff},
        {[] { return std::make_unique<VynUI::ScopePageButton>(); }, 0xff34d399},
        {[] { return std::make_unique<VynUI::PerformPageButton>(); }, 0xfffbbf24},
    };
    for (const auto& row : rows)
    {
        auto button = row.make();
        button->setSize(80, 24);
        // Sets the lit state directly, without a click and without telling listeners.
        button->setToggleState(true, juce::dontSendNotification);
        const auto led = pixelAt(paintToImage(*button), 14.0f, 12.0f);
        EXPECT_LE(colourDistance(led, juce::Colour(row.colour)), 3)
            << button->getName() << " " << led.toDisplayString(true);
    }

    // Unlit, the ring darkens the rim of every LED but the ZEN one.
    const auto rimBrightness = [](juce::Button& button)
    {
        // Adds up the red channel over the 9 by 9 pixels from (9, 8) to (17, 16), a square around
        // the LED's centre. A dark ring lowers the sum.
        button.setSize(80, 24);
        const auto image = paintToImage(button);
        int sum = 0;
        for (int y = 8; y < 17; ++y)
            for (int x = 9; x < 18; ++x)
                sum += image.getPixelAt(x, y).getRed();
        return sum;
    };
    VynUI::ZenPageButton zen;
    VynUI::SeqPageButton seq;
    // Both buttons are new and therefore unlit. The margin of 40 is spread over 81 pixels, about
    // half a level each.
    EXPECT_GT(rimBrightness(zen), rimBrightness(seq) + 40);
}

} // namespace
