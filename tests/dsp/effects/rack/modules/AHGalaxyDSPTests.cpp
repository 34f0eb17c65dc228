#include "dsp/effects/rack/modules/AHGalaxyDSP.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

// The five tones of the chord above G3 set how far up the module lets the input through: spread
// by CLUSTER and scaled by EXPAND, they move the highs up against the lows, step by step.
TEST(AHGalaxyDSP, ClusterAndExpandRaiseTheChordAndWithItTheHighs)
{
    struct Case
    {
        float cluster, expand;
    };
    // In order of the chord's top tone: 6.5, 39, 65 and 97.5 semitones above G3.
    const Case rising[] = {{0, 0}, {0, 10}, {10, 2}, {10, 10}};
    double previous = -1.0e9;
    for (const auto& c : rising)
    {
        const double lows =
            orvelin::test::sineGainDb(FX_AH_GALAXY, {c.cluster, c.expand, 10, 0, 10}, 50.0, 48000.0, 0.01f)[0];
        const double highs =
            orvelin::test::sineGainDb(FX_AH_GALAXY, {c.cluster, c.expand, 10, 0, 10}, 1000.0, 48000.0, 0.01f)[0];
        EXPECT_GT(highs - lows, previous + 5.0) << c.cluster << "/" << c.expand;
        previous = highs - lows;
    }
}

// MUTATE drives the slow drift of the five tones and GRAVITY holds it back: a steady tone near
// the chord's top wavers in level over seconds with the drift free, and stays put with it held.
TEST(AHGalaxyDSP, MutateDriftsTheTonesAndGravityHoldsThem)
{
    const double rate = 48000.0;
    const auto tone = orvelin::test::sineWave(static_cast<size_t>(12.0 * rate), 2000.0, rate, 0.01f);
    auto levelRangeDb = [&](float gravity, float mutate)
    {
        RackHarness h(rate);
        h.setSlot(0, FX_AH_GALAXY, {5, 10, gravity, mutate, 10});
        const auto out = h.run(tone).left;
        const auto window = static_cast<size_t>(0.25 * rate);
        double low = 1.0e9, high = -1.0e9;
        for (size_t start = 2 * window; start + window <= out.size(); start += window)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + window; ++i)
                sum += static_cast<double>(out[i]) * out[i];
            const double db = 10.0 * std::log10(sum / static_cast<double>(window));
            low = std::min(low, db);
            high = std::max(high, db);
        }
        return high - low;
    };
    EXPECT_LT(levelRangeDb(10, 0), 0.2);
    EXPECT_GT(levelRangeDb(0, 10), 0.4);
}
