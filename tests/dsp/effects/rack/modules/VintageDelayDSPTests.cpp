/*
 * Sends single impulses through the echo and reads the output at exact multiples of the delay,
 * which ties knob positions to sample counts. The first test fixes the echo time, the second uses
 * the shortest time to follow repeats between the channels, and the last checks the buffer sizes
 * at several rates.
 */
#include "dsp/effects/rack/modules/VintageDelayDSP.h"

#include "../RackHarness.h"
#include "dsp/core/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;
using orvelin::test::StereoBuffer;

namespace
{
// The impulse sits at index 0, so an output index is directly the delay; n must be at least 1.
std::vector<float> scaledImpulse(size_t n, float height = 0.5f)
{
    std::vector<float> v(n, 0.0f);
    v[0] = height;
    return v;
}

// Starts at 1 by default to pass over the sample where the impulse itself enters. Returns the size
// when nothing exceeds the threshold.
size_t firstAudibleFrom(const std::vector<float>& x, size_t from = 1)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > 1e-6f)
            return i;
    return x.size();
}
} // namespace

TEST(VintageDelayDSP, EchoTimeAtTheKnobEnds)
{
    struct Case
    {
        double rate;
        float time;
        size_t samples;
    };
    // These are 40 ms, 1 s and, at the knob's middle, 520 ms, halfway between the ends.
    const Case cases[] = {{44100.0, 0.0f, 1764}, {44100.0, 10.0f, 44100}, {48000.0, 5.0f, 24960}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_SPACE_ECHO, {c.time, 0, 0, 0, 10});
        const auto out = h.run(scaledImpulse(c.samples + 100)).left;
        EXPECT_EQ(firstAudibleFrom(out), c.samples) << c.rate << " " << c.time;
        EXPECT_FLOAT_EQ(out[c.samples], fastTanh(0.5f)) << c.rate << " " << c.time;
    }
}

// P-PONG 0: each channel repeats itself. P-PONG 10: a left impulse returns on the left once, then
// only on the right; a right impulse enters at 15 %.
TEST(VintageDelayDSP, PingPongCrossesTheFeedbackPaths)
{
    // The 40 ms echo at 44.1 kHz, with room for three repeats.
    const size_t d = 1764, n = 3 * d + 10;
    const auto silent = std::vector<float>(n, 0.0f);
    {
        RackHarness h(44100.0);
        h.setSlot(0, FX_SPACE_ECHO, {0, 10, 0, 0, 10});
        const auto out = h.run(StereoBuffer(scaledImpulse(n), silent));
        EXPECT_GT(std::abs(out.left[2 * d]), 0.1f);
        for (const float x : out.right)
            ASSERT_EQ(x, 0.0f);
    }
    {
        RackHarness h(44100.0);
        h.setSlot(0, FX_SPACE_ECHO, {0, 10, 0, 10, 10});
        const auto out = h.run(StereoBuffer(scaledImpulse(n), silent));
        // Repeats alternate: left at 1764, right at 3528, left again at 5292.
        EXPECT_GT(std::abs(out.left[d]), 0.1f);
        EXPECT_EQ(out.right[d], 0.0f);
        EXPECT_EQ(out.left[2 * d], 0.0f);
        EXPECT_GT(std::abs(out.right[2 * d]), 0.1f);
        EXPECT_GT(std::abs(out.left[3 * d]), 0.05f);
    }
    {
        RackHarness h(44100.0);
        h.setSlot(0, FX_SPACE_ECHO, {0, 0, 0, 10, 10});
        const auto out = h.run(StereoBuffer(silent, scaledImpulse(n)));
        // The 0.5 impulse is scaled to 0.075 before the saturator.
        EXPECT_NEAR(out.right[d], fastTanh(0.15f * 0.5f), 1e-6f);
    }
}

// At 44.1 kHz this is 97020 samples, over twice the 44100 of the longest echo tested above.
TEST(VintageDelayDSP, BufferHoldsTwoPointTwoSecondsAtThePreparedRate)
{
    const struct
    {
        double rate;
        size_t length;
    } cases[] = {{44100.0, 97020}, {48000.0, 105600}, {96000.0, 211200}, {384000.0, 844800}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_SPACE_ECHO);
        const auto& m = h.rack->modules.instance<FX_SPACE_ECHO>(0);
        EXPECT_EQ(m.bufferLength, c.length) << c.rate;
        EXPECT_EQ(m.bufferL.size(), c.length) << c.rate;
        EXPECT_EQ(m.bufferR.size(), c.length) << c.rate;
    }
}
