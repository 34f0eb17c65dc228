/*
 * Checks how the module spawns grains and how long its history is, running it in slot 0 of a
 * harness rack. Two tests feed the rack one sample at a time so that state can be read in between,
 * and treat a change of randomState as a spawn, since a dropped spawn leaves the generator alone.
 * The last one only configures the slot and reads the buffer sizes.
 */
#include "dsp/effects/rack/modules/CloudsGranularDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace VynDSP;
using orvelin::test::RackHarness;

// Long grains spawned faster than they end fill the pool of sixteen; further spawns are dropped
// without stepping the generator. At DENSITY 0 (ten grains a second) even the longest grains
// overlap at most four at a time.
TEST(CloudsGranularDSP, NoMoreThanSixteenGrainsPlayAtOnce)
{
    const struct
    {
        float density;
        int most;
    } cases[] = {{0.0f, 4}, {10.0f, CloudsGranularDSP::maxGrains}};
    for (const auto& c : cases)
    {
        const float density = c.density;
        RackHarness h(44100.0);
        h.setSlot(0, FX_CLOUDS, {10, density, 5, 0, 10});
        auto& m = h.rack->modules.instance<FX_CLOUDS>(0);
        const auto noise = orvelin::test::whiteNoise(44100, 3);
        h.rack->unpackAudioSlotOrder();
        int most = 0;
        for (float x : noise)
        {
            // Both are read before the sample is processed, so a pool full on entry must not draw
            // even if a grain ends during that same sample.
            const std::uint32_t before = m.randomState;
            const bool full = m.activeGrains() == CloudsGranularDSP::maxGrains;
            float l = x, r = x;
            h.rack->process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            most = std::max(most, m.activeGrains());
            if (full)
            {
                ASSERT_EQ(m.randomState, before);
            }
        }
        // At DENSITY 10 the pool has to fill completely; at 0 the four is only an upper bound, so
        // fewer passes too.
        if (density > 0.0f)
            EXPECT_EQ(most, c.most);
        else
            EXPECT_LE(most, c.most);
    }
}

// The scheduler adds (100 / rate)(0.1 + 0.4 DENSITY) a sample: 10 grains a second at DENSITY 0,
// 410 at 10.
TEST(CloudsGranularDSP, DensitySetsTheGrainsPerSecond)
{
    for (const auto& [density, perSecond] : {std::pair {0.0f, 10}, std::pair {10.0f, 410}})
    {
        RackHarness h(48000.0);
        // The first knob is 0 here, not 10 as above: a full pool would drop spawns without a draw,
        // and they would go uncounted.
        h.setSlot(0, FX_CLOUDS, {0, density, 5, 0, 10});
        auto& m = h.rack->modules.instance<FX_CLOUDS>(0);
        h.rack->unpackAudioSlotOrder();
        int spawns = 0;
        std::uint32_t state = m.randomState;
        for (int i = 0; i < 2 * 48000; ++i)
        {
            float l = 0.1f, r = 0.1f;
            h.rack->process(l, r);
            // Sees at most one spawn a sample, which is enough: 410 a second at 48 kHz is about
            // one every 117 samples.
            if (m.randomState != state)
                ++spawns;
            state = m.randomState;
        }
        EXPECT_NEAR(spawns, 2 * perSecond, 1) << density;
    }
}

TEST(CloudsGranularDSP, HistoryHoldsTwoSecondsAtThePreparedRate)
{
    const struct
    {
        double rate;
        size_t length;
    } cases[] = {{44100.0, 88200}, {48000.0, 96000}, {96000.0, 192000}, {384000.0, 768000}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_CLOUDS);
        const auto& m = h.rack->modules.instance<FX_CLOUDS>(0);
        EXPECT_EQ(m.bufferLength, c.length) << c.rate;
        EXPECT_EQ(m.buffer.size(), c.length) << c.rate;
    }
}
