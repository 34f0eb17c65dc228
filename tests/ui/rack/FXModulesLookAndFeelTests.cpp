/*
 * Checks how FXModulesLookAndFeel paints rack knobs, scroll bars, text buttons and combo boxes.
 * Many of the knob tests render one enlarged knob, picked by the slider's component ID, then
 * sample the image at knob coordinates and compare it with colours worked out from gradients and
 * opacities. The button and combo box tests draw through a RackDrawRecorder and look fills up by
 * their bounding rectangle, so that exact fills can be compared. Expected colours and distances
 * are largely written out here as literals, so a change to a look's palette or geometry has to be
 * repeated in these tables.
 */
#include "../UiTestSupport.h"
#include "RackTestSupport.h"
#include "dsp/effects/rack/FXModuleList.h"
#include "ui/rack/FXModulesLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"
#include "ui/rack/RackKnobLooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace orvelin::test::ui;
using VynUI::FXModulesLookAndFeel;

// Knobs are drawn 44 x 44 (R = 18, centre (22, 22)) and magnified so that a pixel of the image is
// an eighth of a knob pixel: colours can then be read a fraction of a pixel from an edge.
constexpr int knobSize = 44;
constexpr float zoom = 8.0f;
// R is half the knob's side less a margin of 4: 44 / 2 - 4 = 18. The small-knob test relies on the
// same relation, where a side of 8 gives R = 0 and a side of 12 gives R = 2.
constexpr float R = 18.0f, c = 22.0f;
// Position 0.5 of this travel points straight up.
constexpr float startAngle = -2.4f, endAngle = 2.4f;

// Colour at fraction `t` of a gradient running from `a` (t = 0) to `b` (t = 1). Callers turn a
// height into `t` as (y + radius) / (2 * radius), with y measured downwards from the centre.
juce::Colour mix(juce::uint32 a, juce::uint32 b, float t)
{
    return juce::Colour(a).interpolatedWith(juce::Colour(b), t);
}
// Fits samples taken at dy = 0, since a vertical gradient centred on the knob has run through half
// its length there.
juce::Colour mid(juce::uint32 top, juce::uint32 bottom)
{
    return mix(top, bottom, 0.5f);
}
// `colour` at `alpha` laid over an opaque `base`.
juce::Colour over(juce::Colour base, juce::uint32 colour, float alpha)
{
    // With an opaque base, blending is the same as moving towards the colour by `alpha`. For the
    // flanger arc, red goes from a body value of 44 to 44 + 0.85 * (255 - 44), about 223.
    return base.interpolatedWith(juce::Colour(colour), alpha);
}

// Shares one look between the helpers and tests, and turns knob coordinates into image pixels so
// that tests can state positions in the units of the geometry.
class FXModulesLookAndFeelTest : public UiTest
{
protected:
    // Draws the look named by `id` at `position` (0 to 1) into a square image of 44 * 8 = 352
    // pixels. The angles can be replaced by tests that need a different travel.
    juce::Image knob(const juce::String& id, float position, float start = startAngle, float end = endAngle)
    {
        juce::Slider slider;
        slider.setComponentID(id);
        const int side = static_cast<int>(knobSize * zoom);
        return drawToImage(side, side,
                           [&](juce::Graphics& g)
                           {
                               // Scaling the context rather than passing a larger rectangle keeps
                               // the look's own geometry at R = 18. Fixed sizes such as one-unit
                               // strokes are then magnified along with everything else.
                               g.addTransform(juce::AffineTransform::scale(zoom));
                               look.drawRotarySlider(g, 0, 0, knobSize, knobSize, position, start, end, slider);
                           });
    }

    // The colour at (dx, dy) knob pixels from the knob centre.
    static juce::Colour at(const juce::Image& image, float dx, float dy)
    {
        // The offset is taken from the centre before zooming: (0, -8) reads image pixel (176,
        // 112). Positive dy points down, as in the image.
        return pixelAt(image, (c + dx) * zoom, (c + dy) * zoom);
    }
    // The colour at `distance` from the centre along `angle` (radians, clockwise from up).
    static juce::Colour along(const juce::Image& image, float angle, float distance)
    {
        // Angle 0 points up and y grows downwards, hence sine for x and a negated cosine for y. An
        // angle of pi / 2 gives (distance, 0), to the right of the centre.
        return at(image, distance * std::sin(angle), -distance * std::cos(angle));
    }

    FXModulesLookAndFeel look;
};

// Compares whole images from the derived and the base look, so a difference anywhere in the knob
// fails. The uneven rectangle and position also show that the arguments reach the base drawing
// unchanged.
TEST_F(FXModulesLookAndFeelTest, KnobsWithoutARackLookDrawAsTheBaseKnob)
{
    VynUI::DerurodLookAndFeel base;
    const auto draw = [](juce::LookAndFeel_V4& lf, const juce::String& id)
    {
        juce::Slider slider;
        slider.setComponentID(id);
        return drawToImage(60, 60,
                           [&](juce::Graphics& g)
                           {
                               lf.drawRotarySlider(g, 3, 5, 50, 44, 0.37f, juce::MathConstants<float>::pi * 1.2f,
                                                   juce::MathConstants<float>::pi * 2.8f, slider);
                           });
    };
    // A module kind without a look of its own, the wrong case, no ID, an unrelated ID.
    for (const juce::String id : {"rotary", "Chow", "", "empty", "knob"})
    {
        const auto expected = draw(base, id);
        // Two blank images would be equal as well, so the reference must first be shown to contain
        // something.
        EXPECT_FALSE(isTransparent(expected)) << id;
        EXPECT_TRUE(sameImage(draw(look, id), expected)) << '"' << id << '"';
    }
    // The counterpart of the loop: an ID that does have a look must not end up with the base
    // drawing.
    EXPECT_FALSE(sameImage(draw(look, "chow"), draw(base, "chow")));
}

// Ties the look table to the module definitions in one direction: a look whose key no module kind
// uses would never be picked by a module. Module kinds with no look are allowed, and some are
// listed at the end.
TEST_F(FXModulesLookAndFeelTest, EveryModuleLookBelongsToAModuleKind)
{
    std::set<std::string> styles;
    for (int t = 0; t < VynDSP::FX_NUM_TYPES; ++t)
        styles.insert(VynUI::ModularRackCanvas::getDefForType(t).knobStyle);

    int moduleLooks = 0;
    for (const auto& row : VynUI::RackKnobLooks::looks)
    {
        // The master volume knob has a look but is not a module kind, so it is left out of both
        // the lookup and the count. That is why 30 module looks go with the 31 rows in the colour
        // table further down.
        if (std::string(row.key) == "master_vol")
            continue;
        EXPECT_EQ(styles.count(row.key), 1u) << row.key;
        ++moduleLooks;
    }
    EXPECT_EQ(moduleLooks, 30);
    for (const char* without : {"empty", "ah_galaxy", "rotary", "cassette", "formant"})
        EXPECT_EQ(VynUI::RackKnobLooks::findLook(without), nullptr) << without;
}

// Samples just inside and just outside each edge, which pins the edge to a fraction of a knob
// pixel. The small limits mean the colour is there, the limits of 60 mean it clearly is not.
TEST_F(FXModulesLookAndFeelTest, ChowCapAndPointerAndCloudsDotSitWhereTheGeometrySays)
{
    // Pointer straight up: the chow pointer ends 11.5 from the centre, inside a cap of radius 12.5
    // whose outline (1 wide) straddles its edge.
    const auto chow = knob("chow", 0.5f);
    // Cap, outline and body are read below the centre, because the pointer covers the cap above
    // it.
    const float down = juce::MathConstants<float>::pi;
    const juce::Colour pointer(0xff110b06), outline(0xff2d2218);
    EXPECT_LE(colourDistance(along(chow, 0.0f, 11.3f), pointer), 6);
    EXPECT_GT(colourDistance(along(chow, 0.0f, 11.7f), pointer), 60);
    // The outline covers 12.0 to 13.0 from the centre, so 11.8 is still cap. Its gradient spans
    // the cap's height of 25, which puts this sample at (11.8 + 12.5) / 25 = 0.972, almost the
    // bottom colour.
    EXPECT_LE(colourDistance(along(chow, down, 11.8f), mix(0xffe6decb, 0xffa89f8c, (11.8f + 12.5f) / 25.0f)), 8);
    EXPECT_LE(colourDistance(along(chow, down, 12.1f), outline), 6);
    EXPECT_LE(colourDistance(along(chow, down, 12.9f), outline), 6);
    // Past the outline the body shows, with a gradient that spans 2 * R = 36. The sample lies at
    // (18 + 13.2) / 36 = 0.867 of it.
    EXPECT_LE(colourDistance(along(chow, down, 13.2f), mix(0xff2d2218, 0xff120c08, (R + 13.2f) / (2 * R))), 6);

    // The clouds dot (diameter 4) is centred 0.72 R = 12.96 out.
    const auto clouds = knob("clouds", 0.5f);
    const juce::Colour dot(0xfff2f4f8);
    // With a radius of 2 the dot reaches from 10.96 to 14.96. The samples at 11.1 and 14.8 fall
    // just within it, those at 10.8 and 15.1 just beyond.
    for (const float d : {11.1f, 12.96f, 14.8f})
        EXPECT_LE(colourDistance(along(clouds, 0.0f, d), dot), 6) << d;
    for (const float d : {10.8f, 15.1f})
        EXPECT_GT(colourDistance(along(clouds, 0.0f, d), dot), 60) << d;
}

// Uses pointers and dots at different distances, so that both kinds of marker are checked for
// turning with the position.
TEST_F(FXModulesLookAndFeelTest, PointersLieOnTheStartAndEndAngles)
{
    struct Row
    {
        const char* id;
        float distance;
        juce::uint32 colour;
    };
    // These angles are 225 and 495 degrees, the latter being the same direction as 135. The travel
    // of 270 degrees differs from the default one, so a look that ignored the angles it is given
    // would fail.
    const float start = juce::MathConstants<float>::pi * 1.25f, end = juce::MathConstants<float>::pi * 2.75f;
    for (const auto& row :
         {Row {"master_vol", 8.0f, 0xffff9800}, Row {"clouds", 12.96f, 0xfff2f4f8}, Row {"bf22", 9.0f, 0xffff1744},
          Row {"space_echo", 13.0f, 0xffffffff}, Row {"eq", 9.0f, 0xffffffff}, Row {"elements", 13.68f, 0xfff59e0b}})
    {
        const auto atStart = knob(row.id, 0.0f, start, end), atEnd = knob(row.id, 1.0f, start, end);
        EXPECT_LE(colourDistance(along(atStart, start, row.distance), juce::Colour(row.colour)), 8) << row.id;
        EXPECT_LE(colourDistance(along(atEnd, end, row.distance), juce::Colour(row.colour)), 8) << row.id;
        // ... and not on the other one.
        EXPECT_GT(colourDistance(along(atStart, end, row.distance), juce::Colour(row.colour)), 40) << row.id;
    }
}

// Ticks belong to the body and must stay at fixed angles. The same angles are therefore read at
// both ends of the travel, where a scale turning with the pointer would show up elsewhere.
TEST_F(FXModulesLookAndFeelTest, TickScalesStayPutWhileTheKnobTurns)
{
    // One row for each tick scale checked. `count` times `spacingDegrees` is 360 in each row, so
    // the loop goes round the knob once. `inner` is where the ticks begin, and they are sampled
    // between there and R.
    struct Row
    {
        const char* id;
        int count;
        float spacingDegrees, inner;
        juce::uint32 colour, bodyTop, bodyBottom;
    };
    for (const auto& row : {Row {"chow", 18, 20.0f, R - 4.0f, 0xff3f3122, 0xff2d2218, 0xff120c08},
                            Row {"bf22", 10, 36.0f, R - 3.5f, 0xff18181c, 0xff2b2b30, 0xff121215},
                            Row {"bogaudio_pressor", 20, 18.0f, R - 3.5f, 0xff383e4a, 0xff23262d, 0xff121316},
                            Row {"buttercomp", 16, 22.5f, R - 3.0f, 0xff5c4410, 0xffd4af37, 0xff8c6d1f}})
    {
        // Half-way along the tick keeps the sample off both ends. For chow this is (14 + 18) / 2 =
        // 16.
        const float midTick = (row.inner + R) / 2.0f;
        for (const float position : {0.0f, 1.0f})
        {
            const float pointerAngle = startAngle + position * (endAngle - startAngle);
            const auto image = knob(row.id, position);
            for (int i = 0; i < row.count; ++i)
            {
                const float a = juce::degreesToRadians(row.spacingDegrees * static_cast<float>(i));
                // Half a step past tick `i`, as far as possible from it and from the next one.
                const float b = juce::degreesToRadians(row.spacingDegrees * (static_cast<float>(i) + 0.5f));
                // The remainder wraps the difference into -pi to pi, because tick angles run from
                // 0 to 2 pi while the pointer may be negative. The chow tick at 220 degrees (3.84)
                // differs from a pointer at -2.4 by 6.24, which wraps to about -0.04 and is
                // skipped. The limit of 0.3 is about 17 degrees to either side.
                if (std::abs(std::remainder(a - pointerAngle, juce::MathConstants<float>::twoPi)) < 0.3f)
                    continue; // under the pointer
                EXPECT_LE(colourDistance(along(image, a, midTick), juce::Colour(row.colour)), 4)
                    << row.id << " tick " << i << " at position " << position;
                // Between two ticks the body shows.
                const auto body = mix(row.bodyTop, row.bodyBottom, (R - midTick * std::cos(b)) / (2.0f * R));
                EXPECT_LE(colourDistance(along(image, b, midTick), body), 4)
                    << row.id << " between ticks " << i << " at position " << position;
            }
        }
    }
}

// Three points of each look with the knob at mid travel, pointing straight up: on the pointer, on
// a cap, disc, ring or tick, and on the body or rim. Gradients are read half-way down, where they
// are the even mix of their two colours.
TEST_F(FXModulesLookAndFeelTest, EachLookDrawsItsColoursWhereItsLayersLie)
{
    struct Point
    {
        // Offsets from the knob centre in knob pixels, with negative dy above it. A point should
        // lie well inside its layer, since samples near an edge pick up blended colours.
        float dx, dy;
        juce::Colour colour;
    };
    // Not every point lies on an axis. The bf22 tick at (9.698, -13.349) is 16.5 out at 36
    // degrees, which is one tick spacing clockwise from the top.
    struct Row
    {
        const char* id;
        std::vector<Point> points;
    };
    const juce::Colour white(0xffffffff);
    // Distance of the dot centres for the looks that use a dot at this place: 0.72 * 18 = 12.96.
    const float dot = 0.72f * R;
    // clang-format off
    const Row rows[] = {
        {"master_vol", {{0, -8, juce::Colour(0xffff9800)}, {7, 0, mid(0xff222630, 0xff111317)},
                        {16, 0, mid(0xff353b49, 0xff181b22)}, {18, 0, juce::Colour(0xff4a5366)}}},
        {"chow", {{0, -6, juce::Colour(0xff110b06)}, {10, 0, mid(0xffe6decb, 0xffa89f8c)}, {0, -16, juce::Colour(0xff3f3122)}}},
        {"comp", {{0, -10, white}, {5, 0, juce::Colour(0xff22252c)}, {18, 0, juce::Colour(0xff4a5060)}}},
        {"moog", {{0, -12, white}, {9, 0, mid(0xff3c3e44, 0xff18191c)}, {3, 0, mid(0xffdcdfe5, 0xff888e9b)}}},
        {"phaser", {{0, -10, juce::Colour(0xff15171a)}, {0, 3, juce::Colour(0xffd32f2f)}, {12, 0, mid(0xfff0f2f5, 0xffb8bcc6)}}},
        {"flanger", {{0, -8, juce::Colour(0xffff9800)}, {16, 0, over(mid(0xff3a4856, 0xff1e2630), 0xffff9800, 0.85f)},
                     {10, 0, mid(0xff3a4856, 0xff1e2630)}}},
        {"dimension", {{0, -10, juce::Colour(0xff00e676)}, {10, 0, mid(0xff22252a, 0xff0d0e11)}, {18, 0, juce::Colour(0xff363b45)}}},
        {"space_echo", {{0, -13, white}, {5, 0, mid(0xfff5f7fb, 0xff9da5b4)}, {14, 0, mid(0xff262a30, 0xff121418)}}},
        {"clouds", {{0, -dot, juce::Colour(0xfff2f4f8)}, {0, 4, juce::Colour(0xff333740)}, {12, 0, mid(0xff626875, 0xff3f444f)}}},
        {"plateau", {{0, -10, juce::Colour(0xfffedb89)}, {17, 0, mid(0xfffedb89, 0xffb8860b)}, {10, 0, mid(0xff1a2238, 0xff090c14)}}},
        {"eq", {{0, -8, white}, {1.6f, -4, mix(0xff00bcd4, 0xff006064, 13.0f / 24.2f)}, {12, 0, mid(0xff3d5166, 0xff222e3a)},
                {18, 0, juce::Colour(0xff182029)}}},
        {"rings", {{0, -dot, juce::Colour(0xff181a20)}, {11.7f, 0, over(mid(0xffeaeef5, 0xffbdc3cc), 0xff9ca3af, 0.6f)},
                   {18, 0, juce::Colour(0xff3b404d)}}},
        {"elements", {{0, -8, juce::Colour(0xfff59e0b)}, {1.6f, -13.68f, juce::Colour(0xfff59e0b)}, {4, 0, mid(0xff334155, 0xff1e293b)},
                      {12, 0, mid(0xfff1f5f9, 0xffcbd5e1)}}},
        {"befaco_spring", {{0, -10, juce::Colour(0xffe53935)}, {10, 0, mid(0xff28282b, 0xff101012)}, {18, 0, juce::Colour(0xffe53935)}}},
        {"warps", {{0, -12, juce::Colour(0xff00e5ff)}, {5, 0, juce::Colour(0xff1a202c)}, {18, 0, juce::Colour(0xff00e5ff)}}},
        {"befaco_crush", {{0, -10, juce::Colour(0xffffd600)}, {10, 0, mid(0xff212328, 0xff0f1013)}, {18, 0, juce::Colour(0xffffd600)}}},
        {"bode", {{0, -12, white}, {4, 0, mid(0xfff5f7fa, 0xff9aa0a6)}, {12, 0, mid(0xff252930, 0xff0e1014)}}},
        {"decimator", {{0, -10, juce::Colour(0xff1f1d1a)}, {10, 0, mid(0xffded8c8, 0xffaba290)}, {18, 0, juce::Colour(0xff262421)}}},
        {"ripples", {{0, -dot, juce::Colour(0xff00b0ff)}, {5, 0, juce::Colour(0xfff1f5f9)}, {12, 0, mid(0xfff8fafc, 0xffcbd5e1)}}},
        {"bf22", {{0, -8, juce::Colour(0xffff1744)}, {9.698f, -13.349f, juce::Colour(0xff18181c)}, {10, 0, mid(0xff2b2b30, 0xff121215)}}},
        {"flame", {{0, -12, juce::Colour(0xffffd180)}, {0, 0, juce::Colour(0xffffab40)}, {12, 0, mid(0xff2d2522, 0xff140e0c)},
                   {18, 0, juce::Colour(0xffff9100)}}},
        {"centaur", {{0, -12, juce::Colour(0xfffff8e1)}, {4, 0, mid(0xfff0d984, 0xffb89025)}, {18, 0, juce::Colour(0xffd4af37)}}},
        {"debriatus", {{0, -12, juce::Colour(0xfff43f5e)}, {5, 0, juce::Colour(0xff1f2937)}, {13, 0, mid(0xff374151, 0xff111827)}}},
        {"lubadh", {{0, -12, white}, {4, 0, mid(0xffe6c86e, 0xff997a23)}, {18, 0, juce::Colour(0xffd4af37)}}},
        {"beads", {{0, -dot, juce::Colour(0xff06b6d4)}, {11.7f, 0, over(mid(0xfff1f5f9, 0xff94a3b8), 0xff64748b, 0.5f)},
                   {5, 0, mid(0xfff1f5f9, 0xff94a3b8)}}},
        {"spat", {{0, -10, juce::Colour(0xff38bdf8)}, {7.2f, 0, over(mid(0xff1e293b, 0xff0f172a), 0xff38bdf8, 0.4f)},
                  {18, 0, juce::Colour(0xff38bdf8)}}},
        {"msmatrix", {{0, -12, juce::Colour(0xff2563eb)}, {5, 0, juce::Colour(0xff334155)}, {13, 0, mid(0xffe2e8f0, 0xff94a3b8)}}},
        {"ochd", {{0, -10, white}, {10, 0, mid(0xff1e1e24, 0xff09090b)}, {18, 0, juce::Colour(0xff52525b)}}},
        {"marbles", {{0, -dot, juce::Colour(0xfffbbf24)}, {5, 0, juce::Colour(0xff115e59)}, {12, 0, mid(0xfff1f5f9, 0xffcbd5e1)}}},
        {"bogaudio_pressor", {{0, -8, juce::Colour(0xff38bdf8)}, {0, 0, juce::Colour(0xffe0f2fe)}, {16, 0, juce::Colour(0xff383e4a)},
                              {6, 0, mid(0xff181a1f, 0xff0c0d10)}}},
        {"buttercomp", {{0, -8, juce::Colour(0xfffbbf24)}, {0, 0, juce::Colour(0xfffffbeb)}, {16.5f, 0, juce::Colour(0xff5c4410)},
                        {6, 0, mid(0xff2d2112, 0xff160f08)}}},
    };
    // clang-format on
    EXPECT_EQ(std::size(rows), static_cast<size_t>(VynUI::RackKnobLooks::numLooks));
    for (const auto& row : rows)
    {
        const auto image = knob(row.id, 0.5f);
        for (const auto& p : row.points)
            EXPECT_LE(colourDistance(at(image, p.dx, p.dy), p.colour), 6)
                << row.id << " at (" << p.dx << ", " << p.dy << "): " << at(image, p.dx, p.dy).toDisplayString(true)
                << " instead of " << p.colour.toDisplayString(true);
    }
}

// Runs over the look table itself, so new looks are covered without adding a row.
TEST_F(FXModulesLookAndFeelTest, KnobShadowsFallBelowTheBody)
{
    // Just under the body's bottom edge only the shadow is drawn: black at the look's alpha.
    for (const auto& row : VynUI::RackKnobLooks::looks)
    {
        const auto image = knob(row.key, 0.5f);
        // The body ends at R = 18, so 19 below the centre is outside it. The image starts out
        // transparent, which makes the alpha read there the shadow's own.
        const auto shadow = at(image, 0.0f, R + 1.0f);
        EXPECT_NEAR(shadow.getFloatAlpha(), row.shadowAlpha, 0.01f) << row.key;
        EXPECT_EQ(shadow.getRed() + shadow.getGreen() + shadow.getBlue(), 0) << row.key;
    }
}

// Covers sizes that leave little or no room for the layers, and a position that is not a number.
TEST_F(FXModulesLookAndFeelTest, TooSmallOrBadKnobsDrawSafely)
{
    juce::Slider slider;
    // This look has ticks starting 3.5 inside the edge, so with R = 2 their inner end would be at
    // -1.5.
    slider.setComponentID("bogaudio_pressor");
    // R = 0 draws nothing; R = 2 has insets larger than itself.
    EXPECT_TRUE(isTransparent(
        drawToImage(8, 8, [&](juce::Graphics& g) { look.drawRotarySlider(g, 0, 0, 8, 8, 0.5f, 0.0f, 1.0f, slider); })));
    EXPECT_FALSE(isTransparent(drawToImage(
        12, 12, [&](juce::Graphics& g) { look.drawRotarySlider(g, 0, 0, 12, 12, 0.5f, 0.0f, 1.0f, slider); })));
    const auto nan = knob("chow", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan.getPixelAt(0, 0), knob("chow", 0.0f).getPixelAt(0, 0));
    // The pointer is expected on the start angle, which shows that a NaN position is drawn like
    // position 0.
    EXPECT_LE(colourDistance(along(nan, startAngle, 6.0f), juce::Colour(0xff110b06)), 8);
}

// ---- Scroll bar, buttons, combo box -----------------------------------------------------------

TEST_F(FXModulesLookAndFeelTest, ScrollBarWithoutAThumbDrawsOnlyItsTrack)
{
    juce::ScrollBar bar(true);
    // Draws a vertical bar 12 wide and 100 high at four times its size, with the thumb starting at
    // 20. Samples are given in bar units and multiplied by 4.
    const auto draw = [&](int thumbSize, bool down)
    {
        return drawToImage(48, 400,
                           [&](juce::Graphics& g)
                           {
                               g.addTransform(juce::AffineTransform::scale(4.0f));
                               look.drawScrollbar(g, bar, 0, 0, 12, 100, true, 20, thumbSize, false, down);
                           });
    };
    const juce::Colour track(0xff101216);
    const auto none = draw(0, false);
    // A thumb of size 30 would cover 20 to 50, so the height of 35 is where a wrongly drawn thumb
    // would appear.
    for (const float y : {10.0f, 35.0f, 60.0f})
        for (const float x : {2.1f, 6.0f, 9.5f})
            EXPECT_EQ(pixelAt(none, x * 4, y * 4), track) << x << "," << y;

    const auto idle = draw(30, false), held = draw(30, true);
    // Pixel 24 is the middle of the bar (6 * 4) and 35 the middle of the thumb, so the gradient is
    // read at its even mix.
    EXPECT_LE(colourDistance(pixelAt(idle, 24.0f, 35.0f * 4), mid(0xff3e4452, 0xff252932)), 6);
    EXPECT_EQ(pixelAt(idle, 24.0f, 10.0f * 4), track);
    // At 2.1 from the left the sample falls on the thumb's outline, which is the part that changes
    // colour while the thumb is held.
    EXPECT_LE(colourDistance(pixelAt(idle, 2.1f * 4, 35.0f * 4), juce::Colour(0xff5f677a)), 6);
    EXPECT_LE(colourDistance(pixelAt(held, 2.1f * 4, 35.0f * 4), juce::Colour(0xff00e676)), 6);
}

// Reads recorded fills instead of pixels, since both ends of a gradient and a translucent outline
// can then be compared exactly.
TEST_F(FXModulesLookAndFeelTest, TextButtonsLightUpAmberWhenPointedAt)
{
    juce::TextButton button("SAVE CHAIN");
    button.setSize(90, 24);
    // One row per state: idle, pointed at, and pressed. Pressing changes the body's gradient but
    // keeps the amber outline.
    struct Row
    {
        bool highlighted, down;
        juce::uint32 top, bottom, outline;
        float outlineAlpha;
    };
    for (const auto& row : {Row {false, false, 0xff222630, 0xff14161c, 0xff3f4656, 1.0f},
                            Row {true, false, 0xff2c3240, 0xff1a1d25, 0xffffca28, 0.7f},
                            Row {true, true, 0xff16181f, 0xff101217, 0xffffca28, 0.7f}})
    {
        juce::Image image(juce::Image::ARGB, 90, 24, true);
        RackDrawRecorder context(image);
        const auto* recorder = &context;
        {
            juce::Graphics g(context);
            // Red is passed as the background colour and appears in none of the expected values,
            // so the look has to use its own palette.
            look.drawButtonBackground(g, button, juce::Colours::red, row.highlighted, row.down);
            look.drawButtonText(g, button, row.highlighted, row.down);
        }
        // The body is inset by 1 on each side of the 90 x 24 button. Other fills may share these
        // bounds, so the first one drawn is taken as the gradient.
        const auto body = recorder->fillsAt({1.0f, 1.0f, 88.0f, 22.0f});
        ASSERT_GE(body.size(), 1u);
        ASSERT_TRUE(body.front().fill.isGradient());
        EXPECT_EQ(body.front().fill.gradient->getColourAtPosition(0.0), juce::Colour(row.top));
        EXPECT_EQ(body.front().fill.gradient->getColourAtPosition(1.0), juce::Colour(row.bottom));
        // The outline's stroke straddles the body's edge.
        const auto outline = recorder->fillsAt({0.5f, 0.5f, 89.0f, 23.0f});
        // The checks that stop the test come before front(), which must not be called on an empty
        // list.
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_EQ(outline.front().fill.colour, juce::Colour(row.outline).withAlpha(row.outlineAlpha));
        ASSERT_FALSE(recorder->glyphs.empty());
        EXPECT_FLOAT_EQ(recorder->glyphs.front().font.getHeight(), 9.5f);
        EXPECT_EQ(recorder->glyphs.front().colour, juce::Colour(row.highlighted ? 0xffffca28 : 0xffd0d6e2));
    }
}

// Needs a real window, because a component can take the keyboard focus only while it is showing on
// the desktop. Without a display, or if the focus never arrives, the test is skipped rather than
// failed.
TEST_F(FXModulesLookAndFeelTest, ComboBoxOutlineIsAmberOnlyWhileTheBoxItselfHasFocus)
{
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "keyboard focus needs a window (Xvfb is not installed)";

    // Declared before the box, so the box is destroyed first and can leave a parent that still
    // exists.
    juce::Component window;
    window.setBounds(100, 100, 200, 60);
    juce::ComboBox box;
    box.setLookAndFeel(&look);
    box.setBounds(10, 10, 120, 24);
    box.setWantsKeyboardFocus(true);
    window.addAndMakeVisible(box);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);

    // Draws the box afresh in its current focus state and returns the outline's colour. If nothing
    // was filled at those bounds, the result is a transparent colour, which matches neither
    // expected value.
    const auto outline = [&]()
    {
        juce::Image image(juce::Image::ARGB, 120, 24, true);
        RackDrawRecorder context(image);
        {
            juce::Graphics g(context);
            look.drawComboBox(g, 120, 24, false, 0, 0, 0, 0, box);
        }
        const auto found = context.fillsAt({0.5f, 0.5f, 119.0f, 23.0f});
        return found.empty() ? juce::Colour() : found.front().fill.colour;
    };
    // Focus may be granted with a delay by the window system, so the request is repeated up to 50
    // times with the message loop running in between. Returns whether the target itself, not a
    // child, holds the focus.
    const auto focusOn = [&](juce::Component& target)
    {
        for (int tries = 0; tries < 50 && !target.hasKeyboardFocus(false); ++tries)
        {
            target.grabKeyboardFocus();
            orvelin::test::runMessageLoopFor(20);
        }
        return target.hasKeyboardFocus(false);
    };

    EXPECT_EQ(outline(), juce::Colour(0xff3f4656));
    if (!focusOn(box))
    {
        window.removeFromDesktop();
        box.setLookAndFeel(nullptr);
        GTEST_SKIP() << "the private display gave no keyboard focus";
    }
    EXPECT_EQ(outline(), juce::Colour(0xffffca28));

    // An editable box hands the focus to its text field: the box itself is then not focused.
    box.setEditableText(true);
    // The text field is an internal child of the combo box with no accessor used here, so it is
    // found by its type.
    juce::Label* field = nullptr;
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            field = label;
    ASSERT_NE(field, nullptr);
    field->setWantsKeyboardFocus(true);
    if (focusOn(*field))
    {
        // With `true` the question includes children, so the focus is somewhere inside the box.
        // The outline must still be grey, which separates a look that asks about the box alone
        // from one that counts its children too.
        EXPECT_TRUE(box.hasKeyboardFocus(true));
        EXPECT_EQ(outline(), juce::Colour(0xff3f4656));
    }
    window.removeFromDesktop();
    box.setLookAndFeel(nullptr);
}

// The button rectangle is passed as zeros, so the arrow's place has to come from the box's width
// and height.
TEST_F(FXModulesLookAndFeelTest, ComboBoxArrowSitsThirteenFromTheRight)
{
    juce::ComboBox box;
    juce::Image image(juce::Image::ARGB, 120, 24, true);
    RackDrawRecorder context(image);
    {
        juce::Graphics g(context);
        look.drawComboBox(g, 120, 24, false, 0, 0, 0, 0, box);
    }
    // The arrow spans 103 to 111, so its centre is at 107, which is 120 - 13.
    const auto arrow = context.fillsAt({103.0f, 10.0f, 8.0f, 4.5f});
    ASSERT_EQ(arrow.size(), 1u);
    EXPECT_EQ(arrow.front().fill.colour, juce::Colour(0xffffca28).withAlpha(0.85f));
    // The outline follows a rectangle at (1, 1) of 118 x 22. The shadow has the same size and lies
    // one pixel lower.
    const auto shadow = context.fillsAt({1.0f, 2.0f, 118.0f, 22.0f});
    ASSERT_EQ(shadow.size(), 1u);
    EXPECT_EQ(shadow.front().fill.colour, juce::Colours::black.withAlpha(0.35f));
}
} // namespace
