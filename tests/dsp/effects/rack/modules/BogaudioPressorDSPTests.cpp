#include "dsp/effects/rack/modules/BogaudioPressorDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace VynDSP;
using orvelin::test::constant;
using orvelin::test::RackHarness;

namespace
{
float db(float gain)
{
    return 20.0f * std::log10(gain);
}
} // namespace

// A held level settles on the static curve: the meter shows the reduction the knee and ratio
// give, the level comes down by 40 % of it, and peaks over full scale are rounded off.
TEST(BogaudioPressorDSP, HeldLevelsSettleOnTheStaticCurve)
{
    struct Case
    {
        float level, thresh, ratio;
        float readoutDb, gainDb; // worked out by hand from the threshold, knee and ratio
    };
    const Case cases[] = {
        {0.5f, 5, 10, 13.9629f, -5.5852f},       // 14 dB over -20 dB, ratio knob 10 (slope 0.9988)
        {0.5f, 5, 5, 6.2017f, -2.4807f},         // ratio knob 5 (slope 0.4436)
        {1.0f, 0, 10, 39.9529f, -15.9812f},      // 40 dB over -40 dB
        {0.11220185f, 5, 10, 1.1237f, -0.4495f}, // 1 dB over: inside the knee, slope (3 dB)^2 / 8
        {0.1f, 5, 10, 0.4994f, -0.1998f},        // at the threshold: half a slope
        {0.07079458f, 5, 10, 0.0f, 0.0f},        // 3 dB under: below the knee
        {0.05f, 10, 10, 0.0f, 0.0f},             // 0 dB threshold
        {2.0f, 10, 0, 0.0003f, -3.2180f},        // no compression; the limiter rounds 2.0 to 1.38
    };
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(0, FX_BOGAUDIO_PRESSOR, {c.thresh, c.ratio, 0, 0, 10});
        const auto out = h.run(constant(48000, c.level));
        EXPECT_NEAR(h->getGainReductionDbForSlot(0), c.readoutDb, 0.01f)
            << c.level << " " << c.thresh << " " << c.ratio;
        EXPECT_NEAR(db(out.left.back() / c.level), c.gainDb, 0.01f) << c.level << " " << c.thresh << " " << c.ratio;
        EXPECT_EQ(out.left.back(), out.right.back());
    }
}

// The reduction rises with the attack time and falls back with the release time once the level
// is 2 dB or more under the threshold.
TEST(BogaudioPressorDSP, AttackAndReleaseFollowTheirKnobs)
{
    // Samples until the meter is within 10 % of where it settles, after a step up; then after a
    // step down to 3 dB under the threshold, samples until it is under 10 % of its peak.
    struct Times
    {
        int attack, release;
    };
    auto measure = [](float attackKnob, float releaseKnob)
    {
        RackHarness h;
        h.setSlot(0, FX_BOGAUDIO_PRESSOR, {5, 10, attackKnob, releaseKnob, 10});
        Times t {-1, -1};
        for (int i = 0; i < 4 * 48000 && t.attack < 0; ++i)
        {
            h.run(std::vector<float> {0.5f});
            if (h->getGainReductionDbForSlot(0) > 0.9f * 13.9629f)
                t.attack = i;
        }
        h.run(constant(48000, 0.5f));
        const float peak = h->getGainReductionDbForSlot(0);
        for (int i = 0; i < 8 * 48000 && t.release < 0; ++i)
        {
            h.run(std::vector<float> {0.07079458f});
            if (h->getGainReductionDbForSlot(0) < 0.1f * peak)
                t.release = i;
        }
        return t;
    };
    const Times fast = measure(0, 0);
    const Times slow = measure(10, 10);
    EXPECT_GT(fast.attack, 0);
    EXPECT_LT(fast.attack, 48 * 60);    // the 15 ms detector sets the pace
    EXPECT_GT(slow.attack, 48000 / 4);  // 0.5 s attack
    EXPECT_LT(fast.release, 48 * 150);  // 10 ms release behind the detector
    EXPECT_GT(slow.release, 48000 * 2); // 2 s release
}

TEST(BogaudioPressorDSP, TinyMixBypassesAndClearsTheReduction)
{
    RackHarness h;
    h.setSlot(0, FX_BOGAUDIO_PRESSOR, {0, 10, 0, 10, 10});
    h.run(constant(4800, 0.8f));
    ASSERT_GT(h->getGainReductionDbForSlot(0), 30.0f);

    h.setKnobs(0, {0, 10, 0, 10, 0.009f});
    const auto noise = orvelin::test::whiteNoise(480, 5);
    EXPECT_EQ(h.run(noise).left, noise);
    EXPECT_EQ(h->getGainReductionDbForSlot(0), 0.0f);

    // Back in: the reduction starts again from 0, not from where it was.
    h.setKnobs(0, {0, 10, 0, 10, 10});
    h.run(std::vector<float> {0.8f});
    EXPECT_LT(h->getGainReductionDbForSlot(0), 0.5f * 38.0f);
}

// Runs of any length give bit for bit what the samples one at a time give, through the quiet
// stretch under the knee, loud bursts past the limiter, knob moves between runs and a bypassed
// stretch; the meter ends on the same reading.
TEST(BogaudioPressorDSP, RunsGiveWhatSamplesOneByOneGive)
{
    auto left = orvelin::test::whiteNoise(6000, 21, 0.02f);
    auto right = orvelin::test::whiteNoise(6000, 22, 0.02f);
    const auto loud = orvelin::test::whiteNoise(6000, 23, 2.5f);
    for (size_t i = 1500; i < 3000; ++i)
    {
        left[i] = loud[i];
        right[i] = loud[5999 - i];
    }
    BogaudioPressorDSP bySample, byRun;
    bySample.prepare(48000.0);
    byRun.prepare(48000.0);
    auto expectedL = left, expectedR = right, gotL = left, gotR = right;
    std::mt19937 random(9);
    for (size_t i = 0; i < left.size();)
    {
        const size_t n = std::min(left.size() - i, std::uniform_int_distribution<size_t>(1, 150)(random));
        const float knobs[5] = {i < 4000 ? 3.0f : 6.5f, i < 2000 ? 8.0f : 4.0f, 1.0f, 2.0f,
                                i >= 4500 && i < 4800 ? 0.005f : 7.0f};
        for (size_t j = i; j < i + n; ++j)
            bySample.process(expectedL[j], expectedR[j], knobs[0], knobs[1], knobs[2], knobs[3], knobs[4]);
        byRun.processRun(&gotL[i], &gotR[i], n, knobs);
        i += n;
    }
    EXPECT_EQ(gotL, expectedL);
    EXPECT_EQ(gotR, expectedR);
    EXPECT_EQ(byRun.meterReading(), bySample.meterReading());
    EXPECT_EQ(byRun.level, bySample.level);
}
