#include "dsp/effects/rack/modules/OpticalCompressorDSP.h"

#include "../RackHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::constant;
using orvelin::test::RackHarness;

namespace
{
using orvelin::test::gainToDb;
} // namespace

// A held level settles at the static curve: above the threshold the level rises 1/ratio as fast.
TEST(OpticalCompressorDSP, HeldLevelsSettleOnTheStaticCurve)
{
    struct Case
    {
        float level, thresh, ratio;
        float gainDb; // worked out by hand from the threshold and ratio
    };
    const Case cases[] = {
        {0.5f, 5, 10, -8.9815f}, // -6.02 dB, 9.98 dB over a -16 dB threshold, 10:1
        {0.5f, 5, 5, -8.1650f},  // 5.5:1
        {1.0f, 0, 10, -28.8f},   // 32 dB over, 10:1
        {0.1f, 5, 10, 0.0f},     // below the threshold
        {0.99f, 10, 10, 0.0f},   // 0 dB threshold: nothing below full scale is touched
        {0.9f, 0, 0, 0.0f},      // 1:1
    };
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(0, FX_COMP, {c.thresh, c.ratio, 0, 0, 10});
        const auto out = h.run(constant(48000, c.level));
        EXPECT_NEAR(gainToDb(out.left.back() / c.level), c.gainDb, 0.01f)
            << c.level << " " << c.thresh << " " << c.ratio;
        EXPECT_EQ(out.left.back(), out.right.back());
        EXPECT_NEAR(h->getGainReductionDbForSlot(0), -c.gainDb, 0.01f);
    }
}

// Every sample the meter moves 12 % of the way to the reduction that sample applied; a gain of
// 0.5 holds it at 6.02 dB.
TEST(OpticalCompressorDSP, MeterMovesTwelvePercentTowardTheAppliedReduction)
{
    RackHarness h;
    // 10:1 over -16 dB: a level 6.69 dB over the threshold is brought down by 6.02 dB.
    const float level = std::pow(10.0f, (-16.0f + 6.0206f / 0.9f) / 20.0f);
    h.setSlot(0, FX_COMP, {5, 10, 3, 0, 10});
    h.run(constant(96000, level));
    EXPECT_NEAR(h->getGainReductionDbForSlot(0), 6.0206f, 0.002f);

    // A changing signal: each sample's reduction read from outside, the meter following it.
    const auto in = orvelin::test::sineWave(4800, 7.0, 48000.0, 0.9f);
    float meter = h->getGainReductionDbForSlot(0);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float out = h.run(std::vector<float> {in[i]}).left[0];
        if (std::abs(in[i]) < 0.05f)
        {
            meter = h->getGainReductionDbForSlot(0); // the applied gain cannot be read back from a tiny sample
            continue;
        }
        const float gain = out / in[i];
        const float target = gain < 0.999f ? -gainToDb(gain) : 0.0f;
        meter += 0.12f * (target - meter);
        ASSERT_NEAR(h->getGainReductionDbForSlot(0), meter, 2e-3f) << i;
        meter = h->getGainReductionDbForSlot(0);
    }
}

TEST(OpticalCompressorDSP, AttackAndReleaseFollowTheTimeKnob)
{
    // Samples after a step from 0.02 to 0.8 until the gain is within 1 dB of where it settles.
    auto settleSamples = [](float timeKnob)
    {
        RackHarness h;
        h.setSlot(0, FX_COMP, {0, 10, timeKnob, 0, 10});
        h.run(constant(4800, 0.02f));
        const auto out = h.run(constant(96000, 0.8f)).left;
        const float settled = out.back();
        int i = 0;
        while (i < static_cast<int>(out.size()) && std::abs(gainToDb(out[static_cast<size_t>(i)] / settled)) > 1.0f)
            ++i;
        return i;
    };
    const int fast = settleSamples(0.0f);
    const int slow = settleSamples(10.0f);
    EXPECT_LT(fast, 480);  // 1 ms attack: well inside 10 ms
    EXPECT_GT(slow, 2400); // 81 ms attack: over 50 ms
}

TEST(OpticalCompressorDSP, MakeupLiftsOnlyTheWetShare)
{
    RackHarness h;
    h.setSlot(0, FX_COMP, {10, 10, 0, 10, 5}); // no compression, +18 dB make-up, half wet
    const float out = h.run(constant(4800, 0.1f)).left.back();
    EXPECT_NEAR(out, 0.1f * 0.5f + 0.1f * std::pow(10.0f, 18.0f / 20.0f) * 0.5f, 1e-5f);
}

TEST(OpticalCompressorDSP, TinyMixBypassesAndClearsTheMeter)
{
    RackHarness h;
    h.setSlot(0, FX_COMP, {0, 10, 0, 0, 10});
    h.run(constant(4800, 0.8f));
    ASSERT_GT(h->getGainReductionDbForSlot(0), 20.0f);

    h.setKnobs(0, {0, 10, 0, 0, 0.009f});
    const auto noise = orvelin::test::whiteNoise(480, 5);
    EXPECT_EQ(h.run(noise).left, noise);
    EXPECT_EQ(h->getGainReductionDbForSlot(0), 0.0f);
}
