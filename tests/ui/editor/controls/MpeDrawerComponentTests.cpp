/*
 * Checks a drawer that takes over a button and five knobs, shows pressure as a lamp and can be
 * closed. Its timer runs while it is visible; a tick reads the level through the callback into
 * shownLevel, which the lamp is painted from. The tests set the level and call timerCallback by
 * hand, so they never wait for a real tick.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/MpeDrawerComponent.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <set>

namespace
{
using namespace orvelin::test::ui;

class MpeDrawerTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The controls start under another parent, so the layout test can see that the drawer
        // moves them.
        for (auto& knob : knobs)
            previousParent.addAndMakeVisible(knob);
        previousParent.addAndMakeVisible(mpeButton);
        // The callback reads the fixture's level on each call, so a test changes the pressure by
        // assigning that member.
        drawer = std::make_unique<VynUI::MpeDrawerComponent>([this] { return level; }, mpeButton, knobs[0], knobs[1],
                                                             knobs[2], knobs[3], knobs[4],
                                                             [](float h) { return juce::Font(h * 3.0f); });
        drawer->setSize(490, 130);
    }
    void TearDown() override
    {
        // The drawer must go first, while the controls it was given still exist.
        drawer.reset();
        ControlTest::TearDown();
    }

    // Centre of the pressure lamp, and a point of its glow outside the lamp itself.
    juce::Colour lampPixel(float dx, float dy)
    {
        // The lamp is placed from the right edge: at a width of 490 its centre is (380, 18).
        return pixelAt(paintToImage(*drawer), 490.0f - 110.0f + dx, 18.0f + dy);
    }

    float level = 0.0f;
    juce::Component previousParent;
    juce::TextButton mpeButton {"MPE ON"};
    std::array<juce::Slider, 5> knobs;
    std::unique_ptr<VynUI::MpeDrawerComponent> drawer;
};

TEST_F(MpeDrawerTest, AdoptsTheControlsAndLaysThemOut)
{
    EXPECT_TRUE(drawer->isAlwaysOnTop());
    EXPECT_EQ(drawer->closeButton.getButtonText(), juce::String::fromUTF8("\xe2\x9c\x95"));
    // The knobs stand 76 px apart from x = 110, and the close button ends 6 px short of the right
    // edge: 462 + 22 + 6 = 490.
    const struct
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
    } layout[] = {
        {&drawer->closeButton, {462, 6, 22, 22}}, {&mpeButton, {18, 72, 68, 28}}, {&knobs[0], {110, 70, 44, 44}},
        {&knobs[1], {186, 70, 44, 44}},           {&knobs[2], {262, 70, 44, 44}}, {&knobs[3], {338, 70, 44, 44}},
        {&knobs[4], {414, 70, 44, 44}},
    };
    for (const auto& row : layout)
    {
        EXPECT_EQ(row.control->getParentComponent(), drawer.get());
        EXPECT_TRUE(row.control->isVisible());
        EXPECT_EQ(row.control->getBounds(), row.bounds) << row.control->getName();
    }
    // A component has one parent at a time, so adoption must leave the old one empty.
    EXPECT_EQ(previousParent.getNumChildComponents(), 0);

    // The cross shows as a cross, not as the empty box of a missing glyph.
    const auto face = paintToImage(drawer->closeButton);
    // An empty box would be dark at the centre. The last two points lie straight above and left of
    // it, between the arms of the cross, where a plus sign would be bright.
    EXPECT_GT(pixelAt(face, 11.0f, 11.0f).getBrightness(), 0.8f);
    EXPECT_GT(pixelAt(face, 8.0f, 8.0f).getBrightness(), 0.6f);
    EXPECT_LT(pixelAt(face, 11.0f, 7.5f).getBrightness(), 0.3f);
    EXPECT_LT(pixelAt(face, 7.5f, 11.0f).getBrightness(), 0.3f);
}

TEST_F(MpeDrawerTest, TheLampFollowsPressureAndRestsWhenThereIsNone)
{
    drawer->setVisible(true);
    EXPECT_TRUE(drawer->isTimerRunning());
    const auto dark = lampPixel(0.0f, 0.0f);
    const auto darkGlow = lampPixel(9.5f, 0.0f);

    auto& repaints = RepaintCounter::attach(*drawer);
    // The order of the rows matters, as each tick is judged against the level shown before it. The
    // drop from 0.5 to 0 must repaint once to put the lamp out; the tiny levels after it need no
    // redraw.
    const struct
    {
        float level;
        bool repaints;
    } ticks[] = {
        {0.0f, false}, {0.008f, false}, // near silence, small wobbles are not drawn
        {0.5f, true},  {0.5f, true},    // pressure present: every tick
        {0.0f, true},  {0.005f, false}, {0.0f, false},
    };
    for (const auto& t : ticks)
    {
        level = t.level;
        const int before = repaints.count;
        drawer->timerCallback();
        EXPECT_EQ(repaints.count > before, t.repaints) << t.level;
    }
    RepaintCounter::detach(*drawer);

    // At exactly 0.02 the lamp is still dark.
    drawer->shownLevel = 0.02f;
    // Writing shownLevel directly skips the tick, so this tests the painting threshold by itself.
    EXPECT_EQ(lampPixel(0.0f, 0.0f), dark);
    EXPECT_EQ(lampPixel(9.5f, 0.0f), darkGlow);

    // At 0.5: amber halfway toward pale yellow, with a glow at 0.175 around it.
    level = 0.5f;
    drawer->timerCallback();
    EXPECT_FLOAT_EQ(drawer->shownLevel, 0.5f);
    // Halfway between the two colours is about red 255, green 186, blue 42, which is why green
    // must clearly exceed blue below.
    const auto amber = juce::Colour(0xffff8a00).interpolatedWith(juce::Colour(0xffffea55), 0.5f);
    const auto lit = lampPixel(4.0f, 3.0f);
    EXPECT_GT(lit.getRed(), 230) << lit.toDisplayString(true);
    EXPECT_GT(lit.getGreen(), lit.getBlue() + 60) << lit.toDisplayString(true);
    const auto glow = lampPixel(9.5f, 0.0f);
    // The glow is translucent, so the expected colour is built over the dark pixel measured at the
    // same spot.
    const auto expectedGlow = darkGlow.overlaidWith(amber.withAlpha(0.175f));
    EXPECT_LT(colourDistance(glow, expectedGlow), 6) << glow.toDisplayString(true);

    // A level from outside 0..1 lights the lamp no more than full pressure does.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), -3.0f, 40.0f})
    {
        level = bad;
        drawer->timerCallback();
        // Both comparisons are false for NaN, so the pair also proves that a NaN level was
        // replaced and not just stored.
        EXPECT_GE(drawer->shownLevel, 0.0f) << bad;
        EXPECT_LE(drawer->shownLevel, 1.0f) << bad;
    }
}

TEST_F(MpeDrawerTest, CloseHidesTheDrawerAndStopsItsTimerWithOrWithoutAHandler)
{
    int closes = 0;
    for (const bool withHandler : {false, true})
    {
        // The first pass has an empty handler, so the drawer has to hide itself; in the second the
        // handler does the hiding and counts the call.
        drawer->onClose = withHandler ? std::function<void()>(
                                            [&]
                                            {
                                                ++closes;
                                                drawer->setVisible(false);
                                            })
                                      : std::function<void()>();
        drawer->setVisible(true);
        ASSERT_TRUE(drawer->isTimerRunning());
        click(drawer->closeButton, {11.0f, 11.0f});
        EXPECT_FALSE(drawer->isVisible()) << withHandler;
        EXPECT_FALSE(drawer->isTimerRunning()) << withHandler;
    }
    EXPECT_EQ(closes, 1);

    // A tick that finds the drawer hidden changes nothing.
    level = 0.7f;
    // The level is 0.7 by now, so a tick that still read it would move shownLevel away from 0.
    drawer->timerCallback();
    EXPECT_EQ(drawer->shownLevel, 0.0f);
}

TEST_F(MpeDrawerTest, TextsUseTheInterFactoriesOnceSetAndTheDefaultBoldBefore)
{
    // The drawer's own texts, without what its controls draw.
    const auto fontsOf = [&]
    {
        juce::Image image;
        // The set folds repeated glyphs together, leaving one entry for each face and height in
        // use.
        std::set<std::pair<juce::String, float>> fonts;
        for (const auto& glyph : recordDraw(
                 490, 130, [&](juce::Graphics& g) { drawer->paint(g); }, image))
        {
            EXPECT_TRUE(glyph.font.isBold());
            fonts.insert({glyph.font.getTypefaceName(), glyph.font.getHeight()});
        }
        return fonts;
    };
    // The factory given to the constructor is kept but not drawn with.
    const auto defaultFace = juce::Font(10.0f, juce::Font::bold).getTypefaceName();
    // The constructor's factory would triple the heights and give a plain font, so using it would
    // fail both here and in the bold check.
    EXPECT_EQ(fontsOf(), (std::set<std::pair<juce::String, float>> {
                             {defaultFace, 10.0f}, {defaultFace, 11.0f}, {defaultFace, 12.0f}}));

    // Different factors show which factory drew what: 10 and 11 become 20 and 22 through the
    // first, 12 becomes 36 through the second.
    drawer->setInterFonts([](float h) { return juce::Font(h * 2.0f, juce::Font::bold); },
                          [](float h) { return juce::Font(h * 3.0f, juce::Font::bold); });
    EXPECT_EQ(fontsOf(), (std::set<std::pair<juce::String, float>> {
                             {defaultFace, 20.0f}, {defaultFace, 22.0f}, {defaultFace, 36.0f}}));
}

} // namespace
