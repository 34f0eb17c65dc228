#include "dsp/effects/rack/modules/ParametricEQDSP.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VynDSP;
using orvelin::test::RackHarness;
using orvelin::test::sineGainDb;

namespace
{
// Gain knob for a gain in decibels (-12 at 0 to +12 at 10).
float gainKnob(float db)
{
    return (db + 12.0f) / 2.4f;
}
} // namespace

// With the three gains at their centre every band is a wire: the output equals the input bit
// for bit, at any peak frequency and mix, and a gain within 0.05 dB of flat counts as centre.
TEST(ParametricEQDSP, CentreSettingsPassTheSignalExactly)
{
    const auto noise = orvelin::test::whiteNoise(4800, 31, 0.9f);
    const std::array<float, 5> settings[] = {
        {5, 5, 0, 5, 10}, {5, 5, 10, 5, 5}, {gainKnob(0.04f), gainKnob(-0.04f), 3, gainKnob(0.04f), 10}};
    for (const auto& knobs : settings)
    {
        RackHarness h;
        h.setSlot(0, FX_EQ, knobs);
        const auto out = h.run(noise);
        EXPECT_EQ(out.left, noise) << knobs[0] << " " << knobs[1] << " " << knobs[3];
        EXPECT_EQ(out.right, noise);
    }
    RackHarness justOff;
    justOff.setSlot(0, FX_EQ, {gainKnob(0.06f), 5, 5, 5, 10});
    EXPECT_NE(justOff.run(noise).left, noise);
}

// Each band's gain from steady sines: the shelves reach +-12 dB well past their corners, the
// peak +-12 dB at its centre (200 Hz at FREQ 0, 6 kHz at 10), and the other bands stay flat.
TEST(ParametricEQDSP, BandGainsReachTwelveDecibelsAtTheirEnds)
{
    struct Case
    {
        std::array<float, 5> knobs;
        double hz, expectedDb, tolerance;
    };
    const Case cases[] = {
        {{0, 5, 5, 5, 10}, 20.0, -12.0, 0.3},
        {{10, 5, 5, 5, 10}, 20.0, 12.0, 0.3},
        {{0, 5, 5, 5, 10}, 2000.0, 0.0, 0.05},
        {{5, 0, 0, 5, 10}, 200.0, -12.0, 0.1},
        {{5, 10, 0, 5, 10}, 200.0, 12.0, 0.1},
        {{5, 10, 10, 5, 10}, 6000.0, 12.0, 0.1},
        {{5, 10, 10, 5, 10}, 600.0, 0.0, 0.3},
        {{5, 5, 5, 0, 10}, 20000.0, -12.0, 0.3},
        {{5, 5, 5, 10, 10}, 20000.0, 12.0, 0.3},
        {{5, 5, 5, 10, 10}, 500.0, 0.0, 0.05},
        {{10, 5, 5, 5, 5}, 20.0, 20.0 * std::log10(0.5 + 0.5 * std::pow(10.0, 0.6)), 0.3}, // half mix
    };
    for (const auto& c : cases)
    {
        const auto gain = sineGainDb(FX_EQ, c.knobs, c.hz);
        EXPECT_NEAR(gain[0], c.expectedDb, c.tolerance)
            << c.knobs[0] << " " << c.knobs[1] << " " << c.knobs[2] << " " << c.knobs[3] << " at " << c.hz;
        EXPECT_EQ(gain[0], gain[1]);
    }
}

// Noise through all three bands boosted: bounded, and a non-finite input clears the bands.
TEST(ParametricEQDSP, RecoversFromNonFiniteInput)
{
    RackHarness h;
    h.setSlot(0, FX_EQ, {10, 10, 5, 10, 10});
    std::vector<float> bad(64, 0.1f);
    bad[5] = std::numeric_limits<float>::infinity();
    h.run(bad);
    for (const float x : h.run(orvelin::test::whiteNoise(512, 32, 0.5f)).left)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(ParametricEQDSP, PreparingAtAnotherRateRetunes)
{
    orvelin::test::expectPrepareRetunes(FX_EQ, {2, 8, 4, 7, 10});
}
