#include "dsp/effects/rack/modules/MIBeadsDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace VynDSP;
using orvelin::test::RackHarness;

// The first grain is spawned when the counter reaches DENSITY's interval; it starts TIME behind the
// write position and has already moved one sample on when the call returns.
TEST(MIBeadsDSP, GrainsStartTimeBehindTheWritePosition)
{
    const struct
    {
        float time;
        float position;
    } cases[] = {{0.0f, 3840.0f - 2400.0f + 1.0f}, {10.0f, 3840.0f - 57600.0f + 131072.0f + 1.0f}};
    for (const auto& c : cases)
    {
        RackHarness h(48000.0);
        h.setSlot(0, FX_BEADS, {c.time, 0, 0, 5, 10});
        h.run(std::vector<float>(3839, 0.1f));
        const auto& m = h.rack->modules.instance<FX_BEADS>(0);
        EXPECT_EQ(m.activeGrains(), 0);
        h.run(std::vector<float>(1, 0.1f));
        ASSERT_EQ(m.activeGrains(), 1) << c.time;
        EXPECT_EQ(m.grains[0].position, c.position) << c.time;
        EXPECT_EQ(m.grains[0].length, 960) << c.time;
    }
}

// DENSITY 10: a grain every floor(0.08 sr x 0.05) samples; long grains fill all eight and further
// spawns are dropped.
TEST(MIBeadsDSP, DenseLongGrainsFillTheEightVoices)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_BEADS, {5, 10, 10, 5, 10});
    const auto& m = h.rack->modules.instance<FX_BEADS>(0);
    h.run(std::vector<float>(191, 0.1f));
    EXPECT_EQ(m.activeGrains(), 0);
    h.run(std::vector<float>(1, 0.1f));
    EXPECT_EQ(m.activeGrains(), 1);
    int most = 0;
    for (int i = 0; i < 30; ++i)
    {
        const auto out = h.run(orvelin::test::whiteNoise(192, static_cast<unsigned>(i)));
        ASSERT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float x) { return std::isfinite(x); }));
        most = std::max(most, m.activeGrains());
    }
    EXPECT_EQ(most, MIBeadsDSP::maxGrains);
}

TEST(MIBeadsDSP, BufferIsThePowerOfTwoAboveTwoPointTwoSeconds)
{
    const struct
    {
        double rate;
        size_t length;
    } cases[] = {{44100.0, 131072}, {48000.0, 131072}, {96000.0, 262144}, {384000.0, 1048576}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_BEADS);
        const auto& m = h.rack->modules.instance<FX_BEADS>(0);
        EXPECT_EQ(m.bufferL.size(), c.length) << c.rate;
        EXPECT_EQ(m.bufferR.size(), c.length) << c.rate;
        EXPECT_EQ(m.mask, c.length - 1) << c.rate;
    }
}
