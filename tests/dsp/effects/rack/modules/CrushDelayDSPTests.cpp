/*
 * Pins down the delay's timing, rounding and buffer length with exact comparisons. An impulse
 * locates the echo to the sample; a sine is then compared with its own rounded copy at that
 * distance, so the 959 samples found at 48 kHz carry over into the rounding test. The last test
 * reads the buffers straight after setSlot(), with no audio run.
 */
#include "dsp/effects/rack/modules/CrushDelayDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
// Starts at 1 so that output at the impulse itself is not taken for the echo. Returns x.size()
// when nothing follows, which cannot match an expected time because the input runs 50 samples past
// it.
size_t firstNonZeroAfterTheFirst(const std::vector<float>& x)
{
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}
} // namespace

// The time is a single-precision float; its product with the rate falls just below the whole
// number and is truncated, so the echoes come one sample early at 44.1 and 48 kHz.
TEST(CrushDelayDSP, EchoTimeIsTheTruncatedSinglePrecisionTime)
{
    struct Case
    {
        double rate;
        float time;
        size_t samples;
    };
    // Each count is one below the whole product: 0.02 s gives 882 at 44.1 kHz and 960 at 48 kHz,
    // 0.97 s gives 42777 at 44.1 kHz.
    const Case cases[] = {{44100.0, 0.0f, 881}, {44100.0, 10.0f, 42776}, {48000.0, 0.0f, 959}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_BEFACO_CRUSH, {c.time, 0, 0, 0, 10});
        std::vector<float> in(c.samples + 50, 0.0f);
        // 0.5 is a whole number of 16-bit steps (32768 / 65536), so rounding leaves it intact and
        // the echo can be compared exactly.
        in[0] = 0.5f;
        const auto out = h.run(in).left;
        EXPECT_EQ(firstNonZeroAfterTheFirst(out), c.samples) << c.rate << " " << c.time;
        EXPECT_EQ(out[c.samples], 0.5f) << c.rate << " " << c.time;
    }
}

// RATE 0 renews the repeat every sample; CRUSH sets the rounding step (16 bits at 0, 4 at 10).
TEST(CrushDelayDSP, RepeatsAreRoundedToTheCrushStep)
{
    const struct
    {
        float crush;
        float step;
    } cases[] = {{0.0f, 1.0f / 65536.0f}, {10.0f, 1.0f / 16.0f}};
    for (const auto& c : cases)
    {
        RackHarness h(48000.0);
        h.setSlot(0, FX_BEFACO_CRUSH, {0, 0, c.crush, 0, 10});
        const auto in = orvelin::test::sineWave(3000, 50.0, 48000.0, 0.7f);
        const auto out = h.run(in).left;
        const size_t d = 959;
        for (size_t i = d; i < out.size(); ++i)
        {
            const float steps = in[i - d] / c.step;
            // Rounds to the nearest step, halves away from zero: with a step of 1/16, 0.7 is 11.2
            // steps, truncated from about 11.7 to 11, giving 0.6875. The offset is the largest
            // float below 0.5; with 0.5 itself, a value just under half a step would round up in
            // the addition.
            ASSERT_EQ(out[i], std::trunc(steps + std::copysign(0.49999997f, steps)) * c.step) << i;
        }
    }
}

TEST(CrushDelayDSP, BufferHoldsOneAndAHalfSecondsAtThePreparedRate)
{
    const struct
    {
        double rate;
        size_t length;
    } cases[] = {{44100.0, 66150}, {48000.0, 72000}, {96000.0, 144000}, {384000.0, 576000}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_BEFACO_CRUSH);
        const auto& m = h.rack->modules.instance<FX_BEFACO_CRUSH>(0);
        EXPECT_EQ(m.bufferLength, c.length) << c.rate;
        EXPECT_EQ(m.bufferL.size(), c.length) << c.rate;
        EXPECT_EQ(m.bufferR.size(), c.length) << c.rate;
    }
}
