#include "dsp/effects/master/JunoChorus.h"

#include "TestSignals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using VynDSP::JunoChorus;

namespace
{
using orvelin::test::uniformNoise;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs `input` (mono, fed to both sides, or a stereo pair) through the chorus in `mode`.
Stereo render(JunoChorus& chorus, const std::vector<float>& inLeft, const std::vector<float>& inRight, int mode)
{
    Stereo out {inLeft, inRight};
    for (size_t i = 0; i < inLeft.size(); ++i)
        chorus.process(out.left[i], out.right[i], mode);
    return out;
}

std::vector<float> sine(int n, double hz, double rate, float amplitude = 0.5f)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return v;
}

// Largest second difference: a smooth low tone keeps it tiny, any step in the output or in
// the delay time shows up as a spike.
float largestCurvature(const std::vector<float>& v)
{
    float c = 0.0f;
    for (size_t i = 2; i < v.size(); ++i)
        c = std::max(c, std::abs(v[i] - 2.0f * v[i - 1] + v[i - 2]));
    return c;
}

} // namespace

TEST(JunoChorus, LinesHoldSixtyMillisecondsPlusGuard)
{
    const struct
    {
        double rate;
        int expected;
    } cases[] = {{44100.0, 2710}, {48000.0, 2944}, {96000.0, 5824}, {0.0, 2710}, {-5.0, 2710}};
    for (const auto& c : cases)
    {
        JunoChorus chorus;
        chorus.setSampleRate(c.rate);
        EXPECT_EQ(chorus.length, c.expected) << c.rate;
        EXPECT_EQ(static_cast<int>(chorus.delayLeft.size()), c.expected);
        EXPECT_EQ(static_cast<int>(chorus.delayRight.size()), c.expected);
        // The deepest delay (mode II at the top of its sweep) stays well inside the line.
        EXPECT_LT((4.6 + 2.65) * 0.001 * chorus.sampleRate + 3.0, chorus.length);
    }
}

TEST(JunoChorus, ModeOffFromTheStartPassesInputBitExact)
{
    JunoChorus chorus;
    chorus.setSampleRate(48000.0);
    const auto left = uniformNoise(20000, 1.0f, 1);
    const auto right = uniformNoise(20000, 1.0f, 2);
    for (int mode : {0, -1, -100})
    {
        const auto out = render(chorus, left, right, mode);
        EXPECT_EQ(out.left, left) << mode;
        EXPECT_EQ(out.right, right) << mode;
        EXPECT_EQ(chorus.mix, 0.0f);
    }
}

TEST(JunoChorus, UnpreparedChorusLeavesTheSignalAlone)
{
    JunoChorus chorus;
    float l = 0.3f, r = -0.2f;
    chorus.process(l, r, 3);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.2f);
    EXPECT_EQ(chorus.readHermite(chorus.delayLeft, 10.0), 0.0f);
}

TEST(JunoChorus, OutOfRangeModesActAsTheNearestMode)
{
    const auto input = uniformNoise(24000, 1.0f, 3);
    const struct
    {
        int given, actsAs;
    } cases[] = {{7, 3}, {4, 3}, {-1, 0}, {2, 2}};
    for (const auto& c : cases)
    {
        JunoChorus a, b;
        a.setSampleRate(44100.0);
        b.setSampleRate(44100.0);
        const auto outA = render(a, input, input, c.given);
        const auto outB = render(b, input, input, c.actsAs);
        EXPECT_EQ(outA.left, outB.left) << c.given;
        EXPECT_EQ(outA.right, outB.right) << c.given;
    }
}

// Clicks fed to both sides once the wet path is fully in: the wet echo of each click arrives
// after the current delay of its side. The two delays sit symmetrically around 4.6 ms and move
// in opposite directions through the sweep.
TEST(JunoChorus, ModeOneSweepsTheTwoSidesInOppositeDirectionsAround4_6Ms)
{
    const double rate = 48000.0;
    JunoChorus chorus;
    chorus.setSampleRate(rate);

    const int warmUp = 24000; // 0.5 s: the 12 ms crossfade is long finished
    const int spacing = 2400; // a click every 50 ms through one 1.95 s LFO cycle
    const int clicks = 40;
    std::vector<float> input(static_cast<size_t>(warmUp + spacing * clicks), 0.0f);
    for (int k = 0; k < clicks; ++k)
        input[static_cast<size_t>(warmUp + k * spacing)] = 1.0f;
    const auto out = render(chorus, input, input, 1);

    double smallestDifference = 1.0e9, largestDifference = -1.0e9;
    for (int k = 0; k < clicks; ++k)
    {
        const size_t click = static_cast<size_t>(warmUp + k * spacing);
        // Skip the dry click itself and search for the wet echo 2..9 ms later.
        const auto echoAt = [&](const std::vector<float>& v)
        {
            size_t best = click + 96;
            for (size_t i = click + 96; i < click + 432; ++i)
                if (std::abs(v[i]) > std::abs(v[best]))
                    best = i;
            return (static_cast<double>(best - click)) / rate * 1000.0;
        };
        const double dl = echoAt(out.left);
        const double dr = echoAt(out.right);
        EXPECT_NEAR(0.5 * (dl + dr), 4.6, 0.15) << "click " << k;
        smallestDifference = std::min(smallestDifference, dl - dr);
        largestDifference = std::max(largestDifference, dl - dr);
    }
    // Mode I sweeps +-1.45 ms per side: the sides' difference swings through about +-2.9 ms.
    EXPECT_LT(smallestDifference, -2.3);
    EXPECT_GT(largestDifference, 2.3);
    EXPECT_GT(smallestDifference, -3.2);
    EXPECT_LT(largestDifference, 3.2);
}

TEST(JunoChorus, ModeChangesGlideWithoutClicks)
{
    const double rate = 48000.0;
    JunoChorus chorus;
    chorus.setSampleRate(rate);
    const auto input = sine(9600, 440.0, rate);

    // Settle in mode I, then measure the smoothness of the output across each switch. A 440 Hz
    // tone of amplitude 0.5 has second differences of 0.0017; with the wet path, its gain and
    // saturation, a little over twice that. A jump of the delay time would leave spikes of the order of the signal
    // itself.
    render(chorus, input, input, 1);
    const float smoothBound = 0.5f * 0.0033f * 3.0f;

    for (int next : {2, 3, 1, 0})
    {
        const double rateBefore = chorus.rate1;
        const auto after = render(chorus, std::vector<float>(input.begin(), input.begin() + 576),
                                  std::vector<float>(input.begin(), input.begin() + 576), next);
        EXPECT_LT(largestCurvature(after.left), smoothBound) << next;
        EXPECT_LT(largestCurvature(after.right), smoothBound) << next;
        if (next == 2)
        {
            // 576 samples are 12 ms, one time constant: about 63 % of the way from 0.513 Hz to 0.865 Hz.
            const double travelled = (chorus.rate1 - rateBefore) / (0.865 - rateBefore);
            EXPECT_NEAR(travelled, 0.632, 0.02);
        }
        render(chorus, input, input, next);
    }
}

TEST(JunoChorus, SwitchingOffFadesOutThenPassesExactlyAndKeepsWriting)
{
    const double rate = 44100.0;
    JunoChorus chorus;
    chorus.setSampleRate(rate);
    const auto input = uniformNoise(22050, 1.0f, 9);
    render(chorus, input, input, 3);
    EXPECT_GT(chorus.mix, 0.99f);

    // About 12 ms time constant: well under 0.0005 after 200 ms, and then the dry signal exactly.
    render(chorus, uniformNoise(8820, 1.0f, 10), uniformNoise(8820, 1.0f, 11), 0);
    EXPECT_EQ(chorus.mix, 0.0f);
    const auto dry = uniformNoise(4410, 1.0f, 12);
    const auto out = render(chorus, dry, dry, 0);
    EXPECT_EQ(out.left, dry);
    EXPECT_EQ(out.right, dry);

    // The lines kept filling while off: the recent input is in them.
    const int last = (chorus.writeIndex + chorus.length - 1) % chorus.length;
    EXPECT_FLOAT_EQ(chorus.delayLeft[static_cast<size_t>(last)], dry.back());
}

TEST(JunoChorus, NonFiniteInputNeverReachesTheOutputAndTheChorusRecovers)
{
    JunoChorus chorus;
    chorus.setSampleRate(48000.0);
    auto input = uniformNoise(48000, 1.0f, 4);
    for (size_t i = 10000; i < 10050; ++i)
        input[i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    // Mode 0 is an exact pass-through of whatever the engine hands it; the wet modes guard.
    for (int mode = 1; mode <= 3; ++mode)
    {
        const auto out = render(chorus, input, input, mode);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << mode << " " << i;
            if (i > 20000)
            {
                ASSERT_LT(std::abs(out.left[i]), 4.0f);
            }
        }
        // Well after the burst has left the lines, the chorus is audible again.
        EXPECT_GT(orvelin::test::rms(out.left.data() + 30000, 18000), 0.2f) << mode;
    }
}

TEST(JunoChorus, ResetClearsLinesAndReturnsToTheFirstModesSettings)
{
    JunoChorus chorus;
    chorus.setSampleRate(48000.0);
    const auto input = uniformNoise(48000, 1.0f, 5);
    render(chorus, input, input, 3);
    chorus.reset();
    EXPECT_TRUE(std::all_of(chorus.delayLeft.begin(), chorus.delayLeft.end(), [](float x) { return x == 0.0f; }));
    EXPECT_EQ(chorus.writeIndex, 0);
    EXPECT_EQ(chorus.mix, 0.0f);
    EXPECT_EQ(chorus.wetGain, 1.0f);
    EXPECT_EQ(chorus.rate1, 0.513);
    EXPECT_EQ(chorus.depth1, 1.45);
    EXPECT_EQ(chorus.rate2, 0.0);
    EXPECT_EQ(chorus.phase1, 0.0);

    // After a reset the chorus renders as a freshly prepared one.
    JunoChorus fresh;
    fresh.setSampleRate(48000.0);
    const auto a = render(chorus, input, input, 2);
    const auto b = render(fresh, input, input, 2);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(JunoChorus, ProcessDoesNotAllocate)
{
    JunoChorus chorus;
    chorus.setSampleRate(48000.0);
    float l = 0.1f, r = 0.2f;
    orvelin::test::ScopedAllocationGuard guard;
    for (int i = 0; i < 4800; ++i)
        chorus.process(l, r, i / 1200);
    chorus.reset();
    EXPECT_EQ(guard.allocations(), 0);
}
