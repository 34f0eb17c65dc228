/*
 * Drives the fluid simulation directly and reads its fields back, with no page or audio behind it.
 * A typical test builds a fresh simulation, adds dye and velocity with splat, advances it with
 * step, and calls renderToImage before reading frameImage. Small helpers reduce a whole grid to
 * one answer: the bounds of the dye, whether the numbers are finite, whether the picture is
 * opaque. Many expected values are worked out by hand from the grid size and the formulas, so
 * changing a constant in the simulation means working them out again.
 */
#include "../../UiTestSupport.h"
#include "TestSupport.h"
#include "ui/pages/zen/FluidSimulation2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using orvelin::test::ScopedAllocationGuard;
using VynUI::FluidSimulation2D;
constexpr int W = FluidSimulation2D::W;
constexpr int H = FluidSimulation2D::H;

// Inclusive bounds in cells. The defaults form an inside-out box, so the first dyed cell replaces
// all four through min and max, and a grid without dye leaves maxCol at -1, which empty() looks
// for.
struct Box
{
    int minCol = W, maxCol = -1, minRow = H, maxRow = -1;
    bool empty() const { return maxCol < 0; }
};

// The cells a splat left dye in.
Box dyedCells(const FluidSimulation2D& f)
{
    Box b;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j)
            if (f.dyeR[static_cast<size_t>(FluidSimulation2D::index(i, j))] > 0.0f)
            {
                b.minCol = std::min(b.minCol, j);
                b.maxCol = std::max(b.maxCol, j);
                b.minRow = std::min(b.minRow, i);
                b.maxRow = std::max(b.maxRow, i);
            }
    return b;
}

bool allFinite(const FluidSimulation2D& f)
{
    for (const auto* field : {&f.velX, &f.velY, &f.dyeR, &f.dyeG, &f.dyeB, &f.pressure})
        for (const float v : *field)
            if (!std::isfinite(v))
                return false;
    return true;
}

bool opaque(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 255)
                return false;
    return true;
}

float dyeAt(const FluidSimulation2D& f, int i, int j)
{
    return f.dyeR[static_cast<size_t>(FluidSimulation2D::index(i, j))];
}

TEST(FluidSimulation2D, EmptyFieldRendersOpaqueBlack)
{
    auto fluid = std::make_unique<FluidSimulation2D>();
    fluid->renderToImage();
    const auto& image = fluid->frameImage;
    ASSERT_EQ(image.getWidth(), 640);
    ASSERT_EQ(image.getHeight(), 360);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getARGB(), 0xff000000u) << x << ", " << y;
}

TEST(FluidSimulation2D, ToneMapAndUpsampleWeights)
{
    // The entries are factors, not colours: a channel is multiplied by the entry for its luminance
    // to land on the 0..255 scale. The factor drops from 522.4 near black to 29.16 at the top, so
    // bright dye is compressed.
    const auto& lut = FluidSimulation2D::lut();
    EXPECT_EQ(lut[0], 0.0f);
    EXPECT_NEAR(lut[1], 522.4f, 0.1f);
    EXPECT_NEAR(lut[1023], 29.16f, 0.01f);
    FluidSimulation2D fluid;
    // Cubic B-spline weights. The first of a cell's four pixels has its centre at 0.5 / 4 - 0.5 =
    // -0.375 cells, so its base cell is -1 and the fraction t is 0.625: the first weight is (1 -
    // t)^3 / 6 = 0.0087890625 and the last t^3 / 6 = 0.0406901.
    const float firstWeights[4] = {0.0087890625f, 0.398111969f, 0.552408874f, 0.0406901054f};
    const int offsets[4] = {-1, -1, 0, 0};
    for (int p = 0; p < 4; ++p)
    {
        const auto& phase = fluid.upsamplePhases[p];
        EXPECT_EQ(phase.offset, offsets[p]) << "phase " << p;
        float sum = 0.0f;
        for (const float w : phase.weights)
            sum += w;
        EXPECT_NEAR(sum, 1.0f, 1.0e-6f) << "phase " << p;
    }
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_NEAR(fluid.upsamplePhases[0].weights[t], firstWeights[t], 1.0e-7f);
        // The last pixel sits at +0.375, as far right of the cell centre as the first is left of
        // it, so it uses the same weights in reverse.
        EXPECT_NEAR(fluid.upsamplePhases[3].weights[t], firstWeights[3 - t], 1.0e-7f) << "phases mirror";
    }
}

TEST(FluidSimulation2D, SplatsTouchTheCellsTheirPlaceAndRadiusGive)
{
    // Taking radius 0.045: 160 * 0.045 = 7.2 gives r = 7, and 3.5 * 49 = 171.5 admits an offset of
    // 13 (169) but not 14 (196), hence columns 80 - 13 to 80 + 13 and rows 45 - 13 to 45 + 13.
    struct Case
    {
        float x, y, radius;
        Box expected; // empty when nothing may be touched
    };
    // r = trunc(160 * radius), at least 2 below 3; cells within 2r and d^2 <= 3.5 r^2, never the edge ring.
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, {77, 83, 42, 48}},   // r = 2: inside the 9 x 9 square
        {0.5f, 0.5f, 0.01f, {77, 83, 42, 48}},  // r = 1 acts as 2
        {0.5f, 0.5f, 0.045f, {67, 93, 32, 58}}, // r = 7
        {0.0f, 0.5f, 0.02f, {1, 5, 40, 50}},    // left edge: columns from 1 on
        {0.5f, 1.0f, 0.02f, {75, 85, 85, 88}},  // cy = 90: rows up to 88 only
        {1.0f, 0.0f, 0.02f, {155, 158, 1, 5}},  // corner
        {1.5f, 0.5f, 0.02f, {}},                // off the grid
        {0.5f, -0.5f, 0.02f, {}},
    };
    for (const auto& c : cases)
    {
        auto fluid = std::make_unique<FluidSimulation2D>();
        fluid->splat(c.x, c.y, 0.0f, 0.0f, juce::Colours::white, c.radius);
        const auto b = dyedCells(*fluid);
        EXPECT_EQ(b.minCol, c.expected.minCol) << c.x << ", " << c.y << ", r " << c.radius;
        EXPECT_EQ(b.maxCol, c.expected.maxCol) << c.x << ", " << c.y << ", r " << c.radius;
        EXPECT_EQ(b.minRow, c.expected.minRow) << c.x << ", " << c.y << ", r " << c.radius;
        EXPECT_EQ(b.maxRow, c.expected.maxRow) << c.x << ", " << c.y << ", r " << c.radius;
    }
}

TEST(FluidSimulation2D, SplatValuesFollowTheGaussian)
{
    FluidSimulation2D fluid;
    fluid.splat(0.5f, 0.5f, 10.0f, -4.0f, juce::Colour(0xffff0000), 0.0f);
    // r = 2: w = exp(-d^2 / 3.4); dye 2.2 w in red only.
    EXPECT_NEAR(dyeAt(fluid, 45, 80), 2.2f, 1.0e-6f);
    // Two cells to the right d^2 is 4, so the dye is 2.2 * 0.308 = 0.68. Velocity takes the same
    // weight without the 2.2: one cell off both ways d^2 is 2, giving 10 * 0.555 = 5.55.
    EXPECT_NEAR(dyeAt(fluid, 45, 82), 2.2f * std::exp(-4.0f / 3.4f), 1.0e-6f);
    EXPECT_NEAR(fluid.velX[FluidSimulation2D::index(46, 81)], 10.0f * std::exp(-2.0f / 3.4f), 1.0e-5f);
    EXPECT_NEAR(fluid.velY[FluidSimulation2D::index(45, 80)], -4.0f, 1.0e-6f);
    EXPECT_EQ(fluid.dyeG[FluidSimulation2D::index(45, 80)], 0.0f);
}

TEST(FluidSimulation2D, RepeatedSplatsSaturateAtEightAndBadArgumentsAreIgnored)
{
    FluidSimulation2D fluid;
    // One splat adds 2.2 at the centre, so the fourth already passes the cap (8.8) and the
    // remaining sixteen must leave the value at exactly 8.
    for (int n = 0; n < 20; ++n)
        fluid.splat(0.5f, 0.5f, 0.0f, 0.0f, juce::Colours::white, 0.03f);
    const int k = FluidSimulation2D::index(45, 80);
    EXPECT_EQ(fluid.dyeR[k], 8.0f);
    EXPECT_EQ(fluid.dyeG[k], 8.0f);
    EXPECT_EQ(fluid.dyeB[k], 8.0f);
    fluid.renderToImage();
    // Grey at the cap: lum 8 -> the last entry of the table, 8 * 29.16 -> 233.
    const auto centre = fluid.frameImage.getPixelAt(4 * 80 + 1, 4 * 45 + 1);
    EXPECT_NEAR(centre.getRed(), 233, 2);
    EXPECT_EQ(centre.getRed(), centre.getBlue());

    // The splats so far carried no velocity, so a bad call that got through would show here.
    // Comparing the whole field also catches a stored NaN, which never equals itself.
    const auto before = fluid.velX;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    fluid.splat(nan, 0.5f, 1.0f, 1.0f, juce::Colours::white, 0.03f);
    fluid.splat(0.5f, 0.5f, inf, 1.0f, juce::Colours::white, 0.03f);
    fluid.splat(0.5f, 0.5f, 1.0f, 1.0f, juce::Colours::white, nan);
    // This one is finite, but 160 * 1e30 is far outside the range of an int, and converting such a
    // float is undefined, so it has to be rejected before a cell is computed.
    fluid.splat(1.0e30f, 0.5f, 1.0f, 1.0f, juce::Colours::white, 0.03f);
    EXPECT_EQ(fluid.velX, before);
}

TEST(FluidSimulation2D, DyeLeftAloneDecaysAndMovingDyeSpreadsDownstream)
{
    FluidSimulation2D still;
    still.splat(0.5f, 0.5f, 0.0f, 0.0f, juce::Colours::white, 0.03f);
    const float start = dyeAt(still, 45, 80);
    // Without velocity the dye stays in place and only the fade of 0.978 per step acts on it:
    // 0.978^60 = 0.263.
    for (int n = 0; n < 60; ++n)
        still.step(0.016f);
    EXPECT_NEAR(dyeAt(still, 45, 80) / start, std::pow(0.978f, 60.0f), 0.005f) << "about 26 % after a second";

    FluidSimulation2D moving;
    moving.splat(0.3f, 0.5f, 200.0f, 0.0f, juce::Colours::white, 0.03f);
    // Mean column weighted by dye. An even fade cancels out of the ratio, so it shows movement
    // alone; a field without dye would give 0 / 0.
    const auto centroid = [](const FluidSimulation2D& f)
    {
        double sum = 0.0, weighted = 0.0;
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j)
            {
                sum += dyeAt(f, i, j);
                weighted += j * static_cast<double>(dyeAt(f, i, j));
            }
        return weighted / sum;
    };
    const double before = centroid(moving);
    const auto startBox = dyedCells(moving);
    for (int n = 0; n < 30; ++n)
        moving.step(0.016f);
    EXPECT_GT(centroid(moving), before + 5.0) << "dye should travel with the stream";
    const auto endBox = dyedCells(moving);
    EXPECT_GT(endBox.maxCol - endBox.minCol, startBox.maxCol - startBox.minCol) << "and spread";
}

TEST(FluidSimulation2D, WallsHoldAfterEveryStep)
{
    FluidSimulation2D fluid;
    fluid.splat(0.02f, 0.05f, -150.0f, -150.0f, juce::Colours::orange, 0.05f);
    fluid.splat(0.97f, 0.95f, 150.0f, 120.0f, juce::Colours::cyan, 0.05f);
    for (int n = 0; n < 20; ++n)
    {
        fluid.step(0.016f);
        for (int i = 0; i < H; ++i)
        {
            // Velocity across a wall is the negated neighbour, which puts zero halfway between the
            // two cells; velocity along the wall and dye are plain copies. Negating and copying a
            // float are exact, so no tolerance is needed.
            ASSERT_EQ(fluid.velX[FluidSimulation2D::index(i, 0)], -fluid.velX[FluidSimulation2D::index(i, 1)]);
            ASSERT_EQ(fluid.velX[FluidSimulation2D::index(i, W - 1)], -fluid.velX[FluidSimulation2D::index(i, W - 2)]);
            ASSERT_EQ(fluid.velY[FluidSimulation2D::index(i, 0)], fluid.velY[FluidSimulation2D::index(i, 1)]);
            ASSERT_EQ(fluid.dyeB[FluidSimulation2D::index(i, W - 1)], fluid.dyeB[FluidSimulation2D::index(i, W - 2)]);
        }
        // The corners are left out: the loop above has already held them to the side-wall rule,
        // and they need not match the cell above or below.
        for (int j = 1; j < W - 1; ++j)
        {
            ASSERT_EQ(fluid.velY[FluidSimulation2D::index(0, j)], -fluid.velY[FluidSimulation2D::index(1, j)]);
            ASSERT_EQ(fluid.velY[FluidSimulation2D::index(H - 1, j)], -fluid.velY[FluidSimulation2D::index(H - 2, j)]);
            ASSERT_EQ(fluid.velX[FluidSimulation2D::index(0, j)], fluid.velX[FluidSimulation2D::index(1, j)]);
            ASSERT_EQ(fluid.dyeR[FluidSimulation2D::index(H - 1, j)], fluid.dyeR[FluidSimulation2D::index(H - 2, j)]);
        }
    }
}

TEST(FluidSimulation2D, SameSplatsGiveTheSameImageAndStepsNeverAllocate)
{
    auto run = [](FluidSimulation2D& f, int64_t& allocations)
    {
        // The guard starts after the simulations are built, so it counts splat, step and the
        // render but not their construction.
        ScopedAllocationGuard guard;
        for (int n = 0; n < 40; ++n)
        {
            f.splat(0.2f + 0.01f * n, 0.5f, 60.0f, 20.0f, juce::Colour(0xffff8400), 0.045f);
            f.step(0.016f);
        }
        f.renderToImage();
        allocations = guard.allocations();
    };
    FluidSimulation2D a, b;
    int64_t allocationsA = -1, allocationsB = -1;
    run(a, allocationsA);
    run(b, allocationsB);
    EXPECT_EQ(allocationsA, 0);
    EXPECT_EQ(a.dyeR, b.dyeR);
    EXPECT_EQ(a.velY, b.velY);
    // A stride of 7 shares no factor with the four pixels of a cell, so the samples reach all four
    // upsampling phases.
    for (int y = 0; y < 360; y += 7)
        for (int x = 0; x < 640; x += 7)
            ASSERT_EQ(a.frameImage.getPixelAt(x, y), b.frameImage.getPixelAt(x, y));
}

TEST(FluidSimulation2D, TenMinutesOfRandomSplatsStayFiniteAndOpaque)
{
    auto fluid = std::make_unique<FluidSimulation2D>();
    juce::Random random(71);
    // Ten minutes at 60 frames a second; one check interval of it under a sanitizer.
    const int steps = orvelin::test::roundsOutsideSanitizers(36000, 6);
    for (int n = 0; n < steps; ++n)
    {
        if (random.nextInt(4) == 0)
        {
            const float angle = random.nextFloat() * juce::MathConstants<float>::twoPi;
            const float speed = 225.0f * random.nextFloat();
            fluid->splat(random.nextFloat(), random.nextFloat(), speed * std::cos(angle), speed * std::sin(angle),
                         juce::Colour(static_cast<juce::uint32>(random.nextInt())).withAlpha(1.0f),
                         0.05f * random.nextFloat());
        }
        fluid->step(0.016f);
        // True on the last step of each 6000, so a shortened run needs at least 6000 steps or it
        // ends without a single check.
        if (n % 6000 == 5999)
        {
            ASSERT_TRUE(allFinite(*fluid)) << "after " << n + 1 << " steps";
            fluid->renderToImage();
            ASSERT_TRUE(opaque(fluid->frameImage));
        }
    }
}
} // namespace
