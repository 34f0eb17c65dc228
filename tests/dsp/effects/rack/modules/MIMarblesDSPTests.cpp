/*
 * Feeds impulses and noise through an FX_MARBLES slot to check its delay at rest and its output
 * and walk limits under full settings.
 */
#include "dsp/effects/rack/modules/MIMarblesDSP.h"

#include "../RackHarness.h"
#include "SpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VynDSP;
using namespace orvelin::test;

// Without jitter the walks stay at rest: a fixed 120-sample delay at any rate.
TEST(MIMarblesDSP, NoJitterIsAFixedDelay)
{
    for (const double rate : {48000.0, 384000.0})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_MARBLES, {5, 5, 0, 10, 10});
        const auto out = h.run(StereoBuffer(impulse(1000), impulse(1000)));
        // The delay is a count of samples, not a time: 2.5 ms at 48 kHz but about 0.31 ms at 384
        // kHz.
        EXPECT_EQ(firstAbove(out.left, 1e-6f), 120u) << rate;
        EXPECT_EQ(firstAbove(out.right, 1e-6f), 120u) << rate;
    }
}

TEST(MIMarblesDSP, FullSettingsStayBoundedAndWander)
{
    RackHarness h;
    h.setSlot(0, FX_MARBLES, {10, 10, 10, 10, 10});
    const auto out = h.run(whiteNoise(96000, 9, 1.0f));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::abs(out.left[i]) <= 1.5f) << i;
    const auto& m = h.rack->modules.instance<FX_MARBLES>(0);
    EXPECT_LE(std::abs(m.m0), 2.0f);
    // Walks that moved in step would end up equal here.
    EXPECT_NE(m.m0, m.m1);
}
