#include "dsp/effects/rack/modules/MindMeldSpatDSP.h"

#include "../RackHarness.h"
#include "SpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VynDSP;
using namespace orvelin::test;

TEST(MindMeldSpatDSP, CentredSourceIsSymmetric)
{
    // Without the room (its reflections are 12 ms on one side, 8 ms on the other) a centred source
    // gets the same delay, gain and filter on both sides.
    for (const float dist : {0.0f, 10.0f})
    {
        RackHarness h;
        h.setSlot(0, FX_SPAT, {0, 7, dist, 0, 10});
        const auto out = h.run(whiteNoise(8192, 3, 0.5f));
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ(out.left[i], out.right[i]) << "dist " << dist << " at " << i;
    }
}

// At a quarter turn one side is delayed by 0.72 ms and the other is dimmed and dulled.
TEST(MindMeldSpatDSP, QuarterTurnDelaysOneSideAndDimsTheOther)
{
    RackHarness h;
    h.setSlot(0, FX_SPAT, {2.5f, 5, 0, 0, 10}); // a = 1: fully right
    const auto out = h.run(StereoBuffer(impulse(2048), impulse(2048)));
    const size_t earDelay = peakIndex(out.right) - peakIndex(out.left);
    EXPECT_NEAR(static_cast<double>(earDelay), 0.00072 * 48000.0, 2.0);
    double energyL = 0.0, energyR = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        energyL += out.left[i] * out.left[i];
        energyR += out.right[i] * out.right[i];
    }
    EXPECT_LT(energyL, 0.5 * energyR);
}

// The room reflection of the right channel reaches the left output 12 ms later at any prepared
// rate, the oversampled ones included (a fixed short buffer used to wrap it to a fraction of that).
TEST(MindMeldSpatDSP, ReflectionKeepsItsDelayAtOversampledRates)
{
    for (const double rate : {44100.0, 48000.0, 352800.0, 384000.0})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_SPAT, {0, 5, 0, 10, 10});
        const size_t n = static_cast<size_t>(0.03 * rate);
        const auto out = h.run(StereoBuffer(std::vector<float>(n, 0.0f), impulse(n)));
        const size_t arrival = firstAbove(out.left, 1.0e-4f);
        EXPECT_NEAR(static_cast<double>(arrival), std::floor(0.012 * rate), 2.0) << rate;
    }
}
