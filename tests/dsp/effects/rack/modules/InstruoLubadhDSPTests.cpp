#include "dsp/effects/rack/modules/InstruoLubadhDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace VynDSP;
using orvelin::test::RackHarness;

// DECAY 10 with full drive keeps the loop saturating at 0.96 feedback: the tape never holds more
// than +-2 and the output stays bounded.
TEST(InstruoLubadhDSP, MaximumDecayStaysBounded)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_LUBADH, {0, 10, 10, 10, 10});
    const auto out = h.run(orvelin::test::whiteNoise(3 * 48000, 5, 1.0f));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::abs(out.left[i]) <= 1.000001f && std::abs(out.right[i]) <= 1.000001f)
            << i << " " << out.left[i] << " " << out.right[i];
    const auto& m = h.rack->modules.instance<FX_LUBADH>(0);
    for (size_t i = 0; i < m.bufferL.size(); ++i)
        ASSERT_TRUE(std::abs(m.bufferL[i]) <= 2.0f && std::abs(m.bufferR[i]) <= 2.0f) << i;
}

// Once a decaying loop is quiet, silent input gives exact zeros and the tape empties.
TEST(InstruoLubadhDSP, SilenceAfterADecayedLoopIsExactZero)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_LUBADH, {0, 5, 3, 0, 10});
    h.run(orvelin::test::whiteNoise(24000, 6, 0.5f));
    const auto out = h.run(std::vector<float>(6 * 48000, 0.0f));
    for (size_t i = out.size() - 48000; i < out.size(); ++i)
        ASSERT_TRUE(out.left[i] == 0.0f && out.right[i] == 0.0f) << i;
    const auto& m = h.rack->modules.instance<FX_LUBADH>(0);
    EXPECT_TRUE(std::all_of(m.bufferL.begin(), m.bufferL.end(), [](float x) { return x == 0.0f; }));
}

// The loop length glides toward SPEED with one e-fold in about 1250 samples.
TEST(InstruoLubadhDSP, LoopTimeGlidesLikeTape)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_LUBADH, {10, 0, 0, 0, 10});
    h.run(std::vector<float>(1250, 0.0f));
    const float expected = 2.0f - 1.5f * std::exp(-1.0f);
    EXPECT_NEAR(h.rack->modules.instance<FX_LUBADH>(0).loopTime, expected, 0.005f);
}

TEST(InstruoLubadhDSP, BuffersHoldTwoAndAHalfSecondsAtThePreparedRate)
{
    const struct
    {
        double rate;
        size_t length;
    } cases[] = {{44100.0, 110250}, {48000.0, 120000}, {96000.0, 240000}, {384000.0, 960000}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_LUBADH);
        const auto& m = h.rack->modules.instance<FX_LUBADH>(0);
        EXPECT_EQ(m.bufferL.size(), c.length) << c.rate;
        EXPECT_EQ(m.bufferR.size(), c.length) << c.rate;
    }
}
