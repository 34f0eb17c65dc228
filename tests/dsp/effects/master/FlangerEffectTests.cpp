#include "dsp/effects/master/FlangerEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using VynDSP::FlangerEffect;

namespace
{
FlangerEffect prepared(double rate)
{
    FlangerEffect f;
    f.setSampleRate(rate);
    return f;
}
} // namespace

TEST(FlangerEffect, LinesHold35MillisecondsPlusTheInterpolatorsReach)
{
    for (auto [rate, length] : {std::pair {44100.0, 1607}, std::pair {48000.0, 1744}, std::pair {0.0, 1607}})
    {
        const auto f = prepared(rate);
        EXPECT_EQ(f.length, length) << rate;
        for (const auto& line : f.lines)
            EXPECT_EQ(static_cast<int>(line.size()), length) << rate;
    }
}

TEST(FlangerEffect, RoutesOffPassExactlyAndNothingMoves)
{
    auto f = prepared(44100.0);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);

    // Every route off: all six signals pass bit for bit and neither the LFO nor the write position move.
    for (int n = 0; n < 2000; ++n)
    {
        float x[6];
        for (auto& v : x)
            v = noise(random);
        float y[6];
        std::copy(std::begin(x), std::end(x), std::begin(y));
        f.process(y[0], y[1], y[2], y[3], y[4], y[5]);
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(y[i], x[i]) << n;
    }
    EXPECT_EQ(f.lfoPhase, 0.0);
    EXPECT_EQ(f.writeIndex, 0);
    EXPECT_EQ(f.centreDelay, 0.0035);

    // The synthesizer and brass routed, strings not: the strings pass untouched, and the brass pair,
    // fed silence, stays silent although the synthesizer's pair is flanged next to it.
    f.routeSynth = f.routeBrass = true;
    float synthEnergy = 0.0f;
    for (int n = 0; n < 4000; ++n)
    {
        const float in = noise(random);
        float sL = in, sR = in, bL = 0.0f, bR = 0.0f, tL = in, tR = -in;
        f.process(sL, sR, bL, bR, tL, tR);
        ASSERT_EQ(bL, 0.0f);
        ASSERT_EQ(bR, 0.0f);
        ASSERT_EQ(tL, in);
        ASSERT_EQ(tR, -in);
        synthEnergy += std::abs(sL - 0.58f * in);
    }
    EXPECT_GT(synthEnergy, 100.0f);
    EXPECT_EQ(f.writeIndex, 4000 % f.length);
}

TEST(FlangerEffect, SweepRangeFollowsTheManualSetting)
{
    // With no feedback the line holds the input, so a ramp input makes the wet signal tell the
    // delay: wet(n) = n - delay - the tone filter's lag.
    struct Case
    {
        float manual;
        double shortestMs, longestMs;
    };
    const double rate = 44100.0;
    for (const auto& c : {Case {0.0f, 0.4, 1.4}, Case {1.0f, 6.7, 14.3}})
    {
        auto f = prepared(rate);
        f.routeSynth = true;
        f.manual = c.manual;
        f.intensity = 1.0f;
        f.feedback = 0.0f;
        f.speed = 2.0f;
        const double a = f.toneCoefficient;
        const double lag = (1.0 - a) / a;
        double shortest = 1e9, longest = 0.0;
        for (int n = 0; n < 3 * 44100; ++n)
        {
            const float x = static_cast<float>(n);
            float l = x, r = x, b0 = 0, b1 = 0, t0 = 0, t1 = 0;
            f.process(l, r, b0, b1, t0, t1);
            if (n < 44100) // the centre's glide settles first
                continue;
            const double wet = (static_cast<double>(l) - 0.58 * x) / 0.52;
            const double delay = n - wet - lag;
            shortest = std::min(shortest, delay);
            longest = std::max(longest, delay);
        }
        EXPECT_NEAR(shortest, c.shortestMs * rate / 1000.0, 0.6) << c.manual;
        EXPECT_NEAR(longest, c.longestMs * rate / 1000.0, 0.6) << c.manual;
    }
}

TEST(FlangerEffect, FullFeedbackUnderFullScaleNoiseStaysBounded)
{
    auto f = prepared(48000.0);
    f.routeSynth = f.routeBrass = f.routeStrings = true;
    f.feedback = 0.94f;
    f.intensity = 1.0f;
    f.speed = 0.3f;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float largest = 0.0f;
    for (int n = 0; n < 10 * 48000; ++n)
    {
        float x[6];
        for (auto& v : x)
            v = noise(random);
        f.manual = (n / 48000) % 2 == 0 ? 0.0f : 1.0f;
        f.process(x[0], x[1], x[2], x[3], x[4], x[5]);
        for (float v : x)
        {
            ASSERT_TRUE(std::isfinite(v)) << n;
            largest = std::max(largest, std::abs(v));
        }
    }
    // Dry 0.58 plus 0.52 of a line that holds at most the input plus a saturated feedback of 1.
    EXPECT_LT(largest, 0.58f + 0.52f * 2.2f);

    // The flush clears the lines and states; the LFO runs on.
    const double phase = f.lfoPhase;
    f.reset();
    EXPECT_EQ(f.writeIndex, 0);
    for (const auto& line : f.lines)
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(f.lfoPhase, phase);
    float l = 0, r = 0, b0 = 0, b1 = 0, t0 = 0, t1 = 0;
    f.process(l, r, b0, b1, t0, t1);
    EXPECT_EQ(l, 0.0f);
}

// The block loop hands the flanger runs of any length, longer ones than its sweep is worked out
// for at once among them; a run must sound exactly as its samples one by one, while routes are
// switched, the manual setting moves and a non-finite sample arrives.
TEST(FlangerEffect, RunsSoundExactlyAsTheirSamplesOneByOne)
{
    auto byRun = prepared(48000.0);
    auto bySample = prepared(48000.0);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> range(-0.8f, 0.8f);
    std::uniform_int_distribution<int> runLength(1, 150);
    constexpr int length = 400;
    for (int block = 0; block < 40; ++block)
    {
        for (auto* f : {&byRun, &bySample})
        {
            f->routeSynth = block % 4 != 3;
            f->routeBrass = block % 3 == 1;
            f->routeStrings = block >= 10 && block < 30;
            f->manual = block < 20 ? 0.0f : 0.9f;
            f->intensity = 1.0f;
            f->feedback = 0.94f;
            f->speed = 9.0f;
        }
        std::vector<std::vector<float>> x(6, std::vector<float>(length));
        for (auto& channel : x)
            for (auto& v : channel)
                v = range(random);
        if (block == 25)
            x[4][100] = std::numeric_limits<float>::quiet_NaN();
        auto expected = x;
        for (size_t i = 0; i < length; ++i)
            bySample.process(expected[0][i], expected[1][i], expected[2][i], expected[3][i], expected[4][i],
                             expected[5][i]);
        for (int start = 0; start < length;)
        {
            const int n = std::min(runLength(random), length - start);
            byRun.processBlock(x[0].data() + start, x[1].data() + start, x[2].data() + start, x[3].data() + start,
                               x[4].data() + start, x[5].data() + start, n);
            start += n;
        }
        for (size_t c = 0; c < 6; ++c)
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(x[c][i]), std::bit_cast<uint32_t>(expected[c][i]))
                    << block << " " << c << " " << i;
    }
}
