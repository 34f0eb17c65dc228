#include "dsp/effects/rack/modules/MultiFilterDSP.h"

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
// CUTOFF knob for a cutoff in hertz (40 Hz .. 18 kHz on 0..10).
float cutoffKnob(float hz)
{
    return 10.0f * std::log(hz / 40.0f) / std::log(450.0f);
}

const std::vector<double> probeHz = {100.0, 300.0, 1000.0, 3000.0, 8000.0};
} // namespace

// Gains measured from quiet noise with the cutoff at 1 kHz, no drive; each row is one mode
// (MODE knob 0, 3, 6, 9) at one resonance. Tolerances leave room for the saturators and the
// one-pole's warping.
TEST(MultiFilterDSP, ResponsePerModeFromNoise)
{
    struct Case
    {
        float mode, reso;
        double expected[5]; // dB at probeHz
        double tolerance;
    };
    const Case cases[] = {
        {0, 0, {0, -1.7, -13, -41.5, -73}, 1.5},       // 24 dB/oct low-pass
        {3, 0, {0, -0.9, -6.6, -21, -36.5}, 1.5},      // 12 dB/oct low-pass
        {6, 0, {-8, 0, 0, -14.4, -30.5}, 1.5},         // band-pass
        {9, 0, {-8, 0, 1.7, 0, 0}, 1.5},               // high-pass from the feedback sum
        {0, 10, {-13.6, -12.9, 3.8, -41.5, -73}, 2.0}, // resonant peak at the cutoff
        {9, 10, {-21.4, -11, 18.4, 0, 0}, 2.0},
    };
    for (const auto& c : cases)
    {
        const auto gains = noiseResponseDb(FX_MOOG, {cutoffKnob(1000.0f), c.reso, c.mode, 0, 10}, probeHz);
        for (size_t i = 0; i < probeHz.size(); ++i)
            EXPECT_NEAR(gains[i], c.expected[i], c.tolerance)
                << "mode knob " << c.mode << " reso " << c.reso << " at " << probeHz[i] << " Hz";
    }
}

// The mode changes exactly at 2.6, 5.2 and 7.8: the output at a knob value equals the output at
// a value well inside the mode it should select.
TEST(MultiFilterDSP, ModeThresholds)
{
    struct Case
    {
        float knob;
        float insideMode;
    };
    const Case cases[] = {{2.59f, 1.0f}, {2.6f, 4.0f}, {5.19f, 4.0f}, {5.2f, 6.5f},
                          {7.79f, 6.5f}, {7.8f, 9.0f}, {10.0f, 9.0f}, {0.0f, 1.0f}};
    const auto noise = orvelin::test::whiteNoise(4800, 5, 0.5f);
    for (const auto& c : cases)
    {
        RackHarness atKnob, inside;
        atKnob.setSlot(0, FX_MOOG, {5, 5, c.knob, 3, 10});
        inside.setSlot(0, FX_MOOG, {5, 5, c.insideMode, 3, 10});
        EXPECT_EQ(atKnob.run(noise).left, inside.run(noise).left) << c.knob;
    }
}

// At 8x rack oversampling on 48 kHz the lowest cutoffs fall below 0.0005 of the rate and share
// the fixed floor coefficient; at 48 kHz they still differ.
TEST(MultiFilterDSP, CutoffFloorAtHighRates)
{
    const auto noise = orvelin::test::whiteNoise(8192, 6, 0.5f);
    auto render = [&](double rate, float cutoff)
    {
        RackHarness h(rate);
        h.setSlot(0, FX_MOOG, {cutoff, 0, 0, 0, 10});
        return h.run(noise).left;
    };
    EXPECT_EQ(render(384000.0, 0.0f), render(384000.0, 1.0f));
    EXPECT_NE(render(48000.0, 0.0f), render(48000.0, 1.0f));
}

// Full resonance and drive on loud noise: the stages stay within the saturator's range and the
// outputs stay small, in every mode; a non-finite input clears the filter instead of sticking.
TEST(MultiFilterDSP, BoundedAtMaximumResonanceAndRecoversFromNonFiniteInput)
{
    for (const float mode : {0.0f, 3.0f, 6.0f, 9.0f})
    {
        RackHarness h;
        h.setSlot(0, FX_MOOG, {6, 10, mode, 10, 10});
        const auto out = h.run(orvelin::test::whiteNoise(48000, 7, 4.0f));
        float peak = 0.0f;
        for (const float x : out.left)
            peak = std::max(peak, std::abs(x));
        EXPECT_LE(peak, 5.85f) << mode; // |m| <= 1 + 3.85, minus a stage within [-1, 1]
        const auto& module = h.rack->modules.instance<FX_MOOG>(0);
        for (const float s : module.stageL)
            EXPECT_LE(std::abs(s), 1.0f) << mode;

        std::vector<float> bad(64, 0.1f);
        bad[10] = std::numeric_limits<float>::quiet_NaN();
        bad[20] = std::numeric_limits<float>::infinity();
        h.run(bad);
        const auto after = h.run(orvelin::test::whiteNoise(256, 8, 0.5f)).left;
        for (const float x : after)
            ASSERT_TRUE(std::isfinite(x)) << mode;
    }
}

TEST(MultiFilterDSP, PreparingAtAnotherRateRetunes)
{
    orvelin::test::expectPrepareRetunes(FX_MOOG, {5, 6, 1, 3, 10});
}
