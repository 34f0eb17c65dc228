#include "dsp/effects/rack/modules/BefacoBF22DSP.h"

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
// LP CUT knob for a cutoff in hertz (40 Hz .. 18 kHz on 0..10).
float lowPassKnob(float hz)
{
    return 10.0f * std::log(hz / 40.0f) / std::log(450.0f);
}
// HP CUT knob for a cutoff in hertz (20 Hz .. 7 kHz on 0..10).
float highPassKnob(float hz)
{
    return 10.0f * std::log(hz / 20.0f) / std::log(350.0f);
}

const std::vector<double> bf22ProbeHz = {100.0, 300.0, 1000.0, 3000.0, 8000.0};
} // namespace

// Gains from quiet noise: the low-pass at 1 kHz with the high-pass at its bottom passes the lows
// (the output saturator's small-signal gain is 1.15, about +1.2 dB) and falls 12 dB per octave
// above; the high-pass at 1 kHz with the low-pass open does the mirror image; resonance raises a
// peak at the cutoff without touching the passband much.
TEST(BefacoBF22DSP, ResponseFromNoise)
{
    struct Case
    {
        std::array<float, 5> knobs;
        double expected[5]; // dB at bf22ProbeHz
    };
    const Case cases[] = {
        {{lowPassKnob(1000.0f), 0, 0, 0, 10}, {0.7, 0.4, -4.8, -19, -36.7}},
        {{lowPassKnob(1000.0f), 0, 10, 0, 10}, {1.8, 2.1, 14.7, -17, -36.5}},
        {{10, highPassKnob(1000.0f), 0, 0, 10}, {-38.5, -20.3, -4.8, 0.3, 0.6}},
        {{10, highPassKnob(1000.0f), 10, 0, 10}, {-38.3, -18.6, 14.7, 2.3, 1.8}},
        {{10, 0, 0, 0, 10}, {0.8, 1.2, 1.2, 1.2, 0.7}},
        {{lowPassKnob(3000.0f), highPassKnob(300.0f), 0, 0, 10}, {-19, -4.8, 0.7, -4.8, -18.5}},
    };
    for (const auto& c : cases)
    {
        const auto gains = noiseResponseDb(FX_BF22, c.knobs, bf22ProbeHz);
        for (size_t i = 0; i < bf22ProbeHz.size(); ++i)
            EXPECT_NEAR(gains[i], c.expected[i], 1.5)
                << c.knobs[0] << " " << c.knobs[1] << " reso " << c.knobs[2] << " at " << bf22ProbeHz[i] << " Hz";
    }
}

// At full resonance and drive on loud noise the first state of each section stays within
// [-1, 1] and the output within the saturator; once the input stops the filter falls silent
// (the resonance rings down, it does not latch), and a non-finite input clears the states.
TEST(BefacoBF22DSP, FullResonanceIsBoundedAndDiesAway)
{
    const std::array<float, 5> settings[] = {
        {0, 0, 10, 10, 10}, {lowPassKnob(1000.0f), 0, 10, 10, 10}, {10, 10, 10, 10, 10}, {5, 5, 10, 10, 10}};
    for (const auto& knobs : settings)
    {
        RackHarness h;
        h.setSlot(0, FX_BF22, knobs);
        const auto loud = h.run(orvelin::test::whiteNoise(48000, 51, 4.0f)).left;
        const auto& module = h.rack->modules.instance<FX_BF22>(0);
        EXPECT_LE(std::abs(module.left[0]), 1.0f);
        EXPECT_LE(std::abs(module.left[2]), 1.0f);
        for (const float x : loud)
            ASSERT_LE(std::abs(x), 1.0f) << knobs[0];
        const auto tail = h.run(orvelin::test::constant(48000, 0.0f)).left;
        EXPECT_LT(std::abs(tail.back()), 1e-3f) << knobs[0] << " " << knobs[1];

        std::vector<float> bad(64, 0.1f);
        bad[3] = std::numeric_limits<float>::infinity();
        h.run(bad);
        for (const float x : h.run(orvelin::test::whiteNoise(256, 52, 0.5f)).left)
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(BefacoBF22DSP, KeepsRunningAtMixZero)
{
    orvelin::test::expectStateFollowsAtMixZero(FX_BF22, {6, 3, 8, 4, 10});
}

TEST(BefacoBF22DSP, PreparingAtAnotherRateRetunes)
{
    orvelin::test::expectPrepareRetunes(FX_BF22, {6, 3, 5, 4, 10});
}
