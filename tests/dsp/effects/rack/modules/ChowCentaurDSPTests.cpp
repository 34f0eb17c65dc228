#include "dsp/effects/rack/modules/ChowCentaurDSP.h"

#include "../RackHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
using orvelin::test::windowRms;
constexpr double centaurRate = 48000.0;

float gainDb(float hz, std::array<float, 5> knobs)
{
    const float amplitude = 0.01f; // small enough that the clipper stays linear
    const auto in = orvelin::test::sineWave(48000, static_cast<double>(hz), centaurRate, amplitude);
    RackHarness h;
    h.setSlot(0, FX_CENTAUR, knobs);
    const auto out = h.run(in).left;
    return 20.0f * std::log10(windowRms(out, 24000, 48000) / windowRms(in, 24000, 48000));
}
} // namespace

// With GAIN at 0 the clean path has the OUTPUT knob's level; the shelves lift or cut their ends of
// the spectrum and leave the other end alone.
TEST(ChowCentaurDSP, OutputLevelAndShelves)
{
    struct Case
    {
        float hz;
        float treble, output, bass;
        float minDb, maxDb;
    };
    const Case cases[] = {
        {1000, 5, 0, 5, -9.2f, -9.0f},         // 0.35
        {1000, 5, 10, 5, 2.8f, 3.0f},          // 1.4
        {1000, 5, 6.1905f, 5, -0.1f, 0.1f},    // unity
        {12000, 10, 6.1905f, 5, 4.5f, 7.0f},   // treble up: highs lifted
        {40, 10, 6.1905f, 5, -0.5f, 0.5f},     // ... lows alone
        {12000, 0, 6.1905f, 5, -40.0f, -8.0f}, // treble down: highs cut
        {40, 5, 6.1905f, 10, 4.0f, 5.0f},      // bass up: lows lifted by up to 1.75x
        {12000, 5, 6.1905f, 10, -0.5f, 0.5f},  // ... highs alone
        {40, 5, 6.1905f, 0, -15.0f, -8.0f},    // bass down: 0.25x
    };
    for (const auto& c : cases)
    {
        const float g = gainDb(c.hz, {0, c.treble, c.output, c.bass, 10});
        EXPECT_GE(g, c.minDb) << c.hz << " " << c.treble << " " << c.output << " " << c.bass;
        EXPECT_LE(g, c.maxDb) << c.hz << " " << c.treble << " " << c.output << " " << c.bass;
    }
}

// GAIN drives the clipper: the output level rises far less than the input does.
TEST(ChowCentaurDSP, GainClipsLoudInput)
{
    auto level = [](float gain, float amplitude)
    {
        RackHarness h;
        h.setSlot(0, FX_CENTAUR, {gain, 5, 5, 5, 10});
        const auto in = orvelin::test::sineWave(24000, 220.0, centaurRate, amplitude);
        return windowRms(h.run(in).left, 12000, 24000);
    };
    // 20 dB more input at GAIN 10 gives under 4 dB more output; at GAIN 0 the full 20 dB.
    EXPECT_LT(20.0f * std::log10(level(10, 0.5f) / level(10, 0.05f)), 4.0f);
    EXPECT_NEAR(20.0f * std::log10(level(0, 0.5f) / level(0, 0.05f)), 20.0f, 0.01f);
    EXPECT_LE(level(10, 1.0f), 1.5f);
}

TEST(ChowCentaurDSP, MixBlendsTheDrySignal)
{
    const auto noise = orvelin::test::whiteNoise(4800, 6, 0.9f);
    RackHarness h;
    h.setSlot(0, FX_CENTAUR, {8, 8, 8, 8, 0});
    EXPECT_EQ(h.run(noise).left, noise);
}
