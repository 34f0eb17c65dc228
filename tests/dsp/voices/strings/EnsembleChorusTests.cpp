#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/strings/EnsembleChorus.h"

#include "KernelSetScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using VynDSP::EnsembleChorus;

TEST(EnsembleChorus, PassesItsInputThroughUntilPreparedOrWhenDisabled)
{
    EnsembleChorus chorus;
    EXPECT_EQ(chorus.length, 0);
    for (float in : {0.5f, -0.25f, 1.0f})
    {
        float l = 0.0f, r = 0.0f;
        chorus.process(in, -in, l, r);
        EXPECT_EQ(l, in);
        EXPECT_EQ(r, -in);
    }

    chorus.prepare(48000.0);
    chorus.enabled = false;
    float l = 0.0f, r = 0.0f;
    chorus.process(0.3f, 0.7f, l, r);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, 0.7f);
}

TEST(EnsembleChorus, TheLineHoldsSixtyMillisecondsAndAGuard)
{
    const std::pair<double, int> cases[] = {
        {44100.0, 2678}, {48000.0, 2912}, {96000.0, 5792},
        {0.0, 2678},     {-1.0, 2678},    {std::numeric_limits<double>::quiet_NaN(), 2678},
    };
    for (const auto& [rate, length] : cases)
    {
        SCOPED_TRACE(rate);
        EnsembleChorus chorus;
        chorus.prepare(rate);
        EXPECT_EQ(chorus.length, length);
        EXPECT_EQ(chorus.line.size(), static_cast<size_t>(length + 3)); // the wrap's copies
    }
}

// An impulse: the dry quarter at once, the taps only once the shortest sweep delay (3.3 ms)
// has passed, all of them in by the longest (9.1 ms), and the two sides different.
TEST(EnsembleChorus, TapsArriveWithinTheSweptDelayRange)
{
    constexpr double rate = 48000.0;
    EnsembleChorus chorus;
    chorus.prepare(rate);
    const int samples = static_cast<int>(0.03 * rate);
    std::vector<float> left(static_cast<size_t>(samples)), right(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        chorus.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, left[size_t(i)], right[size_t(i)]);

    EXPECT_FLOAT_EQ(left[0], 0.25f);
    int firstWet = -1;
    double wetEnergy = 0.0, lateEnergy = 0.0, sideDifference = 0.0;
    for (int i = 1; i < samples; ++i)
    {
        const double e = double(left[size_t(i)]) * left[size_t(i)] + double(right[size_t(i)]) * right[size_t(i)];
        if (e > 0.0 && firstWet < 0)
            firstWet = i;
        wetEnergy += e;
        if (i > static_cast<int>(0.0091 * rate) + 48) // 1 ms for the de-emphasis to settle
            lateEnergy += e;
        sideDifference += std::abs(left[size_t(i)] - right[size_t(i)]);
    }
    EXPECT_GE(firstWet, static_cast<int>(0.0033 * rate) - 2); // the interpolator looks two ahead
    EXPECT_LE(firstWet, static_cast<int>(0.0091 * rate));
    EXPECT_GT(wetEnergy, 0.0);
    EXPECT_LT(lateEnergy, 1e-4 * wetEnergy);
    EXPECT_GT(sideDifference, 0.01);
}

TEST(EnsembleChorus, ANonFiniteInputLeavesSilenceNotAStuckLine)
{
    EnsembleChorus chorus;
    chorus.prepare(48000.0);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 1000; ++i)
        chorus.process(0.5f * std::sin(0.05f * i), 0.0f, l, r);
    chorus.process(std::numeric_limits<float>::quiet_NaN(), 0.0f, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    for (int i = 0; i < 2000; ++i)
    {
        chorus.process(0.5f * std::sin(0.05f * i), 0.5f, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
    }
    EXPECT_NE(l, 0.0f);
}

// A run gives what as many single samples give, bit for bit, on each instruction set: with
// runs of every length up to past a batch, at a rate where the shortest delay is shorter than a
// batch, and through a sample whose output overflows (which clears the chorus part way through
// a run).
TEST(EnsembleChorus, ARunEqualsSampleBySample)
{
    for (const auto set : {VynDSP::KernelSet::baseline, VynDSP::KernelSet::avx2, VynDSP::KernelSet::avx512})
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        SCOPED_TRACE(static_cast<int>(set));
        const VynTest::KernelSetScope useSet(set);
        struct Case
        {
            const char* name;
            double rate;
            float loudAt; // input index given an overflowing value, or -1
            bool enabled;
        };
        const Case cases[] = {
            {"48 kHz", 48000.0, -1.0f, true},
            {"1 kHz", 1000.0, -1.0f, true},
            {"overflow inside a run", 44100.0, 2501.0f, true},
            {"disabled", 48000.0, -1.0f, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            EnsembleChorus bySample, byRun;
            bySample.prepare(c.rate);
            byRun.prepare(c.rate);
            bySample.enabled = byRun.enabled = c.enabled;
            constexpr int total = 6000;
            std::vector<float> inL(total), inR(total);
            for (int i = 0; i < total; ++i)
            {
                inL[size_t(i)] = 0.6f * std::sin(0.031f * float(i)) + 0.2f * std::sin(0.47f * float(i));
                inR[size_t(i)] = 0.5f * std::sin(0.023f * float(i));
            }
            if (c.loudAt >= 0.0f)
                inL[size_t(c.loudAt)] = inR[size_t(c.loudAt)] = 3.0e38f;

            std::vector<float> expectL(total), expectR(total), gotL(total), gotR(total);
            for (int i = 0; i < total; ++i)
                bySample.process(inL[size_t(i)], inR[size_t(i)], expectL[size_t(i)], expectR[size_t(i)]);
            for (int i = 0, run = 1; i < total; i += run, run = run % 19 + 1)
            {
                const int n = std::min(run, total - i);
                byRun.processRun(inL.data() + i, inR.data() + i, gotL.data() + i, gotR.data() + i, n);
            }
            for (int i = 0; i < total; ++i)
            {
                ASSERT_EQ(std::bit_cast<uint32_t>(gotL[size_t(i)]), std::bit_cast<uint32_t>(expectL[size_t(i)])) << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(gotR[size_t(i)]), std::bit_cast<uint32_t>(expectR[size_t(i)])) << i;
            }
            EXPECT_EQ(byRun.writeIndex, bySample.writeIndex);
            EXPECT_EQ(byRun.level, bySample.level);
            if (c.loudAt >= 0.0f)
            {
                EXPECT_EQ(gotL[size_t(c.loudAt)], 0.0f); // the overflow did clear it
            }
        }
    }
}
