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

// A source off to one side reaches the near ear first and louder; the far ear hears it 0.72 ms
// later, quieter (and duller).
TEST(MindMeldSpatDSP, FarEarHearsTheSourceLateAndQuieter)
{
    struct Case
    {
        float azimuth;
        bool sourceRight;
    };
    for (const Case c : {Case {2.5f, true}, Case {7.5f, false}})
    {
        RackHarness h;
        h.setSlot(0, FX_SPAT, {c.azimuth, 5, 0, 0, 10});
        const auto out = h.run(StereoBuffer(impulse(2048), impulse(2048)));
        const auto& nearEar = c.sourceRight ? out.right : out.left;
        const auto& farEar = c.sourceRight ? out.left : out.right;
        const size_t nearOnset = firstAbove(nearEar, 1.0e-4f);
        const size_t farOnset = firstAbove(farEar, 1.0e-4f);
        EXPECT_EQ(nearOnset, 0u) << c.azimuth;
        EXPECT_NEAR(static_cast<double>(farOnset), 0.00072 * 48000.0, 1.0) << c.azimuth;
        double energyNear = 0.0, energyFar = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            energyNear += nearEar[i] * nearEar[i];
            energyFar += farEar[i] * farEar[i];
        }
        EXPECT_LT(energyFar, 0.5 * energyNear) << c.azimuth;
    }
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
