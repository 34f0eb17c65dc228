/*
 * Checks the renderer that turns a grid of tone-mapped cells into the page's picture. The order is
 * fixed: prepare sizes the image and takes the grid's dimensions, then render reads the cells and
 * lays a colour wash and a vignette over them. Uniform grids make the overlays predictable by
 * hand, while grids from a real fluid give detail for comparing whole pictures. An empty wash and
 * a transparent edge colour switch the overlays off.
 */
#include "../../UiTestSupport.h"
#include "TestSupport.h"
#include "KernelSetScope.h"
#include "ui/pages/zen/FluidSimulation2D.h"
#include "ui/pages/zen/ZenFrameRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using orvelin::test::ScopedAllocationGuard;
using VynUI::FluidSimulation2D;
using VynUI::ZenFrameRenderer;
constexpr int kGridW = FluidSimulation2D::W;
constexpr int kGridH = FluidSimulation2D::H;

// A grid of one colour (0..255 scale, after the tone map).
std::vector<float> uniformGrid(float r, float g, float b)
{
    // Cells are stored as red, green, blue triples, the layout render also reads from the fluid's
    // rgbBuffer.
    std::vector<float> grid(static_cast<size_t>(kGridW * kGridH * 3));
    for (size_t k = 0; k < grid.size(); k += 3)
    {
        grid[k] = r;
        grid[k + 1] = g;
        grid[k + 2] = b;
    }
    return grid;
}

int largestChannelDifference(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

TEST(ZenFrameRenderer, AtTheFluidsOwnSizeItDrawsTheFluidsOwnFrame)
{
    // The same B-spline taps reach the same pixels whichever way the picture is made, so a page
    // of exactly 640 x 360 with no overlays must repeat the fluid's 4x frame.
    auto fluid = std::make_unique<FluidSimulation2D>();
    juce::Random random(9);
    for (int n = 0; n < 120; ++n)
    {
        if (n % 5 == 0)
            fluid->splat(random.nextFloat(), random.nextFloat(), 200.0f * random.nextFloat() - 100.0f,
                         200.0f * random.nextFloat() - 100.0f,
                         juce::Colour(static_cast<juce::uint32>(random.nextInt())).withAlpha(1.0f), 0.04f);
        fluid->step(0.016f);
    }
    // Has to run before the page renderer: it gives both the reference picture and the tone-mapped
    // cells in rgbBuffer that the renderer draws from.
    fluid->renderToImage();

    ZenFrameRenderer frame;
    frame.prepare(FluidSimulation2D::imageWidth, FluidSimulation2D::imageHeight, 1.0f, kGridW, kGridH);
    frame.render(fluid->rgbBuffer.data(), {}, juce::Colours::transparentBlack);
    ASSERT_EQ(frame.image.getWidth(), 640);
    ASSERT_EQ(frame.image.getHeight(), 360);
    int worst = 0;
    // Two black pictures would agree perfectly, so the comparison only counts if something bright
    // was drawn.
    bool anyLit = false;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x)
        {
            const auto expected = fluid->frameImage.getPixelAt(x, y);
            const auto got = frame.image.getPixelAt(x, y);
            ASSERT_EQ(got.getAlpha(), 255) << x << ", " << y;
            worst = std::max(worst, largestChannelDifference(expected, got));
            anyLit = anyLit || expected.getBrightness() > 0.2f;
        }
    EXPECT_TRUE(anyLit) << "the splats should show";
    EXPECT_LE(worst, 1);
}

TEST(ZenFrameRenderer, VignetteDarkensRadiallyToItsEdgeColourAtTheCorners)
{
    const auto grid = uniformGrid(200.0f, 100.0f, 50.0f);
    const juce::Colour edge(0xc0040508);
    ZenFrameRenderer frame;
    frame.prepare(400, 100, 1.0f, kGridW, kGridH);
    frame.render(grid.data(), {}, edge);

    // The edge colour over the grid colour at fraction f of the way from the centre to a corner.
    const float a = edge.getFloatAlpha();
    // c is on the 0..255 scale and e on 0..1. At a corner f is 1 and a is 192 / 255 = 0.753, so
    // red becomes 200 * 0.247 + 255 * 0.753 * (4 / 255) = 49.4 + 3.0 = 52.4.
    auto expected = [&](float f, float c, float e) { return c * (1.0f - a * f) + 255.0f * a * e * f; };
    struct Case
    {
        int x, y;
        float fraction;
    };
    // Distance from the centre of the 400 x 100 page to a corner, 206.2. The vignette is a circle
    // and not stretched to the page: the middle of the top edge is only 50 / 206.2 = 0.24 of the
    // way out.
    const float radius = std::hypot(200.0f, 50.0f);
    const Case cases[] = {
        {200, 50, 0.0f}, // centre: untouched
        {0, 0, 1.0f},    // corners: the full edge colour
        {399, 99, std::hypot(199.0f, 49.0f) / radius},
        {100, 50, 100.0f / radius}, // along the middle row
        {200, 0, 50.0f / radius},   // straight up
    };
    for (const auto& c : cases)
    {
        const auto p = frame.image.getPixelAt(c.x, c.y);
        EXPECT_NEAR(p.getRed(), expected(c.fraction, 200.0f, edge.getFloatRed()), 1.0) << c.x << ", " << c.y;
        EXPECT_NEAR(p.getGreen(), expected(c.fraction, 100.0f, edge.getFloatGreen()), 1.0) << c.x << ", " << c.y;
        EXPECT_NEAR(p.getBlue(), expected(c.fraction, 50.0f, edge.getFloatBlue()), 1.0) << c.x << ", " << c.y;
    }
}

TEST(ZenFrameRenderer, WashRunsFromItsFirstColourToItsSecondAcrossTheMiddle)
{
    const auto grid = uniformGrid(0.0f, 0.0f, 0.0f);
    ZenFrameRenderer frame;
    frame.prepare(1000, 20, 1.0f, kGridW, kGridH);
    frame.render(grid.data(), {0.2f, juce::Colour(0xffff0000), juce::Colour(0xff0000ff)},
                 juce::Colours::transparentBlack);
    // 0.2 of full red up to 35 % of the width, 0.2 of full blue from 65 %, an even mix at 50 %.
    const struct
    {
        int x;
        int red, blue;
    } cases[] = {{10, 51, 0}, {349, 51, 0}, {500, 26, 26}, {651, 0, 51}, {990, 0, 51}};
    for (const auto& c : cases)
    {
        const auto p = frame.image.getPixelAt(c.x, 10);
        EXPECT_NEAR(p.getRed(), c.red, 1) << c.x;
        EXPECT_NEAR(p.getBlue(), c.blue, 1) << c.x;
        EXPECT_EQ(p.getGreen(), 0) << c.x;
    }

    // No wash, or a wash whose alpha is bad, leaves black black.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so a check for alpha <= 0 alone would let it through.
    // The frame is reused, and this pixel was red in the last render, so black also proves that
    // old contents are replaced.
    for (const float alpha : {0.0f, -1.0f, nan})
    {
        frame.render(grid.data(), {alpha, juce::Colours::red, juce::Colours::blue}, juce::Colours::transparentBlack);
        EXPECT_EQ(frame.image.getPixelAt(10, 10).getARGB(), 0xff000000u) << alpha;
    }
}

TEST(ZenFrameRenderer, SizesToDevicePixelsAndRendersWithoutAllocating)
{
    struct Case
    {
        float scale;
        int width, height;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Scales a display cannot have fall back to 1.
    const Case cases[] = {{1.0f, 300, 100},  {2.0f, 600, 200}, {1.5f, 450, 150}, {0.0f, 300, 100},
                          {-2.0f, 300, 100}, {nan, 300, 100},  {inf, 300, 100}};
    const auto grid = uniformGrid(255.0f, 255.0f, 255.0f);
    for (const auto& c : cases)
    {
        ZenFrameRenderer frame;
        frame.prepare(300, 100, c.scale, kGridW, kGridH);
        EXPECT_EQ(frame.image.getWidth(), c.width) << c.scale;
        EXPECT_EQ(frame.image.getHeight(), c.height) << c.scale;
        // Starts after prepare, which is free to allocate; only render has to do without.
        ScopedAllocationGuard guard;
        frame.render(grid.data(), {0.1f, juce::Colours::orange, juce::Colours::yellow}, juce::Colour(0xc0040508));
        EXPECT_EQ(guard.allocations(), 0) << c.scale;
        // Red must stay at 255: the grid is white, both wash colours have full red, and the
        // vignette has no strength at the centre.
        EXPECT_EQ(frame.image.getPixelAt(c.width / 2, c.height / 2).getRed(), 255) << c.scale;
    }
}
TEST(ZenFrameRenderer, EveryInstructionSetGivesTheSamePicture)
{
    auto fluid = std::make_unique<FluidSimulation2D>();
    for (int n = 0; n < 30; ++n)
    {
        fluid->splat(0.1f + 0.025f * static_cast<float>(n), 0.4f, 90.0f, 40.0f, juce::Colour(0xffff386a), 0.045f);
        fluid->step(0.016f);
    }
    // Only the tone-mapped cells are needed here, so the fluid's own image is not drawn.
    fluid->toneMap();
    // An odd width leaves a remainder after the last whole register.
    auto draw = [&](VynDSP::KernelSet set)
    {
        const VynTest::KernelSetScope scope(set);
        ZenFrameRenderer frame;
        // 733 pixels leave 1 over after groups of four and 5 after groups of eight, so the code
        // for the end of a row runs as well.
        frame.prepare(733, 223, 1.0f, kGridW, kGridH);
        frame.render(fluid->rgbBuffer.data(), {0.15f, juce::Colour(0xffff386a), juce::Colour(0xffff6600)},
                     juce::Colour(0xc0040508));
        return frame.image.createCopy();
    };
    const auto four = draw(VynDSP::KernelSet::baseline);
    for (const auto set : VynTest::availableKernelSets())
    {
        SCOPED_TRACE(VynTest::kernelSetName(set));
        const auto other = draw(set);
        // No tolerance here: a set that rounds or orders its arithmetic differently fails on the
        // first pixel that is off by one.
        for (int y = 0; y < four.getHeight(); ++y)
            for (int x = 0; x < four.getWidth(); ++x)
                ASSERT_EQ(four.getPixelAt(x, y).getARGB(), other.getPixelAt(x, y).getARGB()) << x << ", " << y;
    }
}
} // namespace
