#include "dsp/effects/rack/modules/StereoFlangerDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

TEST(StereoFlangerDSP, BufferHoldsFortyMilliseconds)
{
    for (const double rate : {44100.0, 48000.0, 384000.0})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_FLANGER);
        const auto& module = h.rack->modules.instance<FX_FLANGER>(0);
        EXPECT_EQ(module.bufferLength, static_cast<size_t>(0.04 * rate)) << rate;
        EXPECT_EQ(module.bufferL.size(), module.bufferLength) << rate;
        EXPECT_EQ(module.bufferR.size(), module.bufferLength) << rate;
    }
    RackHarness h(44100.0);
    h.setSlot(0, FX_FLANGER);
    EXPECT_EQ(h.rack->modules.instance<FX_FLANGER>(0).bufferLength, 1764u);
}

// An impulse without feedback: half of it comes straight through (MIX 10 is an equal blend) and
// the other half arrives after the swept delay. At the start the left sweep sits at its middle
// and the right one 0.3 cycle ahead, near its top: with DEPTH and MANUAL at their ends this
// spans the shortest (0.5 ms) to nearly the longest (13.5 ms) delay.
TEST(StereoFlangerDSP, ImpulseArrivesAfterTheSweptDelay)
{
    struct Case
    {
        float depth, manual;
        double leftMs, rightMs;
    };
    const double rightLfo = (std::sin(1.8849558) + 1.0) / 2.0;
    const Case cases[] = {
        {0, 0, 0.5 + 0.5 * 0.2, 0.5 + rightLfo * 0.2},
        {10, 10, 8.5 + 0.5 * 5.0, 8.5 + rightLfo * 5.0},
        {10, 0, 0.5 + 0.5 * 5.0, 0.5 + rightLfo * 5.0},
    };
    const double rate = 44100.0;
    for (const auto& c : cases)
    {
        RackHarness h(rate);
        h.setSlot(0, FX_FLANGER, {0, c.depth, c.manual, 0, 10});
        std::vector<float> in(2000, 0.0f);
        in[0] = 1.0f;
        const auto out = h.run(in);
        EXPECT_FLOAT_EQ(out.left[0], 0.5f);
        for (const auto& [wet, ms] : {std::pair {&out.left, c.leftMs}, std::pair {&out.right, c.rightMs}})
        {
            double sum = 0.0, centroid = 0.0;
            for (size_t i = 1; i < wet->size(); ++i)
            {
                sum += (*wet)[i];
                centroid += (*wet)[i] * static_cast<double>(i);
            }
            EXPECT_NEAR(sum, 0.5, 1e-3) << c.depth << "/" << c.manual;
            EXPECT_NEAR(centroid / sum, ms * rate / 1000.0, 0.6) << c.depth << "/" << c.manual;
        }
    }
}

// Feedback repeats the delayed signal, each repeat scaled by 0.92 at F.BACK 10.
TEST(StereoFlangerDSP, FeedbackRepeatsTheDelay)
{
    RackHarness h(44100.0);
    h.setSlot(0, FX_FLANGER, {0, 0, 5, 10, 10});
    std::vector<float> in(4000, 0.0f);
    in[0] = 1.0f;
    const auto out = h.run(in).left;
    const double delay = (0.5 + 4.0 + 0.5 * 0.2) * 44.1; // about 203 samples
    auto energyAround = [&](double at)
    {
        double sum = 0.0;
        for (auto i = static_cast<size_t>(at) - 3; i <= static_cast<size_t>(at) + 3; ++i)
            sum += out[i];
        return sum;
    };
    EXPECT_NEAR(energyAround(delay), 0.5, 0.01);
    EXPECT_NEAR(energyAround(2.0 * delay), 0.5 * 0.92, 0.01);
    EXPECT_NEAR(energyAround(3.0 * delay), 0.5 * 0.92 * 0.92, 0.01);
}
