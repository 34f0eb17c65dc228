/*
 * Draws the small buttons and switches of a rack slot through a RackDrawRecorder and checks the
 * noted shapes, colours and text positions against written-out geometry. record() paints a widget
 * once and returns the notes; a test then looks up a shape by its expected bounds with fillsAt()
 * and checks its fill. Hover and press are passed as flags straight to paintButton(), so no mouse
 * is needed. Expected numbers depend on the size a test gives its widget.
 */
#include "../UiTestSupport.h"
#include "RackTestSupport.h"
#include "ui/rack/RackSlotButtons.h"
#include "ui/rack/RackSlotSwitches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
using namespace orvelin::test::ui;

// Holds copies of the recorder's notes, as the recorder itself ends with record().
struct Recording
{
    std::vector<RackDrawRecorder::Fill> fills;
    std::vector<RackDrawRecorder::Glyph> glyphs;
    juce::Image image;

    std::vector<RackDrawRecorder::Fill> fillsAt(juce::Rectangle<float> r, float tolerance = 0.01f) const
    {
        return RackDrawRecorder::fillsWithin(fills, r, tolerance);
    }
};

// Without `draw` the component paints itself with its children, ignoring its own alpha; with it,
// just what the callback draws is noted, which lets a test choose the hover flags.
Recording record(juce::Component& component, const std::function<void(juce::Graphics&)>& draw = nullptr)
{
    Recording out;
    // At least 1 by 1, because widgets of width 0 are recorded too and an image needs some area.
    out.image =
        juce::Image(juce::Image::ARGB, std::max(1, component.getWidth()), std::max(1, component.getHeight()), true);
    RackDrawRecorder context(out.image);
    {
        juce::Graphics g(context);
        if (draw)
            draw(g);
        else
            component.paintEntireComponent(g, true);
    }
    out.fills = context.fills;
    out.glyphs = context.glyphs;
    return out;
}

// Where drawText with centred justification puts a line: the first glyph's origin.
juce::Point<float> centredOrigin(const juce::Font& font, const juce::String& text, juce::Rectangle<float> box)
{
    // The baseline lies one ascent below the top of the centred line. In the box {19, 1, 34, 20},
    // a text 10 wide starts at x = 19 + 12 = 31, and a font 10.5 high puts the baseline at 1 +
    // 4.75 plus the ascent.
    const float width = font.getStringWidthFloat(text);
    return {box.getX() + (box.getWidth() - width) / 2.0f,
            box.getY() + (box.getHeight() - font.getHeight()) / 2.0f + font.getAscent()};
}

class RackSlotWidgetsTest : public UiTest
{
};

TEST_F(RackSlotWidgetsTest, PowerSwitchBodyAndWordFollowItsState)
{
    struct Row
    {
        bool on;
        const char* word;
        // The area the word is centred in. Both boxes end at x = 53, but the longer BYPASS starts
        // 2 further left.
        juce::Rectangle<float> box;
        juce::uint32 textColour, bodyTop, bodyBottom;
        float fontHeight;
    };
    for (const auto& row : {Row {true, "ON", {19, 1, 34, 20}, 0xffffffff, 0xff16281a, 0xff0b140d, 10.5f},
                            Row {false, "BYPASS", {17, 1, 36, 20}, 0xffef5350, 0xff252932, 0xff15181d, 9.0f}})
    {
        VynUI::ModulePowerSwitch power;
        power.setSize(54, 22);
        power.setToggleState(row.on, juce::dontSendNotification);
        const auto rec = record(power);

        // The body is the 54 by 22 switch less 1 on each side. Its shadow has the same size 1.5
        // lower, far outside the tolerance of 0.01, so each lookup finds one shape.
        const auto body = rec.fillsAt({1, 1, 52, 20});
        ASSERT_EQ(body.size(), 1u) << row.word;
        // Must hold before the gradient is dereferenced, as a plain fill has none.
        ASSERT_TRUE(body.front().fill.isGradient());
        EXPECT_EQ(body.front().fill.gradient->getColourAtPosition(0.0), juce::Colour(row.bodyTop));
        EXPECT_EQ(body.front().fill.gradient->getColourAtPosition(1.0), juce::Colour(row.bodyBottom));
        const auto shadow = rec.fillsAt({1, 2.5f, 52, 20});
        ASSERT_EQ(shadow.size(), 1u);
        EXPECT_EQ(shadow.front().fill.colour, juce::Colours::black.withAlpha(0.4f));

        ASSERT_EQ(rec.glyphs.size(), juce::String(row.word).removeCharacters(" ").length()) << row.word;
        const auto& font = rec.glyphs.front().font;
        EXPECT_FLOAT_EQ(font.getHeight(), row.fontHeight);
        EXPECT_TRUE(font.isBold());
        const auto expected = centredOrigin(font, row.word, row.box);
        EXPECT_NEAR(rec.glyphs.front().origin.x, expected.x, 0.05f) << row.word;
        EXPECT_NEAR(rec.glyphs.front().origin.y, expected.y, 0.05f) << row.word;
        for (const auto& glyph : rec.glyphs)
            EXPECT_EQ(glyph.colour, juce::Colour(row.textColour)) << row.word;
    }
}

TEST_F(RackSlotWidgetsTest, SwitchesShowTheirWordAndLedPerState)
{
    struct Row
    {
        // Each switch serves two rows, so size and state are set anew for every row.
        juce::ToggleButton* button;
        bool on;
        const char* word;
        // The LED's centre lies at inset + ledX: 0.8 + 8 = 8.8 for the routing switch, 1 + 9 = 10
        // for the clip switch.
        float inset, ledX, ledDiameter;
        juce::uint32 led;
    };
    VynUI::ModuleRoutingSwitch routing;
    VynUI::SoftClipSwitch clip;
    const Row rows[] = {
        {&routing, true, "PARALLEL", 0.8f, 8.0f, 5.0f, 0xff00e5ff},
        {&routing, false, "SERIES", 0.8f, 8.0f, 4.4f, 0xff4b5260},
        {&clip, true, "SOFT CLIP", 1.0f, 9.0f, 6.0f, 0xffff9800},
        {&clip, false, "CLIP OFF", 1.0f, 9.0f, 6.0f, 0xff4b5260},
    };
    for (const auto& row : rows)
    {
        row.button->setSize(80, 22);
        row.button->setToggleState(row.on, juce::dontSendNotification);
        const auto rec = record(*row.button);
        // Spaces give no glyph, so "SOFT CLIP" counts 8.
        EXPECT_EQ(rec.glyphs.size(), juce::String(row.word).removeCharacters(" ").length()) << row.word;
        const juce::Point<float> ledCentre(row.inset + row.ledX, 11.0f);
        // Bounds follow from centre and diameter: 5 across around (8.8, 11) begins at (6.3, 8.5).
        // The smaller 4.4 of SERIES would not match them.
        const auto led = rec.fillsAt(juce::Rectangle<float>(row.ledDiameter, row.ledDiameter).withCentre(ledCentre));
        ASSERT_EQ(led.size(), 1u) << row.word;
        EXPECT_EQ(led.front().fill.colour, juce::Colour(row.led)) << row.word;
    }
    EXPECT_TRUE(routing.getClickingTogglesState());
    EXPECT_EQ(routing.getTooltip(), "Slot routing: Series (Cascade) or Parallel Bus (Split Send)");
    EXPECT_EQ(clip.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}

TEST_F(RackSlotWidgetsTest, SoftClipLedTurnsRedAndGlowsWithClipping)
{
    struct Row
    {
        // Held to 0..1 when painted, with NaN taken as 0. The glow's alpha is then 0.35 + 0.45 *
        // level, so 0.5 gives 0.575 and 1.5 gives 0.8.
        float level;
        juce::Colour led;
        float glowAlpha;
    };
    const auto amber = juce::Colour(0xffff9800), red = juce::Colour(0xffff1744);
    for (const auto& row :
         {Row {0.0f, amber, 0.35f}, Row {0.5f, amber.interpolatedWith(red, 0.5f), 0.575f}, Row {1.5f, red, 0.8f},
          Row {-3.0f, amber, 0.35f}, Row {std::numeric_limits<float>::quiet_NaN(), amber, 0.35f}})
    {
        VynUI::SoftClipSwitch clip;
        clip.setSize(54, 22);
        clip.setToggleState(true, juce::dontSendNotification);
        // Set directly, because followClipLevel() has its own handling of odd values and this test
        // is about the painting.
        clip.clipLevel = row.level;
        const auto rec = record(clip);
        const juce::Point<float> centre(10.0f, 11.0f);
        // Glow and LED share a centre and differ in size, 10 against 6, which is how the lookups
        // tell them apart.
        const auto glow = rec.fillsAt(juce::Rectangle<float>(10.0f, 10.0f).withCentre(centre));
        const auto led = rec.fillsAt(juce::Rectangle<float>(6.0f, 6.0f).withCentre(centre));
        ASSERT_EQ(glow.size(), 1u) << row.level;
        ASSERT_EQ(led.size(), 1u) << row.level;
        EXPECT_EQ(led.front().fill.colour, row.led) << row.level;
        EXPECT_EQ(glow.front().fill.colour.withAlpha(1.0f), row.led) << row.level;
        // Alpha is stored in 8 bits, so up to half a step may be lost: 0.575 * 255 is 146.6 and
        // must become a whole number.
        EXPECT_NEAR(glow.front().fill.colour.getFloatAlpha(), row.glowAlpha, 0.5f / 255.0f) << row.level;
    }
}

TEST_F(RackSlotWidgetsTest, SoftClipFollowsTheRackOnlyWhenTheChangeShows)
{
    VynUI::SoftClipSwitch clip;
    // A step too small to see is not taken over: 0.015 away from 0 is ignored, and so is 0.51
    // after 0.5. The comparison is with the level last taken, so slow changes still add up.
    // Infinity counts as 0.
    clip.followClipLevel(0.015f);
    EXPECT_EQ(clip.clipLevel, 0.0f);
    clip.followClipLevel(0.5f);
    EXPECT_EQ(clip.clipLevel, 0.5f);
    clip.followClipLevel(0.51f);
    EXPECT_EQ(clip.clipLevel, 0.5f);
    clip.followClipLevel(std::numeric_limits<float>::infinity());
    EXPECT_EQ(clip.clipLevel, 0.0f);
}

TEST_F(RackSlotWidgetsTest, SwitchesNarrowerThanTheirTextInsetDrawNoWord)
{
    VynUI::ModulePowerSwitch power;
    VynUI::ModuleRoutingSwitch routing;
    VynUI::SoftClipSwitch clip;
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (juce::ToggleButton* button :
         {static_cast<juce::ToggleButton*>(&power), static_cast<juce::ToggleButton*>(&routing),
          static_cast<juce::ToggleButton*>(&clip)})
        for (const int width : {12, 1, 0})
            for (const bool on : {true, false})
            {
                button->setSize(width, 22);
                button->setToggleState(on, juce::dontSendNotification);
                // Body and LED may still be drawn; just the text has to go, down to a width of 0.
                EXPECT_TRUE(record(*button).glyphs.empty()) << width;
            }
}

TEST_F(RackSlotWidgetsTest, AddButtonLightsUpWhenPointedAt)
{
    VynUI::EmptySlotAddButton add;
    add.setSize(138, 44);
    EXPECT_EQ(add.getName(), "add_module");
    EXPECT_FALSE(add.getClickingTogglesState());

    struct Row
    {
        bool hot;
        juce::uint32 fill, border, plus, words;
    };
    for (const auto& row : {Row {false, 0xff181b22, 0xff434c5e, 0xff70e0a5, 0xffbac3d2},
                            Row {true, 0xff222a36, 0xff00e676, 0xff00e676, 0xffffffff}})
    {
        const auto rec = record(add, [&](juce::Graphics& g) { add.paintButton(g, row.hot, false); });
        const auto fill = rec.fillsAt({1, 1, 136, 42});
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(fill.front().fill.colour, juce::Colour(row.fill));
        // The dashed border straddles the fill's edge.
        const auto border = rec.fillsAt({0.4f, 0.4f, 137.2f, 43.2f}, 0.3f);
        // The looser tolerance of 0.3 allows for where the dashes happen to end. The bounds lie
        // 0.6 outside the fill on each side, half of a stroke 1.2 wide.
        ASSERT_EQ(border.size(), 1u);
        EXPECT_EQ(border.front().fill.colour, juce::Colour(row.border));

        ASSERT_EQ(rec.glyphs.size(), 1u + 9u); // "+" and "ADDMODULE": spaces draw no glyph
        EXPECT_EQ(rec.glyphs.front().colour, juce::Colour(row.plus));
        EXPECT_FLOAT_EQ(rec.glyphs.front().font.getHeight(), 16.0f);
        // Starts at 1, as the "+" is drawn first and has its own colour.
        for (size_t i = 1; i < rec.glyphs.size(); ++i)
            EXPECT_EQ(rec.glyphs[i].colour, juce::Colour(row.words));
        // "+" sits on the line 2 above the middle, "ADD MODULE" hangs from 4 below it.
        const auto& plusFont = rec.glyphs.front().font;
        // The middle of the 44 high button is 22, so the plus ends at 20 and the words begin at
        // 26; descent and ascent turn these edges into the baselines that were noted.
        EXPECT_NEAR(rec.glyphs.front().origin.y, 20.0f - plusFont.getDescent(), 0.05f);
        EXPECT_NEAR(rec.glyphs[1].origin.y, 26.0f + rec.glyphs[1].font.getAscent(), 0.05f);
    }
}

TEST_F(RackSlotWidgetsTest, ModeButtonsIgnoreHoverAndShowOnlyTheirSelection)
{
    VynUI::DimensionModeButton mode("3");
    mode.setSize(26, 18);
    EXPECT_EQ(mode.getName(), "3");
    EXPECT_EQ(mode.getButtonText(), "3");
    EXPECT_FALSE(mode.getClickingTogglesState());

    // Compares whole images, since "ignores hover" means that no pixel may differ, not just the
    // fills and glyphs.
    const auto paint = [&](bool highlighted, bool down)
    { return drawToImage(26, 18, [&](juce::Graphics& g) { mode.paintButton(g, highlighted, down); }); };
    for (const bool selected : {false, true})
    {
        mode.setToggleState(selected, juce::dontSendNotification);
        const auto idle = paint(false, false);
        EXPECT_TRUE(sameImage(idle, paint(true, false))) << selected;
        EXPECT_TRUE(sameImage(idle, paint(true, true))) << selected;
    }
    mode.setToggleState(false, juce::dontSendNotification);
    // Without a visible difference between off and on, the equal images above would prove little.
    const auto off = paint(false, false);
    mode.setToggleState(true, juce::dontSendNotification);
    EXPECT_FALSE(sameImage(off, paint(false, false)));

    // The button is still selected here, so these are the colours of the selected state.
    const auto rec = record(mode, [&](juce::Graphics& g) { mode.paintButton(g, false, false); });
    const auto body = rec.fillsAt({0.5f, 0.5f, 25.0f, 17.0f});
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body.front().fill.gradient->getColourAtPosition(0.0), juce::Colour(0xff00e676));
    ASSERT_EQ(rec.glyphs.size(), 1u);
    EXPECT_EQ(rec.glyphs.front().colour, juce::Colour(0xff0a1a10));
}

TEST_F(RackSlotWidgetsTest, OptionsArrowPointsDownAndBrightensWhenPointedAt)
{
    VynUI::ModuleOptionsButton options;
    options.setSize(20, 16);
    EXPECT_EQ(options.getName(), "options");
    for (const bool hot : {false, true})
    {
        const auto rec = record(options, [&](juce::Graphics& g) { options.paintButton(g, hot, false); });
        const auto arrow = rec.fillsAt({6.5f, 6.0f, 7.0f, 5.0f});
        ASSERT_EQ(arrow.size(), 1u);
        EXPECT_EQ(arrow.front().fill.colour, hot ? juce::Colours::white : juce::Colour(0xff9ea5b4));
        // The backdrop covering the whole button exists only while pointed at; the idle button
        // draws the arrow alone.
        EXPECT_EQ(rec.fillsAt({0, 0, 20, 16}).size(), hot ? 1u : 0u);
    }
}
} // namespace
