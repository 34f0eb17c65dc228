#include "dsp/effects/rack/modules/PlateauReverbDSP.h"

#include "../RackHarness.h"
#include "Spectrum.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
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
// noise stays finite and bounded, and once the input stops the tail keeps falling, also where the
// combs ring longest (large size, no damping of the lows the shimmer keeps feeding).
TEST(PlateauReverbDSP, ShimmerLoopNeverRunsAwayAndTheTailDies)
{
    struct Case
    {
        float decay, size, damp, shimmer;
    };
    const double rate = 44100.0;
    const size_t second = 44100;
    for (const Case c : {Case {10, 5, 0, 10}, Case {10, 5, 0, 2}, Case {10, 5, 0, 5}, Case {5, 5, 0, 10},
                         Case {10, 10, 10, 10}, Case {9, 10, 0, 10}})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_PLATEAU, {c.decay, c.size, c.damp, c.shimmer, 10});
        auto noise = orvelin::test::whiteNoise(30 * second, 7u);
        noise.resize(60 * second, 0.0f);
        const auto out = h.run(noise);
        const std::string name = std::to_string(c.decay) + "/" + std::to_string(c.size) + "/" + std::to_string(c.damp) +
                                 "/" + std::to_string(c.shimmer);
        float peak = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << name;
            peak = std::max({peak, std::abs(out.left[i]), std::abs(out.right[i])});
        }
        EXPECT_LT(peak, 100.0f) << name;
        double previous = rms(out.left, 30 * second, second);
        for (size_t s = 40; s < 60; s += 10)
        {
            const double now = rms(out.left, s * second, second);
            EXPECT_LT(now, 0.7 * previous) << name << " at " << s << " s";
            previous = now;
        }
    }
}

// The shimmer plays the tail back an octave up into the combs: a held 440 Hz tone gains a strong
// 880 Hz partial with SHIMMER up, at every DECAY, the longest included.
TEST(PlateauReverbDSP, ShimmerAddsTheOctaveAboveAtEveryDecay)
{
    const double rate = 44100.0;
    const auto tone = orvelin::test::sineWave(static_cast<size_t>(1.5 * rate), 440.0, rate, 0.3f);
    auto octaveBandPower = [&](float decay, float shimmer)
    {
        RackHarness h(rate);
        h.setSlot(0, FX_PLATEAU, {decay, 5, 5, shimmer, 10});
        const auto out = h.run(tone).left;
        constexpr size_t segment = 16384;
        const auto spectrum = orvelin::test::windowedPowerSpectrum(
            std::vector<float>(out.end() - static_cast<std::ptrdiff_t>(segment), out.end()));
        double sum = 0.0;
        for (size_t k = 0; k < spectrum.size(); ++k)
        {
            const double hz = static_cast<double>(k) * rate / segment;
            if (hz > 860.0 && hz < 900.0)
                sum += spectrum[k];
        }
        return sum;
    };
    for (const float decay : {0.0f, 5.0f, 10.0f})
    {
        const double gainDb = 10.0 * std::log10(octaveBandPower(decay, 10) / octaveBandPower(decay, 0));
        EXPECT_GT(gainDb, 20.0) << "DECAY " << decay;
    }
}
