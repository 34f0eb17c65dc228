#include "dsp/effects/rack/modules/PlateauReverbDSP.h"

#include "../RackHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;
using orvelin::test::StereoBuffer;

namespace
{
using orvelin::test::firstNonZero;
double rms(const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}
} // namespace

// The first echo is the shortest comb of each channel: 0.035 s (left) and 0.037 s (right) times
// the size factor 0.6..1.4, at 44.1 kHz. Each channel hears only its own input, shimmer included.
TEST(PlateauReverbDSP, FirstEchoIsTheShortestCombOfEachChannel)
{
    struct Case
    {
        float size;
        size_t left, right;
    };
    for (const Case c : {Case {0.0f, 926, 979}, Case {10.0f, 2160, 2284}})
    {
        RackHarness h(44100.0);
        h.setSlot(0, FX_PLATEAU, {5, c.size, 5, 5, 10});
        std::vector<float> impulse(6000, 0.0f);
        impulse[0] = 1.0f;
        const auto outL = h.run(StereoBuffer(impulse, std::vector<float>(6000, 0.0f)));
        EXPECT_EQ(firstNonZero(outL.left), c.left) << c.size;
        EXPECT_EQ(firstNonZero(outL.right), outL.size()) << c.size;

        h.setSlot(0, FX_PLATEAU, {5, c.size, 5, 5, 10});
        const auto outR = h.run(StereoBuffer(std::vector<float>(6000, 0.0f), impulse));
        EXPECT_EQ(firstNonZero(outR.right), c.right) << c.size;
        EXPECT_EQ(firstNonZero(outR.left), outR.size()) << c.size;
    }
}

// High decay with shimmer used to feed the combs more than it lost and overflow. Now 30 s of loud
// noise stays finite and bounded, and once the input stops the tail keeps falling.
TEST(PlateauReverbDSP, ShimmerLoopNeverRunsAwayAndTheTailDies)
{
    struct Case
    {
        float decay, shimmer;
    };
    const double rate = 44100.0;
    const size_t second = 44100;
    for (const Case c : {Case {10, 10}, Case {10, 2}, Case {10, 5}, Case {5, 10}})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_PLATEAU, {c.decay, 5, 0, c.shimmer, 10});
        auto noise = orvelin::test::whiteNoise(30 * second, 7u);
        noise.resize(60 * second, 0.0f);
        const auto out = h.run(noise);
        float peak = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << c.decay << "/" << c.shimmer;
            peak = std::max({peak, std::abs(out.left[i]), std::abs(out.right[i])});
        }
        EXPECT_LT(peak, 100.0f) << c.decay << "/" << c.shimmer;
        double previous = rms(out.left, 30 * second, second);
        for (size_t s = 40; s < 60; s += 10)
        {
            const double now = rms(out.left, s * second, second);
            EXPECT_LT(now, 0.7 * previous) << c.decay << "/" << c.shimmer << " at " << s << " s";
            previous = now;
        }
    }
}
