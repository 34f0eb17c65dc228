#include "dsp/effects/rack/modules/DecimatorLoFiDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
// A slow rising ramp: every renewal of the held value finds a new level.
std::vector<float> ramp(size_t n, float from, float to)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
    return v;
}

// Lengths of the runs of equal consecutive values.
std::vector<int> runLengths(const std::vector<float>& x)
{
    std::vector<int> runs {1};
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i] == x[i - 1])
            ++runs.back();
        else
            runs.push_back(1);
    }
    return runs;
}
} // namespace

TEST(DecimatorLoFiDSP, BitsSetTheStepOfTheHeldValues)
{
    struct Case
    {
        float bits;
        float step;
    };
    const Case cases[] = {{0.0f, 1.0f / 65536.0f}, {5.0f, 1.0f / 1024.0f}, {10.0f, 1.0f / 16.0f}};
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(0, FX_DECIMATOR, {c.bits, 0, 0, 10, 10});
        const auto out = h.run(ramp(48000, 0.2f, -0.3f)).left;
        std::set<float> levels;
        for (size_t i = 100; i < out.size(); ++i)
        {
            const float steps = out[i] / c.step;
            ASSERT_EQ(steps, std::round(steps)) << c.bits << " at " << i;
            levels.insert(out[i]);
        }
        float smallest = 1.0f;
        for (auto it = std::next(levels.begin()); it != levels.end(); ++it)
            smallest = std::min(smallest, *it - *std::prev(it));
        EXPECT_FLOAT_EQ(smallest, c.step) << c.bits;
    }
}

// With no hold, no jitter and the filter open, the output is the input rounded to 16 bits,
// renewed every sample and a little behind (the one-pole filter ahead of it).
TEST(DecimatorLoFiDSP, SixteenBitsWithoutHoldFollowTheInputEverySample)
{
    RackHarness h;
    h.setSlot(0, FX_DECIMATOR, {0, 0, 0, 10, 10});
    const auto in = orvelin::test::sineWave(4800, 100.0, 48000.0, 0.8f);
    const auto out = h.run(in).left;
    for (size_t i = 10; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 3e-4f) << i;
    const auto runs = runLengths(out);
    EXPECT_LE(*std::max_element(runs.begin() + 1, runs.end() - 1), 2); // only where the sine turns
}

TEST(DecimatorLoFiDSP, SrateHoldsEachValueForHoldPlusOneSamples)
{
    struct Case
    {
        float srate;
        int period;
    };
    const Case cases[] = {{0.0f, 1}, {1.0f, 3}, {5.0f, 12}, {10.0f, 24}};
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(0, FX_DECIMATOR, {0, c.srate, 0, 10, 10});
        const auto runs = runLengths(h.run(ramp(2400, 0.1f, 0.5f)).left);
        // The first value is held from the cleared state for `period - 1` samples.
        EXPECT_EQ(runs.front(), std::max(1, c.period - 1)) << c.srate;
        for (size_t i = 1; i + 1 < runs.size(); ++i)
            ASSERT_EQ(runs[i], c.period) << c.srate << " run " << i;
    }
}

TEST(DecimatorLoFiDSP, JitterIsNoiseThatRepeatsAfterEveryReset)
{
    RackHarness h;
    h.setSlot(0, FX_DECIMATOR, {0, 0, 10, 10, 10});
    const auto in = orvelin::test::constant(4800, 0.25f);
    const auto first = h.run(in).left;
    float lowest = 1.0f, highest = 0.0f;
    for (size_t i = 100; i < first.size(); ++i)
    {
        lowest = std::min(lowest, first[i]);
        highest = std::max(highest, first[i]);
    }
    EXPECT_GT(highest - lowest, 0.04f); // jitter spans +-0.025
    EXPECT_LE(highest - lowest, 0.05f + 1e-4f);

    h->reset();
    h->preparedType[0] = FX_DECIMATOR; // reset() walks the prepared slots
    h->reset();
    EXPECT_EQ(h.run(in).left, first);
}

TEST(DecimatorLoFiDSP, SilenceStaysSilentAndTinyMixBypasses)
{
    RackHarness h;
    h.setSlot(0, FX_DECIMATOR, {10, 10, 10, 5, 10});
    h.run(orvelin::test::whiteNoise(4800, 3));
    const auto quiet = h.run(orvelin::test::constant(4800, 0.0f)).left;
    EXPECT_EQ(quiet.back(), 0.0f);

    const auto noise = orvelin::test::whiteNoise(4800, 4);
    h.setKnobs(0, {10, 10, 10, 5, 0.009f});
    EXPECT_EQ(h.run(noise).left, noise);
    h.setKnobs(0, {10, 10, 10, 5, 0.011f});
    EXPECT_NE(h.run(noise).left, noise);
}
