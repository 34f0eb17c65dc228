#include "dsp/effects/rack/modules/AnalogPhaserDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
float blockRms(const std::vector<float>& x, size_t from, size_t n)
{
    double sum = 0.0;
    for (size_t i = from; i < from + n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}
} // namespace

// Each stage keeps its previous input and has unity gain at DC, so without feedback a constant
// comes through unchanged after the eight stages fill, whatever the sweep does to the coefficient.
TEST(AnalogPhaserDSP, ConstantPassesUnchangedWithoutFeedback)
{
    for (const float depth : {0.0f, 10.0f})
    {
        RackHarness h(44100.0);
        h.setSlot(0, FX_PHASER, {10, depth, 0, 0, 10});
        const auto out = h.run(orvelin::test::constant(4000, 0.6f));
        for (size_t i = 8; i < out.size(); ++i)
        {
            ASSERT_NEAR(out.left[i], 0.6f, 1e-6f) << depth << " at " << i;
            ASSERT_NEAR(out.right[i], 0.6f, 1e-6f) << depth << " at " << i;
        }
        EXPECT_NE(out.left[3], 0.6f); // the stages were still filling
    }
}

// The stages delay the signal by a fraction of a sample each, more as the swept frequency rises;
// blended with the dry signal that gives notches. With no depth they stand still: a steady tone
// keeps a steady level. With full depth the sweep moves a notch across the tone, and the two
// channels sweep a quarter cycle apart.
TEST(AnalogPhaserDSP, DepthSweepsTheNotchesAcrossATone)
{
    struct Case
    {
        float depth;
        bool sweeps;
    };
    for (const Case c : {Case {0.0f, false}, Case {10.0f, true}})
    {
        RackHarness h(48000.0);
        h.setSlot(0, FX_PHASER, {1, c.depth, 10, 0, 10});
        const auto out = h.run(orvelin::test::sineWave(96000, 4000.0, 48000.0, 0.5f));
        float lo = 1e9f, hi = 0.0f, diffLR = 0.0f;
        for (size_t from = 9600; from + 960 <= out.size(); from += 960)
        {
            const float l = blockRms(out.left, from, 960);
            lo = std::min(lo, l);
            hi = std::max(hi, l);
            diffLR = std::max(diffLR, std::abs(l - blockRms(out.right, from, 960)));
        }
        const float swingDb = 20.0f * std::log10(hi / lo);
        if (c.sweeps)
        {
            EXPECT_GT(swingDb, 6.0f);
            EXPECT_GT(diffLR, 0.05f);
        }
        else
        {
            EXPECT_LT(swingDb, 0.05f);
            EXPECT_LT(diffLR, 1e-4f);
        }
    }
}
