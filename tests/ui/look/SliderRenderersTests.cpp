/*
 * Renders knobs, selectors and waveform icons into small off-screen images and checks the pixels,
 * because the drawing has no other result to compare. The knob tests call drawRotarySlider through
 * a shared look object and a temporary slider whose properties carry modulation data, then sample
 * points computed with the same angle arithmetic the drawing is expected to follow. The selector
 * tests go through drawSelector, which also hands back the recorded text glyphs, so a caption
 * drawn as text can be told from one drawn as strokes.
 */
#include "../UiTestSupport.h"
#include "ui/look/ControlProperties.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/look/SliderRenderers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using namespace orvelin::test::ui;
using VynUI::DerurodLookAndFeel;
namespace props = VynUI::ControlProperties;

// Angles run clockwise from twelve o'clock, so 1.2 pi (216 degrees) is lower left and 2.8 pi (504,
// the same direction as 144) is lower right. The travel is 1.6 pi, and position 0.5 lands on 2 pi,
// straight up.
constexpr float a0 = juce::MathConstants<float>::pi * 1.2f;
constexpr float a1 = juce::MathConstants<float>::pi * 2.8f;

// Sine feeds x and negated cosine feeds y because image y grows downwards: angle 0 gives (cx, cy -
// r), the top of the circle.
juce::Point<float> polar(float cx, float cy, float r, float a)
{
    return {cx + r * std::sin(a), cy - r * std::cos(a)};
}

// Matches the default cyan 0xff00e5ff (red 0, green 229, blue 255) with room for blending at soft
// edges. A ring in another colour, such as magenta with red 255, fails the red limit.
bool isRingColour(juce::Colour c)
{
    return c.getAlpha() > 60 && c.getRed() < 110 && c.getGreen() > 150 && c.getBlue() > 170;
}

class SliderRenderersTest : public UiTest
{
protected:
    // The modulation property is left unset when mod is empty, which is a different case from an
    // offset of zero.
    juce::Image knob(int w, int h, float pos, std::optional<double> mod = std::nullopt)
    {
        juce::Slider slider;
        if (mod)
            slider.getProperties().set(props::modOffset, *mod);
        return drawToImage(w, h, [&](juce::Graphics& g) { look.drawRotarySlider(g, 0, 0, w, h, pos, a0, a1, slider); });
    }

    DerurodLookAndFeel look;
};

TEST_F(SliderRenderersTest, KnobsTooSmallToReadDrawNothing)
{
    // The smaller side decides the radius: 10 by 40 gives 5 and draws nothing, while 12 by 40
    // gives 6 and draws although it is just as tall.
    EXPECT_TRUE(isTransparent(knob(10, 40, 0.5f)));  // R = 5
    EXPECT_FALSE(isTransparent(knob(12, 12, 0.5f))); // R = 6
    EXPECT_FALSE(isTransparent(knob(12, 40, 0.5f)));
}

TEST_F(SliderRenderersTest, ModulationRingShowsOnlyForARealOffsetWithinTheTravel)
{
    // For a 44 pixel knob the centre is 22, so k is 15.4 and the ring is sampled at radius 17.2.
    const float k = 0.7f * 22.0f, ringRadius = k + 1.8f;
    struct Row
    {
        float pos;
        std::optional<double> mod;
        bool ring;
    };
    // Offsets of 0.002 either way count as no modulation. The last two rows start at an end and
    // push outwards, so clamping leaves an arc of zero length and no ring.
    const Row rows[] = {
        {0.5f, std::nullopt, false}, {0.5f, 0.002, false}, {0.5f, -0.002, false}, {0.5f, 0.1, true},
        {0.5f, -0.1, true},          {0.0f, -0.1, false},  {1.0f, 0.2, false},
    };
    for (const auto& row : rows)
    {
        const auto image = knob(44, 44, row.pos, row.mod);
        const int ringPixels = countPixels(image, isRingColour);
        EXPECT_EQ(ringPixels > 0, row.ring) << row.pos << " " << row.mod.value_or(0.0) << ": " << ringPixels;
        if (!row.ring)
            continue;

        // A is the value's angle and B the modulated one. For position 0.5 and offset 0.1 they are
        // 2 pi and 2.16 pi, so the arc is sampled halfway, at 2.08 pi, clear of the dot at its
        // end.
        const float A = a0 + row.pos * (a1 - a0);
        const float B = juce::jlimit(a0, a1, A + static_cast<float>(*row.mod) * (a1 - a0));
        const auto onArc = polar(22.0f, 22.0f, ringRadius, (A + B) / 2.0f);
        EXPECT_LE(colourDistance(pixelAt(image, onArc.x, onArc.y), juce::Colour(0xff00e5ff)), 40)
            << row.mod.value_or(0.0) << " " << pixelAt(image, onArc.x, onArc.y).toDisplayString(true);
        // The ring's end dot sits at the modulated angle, never past the end of the travel.
        const auto dot = polar(22.0f, 22.0f, ringRadius, B);
        EXPECT_GT(pixelAt(image, dot.x, dot.y).getBrightness(), 0.9f) << row.mod.value_or(0.0);
    }

    // Carried past the end of the travel, the ring stops exactly where it would for the end itself.
    const auto beyond = knob(44, 44, 0.5f, 0.9), toEnd = knob(44, 44, 0.5f, 0.5);
    // Position 0.5 plus 0.9 would be 1.4 and is clamped to 1, the same end that 0.5 plus 0.5
    // reaches. Without this count, two images with no ring at all would also compare equal.
    EXPECT_GT(countPixels(beyond, isRingColour), 0);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 44; ++x)
            ASSERT_EQ(beyond.getPixelAt(x, y), toEnd.getPixelAt(x, y)) << x << "," << y;
}

TEST_F(SliderRenderersTest, ModulationRingTakesTheColourProperty)
{
    juce::Slider slider;
    slider.getProperties().set(props::modOffset, 0.2);
    // The colour travels as a signed int with the same bits, since juce::var has no unsigned
    // constructor.
    slider.getProperties().set(props::modColor, static_cast<int>(0xffff00ffu));
    const auto image =
        drawToImage(44, 44, [&](juce::Graphics& g) { look.drawRotarySlider(g, 0, 0, 44, 44, 0.3f, a0, a1, slider); });
    EXPECT_EQ(countPixels(image, isRingColour), 0);
    EXPECT_GT(
        countPixels(image, [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() > 200; }),
        10);
}

TEST_F(SliderRenderersTest, IndicatorDotFollowsTheValue)
{
    for (const int size : {44, 38})
    {
        const float c = size / 2.0f, k = 0.7f * c;
        for (const float pos : {0.0f, 1.0f})
        {
            const auto image = knob(size, size, pos);
            const float here = a0 + pos * (a1 - a0), there = a0 + (1.0f - pos) * (a1 - a0);
            // The two ends of the travel are tested against each other: the dot must be bright at
            // its own end and the opposite end dark, so a dot stuck in one place fails one of the
            // two positions.
            const auto dot = polar(c, c, 0.65f * k, here), elsewhere = polar(c, c, 0.65f * k, there);
            EXPECT_GT(pixelAt(image, dot.x, dot.y).getBrightness(), 0.92f) << size << " " << pos;
            EXPECT_LT(pixelAt(image, elsewhere.x, elsewhere.y).getBrightness(), 0.4f) << size << " " << pos;
        }
    }
}

struct Selector
{
    juce::StringArray labels;
    bool diode = false;
    double minimum = 0.0, maximum = 3.0, value = 0.0;
};

juce::Image drawSelector(const DerurodLookAndFeel& look, const Selector& s,
                         std::vector<RecordingContext::Glyph>* glyphs = nullptr)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // An interval of 0 turns snapping off, so a value such as 2.5 reaches the drawing code
    // unrounded.
    slider.setRange(s.minimum, s.maximum, 0.0);
    slider.setValue(s.value, juce::dontSendNotification);
    if (!s.labels.isEmpty())
    {
        juce::Array<juce::var> labels;
        for (const auto& l : s.labels)
            labels.add(l);
        slider.getProperties().set(props::labels, labels);
    }
    if (s.diode)
        slider.getProperties().set(props::diodeStyle, true);
    juce::Image image;
    auto recorded = recordDraw(
        124, 21,
        [&](juce::Graphics& g)
        {
            // The slider positions are passed as zero, so the lit segment has to come from the
            // slider's own value and range. The cast is needed because drawLinearSlider is not
            // const.
            const_cast<DerurodLookAndFeel&>(look).drawLinearSlider(g, 0, 0, 124, 21, 0.0f, 0.0f, 0.0f,
                                                                   juce::Slider::LinearHorizontal, slider);
        },
        image);
    if (glyphs != nullptr)
        *glyphs = recorded;
    return image;
}

TEST_F(SliderRenderersTest, SelectorLookFollowsItsLabels)
{
    struct Row
    {
        Selector selector;
        bool ledCells;
        size_t glyphs; // text glyphs drawn; waveform names are strokes, not text
    };
    // Glyph counts follow from the captions: SAW and SQR are strokes and add 0, FOO adds 3, and UP
    // with DN is 4 letters drawn twice. Lower-case saw is no waveform name, so it is written as 3
    // letters and the pair loses its LED cells.
    const Row rows[] = {
        {{{"SAW", "SQR"}}, true, 0},       {{{"SAW", "SQR", "FOO"}}, false, 3},
        {{{"UP", "DN"}, true}, true, 8},   // a shadow or glow copy under each caption
        {{{}, false, 0.0, 3.0}, false, 4}, // digits 0..3 label the segments
        {{{}, true, 0.0, 3.0}, true, 0},   // LED cells without labels stay blank
        {{{"saw", "SQR"}}, false, 3},
    };
    for (const auto& row : rows)
    {
        std::vector<RecordingContext::Glyph> glyphs;
        const auto image = drawSelector(look, row.selector, &glyphs);
        const bool background = pixelAt(image, 3.0f, 10.0f).getAlpha() > 0;
        EXPECT_EQ(background, !row.ledCells) << row.selector.labels.joinIntoString(",");
        EXPECT_EQ(glyphs.size(), row.glyphs) << row.selector.labels.joinIntoString(",");
    }
}

TEST_F(SliderRenderersTest, SelectedStepRoundsHalfAwayFromZeroWithinTheSteps)
{
    struct Row
    {
        double minimum, maximum, value;
        int step;
    };
    // The step is the rounded distance from the minimum: 2.5 from 0 gives 3, where rounding halves
    // to even would give 2, and 2.5 from 1 is 1.5, which gives 2.
    const Row rows[] = {
        {0.0, 3.0, 2.5, 3}, {0.0, 3.0, 1.49, 1}, {0.0, 3.0, 0.0, 0}, {1.0, 4.0, 2.5, 2}, {1.0, 4.0, 4.0, 3},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(VynUI::selectedStep(row.value, row.minimum, 4), row.step) << row.value;
        // The segment of the selected step is the one lit in the track.
        const auto image = drawSelector(look, {{}, false, row.minimum, row.maximum, row.value});
        // The track is 124 wide less 1 at either side, so four segments are 30.5 wide and the
        // samples fall at x = 7.1, 37.6, 68.1 and 98.6.
        const float sw = 122.0f / 4.0f;
        int lit = -1, litCount = 0;
        for (int i = 0; i < 4; ++i)
            if (pixelAt(image, 1.0f + (static_cast<float>(i) + 0.2f) * sw, 15.0f).getRed() > 200)
            {
                lit = i;
                ++litCount;
            }
        // lit keeps just the last match, so the count is what catches a second lit segment.
        EXPECT_EQ(litCount, 1) << row.value;
        EXPECT_EQ(lit, row.step) << row.value;
    }
    // Values beyond the range stick to the first or last step, and NaN gives step 0 instead of an
    // undefined integer conversion.
    EXPECT_EQ(VynUI::selectedStep(7.0, 0.0, 4), 3);
    EXPECT_EQ(VynUI::selectedStep(-3.0, 0.0, 4), 0);
    EXPECT_EQ(VynUI::selectedStep(std::nan(""), 0.0, 4), 0);
}

TEST_F(SliderRenderersTest, WaveformNamesAreExactAndUnknownNamesDrawNothing)
{
    // The near misses cover case, an extra letter, a leading space and the empty string. The name
    // check and the icon drawing must accept the same set, or a caption could end up neither drawn
    // as strokes nor written as text.
    const std::pair<const char*, bool> names[] = {
        {"SAW", true}, {"PLS", true},  {"PWM", true},  {"NSE", true},  {"TRI", true},   {"SIN", true},   {"SQR", true},
        {"S&H", true}, {"RMP+", true}, {"RMP-", true}, {"saw", false}, {"SINE", false}, {" SAW", false}, {"", false},
    };
    for (const auto& [name, expected] : names)
    {
        EXPECT_EQ(VynUI::isWaveformName(name), expected) << name;
        const auto image = drawToImage(
            20, 12,
            [&](juce::Graphics& g) {
                VynUI::drawWaveformIcon(g, name, {2.0f, 1.5f, 15.0f, 9.0f}, juce::Colours::white, true, 1.5f);
            });
        EXPECT_EQ(!isTransparent(image), expected) << name;
    }
}
} // namespace
