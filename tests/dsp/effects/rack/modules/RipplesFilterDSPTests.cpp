#include "dsp/effects/rack/modules/RipplesFilterDSP.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace VynDSP;
using orvelin::test::noiseResponseDb;
using orvelin::test::RackHarness;

namespace
{
// CUTOFF knob for a cutoff in hertz (30 Hz .. 18 kHz on 0..10).
float ripplesCutoffKnob(float hz)
{
    return 10.0f * std::log(hz / 30.0f) / std::log(600.0f);
}

const std::vector<double> ripplesProbeHz = {100.0, 300.0, 1000.0, 3000.0, 8000.0};
} // namespace

// Gains from quiet noise with the cutoff at 1 kHz and no drive: two poles below SLOPE 5, four
// from 5 on; resonance thins the lows and lifts the cutoff.
TEST(RipplesFilterDSP, ResponsePerSlopeFromNoise)
{
    struct Case
    {
        float slope, reso;
        double expected[5]; // dB at ripplesProbeHz
    };
    const Case cases[] = {
        {0, 0, {0, -0.8, -6, -20, -36.6}},
        {10, 0, {0, -1.5, -12, -40.2, -75.7}},
        {0, 5, {-9.6, -8, 0.5, -20, -36.6}},
        {10, 5, {-9.7, -8.8, -5.5, -40.3, -75.7}},
    };
    for (const auto& c : cases)
    {
        const auto gains =
            noiseResponseDb(FX_RIPPLES, {ripplesCutoffKnob(1000.0f), c.reso, c.slope, 0, 10}, ripplesProbeHz);
        for (size_t i = 0; i < ripplesProbeHz.size(); ++i)
            EXPECT_NEAR(gains[i], c.expected[i], 1.5)
                << "slope " << c.slope << " reso " << c.reso << " at " << ripplesProbeHz[i] << " Hz";
    }
}

// SLOPE switches at 5; the two-pole tap is the second stage's state without the output
// saturation, so a steady input settles two saturators deep instead of five.
TEST(RipplesFilterDSP, SlopeSwitchesAtFiveAndOnlyFourPolesSaturateTheOutput)
{
    const auto noise = orvelin::test::whiteNoise(4800, 41, 0.5f);
    auto render = [&](float slope, const std::vector<float>& in)
    {
        RackHarness h;
        h.setSlot(0, FX_RIPPLES, {6, 3, slope, 2, 10});
        return h.run(in).left;
    };
    EXPECT_EQ(render(4.99f, noise), render(0.0f, noise));
    EXPECT_EQ(render(5.0f, noise), render(10.0f, noise));
    EXPECT_NE(render(4.99f, noise), render(5.0f, noise));

    const auto steady = orvelin::test::constant(48000, 0.5f);
    RackHarness twoPole, fourPole;
    twoPole.setSlot(0, FX_RIPPLES, {5, 0, 0, 0, 10});
    fourPole.setSlot(0, FX_RIPPLES, {5, 0, 10, 0, 10});
    float expected = 0.5f;
    for (int i = 0; i < 2; ++i)
        expected = fastTanh(expected);
    EXPECT_NEAR(twoPole.run(steady).left.back(), expected, 1e-5f);
    for (int i = 0; i < 3; ++i)
        expected = fastTanh(expected);
    EXPECT_NEAR(fourPole.run(steady).left.back(), expected, 1e-5f);
}

// The cutoff is held to 0.45 of the rate: at 44.1 kHz the top of the knob (18 kHz, 0.41 of the
// rate) still moves it, at 32 kHz the top of the knob is past the ceiling and changes nothing.
TEST(RipplesFilterDSP, CutoffCeilingIsFortyFivePercentOfTheRate)
{
    const auto noise = orvelin::test::whiteNoise(4800, 42, 0.5f);
    auto render = [&](double rate, float cutoff)
    {
        RackHarness h(rate);
        h.setSlot(0, FX_RIPPLES, {cutoff, 2, 10, 0, 10});
        return h.run(noise).left;
    };
    EXPECT_NE(render(44100.0, 10.0f), render(44100.0, 9.9f));
    EXPECT_EQ(render(32000.0, 10.0f), render(32000.0, 9.9f));
}

// Full resonance self-oscillates after a burst, yet every state and the four-pole output stay
// within the saturators' range; a non-finite input clears the ladder.
TEST(RipplesFilterDSP, SelfOscillationAtFullResonanceIsBounded)
{
    for (const float slope : {0.0f, 10.0f})
    {
        RackHarness h;
        h.setSlot(0, FX_RIPPLES, {ripplesCutoffKnob(1000.0f), 10, slope, 10, 10});
        h.run(orvelin::test::whiteNoise(4800, 43, 4.0f));
        const auto ring = h.run(orvelin::test::constant(48000, 0.0f)).left;
        double sum = 0.0;
        float peak = 0.0f;
        for (size_t i = ring.size() - 4800; i < ring.size(); ++i)
        {
            sum += static_cast<double>(ring[i]) * ring[i];
            peak = std::max(peak, std::abs(ring[i]));
        }
        EXPECT_GT(std::sqrt(sum / 4800.0), 0.1) << slope;
        EXPECT_LE(peak, 1.0f) << slope;
        for (const float s : h.rack->modules.instance<FX_RIPPLES>(0).left)
            EXPECT_LE(std::abs(s), 1.0f) << slope;

        std::vector<float> bad(64, 0.1f);
        bad[3] = std::numeric_limits<float>::quiet_NaN();
        h.run(bad);
        for (const float x : h.run(orvelin::test::whiteNoise(256, 44, 0.5f)).left)
            ASSERT_TRUE(std::isfinite(x)) << slope;
    }
}

TEST(RipplesFilterDSP, KeepsRunningAtMixZero)
{
    orvelin::test::expectStateFollowsAtMixZero(FX_RIPPLES, {6, 7, 10, 3, 10});
}

TEST(RipplesFilterDSP, PreparingAtAnotherRateRetunes)
{
    orvelin::test::expectPrepareRetunes(FX_RIPPLES, {6, 4, 0, 3, 10});
}
