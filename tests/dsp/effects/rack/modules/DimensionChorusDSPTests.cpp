#include "dsp/effects/rack/modules/DimensionChorusDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
size_t firstChange(const std::vector<float>& x, float from)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i] - from) > 1e-6f)
            return i;
    return x.size();
}
} // namespace

TEST(DimensionChorusDSP, BufferHoldsEightyMilliseconds)
{
    for (const double rate : {44100.0, 96000.0, 384000.0})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_DIMENSION);
        const auto& module = h.rack->modules.instance<FX_DIMENSION>(0);
        EXPECT_EQ(module.bufferLength, static_cast<size_t>(0.08 * rate)) << rate;
        EXPECT_EQ(module.bufferL.size(), module.bufferLength) << rate;
    }
    RackHarness h(44100.0);
    h.setSlot(0, FX_DIMENSION);
    EXPECT_EQ(h.rack->modules.instance<FX_DIMENSION>(0).bufferLength, 3528u);
}

// A step reaches the wet path after the tap's delay: about 12 ms on the left (its sine sweep
// starts at zero and has moved a little by then) and 12 ms plus the depth on the right (at
// SPREAD 0 its sweep is a quarter cycle ahead, at its top), so DEPTH spans 1 to 7 ms on either
// side of the 12 ms centre.
TEST(DimensionChorusDSP, TapsSitAroundTwelveMilliseconds)
{
    struct Case
    {
        float depth;
        double leftMs, rightMs;
    };
    const double rate = 48000.0;
    for (const Case c : {Case {0, 12.0, 13.0}, Case {5, 12.0, 16.0}, Case {10, 12.0, 19.0}})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_DIMENSION, {0, c.depth, 5, 0, 10});
        const auto out = h.run(orvelin::test::constant(2000, 0.5f));
        const double depthMs = 1.0 + 6.0 * c.depth / 10.0;
        const double leftMs = c.leftMs + depthMs * std::sin(6.283185307179586 * 0.2 * 0.012); // RATE 0: 0.2 Hz
        EXPECT_NEAR(static_cast<double>(firstChange(out.left, 0.25f)), leftMs * rate / 1000.0, 2.0) << c.depth;
        EXPECT_NEAR(static_cast<double>(firstChange(out.right, 0.25f)), c.rightMs * rate / 1000.0, 2.0) << c.depth;
    }
}

// SPREAD 10 subtracts a quarter of the other channel: a signal on the left alone appears,
// inverted, on the right's wet path.
TEST(DimensionChorusDSP, SpreadCrossMixesTheChannels)
{
    for (const float spread : {0.0f, 10.0f})
    {
        RackHarness h(48000.0);
        h.setSlot(0, FX_DIMENSION, {3, 3, 5, spread, 10});
        orvelin::test::StereoBuffer in(orvelin::test::constant(4800, 0.4f), std::vector<float>(4800, 0.0f));
        const auto out = h.run(in);
        const float settledLeft = out.left.back();
        if (spread == 0.0f)
            EXPECT_EQ(out.right.back(), 0.0f);
        else
        {
            const float wetL = (settledLeft - 0.5f * 0.4f) / 0.5f;
            EXPECT_NEAR(out.right.back(), 0.5f * -0.25f * wetL, 1e-4f);
        }
    }
}
