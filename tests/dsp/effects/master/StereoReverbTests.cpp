#include "RunsAndSamples.h"
#include "TestSignals.h"
#include "dsp/effects/master/StereoReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using VynDSP::StereoReverb;

namespace
{
using orvelin::test::uniformNoise;
StereoReverb prepared(double rate, float mix)
{
    StereoReverb r;
    r.setSampleRate(rate);
    r.mix = r.smoothedMix = mix;
    return r;
}

// Time for the energy of the impulse response to fall by 60 dB, from the -5..-35 dB part of its
// backward-integrated decay curve.
double decayTimeSeconds(const std::vector<float>& response, double rate)
{
    std::vector<double> remaining(response.size() + 1, 0.0);
    for (size_t n = response.size(); n-- > 0;)
        remaining[n] = remaining[n + 1] + static_cast<double>(response[n]) * response[n];
    const double total = remaining[0];
    size_t at5 = 0, at35 = 0;
    for (size_t n = 0; n < response.size(); ++n)
    {
        const double db = 10.0 * std::log10(remaining[n] / total + 1e-30);
        if (at5 == 0 && db <= -5.0)
            at5 = n;
        if (db <= -35.0)
        {
            at35 = n;
            break;
        }
    }
    if (at35 == 0)
        return 1e9;
    return 2.0 * static_cast<double>(at35 - at5) / rate;
}
} // namespace

TEST(StereoReverb, TankIsScaledFromTheReferenceRate)
{
    struct Case
    {
        double rate;
        int diffusers[4], left[3], right[3];
        float leftModDelay, rightModDelay, excursion;
    };
    const Case cases[] = {
        {44100.0, {210, 158, 561, 410}, {1090, 6598, 5512}, {1440, 6248, 4686}, 995.77f, 1345.48f, 35.563f},
        {96000.0, {458, 345, 1222, 893}, {2374, 14364, 11999}, {3135, 13602, 10202}, 2167.67f, 2928.93f, 77.417f},
        // Far below the reference rate the left diffusers are held at 8 samples, tank lines at 16.
        {1000.0, {8, 8, 12, 9}, {24, 149, 124}, {32, 141, 106}, 22.58f, 30.51f, 0.806f},
    };
    for (const auto& c : cases)
    {
        const auto r = prepared(c.rate, 0.0f);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(r.diffusers[static_cast<size_t>(i)].size, c.diffusers[i]) << c.rate << " diffuser " << i;
            EXPECT_EQ(static_cast<int>(r.diffusers[static_cast<size_t>(i)].data.size()), c.diffusers[i]);
        }
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(r.leftTank[static_cast<size_t>(i)].size, c.left[i]) << c.rate << " left " << i;
            EXPECT_EQ(r.rightTank[static_cast<size_t>(i)].size, c.right[i]) << c.rate << " right " << i;
        }
        EXPECT_NEAR(r.leftModDelay, c.leftModDelay, 0.01f) << c.rate;
        EXPECT_NEAR(r.rightModDelay, c.rightModDelay, 0.01f) << c.rate;
        EXPECT_NEAR(r.excursion, c.excursion, 0.001f) << c.rate;
    }
}

TEST(StereoReverb, ImpulseHasTheDryGainAndItsFirstReflectionAtTheFirstTap)
{
    // At 44.1 kHz and mix 1: the dry part is 0.65 of the input. The first wet sample of a click on
    // the left is the left modulated line's tap 266 (394 samples): the click band-limited, through
    // the diffusers' direct paths 0.75 and 0.625, times the tap weight 0.4 and the wet gain 1.25.
    auto r = prepared(44100.0, 1.0f);
    std::vector<float> out(1000);
    for (size_t n = 0; n < out.size(); ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, rr = 0.0f;
        r.process(l, rr);
        out[n] = l;
    }
    EXPECT_FLOAT_EQ(out[0], 0.65f);
    for (size_t n = 1; n < 393; ++n)
        ASSERT_EQ(out[n], 0.0f) << n;
    const double bandwidth = 1.0 - std::exp(-2.0 * 3.141592653589793 * 10500.0 / 44100.0);
    EXPECT_NEAR(out[393], 1.25 * 0.4 * 0.75 * 0.625 * bandwidth, 1e-6);
}

TEST(StereoReverb, MixZeroPassesExactlyAndFreezesTheTail)
{
    const auto input = uniformNoise(20000, 0.5f, 7);
    auto r = prepared(44100.0, 1.0f);
    for (float x : input)
    {
        float l = x, rr = -x;
        r.process(l, rr);
    }

    // Mix down: after the 20 ms glide the output is the input, bit for bit.
    r.mix = 0.0f;
    int exactFrom = -1;
    for (size_t n = 0; n < input.size(); ++n)
    {
        float l = input[n], rr = input[n];
        r.process(l, rr);
        if (l == input[n] && rr == input[n])
        {
            if (exactFrom < 0)
                exactFrom = static_cast<int>(n);
        }
        else
        {
            ASSERT_LT(exactFrom, 0) << n;
        }
    }
    EXPECT_GT(exactFrom, 0);
    EXPECT_LT(exactFrom, 8000);

    // Mix up again on silence: the tail frozen at the moment the tank stopped plays on, as a
    // fresh reverb (same mix, same silence) shows by its silence.
    auto fresh = prepared(44100.0, 0.0f);
    r.mix = fresh.mix = 1.0f;
    double tail = 0.0, freshTail = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        float l = 0.0f, rr = 0.0f, fl = 0.0f, fr = 0.0f;
        r.process(l, rr);
        fresh.process(fl, fr);
        tail += static_cast<double>(l) * l + static_cast<double>(rr) * rr;
        freshTail += static_cast<double>(fl) * fl + static_cast<double>(fr) * fr;
    }
    EXPECT_GT(tail, 1.0);
    EXPECT_EQ(freshTail, 0.0);

    // The flush clears it.
    r.reset();
    float l = 0.0f, rr = 0.0f;
    r.process(l, rr);
    EXPECT_EQ(l, 0.0f);
}

TEST(StereoReverb, SizeAndDampingSetTheDecayTime)
{
    // The knob ends as the processor maps them: size 0..10 gives decay 0.4..0.95, damping 0..10 a
    // coefficient of 0.54..0.06. The broadband decay is dominated by the lows, which the damping
    // low-pass barely touches, so the largest plate rings for about 20 s.
    struct Case
    {
        float size, damp;
        double shortest, longest; // seconds
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.8, 3.5},
        {10.0f, 0.0f, 15.0, 30.0},
        {10.0f, 10.0f, 13.0, 27.0},
        {0.0f, 10.0f, 1.1, 2.3},
    };
    const double rate = 44100.0;
    double times[4];
    for (int i = 0; i < 4; ++i)
    {
        const auto& c = cases[i];
        auto r = prepared(rate, 1.0f);
        r.decay = std::clamp(0.4f + 0.55f * c.size / 10.0f, 0.3f, 0.96f);
        r.damping = std::clamp(0.06f + 0.48f * (1.0f - c.damp / 10.0f), 0.05f, 0.65f);
        std::vector<float> response(static_cast<size_t>(rate * 20.0));
        for (size_t n = 0; n < response.size(); ++n)
        {
            float l = n == 0 ? 1.0f : 0.0f, rr = l;
            r.process(l, rr);
            response[n] = n == 0 ? 0.0f : l;
        }
        times[i] = decayTimeSeconds(response, rate);
        EXPECT_GT(times[i], c.shortest) << c.size << " " << c.damp;
        EXPECT_LT(times[i], c.longest) << c.size << " " << c.damp;
    }
    // A larger plate rings longer; darker damping shortens it.
    EXPECT_GT(times[1], 3.0 * times[0]);
    EXPECT_LT(times[2], times[1]);
    EXPECT_LT(times[3], times[0]);
}

TEST(StereoReverb, NonFiniteInputNeverEntersTheTank)
{
    auto r = prepared(48000.0, 0.5f);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float b : bad)
    {
        float l = b, rr = b;
        r.process(l, rr);
    }
    for (int n = 0; n < 48000; ++n)
    {
        float l = 0.1f, rr = -0.1f;
        r.process(l, rr);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(rr)) << n;
    }
}

// The block loop hands the reverb runs of any length; a run must sound exactly as its samples
// one by one, through the mix being turned off (the tank frozen) and on again and a non-finite
// input.
TEST(StereoReverb, RunsSoundExactlyAsTheirSamplesOneByOne)
{
    auto byRun = prepared(48000.0, 0.6f);
    auto bySample = prepared(48000.0, 0.6f);
    std::mt19937 random(4);
    for (int block = 0; block < 90; ++block)
    {
        // Thirty blocks for the mix's 20 ms glide to reach off from 0.6: the runs that cross it
        // go sample by sample, sounding samples and frozen ones side by side.
        for (auto* r : {&byRun, &bySample})
        {
            r->mix = block >= 20 && block < 50 ? 0.0f : 0.6f;
            r->decay = block < 60 ? 0.9f : 0.5f;
            r->damping = block < 60 ? 0.3f : 0.6f;
        }
        auto left = uniformNoise(256, 0.5f, static_cast<unsigned>(2 * block)),
             right = uniformNoise(256, 0.5f, static_cast<unsigned>(2 * block + 1));
        if (block == 75)
            right[3] = std::numeric_limits<float>::infinity();
        const auto [expectedL, expectedR] = orvelin::test::playBySampleAndByRuns(bySample, byRun, left, right, random);
        if (block == 49)
        {
            ASSERT_EQ(byRun.smoothedMix, 0.0f) << "the mix never reached off";
        }
        ASSERT_EQ(left, expectedL) << block;
        ASSERT_EQ(right, expectedR) << block;
    }
}
