#include "dsp/effects/rack/modules/MIElementsDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

// Whatever the knobs and however loud the input, the wet output stays within 1.8.
TEST(MIElementsDSP, OutputStaysWithinTheLimiter)
{
    const std::array<float, 5> settings[] = {
        {10, 10, 10, 10, 10}, {0, 10, 0, 10, 10}, {5, 0, 5, 0, 10}, {10, 10, 3.4f, 2, 10}, {2, 6, 7, 10, 10}};
    const auto noise = orvelin::test::whiteNoise(96000, 3u, 4.0f);
    for (const auto& knobs : settings)
    {
        RackHarness h(48000.0);
        h.setSlot(0, FX_ELEMENTS, knobs);
        const auto out = h.run(noise);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << knobs[0] << " at " << i;
            ASSERT_LE(std::abs(out.left[i]), 1.8f) << knobs[0] << " at " << i;
            ASSERT_LE(std::abs(out.right[i]), 1.8f) << knobs[0] << " at " << i;
        }
    }
}

// The exciter's noise restarts from its seed at every reset, so the same input renders the same
// output after a reset, sample for sample.
TEST(MIElementsDSP, RepeatsExactlyAfterAReset)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_ELEMENTS, {4, 10, 6, 6, 10});
    std::vector<float> bursts(48000, 0.0f);
    for (size_t i = 0; i < bursts.size(); i += 12000)
        for (size_t k = 0; k < 200; ++k)
            bursts[i + k] = 0.6f;
    const auto first = h.run(bursts);
    h->resetSlotDSP(0, FX_ELEMENTS);
    const auto second = h.run(bursts);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    double energy = 0.0;
    for (float x : first.left)
        energy += static_cast<double>(x) * x;
    EXPECT_GT(energy, 1.0); // it rang
}

// EXCITE at 0 leaves only the input to ring the modes: silence in, silence out.
TEST(MIElementsDSP, WithoutExciteSilenceStaysSilent)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_ELEMENTS, {5, 0, 5, 5, 10});
    const auto out = h.run(std::vector<float>(48000, 0.0f));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out.left[i], 0.0f) << i;
}
