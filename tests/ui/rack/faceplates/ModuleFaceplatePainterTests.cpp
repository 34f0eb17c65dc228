/*
 * Paints module faces into a recorder and checks the list of drawing operations for shapes,
 * colours and lettering. A test calls paintFace with a type, bounds, power state, live values and
 * slot, picks operations by text, colour or size, and compares lettering with expectedText. The
 * order of painting is part of what is checked: the panel comes first, the border and artwork
 * follow, a meter's needle comes right after its scale, and the knob labels close the face. Tables
 * of cases feed meters and knobs with values at, between and beyond their limits, not-a-number
 * included.
 */
#include "../../UiTestSupport.h"
#include "FaceplateRecorder.h"
#include "dsp/effects/rack/FXModuleList.h"
#include "dsp/effects/rack/modules/ChordEngineDSP.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"
#include "ui/rack/faceplates/FaceplateFaces.h"
#include "ui/rack/faceplates/ModuleFaceplatePainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace orvelin::test::ui;
using VynUI::FaceplateLiveValues;
using VynUI::ModuleFaceplatePainter;

// Serves as a bound or a reading in the tables below. As a meter reading it must give the same
// picture as zero.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

class ModuleFaceplatePainterTest : public UiTest
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the default look is changed only while
        // the base fixture is in place.
        UiTest::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
    }
    void TearDown() override
    {
        // The look is a member and dies with the fixture, so the global default must stop pointing
        // to it before then.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        UiTest::TearDown();
    }

    // The image is 400 by 400 and the bounds lie inside it, so recorded coordinates are image
    // coordinates and not relative to the face. The type is a plain int to let tests pass numbers
    // outside the table; slot matters to faces that read knobs or gain reduction.
    static std::vector<DrawOp> paintFace(int type, juce::Rectangle<float> bounds, bool enabled = true,
                                         const FaceplateLiveValues& live = {}, int slot = 0)
    {
        return recordOps(400, 400,
                         [&](juce::Graphics& g) {
                             ModuleFaceplatePainter::paintModuleFaceplate(g, slot, static_cast<VynDSP::FXType>(type),
                                                                          bounds, enabled, live);
                         });
    }

    // Returns the first match, which for a knob label is its shadow, since the shadow is painted
    // before the label. The pointer leads into ops, so the caller must keep that vector alive and
    // unchanged. Spaces draw no glyph and must be left out of the text sought.
    static const DrawOp* findText(const std::vector<DrawOp>& ops, const juce::String& withoutSpaces)
    {
        for (const auto& op : ops)
            if (op.kind == DrawOp::Text && textOf(op) == withoutSpaces)
                return &op;
        return nullptr;
    }

    // Gives ops.size() when nothing matches, so a caller has to check the index before using it.
    static size_t indexOfText(const std::vector<DrawOp>& ops, const juce::String& withoutSpaces)
    {
        for (size_t i = 0; i < ops.size(); ++i)
            if (ops[i].kind == DrawOp::Text && textOf(ops[i]) == withoutSpaces)
                return i;
        return ops.size();
    }

    // Finds a needle by its place in the painting order: it must be the operation directly after
    // the scale's lettering. lineEnd then takes the middle of the stroke edge farthest from the
    // pivot. Painting anything between scale and needle would make this measure the wrong shape.
    static juce::Point<float> needleEnd(const std::vector<DrawOp>& ops, const juce::String& scale,
                                        juce::Point<float> pivot)
    {
        const auto i = indexOfText(ops, scale);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        // The bounds are therefore tested again below, and a missing scale yields the point 0, 0.
        EXPECT_LT(i + 1, ops.size()) << "no scale " << scale;
        return i + 1 < ops.size() ? lineEnd(ops[i + 1], pivot) : juce::Point<float>();
    }

    VynUI::DerurodLookAndFeel look;
};

// Spans x 100 to 300 and y 12 to 368. The literal coordinates in the tests are derived from these
// edges, so moving the face means recomputing them.
const juce::Rectangle<float> face {100.0f, 12.0f, 200.0f, 356.0f};
// Horizontal centre of the face: 100 + 200 / 2.
const float cx = 200.0f;

TEST_F(ModuleFaceplatePainterTest, KnobLabelsSitInTheirBoxesEachWithAShadowOnePixelLower)
{
    const auto ops = paintFace(VynDSP::FX_EQ, face);
    const auto& labels = VynUI::ModularRackCanvas::getDefForType(VynDSP::FX_EQ).paramLabels;
    // The first knob's box is centred on the face, 110 + 180 / 2 = 200. The other four form two
    // rows of two, one box ending at x 200 and its neighbour starting there.
    const juce::Rectangle<float> boxes[5] = {
        {110, 164, 180, 12}, {104, 245, 96, 12}, {200, 245, 96, 12}, {104, 335, 96, 12}, {200, 335, 96, 12}};
    const juce::Font font(8.5f, juce::Font::bold);
    // Guards the subtraction below, which would wrap around to a huge index on a shorter list.
    ASSERT_GE(ops.size(), 10u);
    // Five labels with a shadow each make the last ten operations. The shadow comes first so the
    // label covers it: label 2 has its shadow at first + 4 and its text at first + 5.
    const size_t first = ops.size() - 10;
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(labels[i]);
        const auto& shadow = ops[first + 2 * i];
        const auto& label = ops[first + 2 * i + 1];
        EXPECT_TRUE(
            sameText(shadow, expectedText(labels[i], font, boxes[i].translated(0, 1), juce::Justification::centred)));
        EXPECT_TRUE(sameText(label, expectedText(labels[i], font, boxes[i], juce::Justification::centred)));
        EXPECT_EQ(shadow.colour(), juce::Colours::black.withAlpha(0.35f));
        EXPECT_EQ(label.colour(), juce::Colours::white);
    }
}

TEST_F(ModuleFaceplatePainterTest, TitleBoxesSitOnWholePixelsWhileTheArtworkKeepsTheFraction)
{
    // The title starts 14 to the right of the face's left edge. Here that is 114.7, which has to
    // be cut to 114 and not rounded to 115, while shapes keep the .7.
    const juce::Rectangle<float> fractional {100.7f, 12.0f, 220.0f, 356.0f};
    const auto ops = paintFace(VynDSP::FX_CHOW, fractional);
    const auto* title = findText(ops, "CHOWTAPE");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(sameText(*title, expectedText("CHOW TAPE", juce::Font(11.5f, juce::Font::bold), {114, 26, 110, 16},
                                              juce::Justification::centredLeft)));
    const auto* subtitle = findText(ops, "ANALOGHYSTERESIS");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_TRUE(sameText(*subtitle, expectedText("ANALOG HYSTERESIS", juce::Font(7.5f, juce::Font::italic),
                                                 {114, 41, 110, 12}, juce::Justification::centredLeft)));
    // The meter window (cx - 48, y + 45, 96 x 42) with cx = 210.7.
    const auto window = std::find_if(ops.begin(), ops.end(),
                                     [](const DrawOp& op)
                                     { return op.kind == DrawOp::Path && op.colour() == juce::Colour(0xff18120au); });
    ASSERT_NE(window, ops.end());
    EXPECT_NEAR(window->bounds.getX(), 162.7f, 1.0e-3f);
    EXPECT_NEAR(window->bounds.getWidth(), 96.0f, 1.0e-3f);
}

// One row per face: panel colours, title and its box, title colour, label colour.
struct FrameCase
{
    int type;
    // Not used for the space echo, which has no gradient panel; its row holds zeros.
    juce::uint32 panelTop, panelBottom;
    const char* title;
    float titleHeight;
    // Width of the title box. Its left edge 114, top 26 and height 16 are the same for each row.
    int titleWidth;
    juce::uint32 titleColour, labelColour;
};

// Type 16, the empty slot, has no row because it carries no title and no knob labels; a separate
// test covers it. A new module type needs a row here to have its frame checked.
const FrameCase frameCases[] = {
    {0, 0xffede6d6, 0xffddd4c0, "CHOW TAPE", 11.5f, 110, 0xff2d2416, 0xff2d2416},
    {1, 0xff2c3038, 0xff1a1c22, "OPTICAL COMP", 11.0f, 110, 0xfff0f2f6, 0xffe8ecf4},
    {2, 0xff1a1a1d, 0xff0e0e10, "VCF 904A", 11.0f, 110, 0xffffffff, 0xffffffff},
    {3, 0xffedf0f5, 0xffd5d9e2, "PHASER", 11.5f, 90, 0xff15181e, 0xff15181e},
    {4, 0xff293848, 0xff192430, "BBD FLANGER", 11.0f, 100, 0xffff9800, 0xffffb74d},
    {5, 0xff1c1e22, 0xff0d0e11, "DIMENSION D", 11.5f, 110, 0xff00e676, 0xffa7f3d0},
    {6, 0, 0, "SPACE ECHO", 11.5f, 110, 0xffffffff, 0xffffffff},
    {7, 0xffe6e9ee, 0xffd5d9df, "CLOUDS", 12.5f, 100, 0xff2d313a, 0xff2d313a},
    {8, 0xff080d1a, 0xff03050a, "PLATEAU", 12.5f, 100, 0xfffedb89, 0xfffedb89},
    {9, 0xff34495e, 0xff243342, "CONSOLE EQ", 11.0f, 100, 0xffffffff, 0xffffffff},
    {10, 0xffedf1f7, 0xffdbe0e8, "MI RINGS", 12.0f, 110, 0xff2b3240, 0xff2b3240},
    {11, 0xff18181b, 0xff0b0b0d, "SPRING REVERB", 11.0f, 120, 0xffffffff, 0xffffffff},
    {12, 0xff2d3748, 0xff1a202c, "MI WARPS", 11.5f, 110, 0xff00e5ff, 0xffb2ebf2},
    {13, 0xff212328, 0xff111215, "CRUSH DELAY", 11.0f, 110, 0xffffd600, 0xfffff59d},
    {14, 0xff1e2126, 0xff101114, "BODE SHIFTER", 11.5f, 110, 0xffffffff, 0xffffffff},
    {15, 0xffded8cb, 0xffcac2b3, "DECIMATOR", 11.5f, 110, 0xff1a365d, 0xff1e293b},
    {17, 0xffedf2f7, 0xffdbe4ee, "MI RIPPLES", 11.5f, 110, 0xff1a202c, 0xff1e293b},
    {18, 0xff1a1a1d, 0xff0e0e10, "BEFACO BF-22", 11.5f, 110, 0xffffffff, 0xffffffff},
    {19, 0xff22252b, 0xff121418, "VULT FLAME", 11.5f, 110, 0xffffab40, 0xffffd180},
    {20, 0xffdeb853, 0xffb8922e, "CHOW CENTAUR", 11.5f, 115, 0xff4a1010, 0xff3b0a0a},
    {21, 0xff1c1e24, 0xff0d0e12, "DEBRIATUS", 11.5f, 110, 0xffffffff, 0xffffffff},
    {22, 0xff141518, 0xff09090b, "LUBADH", 11.5f, 110, 0xffd4af37, 0xffd4af37},
    {23, 0xfff8fafc, 0xffe2e8f0, "MI BEADS", 11.5f, 110, 0xff0f172a, 0xff1e293b},
    {24, 0xff18202c, 0xff0c1017, "MINDMELD SPAT", 11.5f, 115, 0xffffffff, 0xffffffff},
    {25, 0xff2d3440, 0xff181c24, "BOGAUDIO M/S", 11.5f, 110, 0xffffffff, 0xffffffff},
    {26, 0xff121215, 0xff08080a, "INSTRUO ochd", 11.5f, 110, 0xffffffff, 0xffffffff},
    {27, 0xffedf3f2, 0xffd5e2e0, "MI MARBLES", 11.5f, 110, 0xff0f766e, 0xff134e4a},
    {28, 0xff121829, 0xff070b16, "AH GALAXY", 11.5f, 120, 0xffffffff, 0xffc7d2fe},
    {29, 0xff121316, 0xff090a0c, "INSTRUO ATHRU", 11.5f, 120, 0xfff5d77f, 0xffeed891},
    {30, 0xff22252c, 0xff121418, "VULT RESCOMB", 11.5f, 120, 0xffffffff, 0xffe0e4eb},
    {31, 0xff2d1e12, 0xff160e07, "ROTARY SPEAKER", 11.5f, 120, 0xfffff8e1, 0xffffe082},
    {32, 0xff2c2b29, 0xff181715, "CHOW CASSETTE", 11.5f, 120, 0xffffccbc, 0xffffab91},
    {33, 0xff18191d, 0xff090a0d, "VULT SPANK", 11.5f, 120, 0xfff4ff81, 0xffd4e157},
    {34, 0xff0c1322, 0xff050912, "VOCODER BANK", 11.5f, 120, 0xffe0f7fa, 0xff80d8ff},
    {35, 0xff181a22, 0xff0e1014, "CHORD ENGINE", 11.5f, 120, 0xfffff8e1, 0xffffe082},
    {36, 0xff181728, 0xff0d0c18, "CRYSTAL GRAINS", 11.5f, 130, 0xffede7f6, 0xffd1c4e9},
    {37, 0xff1e242b, 0xff10151c, "REVERSE WARP", 11.5f, 130, 0xffeceff1, 0xffffe082},
    {38, 0xff181a1d, 0xff0d0e11, "GRAIN STUTTER", 11.5f, 130, 0xfff1f8e9, 0xffccff90},
    {39, 0xff13202e, 0xff09121a, "SPECTRAL FREEZE", 11.5f, 140, 0xffe1f5fe, 0xffb3e5fc},
    {40, 0xff291f19, 0xff16100c, "TAPE SCRUB", 11.5f, 120, 0xffefebe9, 0xffffe0b2},
    {41, 0xff291424, 0xff140812, "FORMANT GRAINS", 11.5f, 140, 0xfffce4ec, 0xfff8bbd0},
    {42, 0xfff1f5f9, 0xffcbd5e1, "MI ELEMENTS", 12.0f, 120, 0xff0f172a, 0xff1e293b},
    {43, 0xff22252c, 0xff131418, "BOGAUDIO PRESSOR", 11.5f, 135, 0xfff8fafc, 0xfff1f5f9},
    {44, 0xff2d2319, 0xff17120c, "BUTTERCOMP", 11.5f, 120, 0xfffef3c7, 0xfffef3c7},
};

TEST_F(ModuleFaceplatePainterTest, EveryFaceHasItsPanelTitleBoxAndLabelsAndStaysInsideItsBounds)
{
    for (const auto& c : frameCases)
    {
        SCOPED_TRACE(c.title);
        const auto ops = paintFace(c.type, face);
        // Also makes the look at the last ten operations below valid.
        ASSERT_GT(ops.size(), 12u);

        const auto& panel = ops.front();
        if (c.type == VynDSP::FX_SPACE_ECHO)
        {
            // The one face with square corners: two plain bands, the upper one reaching the corner.
            EXPECT_EQ(panel.kind, DrawOp::Rect);
            // Only the corner is compared, since this operation is one of two bands and does not
            // cover the whole face.
            EXPECT_EQ(panel.bounds.getPosition(), face.getPosition());
        }
        else
        {
            EXPECT_EQ(panel.kind, DrawOp::Path);
            EXPECT_EQ(panel.bounds, face);
            // A point 0.3 pixels inside the corner of the bounds must lie outside the path, which
            // a square panel would fail.
            EXPECT_FALSE(panel.path.contains(face.getX() + 0.3f, face.getY() + 0.3f)) << "rounded corner";
            // Must stop the test on failure, because the gradient is dereferenced next and is null
            // for a plain fill.
            ASSERT_TRUE(panel.isGradient());
            const auto& gradient = *panel.fill.gradient;
            EXPECT_EQ(gradient.getColour(0), juce::Colour(c.panelTop));
            // Taking the last stop by count leaves a face free to have further stops in between.
            EXPECT_EQ(gradient.getColour(gradient.getNumColours() - 1), juce::Colour(c.panelBottom));
            // Both points share the left edge, so the gradient runs straight down the full height.
            EXPECT_EQ(gradient.point1, face.getTopLeft());
            EXPECT_EQ(gradient.point2, face.getBottomLeft());
        }

        const auto* title = findText(ops, juce::String(c.title).removeCharacters(" "));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(sameText(*title, expectedText(c.title, juce::Font(c.titleHeight, juce::Font::bold),
                                                  {114, 26, static_cast<float>(c.titleWidth), 16},
                                                  juce::Justification::centredLeft)));
        EXPECT_EQ(title->colour(), juce::Colour(c.titleColour));

        // The label itself is the last operation, after its shadow, so it carries the row's label
        // colour and not the shadow's black.
        const auto& lastLabel = ops.back();
        EXPECT_EQ(textOf(lastLabel), "MIX");
        EXPECT_EQ(lastLabel.colour(), juce::Colour(c.labelColour));
        const auto labelRuns =
            std::count_if(ops.end() - 10, ops.end(), [](const DrawOp& op) { return op.kind == DrawOp::Text; });
        EXPECT_EQ(labelRuns, 10);

        // One pixel of slack allows for strokes, which extend half their thickness beyond the line
        // they follow. For lettering the recorded bounds span the glyph origins.
        for (const auto& op : ops)
            EXPECT_TRUE(face.expanded(1.0f).contains(op.bounds)) << "op at " << op.bounds.toString();
    }
}

TEST_F(ModuleFaceplatePainterTest, FacesDrawWhatTheirFramesListBetweenBorderAndTitle)
{
    // The console EQ has no artwork: its title follows the border at once.
    const auto eq = paintFace(VynDSP::FX_EQ, face);
    // Index 0 is the panel, 1 the border and 2 the title when no artwork lies between them.
    ASSERT_GE(eq.size(), 3u);
    EXPECT_EQ(eq[1].colour(), juce::Colour(0xff546e7au)) << "border";
    EXPECT_EQ(eq[2].kind, DrawOp::Text);
    EXPECT_EQ(textOf(eq[2]), "CONSOLEEQ");

    // An inset border outlines the bounds reduced on every side.
    const auto vcf = paintFace(VynDSP::FX_MOOG, face);
    EXPECT_EQ(vcf[1].colour(), juce::Colour(0xfff5f5f5u));
    // The recorder sees the stroke's outline, not its centre line. With an inset of 3 and half the
    // stroke's thickness, 0.6, the outline runs from 102.4 to 297.6.
    EXPECT_NEAR(vcf[1].bounds.getX(), 100.0f + 3.0f - 0.6f, 1.0e-3f);
    EXPECT_NEAR(vcf[1].bounds.getRight(), 300.0f - 3.0f + 0.6f, 1.0e-3f);
}

TEST_F(ModuleFaceplatePainterTest, EmptySlotDrawsVentsAndTheBrandButNoLabels)
{
    const auto ops = paintFace(VynDSP::FX_EMPTY, face);
    const auto vents = std::count_if(ops.begin(), ops.end(),
                                     [](const DrawOp& op)
                                     { return op.kind == DrawOp::Path && op.colour() == juce::Colour(0xff0b0d10u); });
    EXPECT_EQ(vents, 8);
    const auto texts = std::count_if(ops.begin(), ops.end(), [](const DrawOp& op) { return op.kind == DrawOp::Text; });
    // One run means the brand has no shadow, unlike the knob labels, and that no label is painted.
    EXPECT_EQ(texts, 1);
    const auto* brand = findText(ops, "ORVELINRACK");
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->colour(), juce::Colour(0xff4a5364u));
    // The brand is centred in a strip as wide as the face and 32 high at its top.
    EXPECT_TRUE(sameText(*brand, expectedText("ORVELIN RACK", juce::Font(9.5f, juce::Font::bold), {100, 12, 200, 32},
                                              juce::Justification::centred)));
}

// A module without artwork of its own is still lettered: title, description and knob labels come
// from its editor row, on a plain panel that fills the bounds.
TEST_F(ModuleFaceplatePainterTest, PlainFaceLettersTheModuleFromItsEditorRow)
{
    // Called directly, because this type has a face of its own and paintModuleFaceplate is checked
    // with that one elsewhere. The plain face differs in its title box, 120 wide here against 110
    // in the table above.
    const auto ops = recordOps(400, 400, [](juce::Graphics& g)
                               { ModuleFaceplatePainter::paintPlainFace(g, VynDSP::FX_BODE, face); });
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front().kind, DrawOp::Path);
    EXPECT_EQ(ops.front().bounds, face);
    EXPECT_TRUE(ops.front().isGradient());

    const auto* title = findText(ops, "BODESHIFTER");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(sameText(*title, expectedText("BODE SHIFTER", juce::Font(11.5f, juce::Font::bold), {114, 26, 120, 16},
                                              juce::Justification::centredLeft)));
    EXPECT_NE(findText(ops, "FREQUENCYSHIFTER"), nullptr);
    // The whole run must equal the label, so SHIFT is not counted again inside the title
    // BODESHIFTER.
    for (const char* label : {"SHIFT", "SCALE", "FEEDBK", "DRY/WET", "MIX"})
        EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [&](const DrawOp& op)
                                { return op.kind == DrawOp::Text && textOf(op) == label; }),
                  2)
            << label << ": the label and its shadow";
    for (const auto& op : ops)
        EXPECT_TRUE(face.expanded(1.0f).contains(op.bounds)) << "op at " << op.bounds.toString();

    // The numbers just below and just above the table have no editor row to take lettering from,
    // so even the panel is left out.
    for (const int type : {-1, 45})
        EXPECT_TRUE(recordOps(400, 400, [type](juce::Graphics& g) {
                        ModuleFaceplatePainter::paintPlainFace(g, static_cast<VynDSP::FXType>(type), face);
                    }).empty());
}

TEST_F(ModuleFaceplatePainterTest, TypesOutsideTheTableAndUnusableBoundsDrawNothing)
{
    // 45 is the first number past the last type, 44. Nothing may be painted, not even a panel.
    for (int type : {45, 46, 1000, -1})
        EXPECT_TRUE(paintFace(type, face).empty()) << type;
    EXPECT_TRUE(paintFace(VynDSP::FX_CHOW, {nan, 12.0f, 200.0f, 356.0f}).empty());
    // 3.0e9 is finite but larger than the greatest 32-bit integer, 2147483647, so it has no whole
    // pixel position for the title boxes. Bounds must be checked for range as well as for
    // not-a-number.
    EXPECT_TRUE(paintFace(VynDSP::FX_CHOW, {3.0e9f, 12.0f, 200.0f, 356.0f}).empty());
}

TEST_F(ModuleFaceplatePainterTest, TapeNeedleFollowsTheDriveLevelOnlyWhileEnabledAndStopsAtOnePointFive)
{
    struct Case
    {
        bool enabled;
        float level;
        float dx, dy; // end relative to (cx, y)
    };
    // Rest is the position at level 0, and it also stands for a disabled module, a negative level
    // and not-a-number. Levels 1.5 and 2.0 share one end point because the needle stops at 1.5.
    const Case cases[] = {{false, 2.0f, -19.09f, 64.51f}, {true, 2.0f, 22.52f, 68.37f},   {true, 1.5f, 22.52f, 68.37f},
                          {true, 0.0f, -19.09f, 64.51f},  {true, -3.0f, -19.09f, 64.51f}, {true, nan, -19.09f, 64.51f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " level " << c.level);
        FaceplateLiveValues live;
        live.tapeDriveLevel = c.level;
        const auto ops = paintFace(VynDSP::FX_CHOW, face, c.enabled, live);
        // The pivot lies 85 below the face's top, at y 97. At rest the end is 19.09 to the left of
        // it and 85 - 64.51 = 20.49 above it, which makes a needle 28 long; the end point at full
        // level gives the same length.
        const auto end = needleEnd(ops, "-20-10-30+3", {cx, 97.0f});
        EXPECT_NEAR(end.x, cx + c.dx, 0.01f);
        EXPECT_NEAR(end.y, 12.0f + c.dy, 0.01f);
    }
}

TEST_F(ModuleFaceplatePainterTest, CompressorNeedleShowsGainReductionUpToTwentyDecibels)
{
    struct Case
    {
        bool enabled;
        float db;
        // Angle from the vertical in radians, positive to the right.
        float theta;
    };
    // The angle falls by 0.065 per decibel from 0.58: 10 dB gives 0.58 - 0.65 = -0.07 and 20 dB
    // gives -0.72, where it stays for 35 dB. A disabled module and not-a-number show the rest
    // position.
    const Case cases[] = {{true, 0.0f, 0.58f},   {true, 10.0f, -0.07f}, {true, 20.0f, -0.72f},
                          {true, 35.0f, -0.72f}, {false, 10.0f, 0.58f}, {true, nan, 0.58f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " dB " << c.db);
        FaceplateLiveValues live;
        live.compressorGainReductionDb = c.db;
        const auto ops = paintFace(VynDSP::FX_COMP, face, c.enabled, live);
        const auto end = needleEnd(ops, "-20-10-5-20", {cx, 96.0f});
        // The needle is 26 long. Its height is subtracted because y grows downwards.
        EXPECT_NEAR(end.x, cx + 26.0f * std::sin(c.theta), 0.01f);
        EXPECT_NEAR(end.y, 96.0f - 26.0f * std::cos(c.theta), 0.01f);
    }
    // The figures as a reader of the meter sees them: no reduction leans right.
    const auto rest = needleEnd(paintFace(VynDSP::FX_COMP, face), "-20-10-5-20", {cx, 96.0f});
    // With 0.58 radians, 26 * sin is 14.25 and 26 * cos is 21.75; the pivot at 96 less 21.75 is
    // 74.25, or 62.25 below the face's top.
    EXPECT_NEAR(rest.x, cx + 14.25f, 0.01f);
    EXPECT_NEAR(rest.y, 12.0f + 62.25f, 0.01f);
}

TEST_F(ModuleFaceplatePainterTest, WarpsNamesAndLightsTheAlgorithmItsAlgoKnobChooses)
{
    struct Case
    {
        double algo;
        bool enabled;
        const char* name;
        int led;
    };
    // The knob's range of 0 to 10 is split into four steps of 2.5, and a step begins exactly on
    // its border: 2.49 is still the first, 2.5 the second. At 10 the division gives 4, which must
    // be held to index 3. Not-a-number selects the first.
    const Case cases[] = {{2.49, true, "RINGMOD", 0},   {2.5, true, "WAVEFOLD", 1},
                          {7.49, true, "FREQSHIFT", 2}, {10.0, true, "CHEBYSHEV", 3},
                          {2.5, false, "WAVEFOLD", 1},  {std::numeric_limits<double>::quiet_NaN(), true, "RINGMOD", 0}};
    const juce::Colour cyan(0xff00e5ffu);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "algo " << c.algo << " enabled " << c.enabled);
        FaceplateLiveValues live;
        // Index 1 is the second knob; the knobs count from 0 while the parameters count from P1.
        live.knobs[1] = c.algo;
        const auto ops = paintFace(VynDSP::FX_WARPS, face, c.enabled, live);

        const auto* name = findText(ops, c.name);
        ASSERT_NE(name, nullptr);
        // Switching off dims the name but does not hide it, so the choice can be read on a
        // disabled module too.
        EXPECT_EQ(name->colour(), c.enabled ? cyan : cyan.withAlpha(0.45f));
        // Puts back the space that the search text had to leave out, because a space shifts the
        // glyphs after it and so changes the expected positions.
        EXPECT_TRUE(sameText(*name, expectedText(juce::String(c.name) == "RINGMOD"     ? "RING MOD"
                                                 : juce::String(c.name) == "FREQSHIFT" ? "FREQ SHIFT"
                                                                                       : c.name,
                                                 juce::Font(9.5f, juce::Font::bold), {cx - 24, 70, 74, 22},
                                                 juce::Justification::centred)));

        std::vector<const DrawOp*> leds;
        // The four lights are recognised by their exact size of 4 by 4, so another shape of that
        // size on this face would upset the count.
        for (const auto& op : ops)
            if (op.kind == DrawOp::Path && op.bounds.getWidth() == 4.0f && op.bounds.getHeight() == 4.0f)
                leds.push_back(&op);
        ASSERT_EQ(leds.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            // Six pixels apart from cx - 48, that is at 152, 158, 164 and 170.
            EXPECT_NEAR(leds[static_cast<size_t>(i)]->bounds.getX(), cx - 48.0f + 6.0f * i, 1.0e-4f);
            // The chosen light keeps full strength on a disabled module as well; only the name and
            // the outline react to the power switch.
            EXPECT_EQ(leds[static_cast<size_t>(i)]->colour(), i == c.led ? cyan : cyan.withAlpha(0.18f)) << i;
        }

        const auto outline =
            std::find_if(ops.begin(), ops.end(),
                         [&](const DrawOp& op)
                         {
                             // The opacity depends on the power switch, and the width above 100
                             // separates the outline from the small cyan lights.
                             return op.kind == DrawOp::Path &&
                                    op.colour().getARGB() == cyan.withAlpha(c.enabled ? 0.75f : 0.3f).getARGB() &&
                                    op.bounds.getWidth() > 100.0f;
                         });
        EXPECT_NE(outline, ops.end()) << "display outline";
    }
}

TEST_F(ModuleFaceplatePainterTest, LedsOfFlangerEchoAndRingsFollowThePowerSwitch)
{
    struct Case
    {
        int type;
        juce::Rectangle<float> led;
        juce::uint32 on, off;
    };
    const Case cases[] = {{VynDSP::FX_FLANGER, {cx - 14, 64, 8, 8}, 0xffff9800, 0xff554422},
                          {VynDSP::FX_FLANGER, {cx + 6, 64, 8, 8}, 0xffff9800, 0xff554422},
                          {VynDSP::FX_SPACE_ECHO, {cx + 34.5f, 72.5f, 7, 7}, 0xff00e676, 0xff1b5e20},
                          {VynDSP::FX_RINGS, {116, 60, 5, 5}, 0xff00e676, 0xff2e7d32},
                          {VynDSP::FX_RINGS, {126, 60, 5, 5}, 0xffffb300, 0xfff57f17}};
    for (const auto& c : cases)
        for (bool enabled : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " enabled " << enabled);
            const auto ops = paintFace(c.type, face, enabled);
            const auto led =
                std::find_if(ops.begin(), ops.end(),
                             [&](const DrawOp& op)
                             {
                                 // Rounding to whole numbers compares the size, and the distance
                                 // then checks the fraction that rounding loses, as in the echo's
                                 // light at 234.5, 72.5. The first match counts, so nothing with
                                 // the same bounds may be painted before the light.
                                 return op.kind == DrawOp::Path && op.bounds.toNearestInt() == c.led.toNearestInt() &&
                                        op.bounds.getPosition().getDistanceFrom(c.led.getPosition()) < 1.0e-3f;
                             });
            ASSERT_NE(led, ops.end());
            EXPECT_EQ(led->colour(), juce::Colour(enabled ? c.on : c.off));
        }
}

TEST_F(ModuleFaceplatePainterTest, EveryModuleTypeHasItsFace)
{
    // The loop includes the empty type, which has a face too. The count itself is one past the
    // last type and must be refused.
    for (int type = 0; type < VynDSP::FX_NUM_TYPES; ++type)
        EXPECT_TRUE(ModuleFaceplatePainter::hasFace(type)) << type;
    EXPECT_FALSE(ModuleFaceplatePainter::hasFace(VynDSP::FX_NUM_TYPES));
}

// Types 22 to 35 ignore the power switch; 36 to 41 only dim their window's artwork (the same
// colours at other alphas) and 42 swaps its two LED colours.
TEST_F(ModuleFaceplatePainterTest, PowerSwitchChangesOnlyTheAlphasAndLedsItShould)
{
    FaceplateLiveValues live;
    // Answers 0 dB for whichever slot is asked, so both pictures rest on the same reading.
    live.gainReductionDbForSlot = [](int) { return 0.0f; };
    for (int type = VynDSP::FX_LUBADH; type <= VynDSP::FX_ELEMENTS; ++type)
    {
        SCOPED_TRACE(type);
        const auto on = paintFace(type, face, true, live);
        const auto off = paintFace(type, face, false, live);
        // Operations are compared index by index, which works only if the switch neither adds nor
        // removes a shape.
        ASSERT_EQ(on.size(), off.size());
        int alphaChanges = 0, colourChanges = 0;
        for (size_t i = 0; i < on.size(); ++i)
        {
            EXPECT_EQ(on[i].kind, off[i].kind) << i;
            EXPECT_EQ(on[i].bounds, off[i].bounds) << i;
            const auto a = on[i].colour(), b = off[i].colour();
            if (a == b)
                continue;
            // Equal colours once opacity is taken away mean that the shape was only dimmed;
            // anything else counts as a change of colour.
            if (a.withAlpha(1.0f) == b.withAlpha(1.0f))
            {
                ++alphaChanges;
                EXPECT_GT(a.getFloatAlpha(), b.getFloatAlpha()) << "brighter when enabled, op " << i;
            }
            else
            {
                ++colourChanges;
                EXPECT_EQ(on[i].bounds.getWidth(), 5.0f) << "only the LEDs change colour, op " << i;
            }
        }
        // These comparisons depend on the numeric order of the types. The last branch is reached
        // by FX_ELEMENTS alone, since the loop ends there.
        if (type <= VynDSP::FX_CHORD)
            EXPECT_EQ(alphaChanges + colourChanges, 0);
        else if (type <= VynDSP::FX_FORMANT)
        {
            EXPECT_GT(alphaChanges, 0);
            EXPECT_EQ(colourChanges, 0);
        }
        else
        {
            EXPECT_EQ(alphaChanges, 0);
            EXPECT_EQ(colourChanges, 2);
        }
    }
}

TEST_F(ModuleFaceplatePainterTest, StutterBlocksShareTheWindowWidth)
{
    // At this width the eight steps share 245 - 48 = 197 pixels, so one step is 197 / 8 = 24.625.
    // Being fractional, it would expose a step rounded to whole pixels.
    const juce::Rectangle<float> wide {100.0f, 12.0f, 245.0f, 356.0f};
    std::vector<juce::Rectangle<float>> blocks;
    for (const auto& op : paintFace(VynDSP::FX_STUTTER, wide))
    {
        // Opacity is removed before comparing, so a block is found whichever strength it is
        // painted with. The height limits leave out other shapes in the same two greens.
        const auto rgb = op.colour().withAlpha(1.0f);
        if (op.kind == DrawOp::Path && (rgb == juce::Colour(0xff00e676u) || rgb == juce::Colour(0xff76ff03u)) &&
            op.bounds.getHeight() > 10.0f && op.bounds.getHeight() < 30.0f)
            blocks.push_back(op.bounds);
    }
    ASSERT_EQ(blocks.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        // A block is 22.625 wide, its step less a gap of 2. Block 1 thus starts at 156.625, two
        // pixels after block 0 ends at 154.625.
        EXPECT_NEAR(blocks[i].getX(), 132.0f + 24.625f * static_cast<float>(i), 1.0e-3f) << i;
        EXPECT_NEAR(blocks[i].getWidth(), 22.625f, 1.0e-3f) << i;
        EXPECT_NEAR(blocks[i].getCentreY(), 12.0f + 66.0f, 1.0e-3f) << "centred on the window's middle";
    }
    EXPECT_NEAR(blocks.back().getRight(), 100.0f + 32.0f + 7.0f * 24.625f + 22.625f, 1.0e-3f);
}

TEST_F(ModuleFaceplatePainterTest, ChordEngineShowsTheChordInversionAndModeItsKnobsChoose)
{
    // The face's voicings are the module's own, so the dots show the notes that sound.
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(VynUI::faceplates::baseVoicings[c][k],
                      static_cast<float>(VynDSP::ChordEngineDSP::chordVoicings[c][k]));

    // Real positions are positive distances below the face's top, so -1 cannot be mistaken for
    // one.
    constexpr float noCheck = -1.0f;
    struct Case
    {
        double chord, invert, engine;
        int slot;
        bool enabled;
        const char* chordLine;
        const char* modeLine;
        juce::uint32 modeColour;
        float dotY[4]; // below the face's top; noCheck skips a dot
    };
    constexpr juce::uint32 harmonizer = 0xff81d4fa, hybrid = 0xff80cbc4, modal = 0xffffcc80;
    // A dot stands 0.7 higher per semitone, with the root at 65.9: the triad's 4, 7 and 12 give
    // 63.1, 61.0 and 57.5. The first inversion lifts the root by 12 to 57.5, the second also the
    // third, 16 * 0.7 = 11.2 up to 54.7. Drop-2 lowers the third dot by an octave, from 7 to -5,
    // hence 69.4. The hybrid mode still holds at 6 and ends above it. Slots 6 and -1 lie outside
    // the rack, so the knobs are ignored and a fixed chord is shown.
    const Case cases[] = {
        {0, 0, 0, 0, true, "MAJ TRIAD (Root)", "[HARMONIZER]", harmonizer, {65.9f, 63.1f, 61.0f, 57.5f}},
        {1.25, 0, 0, 0, true, "MIN TRIAD (Root)", "[HARMONIZER]", harmonizer, {noCheck, 63.8f, noCheck, noCheck}},
        {10, 0, 0, 0, true, "AMBIENT 5th (Root)", "[HARMONIZER]", harmonizer, {noCheck, noCheck, noCheck, 52.5f}},
        {0, 2.5, 0, 0, true, "MAJ TRIAD (1st Inv)", "[HARMONIZER]", harmonizer, {57.5f, noCheck, noCheck, noCheck}},
        {0, 5, 0, 0, true, "MAJ TRIAD (2nd Inv)", "[HARMONIZER]", harmonizer, {57.5f, 54.7f, noCheck, noCheck}},
        {2.5, 7.5, 0, 0, true, "DOM 7th (Drop-2)", "[HARMONIZER]", harmonizer, {noCheck, noCheck, 69.4f, noCheck}},
        {0, 0, 4, 0, true, "MAJ TRIAD (Root)", "[HYBRID RESONATOR]", hybrid, {noCheck, noCheck, noCheck, noCheck}},
        {0, 0, 6, 0, true, "MAJ TRIAD (Root)", "[HYBRID RESONATOR]", hybrid, {noCheck, noCheck, noCheck, noCheck}},
        {0, 0, 6.01, 0, true, "MAJ TRIAD (Root)", "[MODAL RESONATOR]", modal, {noCheck, noCheck, noCheck, noCheck}},
        {0, 0, 0, 0, false, "MAJ TRIAD (Root)", "[HARMONIZER]", harmonizer, {noCheck, noCheck, noCheck, noCheck}},
        {0, 0, 0, 6, true, "MIN 7th (Drop-2)", "[HYBRID RESONATOR]", hybrid, {noCheck, noCheck, 69.4f, noCheck}},
        {0, 0, 0, -1, true, "MIN 7th (Drop-2)", "[HYBRID RESONATOR]", hybrid, {noCheck, noCheck, noCheck, noCheck}},
        {std::numeric_limits<double>::quiet_NaN(),
         -4,
         99,
         2,
         true,
         "MAJ TRIAD (Root)",
         "[MODAL RESONATOR]",
         modal,
         {noCheck, noCheck, noCheck, noCheck}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "P1 " << c.chord << " P2 " << c.invert << " P4 " << c.engine << " slot "
                                        << c.slot << " enabled " << c.enabled);
        FaceplateLiveValues live;
        // Only the first, second and fourth values vary between cases; the third and fifth stay at
        // 3 and 5.
        live.knobs = {c.chord, c.invert, 3.0, c.engine, 5.0};
        const auto ops = paintFace(VynDSP::FX_CHORD, face, c.enabled, live, c.slot);

        const auto* chordLine = findText(ops, juce::String(c.chordLine).removeCharacters(" "));
        ASSERT_NE(chordLine, nullptr);
        // The expected run uses the text with its spaces, as they decide where the later glyphs
        // stand.
        EXPECT_TRUE(sameText(*chordLine, expectedText(c.chordLine, juce::Font(9.5f, juce::Font::bold),
                                                      {122, 63, 110, 11}, juce::Justification::centredLeft)));
        EXPECT_EQ(chordLine->colour(), juce::Colour(0xffffe082u));
        const auto* modeLine = findText(ops, juce::String(c.modeLine).removeCharacters(" "));
        ASSERT_NE(modeLine, nullptr);
        EXPECT_TRUE(sameText(*modeLine, expectedText(c.modeLine, juce::Font(7.0f, juce::Font::bold), {122, 73, 110, 10},
                                                     juce::Justification::centredLeft)));
        EXPECT_EQ(modeLine->colour(), juce::Colour(c.modeColour));

        std::vector<const DrawOp*> dots;
        // A chord dot is known by its fill together with a width of 5. One is expected for each of
        // the four notes, also when the module is disabled.
        for (const auto& op : ops)
            if (op.kind == DrawOp::Path && op.colour() == juce::Colour(0xffffca28u) && op.bounds.getWidth() == 5.0f)
                dots.push_back(&op);
        ASSERT_EQ(dots.size(), 4u);
        for (size_t k = 0; k < 4; ++k)
        {
            // The dots start 82 left of the face's right edge and stand 15.5 apart: 218, 233.5,
            // 249 and 264.5.
            EXPECT_NEAR(dots[k]->bounds.getCentreX(), 100.0f + 200.0f - 82.0f + 15.5f * static_cast<float>(k), 1.0e-3f);
            if (c.dotY[k] != noCheck)
            {
                EXPECT_NEAR(dots[k]->bounds.getCentreY(), 12.0f + c.dotY[k], 1.0e-3f) << "dot " << k;
            }
        }
    }
}

// Counts what a face asks of the rack engine and answers a fixed reduction.
struct GainReductionProbe
{
    float db = 0.0f;
    int calls = 0;
    // Stays at -1 until a face asks, which tells "not asked" apart from a question about slot 0.
    int lastSlot = -1;

    FaceplateLiveValues live()
    {
        FaceplateLiveValues values;
        // The callback holds a pointer to this probe, so the probe must outlive the values
        // returned and must not be moved while they are in use.
        values.gainReductionDbForSlot = [this](int slot)
        {
            ++calls;
            lastSlot = slot;
            return db;
        };
        return values;
    }
};

TEST_F(ModuleFaceplatePainterTest, PressorLadderLightsTheStepsTheReductionReaches)
{
    struct Case
    {
        bool enabled;
        float db;
        const char* lit; // one character per LED, '1' lit
    };
    // The first light means no reduction and goes out from 0.5 dB on. The others light up one
    // after another as their step is reached, so 0.5 dB lights none, 9 dB three and 19.9 dB still
    // lacks the last one, which needs 20. Negative readings and not-a-number count as 0, and a
    // disabled module stays dark.
    const Case cases[] = {{false, 9.0f, "0000000"}, {true, 0.0f, "1000000"},  {true, 0.4f, "1000000"},
                          {true, 0.5f, "0000000"},  {true, 2.0f, "0100000"},  {true, 9.0f, "0111000"},
                          {true, 20.0f, "0111111"}, {true, 25.0f, "0111111"}, {true, -3.0f, "1000000"},
                          {true, nan, "1000000"},   {true, 19.9f, "0111110"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " dB " << c.db);
        GainReductionProbe probe {c.db};
        const auto ops = paintFace(VynDSP::FX_BOGAUDIO_PRESSOR, face, c.enabled, probe.live(), 4);
        // A disabled face must not ask for a reading at all, and an enabled one asks once per
        // painting, for the slot it was given.
        EXPECT_EQ(probe.calls, c.enabled ? 1 : 0);
        EXPECT_EQ(probe.lastSlot, c.enabled ? 4 : -1);

        for (int i = 0; i < 7; ++i)
        {
            SCOPED_TRACE(VynUI::faceplates::ledLabels[i]);
            const bool lit = c.lit[i] == '1';
            const juce::Colour colour(VynUI::faceplates::ledColors[i]);
            // Seven bodies of 11 by 8 with a gap of 3, so they start at 152, 166, 180 and so on to
            // 236.
            const juce::Rectangle<float> body(cx - 48.0f + 14.0f * static_cast<float>(i), 75.0f, 11.0f, 8.0f);
            const auto bodyOp =
                std::find_if(ops.begin(), ops.end(),
                             [&](const DrawOp& op)
                             {
                                 // Position and width together pick the body; the first match is
                                 // used, so it has to be painted before anything else with that
                                 // corner and width.
                                 return op.kind == DrawOp::Path &&
                                        op.bounds.getPosition().getDistanceFrom(body.getPosition()) < 1.0e-3f &&
                                        std::abs(op.bounds.getWidth() - 11.0f) < 1.0e-3f;
                             });
            ASSERT_NE(bodyOp, ops.end());
            EXPECT_EQ(bodyOp->colour(), lit ? colour : juce::Colour(0xff181b22u));
            const auto* label = findText(ops, VynUI::faceplates::ledLabels[i]);
            ASSERT_NE(label, nullptr);
            // The lettering shares the light's state, so body and label must change together.
            EXPECT_EQ(label->colour(), lit ? colour : juce::Colour(0xff64748bu));
        }
    }
}

TEST_F(ModuleFaceplatePainterTest, ButterCompBarGrowsWithTheReductionUpToFifteenDecibels)
{
    struct Case
    {
        bool enabled;
        float db;
        float barWidth; // 0: no bar
        juce::uint32 statusLed;
    };
    // The bar's width is 88 * dB / 15: 7.5 dB gives 44, and 15 dB fills it, as does 30. At 0.1 dB
    // the formula would give about 0.6, yet no bar is painted for so small a reduction. The status
    // light follows the power switch alone and does not depend on the reading.
    const Case cases[] = {{true, 0.1f, 0.0f, 0xfffbbf24},   {true, 7.5f, 44.0f, 0xfffbbf24},
                          {true, 30.0f, 88.0f, 0xfffbbf24}, {true, 15.0f, 88.0f, 0xfffbbf24},
                          {false, 7.5f, 0.0f, 0xff78350f},  {true, -6.0f, 0.0f, 0xfffbbf24},
                          {true, nan, 0.0f, 0xfffbbf24}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " dB " << c.db);
        GainReductionProbe probe {c.db};
        const auto ops = paintFace(VynDSP::FX_BUTTERCOMP, face, c.enabled, probe.live(), 2);
        EXPECT_EQ(probe.calls, c.enabled ? 1 : 0);

        ASSERT_NE(findText(ops, "VELVETLEVELER"), nullptr);
        std::vector<const DrawOp*> bars, heads;
        for (const auto& op : ops)
        {
            // The bar is recognised by its gradient fill and its top edge, 65 below the face's
            // top.
            if (op.kind == DrawOp::Path && op.isGradient() && std::abs(op.bounds.getY() - 77.0f) < 1.0e-3f)
                bars.push_back(&op);
            if (op.kind == DrawOp::Path && op.colour() == juce::Colour(0xfffef08au))
                heads.push_back(&op);
        }
        if (c.barWidth == 0.0f)
        {
            // The bright head belongs to the bar and must vanish with it, or a lone mark would
            // stay at the left end.
            EXPECT_TRUE(bars.empty());
            EXPECT_TRUE(heads.empty());
        }
        else
        {
            ASSERT_EQ(bars.size(), 1u);
            ASSERT_EQ(heads.size(), 1u);
            EXPECT_NEAR(bars[0]->bounds.getX(), cx - 44.0f, 1.0e-3f);
            EXPECT_NEAR(bars[0]->bounds.getWidth(), c.barWidth, 1.0e-3f);
            // The head is centred on the bar's right end: at 7.5 dB that is 156 + 44 = 200, the
            // middle of the face, and at full length 244.
            EXPECT_NEAR(heads[0]->bounds.getCentreX(), cx - 44.0f + c.barWidth, 1.0e-3f);
        }
        const auto status = std::find_if(ops.begin(), ops.end(),
                                         [](const DrawOp& op)
                                         {
                                             // The light starts at x 245, just right of the full
                                             // bar's end at 244, and its width of 4.5 tells it
                                             // from other shapes beginning there.
                                             return op.kind == DrawOp::Path &&
                                                    std::abs(op.bounds.getX() - (cx + 45.0f)) < 1.0e-3f &&
                                                    std::abs(op.bounds.getWidth() - 4.5f) < 1.0e-3f;
                                         });
        ASSERT_NE(status, ops.end());
        EXPECT_EQ(status->colour(), juce::Colour(c.statusLed));
    }
}

} // namespace
