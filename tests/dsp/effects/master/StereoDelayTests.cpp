#include "RunsAndSamples.h"
#include "dsp/effects/master/StereoDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using VynDSP::StereoDelay;

namespace
{
constexpr double twoPi = 6.283185307179586;

StereoDelay prepared(double rate, float time, float feedback, bool pingPong)
{
    StereoDelay d;
    d.prepare(rate);
    d.time = time;
    d.feedback = feedback;
    d.pingPong = pingPong;
    d.mix = 1.0f;
    return d;
}

struct DelayOutput
{
    std::vector<float> left, right;
};

// Lets the delay time glide to its setting on silence, then renders a click (on the channels
// asked for) followed by `length` samples.
DelayOutput clickResponse(StereoDelay& d, int length, bool clickLeft, bool clickRight)
{
    for (int n = 0; n < 40000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        d.process(l, r);
    }
    DelayOutput out {std::vector<float>(static_cast<size_t>(length)), std::vector<float>(static_cast<size_t>(length))};
    for (int n = 0; n < length; ++n)
    {
        float l = n == 0 && clickLeft ? 1.0f : 0.0f;
        float r = n == 0 && clickRight ? 1.0f : 0.0f;
        d.process(l, r);
        out.left[static_cast<size_t>(n)] = l;
        out.right[static_cast<size_t>(n)] = r;
    }
    return out;
}

// Position of the loudest sample from `from` on.
int loudestAfter(const std::vector<float>& v, int from, int to = -1)
{
    const auto end = to < 0 ? v.end() : v.begin() + to;
    return static_cast<int>(
        std::max_element(v.begin() + from, end, [](float a, float b) { return std::abs(a) < std::abs(b); }) -
        v.begin());
}
} // namespace

TEST(StereoDelay, EchoArrivesAfterTheDelayTime)
{
    // Times beyond the line's length less 8 samples are held there (110282 - 8 at 44.1 kHz). The
    // wobble moves the read positions by up to 0.73 samples, in opposite directions on the sides.
    struct Case
    {
        double rate;
        float time;
        int expected;
    };
    for (const auto& c : {Case {44100.0, 0.02f, 882}, Case {44100.0, 0.35f, 15435}, Case {48000.0, 1.0f, 48000},
                          Case {44100.0, 2.4f, 105840}, Case {44100.0, 3.0f, 110274}})
    {
        auto d = prepared(c.rate, c.time, 0.0f, false);
        const auto out = clickResponse(d, c.expected + 2000, true, true);
        EXPECT_NEAR(loudestAfter(out.left, 10), c.expected, 2) << c.time;
        EXPECT_NEAR(loudestAfter(out.right, 10), c.expected, 2) << c.time;
    }
}

TEST(StereoDelay, PingPongShortensTheRightSideAndCrossesTheRepeats)
{
    const int D = 8820; // 0.2 s at 44.1 kHz
    {
        auto d = prepared(44100.0, 0.2f, 0.0f, true);
        const auto out = clickResponse(d, D + 2000, true, true);
        EXPECT_NEAR(loudestAfter(out.left, 10), D, 2);
        EXPECT_NEAR(loudestAfter(out.right, 10), D * 3 / 4, 2);
    }
    // A click on the left only: it comes back on the left after D, its repeat on the right
    // after D + 0.75 D, and the right side has nothing before.
    auto d = prepared(44100.0, 0.2f, 0.8f, true);
    const auto out = clickResponse(d, 3 * D, true, false);
    EXPECT_NEAR(loudestAfter(out.left, 10, 2 * D), D, 2);
    for (int n = 0; n < D; ++n)
        ASSERT_EQ(out.right[static_cast<size_t>(n)], 0.0f) << n;
    EXPECT_NEAR(loudestAfter(out.right, 10), D + D * 3 / 4, 3);
}

TEST(StereoDelay, MixZeroPassesExactlyAndEmptiesTheLinesOnce)
{
    auto d = prepared(44100.0, 0.1f, 0.7f, true);
    d.mix = 0.5f;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int n = 0; n < 20000; ++n)
    {
        float l = noise(random), r = noise(random);
        d.process(l, r);
    }
    ASSERT_TRUE(std::any_of(d.leftLine.begin(), d.leftLine.end(), [](float v) { return v != 0.0f; }));

    d.mix = 0.0f;
    int exactFrom = -1;
    for (int n = 0; n < 20000; ++n)
    {
        const float l = noise(random), r = noise(random);
        float y = l, z = r;
        d.process(y, z);
        if (y == l && z == r)
        {
            if (exactFrom < 0)
                exactFrom = n;
        }
        else
        {
            ASSERT_LT(exactFrom, 0) << "the output left the input again at " << n;
        }
    }
    // The 20 ms glide of the wet amount falls below 0.001 after about 6.2 time constants.
    EXPECT_NEAR(exactFrom, 0.02 * 44100.0 * std::log(500.0), 30.0);
    EXPECT_TRUE(std::all_of(d.leftLine.begin(), d.leftLine.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(d.rightLine.begin(), d.rightLine.end(), [](float v) { return v == 0.0f; }));

    // Emptied once only: while the mix stays down the lines are left alone.
    d.leftLine[100] = 1.0f;
    float l = 0.25f, r = -0.25f;
    d.process(l, r);
    EXPECT_EQ(d.leftLine[100], 1.0f);
    EXPECT_EQ(l, 0.25f);
}

TEST(StereoDelay, FullFeedbackWithLoudInputSaturatesInsteadOfGrowing)
{
    auto d = prepared(44100.0, 0.05f, 0.92f, false);
    d.setDamp(0.0f);
    auto peakOver = [&](int samples, float amplitude)
    {
        float largest = 0.0f;
        for (int n = 0; n < samples; ++n)
        {
            float l = amplitude * static_cast<float>(std::sin(twoPi * 220.0 * n / 44100.0)), r = l;
            d.process(l, r);
            if (!std::isfinite(l) || !std::isfinite(r))
                return 1e9f;
            largest = std::max({largest, std::abs(l), std::abs(r)});
        }
        return largest;
    };
    const float early = peakOver(44100, 4.0f);
    const float late = peakOver(10 * 44100, 4.0f);
    // Dry 0.65 x 4, and an echo of at most the input plus the saturated repeat of 0.96.
    EXPECT_LT(late, 0.65f * 4.0f + 4.0f + 0.96f + 0.1f);
    EXPECT_LT(late, early * 1.05f);
    // Once the input stops the repeats die away.
    peakOver(20 * 44100, 0.0f);
    EXPECT_LT(peakOver(44100, 0.0f), 0.05f);
}

TEST(StereoDelay, DampingCutoffsSpanTheKnobAndFollowTheRate)
{
    struct Case
    {
        double rate;
        float damp;
        double cutoffHz;
    };
    StereoDelay d;
    for (const auto& c : {Case {44100.0, 0.0f, 4800.0}, Case {44100.0, 0.95f, 1380.0}, Case {96000.0, 0.95f, 1380.0},
                          Case {96000.0, 0.0f, 4800.0}, Case {44100.0, 2.0f, 1380.0}})
    {
        if (d.sampleRate != c.rate || d.leftLine.empty())
            d.prepare(c.rate);
        d.setDamp(c.damp);
        const double cutoff = -std::log(1.0 - d.dampCoefficient) * c.rate / twoPi;
        EXPECT_NEAR(cutoff, c.cutoffHz, 0.5) << c.rate << " " << c.damp;
        EXPECT_NEAR(-std::log(1.0 - d.highPassCoefficient) * c.rate / twoPi, 120.0, 0.01);
    }

    // An unchanged knob at an unchanged rate leaves the coefficients alone; a new rate remakes
    // them for the knob as it stands.
    d.prepare(44100.0);
    d.setDamp(0.5f);
    d.dampCoefficient = 0.5f;
    d.setDamp(0.5f);
    EXPECT_EQ(d.dampCoefficient, 0.5f);
    d.prepare(48000.0);
    EXPECT_NEAR(-std::log(1.0 - d.dampCoefficient) * 48000.0 / twoPi, 3000.0, 0.5);
}

TEST(StereoDelay, DampingDarkensEachRepeat)
{
    // A 4 kHz burst: the first echo is the raw read, the second has passed the repeat filters
    // once. Their level ratio drops by the damping low-pass's gain at 4 kHz: about -2.3 dB with
    // the cutoff at 4.8 kHz, -9.7 dB at 1.38 kHz (the high-pass at 120 Hz barely counts).
    const int D = 4410; // 0.1 s at 44.1 kHz
    auto repeatLossDb = [&](float damp)
    {
        auto d = prepared(44100.0, 0.1f, 0.3f, false);
        d.setDamp(damp);
        for (int n = 0; n < 40000; ++n)
        {
            float l = 0.0f, r = 0.0f;
            d.process(l, r);
        }
        std::vector<float> out(static_cast<size_t>(3 * D));
        for (int n = 0; n < 3 * D; ++n)
        {
            float l = n < 2000 ? 0.1f * static_cast<float>(std::sin(twoPi * 4000.0 * n / 44100.0)) : 0.0f, r = l;
            d.process(l, r);
            out[static_cast<size_t>(n)] = l;
        }
        auto energy = [&](int from)
        {
            double e = 0.0;
            for (int n = from + 500; n < from + 1500; ++n)
                e += static_cast<double>(out[static_cast<size_t>(n)]) * out[static_cast<size_t>(n)];
            return e;
        };
        // 0.96 x 1.08 x feedback of nearly linear saturation between the echoes.
        return 10.0 * std::log10(energy(2 * D) / energy(D)) - 20.0 * std::log10(0.96 * 1.08 * 0.3);
    };
    EXPECT_NEAR(repeatLossDb(0.0f), -2.3, 0.6);
    EXPECT_NEAR(repeatLossDb(0.95f), -9.7, 0.8);
}

// The block loop hands the delay runs of any length; a run must sound exactly as its samples one
// by one, through the mix being turned off (the lines emptied) and on again, a short time in
// straight mode and a non-finite input.
TEST(StereoDelay, RunsSoundExactlyAsTheirSamplesOneByOne)
{
    auto byRun = prepared(48000.0, 0.02f, 0.9f, true);
    auto bySample = prepared(48000.0, 0.02f, 0.9f, true);
    byRun.smoothedDelay = bySample.smoothedDelay = 1500.0f; // gliding, with echoes from the start
    std::mt19937 random(3);
    std::uniform_real_distribution<float> range(-0.8f, 0.8f);
    std::vector<float> left(256), right(256);
    for (int block = 0; block < 90; ++block)
    {
        // Thirty blocks for the mix's 20 ms glide to reach off from 0.7.
        for (auto* d : {&byRun, &bySample})
        {
            d->mix = block >= 20 && block < 50 ? 0.0f : 0.7f;
            d->pingPong = block < 60;
            d->time = block < 65 ? 0.02f : 0.3f;
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = range(random);
            right[i] = range(random);
        }
        if (block == 75)
            left[17] = std::numeric_limits<float>::quiet_NaN();
        const auto [expectedL, expectedR] = orvelin::test::playBySampleAndByRuns(bySample, byRun, left, right, random);
        if (block == 49)
        {
            ASSERT_EQ(byRun.smoothedMix, 0.0f) << "the mix never reached off";
        }
        // Compared bit for bit: the non-finite sample passes on to the output as it came.
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ(std::bit_cast<uint32_t>(left[i]), std::bit_cast<uint32_t>(expectedL[i])) << block << " " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(right[i]), std::bit_cast<uint32_t>(expectedR[i])) << block << " " << i;
        }
    }
}

// Runs against single samples where the reads come close to the writes: the delay gliding up
// from a few samples (as a host may leave it) to its shortest time, at 48 and 384 kHz (where the
// wobbles alone move a read by several samples).
TEST(StereoDelay, RunsMatchSamplesWhereTheReadsNearTheWrites)
{
    for (double rate : {48000.0, 384000.0})
    {
        SCOPED_TRACE(rate);
        auto byRun = prepared(rate, 0.0f, 0.9f, false);
        auto bySample = prepared(rate, 0.0f, 0.9f, false);
        byRun.smoothedDelay = bySample.smoothedDelay = 2.0f;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> range(-0.8f, 0.8f);
        std::vector<float> left(512), right(512);
        for (int block = 0; block < 8; ++block)
        {
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = range(random);
                right[i] = range(random);
            }
            const auto [expectedL, expectedR] =
                orvelin::test::playBySampleAndByRuns(bySample, byRun, left, right, random);
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ(std::bit_cast<uint32_t>(left[i]), std::bit_cast<uint32_t>(expectedL[i])) << block << " " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(right[i]), std::bit_cast<uint32_t>(expectedR[i]))
                    << block << " " << i;
            }
        }
    }
}

// Runs against single samples where the repeat filters overflow: echoes of huge inputs that
// swing from one sign to the other take the filters past the float range, which must reset
// them at the very sample where it happens, whatever the run around it.
TEST(StereoDelay, RunsMatchSamplesWhereTheRepeatFiltersOverflow)
{
    auto byRun = prepared(48000.0, 0.02f, 0.9f, true);
    auto bySample = prepared(48000.0, 0.02f, 0.9f, true);
    byRun.smoothedDelay = bySample.smoothedDelay = 960.0f;
    std::mt19937 random(6);
    std::uniform_real_distribution<float> range(-0.8f, 0.8f);
    std::vector<float> left(512), right(512);
    for (int block = 0; block < 12; ++block)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Blocks 4 to 7 in swings of 100 samples at the top of the float range.
            const bool huge = block >= 4 && block < 8;
            const float swing = (i / 100) % 2 == 0 ? 1.3e38f : -1.3e38f;
            left[i] = huge ? swing : range(random);
            right[i] = huge ? -swing : range(random);
        }
        const auto [expectedL, expectedR] = orvelin::test::playBySampleAndByRuns(bySample, byRun, left, right, random);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ(std::bit_cast<uint32_t>(left[i]), std::bit_cast<uint32_t>(expectedL[i])) << block << " " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(right[i]), std::bit_cast<uint32_t>(expectedR[i])) << block << " " << i;
        }
    }
}
