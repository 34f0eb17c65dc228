/*
 * Runs one FX_OCHD slot through the rack harness and checks its delay time, its level limits and
 * how smoothly the delay moves. A new harness is built for each rate or test, so no delayed signal
 * carries over.
 */
#include "dsp/effects/rack/modules/InstruoOchdDSP.h"

#include "../RackHarness.h"
#include "SpatialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace VynDSP;
using namespace orvelin::test;

TEST(InstruoOchdDSP, UnmodulatedDelayIsEightMilliseconds)
{
    for (const double rate : {44100.0, 48000.0, 384000.0})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_OCHD, {5, 5, 0, 0, 10});
        const auto out = h.run(impulse(static_cast<size_t>(0.02 * rate)));
        // The delay is a time, so the peak moves with the rate: sample 384 at 48 kHz. One sample
        // of tolerance covers fractions such as 352.8 at 44.1 kHz.
        EXPECT_NEAR(static_cast<double>(peakIndex(out.left)), 0.008 * rate, 1.0) << rate;
        EXPECT_NEAR(static_cast<double>(peakIndex(out.right)), 0.008 * rate, 1.0) << rate;
    }
}

TEST(InstruoOchdDSP, FullFeedbackStaysBounded)
{
    RackHarness h;
    h.setSlot(0, FX_OCHD, {10, 10, 10, 10, 10});
    const auto out = h.run(whiteNoise(96000, 4, 4.0f));
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
        ASSERT_LE(std::abs(out.left[i]), 2.0f) << i;
        ASSERT_LE(std::abs(out.right[i]), 2.0f) << i;
    }
    for (const float s : h.rack->modules.instance<FX_OCHD>(0).bufferL)
        ASSERT_LE(std::abs(s), 2.0f);
}

// At 8x on a 48 kHz host the deepest modulated read reaches 13 ms back; it must never cross the
// write position, which would show as a jump in a slow sine.
TEST(InstruoOchdDSP, DeepModulationAtEightTimesIsSmooth)
{
    const double rate = 384000.0;
    RackHarness h(rate);
    h.setSlot(0, FX_OCHD, {10, 10, 10, 0, 10});
    const auto out = h.run(sineWave(static_cast<size_t>(3.0 * rate), 50.0, rate, 0.5f));
    float largestStep = 0.0f;
    // Starting at sample 7680 skips the onset, since the deepest read is 4992 samples back. The
    // sine itself moves only about 0.0004 per sample.
    for (size_t i = static_cast<size_t>(0.02 * rate); i < out.size(); ++i)
        largestStep = std::max(largestStep, std::abs(out.left[i] - out.left[i - 1]));
    EXPECT_LT(largestStep, 0.01f);
}
