#include "dsp/effects/master/AnalogConsoleStage.h"
#include "KernelSetScope.h"

#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using VynDSP::AnalogConsoleStage;

TEST(AnalogConsoleStage, FullScaleStepIsSlewLimited)
{
    // A step from full scale down to full scale up moves the output by at most 0.42 per sample at
    // 44.1 kHz, half that at twice the rate; rates of 1000 Hz and below prepare as 44.1 kHz.
    struct Case
    {
        double rate;
        float limit;
    };
    for (const auto& c : {Case {44100.0, 0.42f}, Case {88200.0, 0.21f}, Case {800.0, 0.42f}})
    {
        AnalogConsoleStage stage;
        stage.prepare(c.rate);
        AnalogConsoleStage::ChannelState state;
        float previous = 0.0f;
        for (int n = 0; n < 2000; ++n)
            previous = stage.processChannel(-1.0f, state);
        float largestStep = 0.0f;
        int limitedSteps = 0;
        for (int n = 0; n < 200; ++n)
        {
            const float y = stage.processChannel(1.0f, state);
            const float step = std::abs(y - previous);
            largestStep = std::max(largestStep, step);
            if (std::abs(step - c.limit) < 1e-6f)
                ++limitedSteps;
            previous = y;
        }
        EXPECT_NEAR(largestStep, c.limit, 1e-6f) << c.rate;
        EXPECT_GE(limitedSteps, 2) << c.rate;
        // It settles on the saturated level of the step, well below the input.
        EXPECT_GT(previous, 0.55f) << c.rate;
        EXPECT_LT(previous, 0.65f) << c.rate;
    }
}

TEST(AnalogConsoleStage, SmallSignalsPassNearUnityAndSilenceResetsTheState)
{
    AnalogConsoleStage stage;
    stage.prepare(48000.0);
    AnalogConsoleStage::ChannelState state;
    double in = 0.0, out = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = 0.01f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 48000.0));
        const float y = stage.processChannel(x, state);
        if (n >= 24000)
        {
            in += static_cast<double>(x) * x;
            out += static_cast<double>(y) * y;
        }
    }
    // Pre- and de-emphasis cancel, leaving the drive's 0.94 x 1.04.
    EXPECT_NEAR(std::sqrt(out / in), 0.978, 0.01);

    for (int n = 0; n < 48000; ++n)
        stage.processChannel(0.0f, state);
    AnalogConsoleStage::ChannelState zero;
    EXPECT_EQ(std::memcmp(&state, &zero, sizeof state), 0);
}

TEST(AnalogConsoleStage, NonFiniteInputGivesZeroAndLeavesTheState)
{
    AnalogConsoleStage stage;
    stage.prepare(44100.0);
    AnalogConsoleStage::ChannelState state;
    for (int n = 0; n < 100; ++n)
        stage.processChannel(0.5f * static_cast<float>(std::sin(0.05 * n)), state);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        const auto before = state;
        EXPECT_EQ(stage.processChannel(bad, state), 0.0f);
        EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);
    }
}

namespace
{
void setParam(VynAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.getValueTreeState().getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

std::vector<float> renderLeft(VynAudioProcessor& p, int blocks, const juce::MidiBuffer& first = {})
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer(2, 480);
        juce::MidiBuffer midi;
        if (b == 0)
            midi = first;
        p.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 480);
    }
    return out;
}
} // namespace

TEST(AnalogConsoleStage, SwitchingOffGlidesOutThenBypassesExactly)
{
    VynAudioProcessor p;
    setParam(p, "SYNTH_VCF_CUTOFF", 10.0f);
    setParam(p, "SYNTH_EG_SUSTAIN", 10.0f);
    p.prepareToPlay(48000.0, 480);
    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 48, 1.0f), 0);
    renderLeft(p, 20, note);
    EXPECT_EQ(ProcessorProbe::consoleStage(p).consoleMix, 1.0f);

    // 20 ms after switching off, the blend is down to 1/e; a 20 ms one-pole falls below 0.001
    // after about 138 ms.
    setParam(p, "MASTER_CONSOLE", 0.0f);
    renderLeft(p, 2);
    EXPECT_NEAR(ProcessorProbe::consoleStage(p).consoleMix, std::exp(-1.0f), 0.01f);
    renderLeft(p, 14);
    EXPECT_LT(ProcessorProbe::consoleStage(p).consoleMix, 0.001f);

    // Bypassed: neither the blend nor the console's state moves while the note plays on.
    const float mix = ProcessorProbe::consoleStage(p).consoleMix;
    const auto left = ProcessorProbe::consoleStage(p).left;
    const auto played = renderLeft(p, 4);
    EXPECT_EQ(ProcessorProbe::consoleStage(p).consoleMix, mix);
    EXPECT_EQ(std::memcmp(&ProcessorProbe::consoleStage(p).left, &left, sizeof left), 0);
    EXPECT_GT(*std::max_element(played.begin(), played.end()), 0.01f);

    // Switched on again it fades back in and snaps to 1.
    setParam(p, "MASTER_CONSOLE", 1.0f);
    renderLeft(p, 20);
    EXPECT_EQ(ProcessorProbe::consoleStage(p).consoleMix, 1.0f);
}

// The output stage runs both channels side by side; each must sound exactly as run alone,
// through loud passages (both shaper paths), a silence that clears the state and bad samples
// that must leave it.
TEST(AnalogConsoleStage, StereoRunEqualsEachChannelAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    constexpr int length = 6000;
    std::vector<float> inLeft(length), inRight(length);
    for (int n = 0; n < length; ++n)
    {
        const double t = n / 48000.0;
        const bool silent = n >= 3000 && n < 3400;
        inLeft[static_cast<size_t>(n)] =
            silent ? 0.0f : static_cast<float>(1.8 * std::sin(2.0 * 3.141592653589793 * 110.0 * t));
        inRight[static_cast<size_t>(n)] =
            silent ? 0.0f : static_cast<float>((n / 37) % 2 == 0 ? 1.3 : -0.6) * (n < 2000 ? 0.05f : 1.0f);
    }
    inLeft[1000] = nan;
    inRight[1001] = inf;
    inRight[4500] = -inf;

    // Each instruction set this processor has.
    for (const auto set : VynTest::availableKernelSets())
    {
        SCOPED_TRACE(VynTest::kernelSetName(set));
        AnalogConsoleStage single, paired;
        single.prepare(48000.0);
        paired.prepare(48000.0);
        std::vector<float> outLeft(length), outRight(length);
        {
            const VynTest::KernelSetScope scope(set);
            // Uneven calls, so the state carries across them; the long ones hold the bad samples
            // and both ends of the silence among plain stretches.
            const int counts[] = {1, 63, 64, 65, 200, 700, 97, 1500};
            for (int start = 0, call = 0; start < length; ++call)
            {
                const int count = std::min(length - start, counts[call % 8]);
                paired.processStereo(inLeft.data() + start, inRight.data() + start, outLeft.data() + start,
                                     outRight.data() + start, count);
                start += count;
            }
        }
        for (int n = 0; n < length; ++n)
        {
            const auto i = static_cast<size_t>(n);
            ASSERT_EQ(std::bit_cast<uint32_t>(outLeft[i]),
                      std::bit_cast<uint32_t>(single.processChannel(inLeft[i], single.left)))
                << n;
            ASSERT_EQ(std::bit_cast<uint32_t>(outRight[i]),
                      std::bit_cast<uint32_t>(single.processChannel(inRight[i], single.right)))
                << n;
        }
        EXPECT_EQ(std::memcmp(&single.left, &paired.left, sizeof single.left), 0);
        EXPECT_EQ(std::memcmp(&single.right, &paired.right, sizeof single.right), 0);
    }
}

TEST(AnalogConsoleStage, AnOutputLandingExactlyOnZeroKeepsTheFilterMemory)
{
    // A loud signal's output can round to exactly 0 as it crosses zero. The filters must carry on
    // as they would a hair away from 0: clearing their memory there would click.
    AnalogConsoleStage stage;
    stage.prepare(48000.0);
    AnalogConsoleStage::ChannelState state;
    const double w = 2.0 * 3.14159265358979 * 5000.0 / 48000.0;
    int n = 0;
    float last = 0.0f;
    // Run up to the sample before the output's first downward crossing after the start-up.
    for (;; ++n)
    {
        AnalogConsoleStage::ChannelState probe = state;
        const float y = stage.processChannel(static_cast<float>(0.5 * std::sin(w * n)), probe);
        if (n > 400 && last > 0.0f && y <= 0.0f)
            break;
        state = probe;
        last = y;
        ASSERT_LT(n, 10000);
    }
    // Near that sample's input, one whose de-emphasis lands exactly on 0, and the nearest above it
    // whose does not.
    const float x = static_cast<float>(0.5 * std::sin(w * n));
    auto deEmphasisAfter = [&](float input)
    {
        AnalogConsoleStage::ChannelState probe = state;
        stage.processChannel(input, probe);
        return probe.deEmphasis;
    };
    // The de-emphasis grows with the input: bisect for its sign change, then look at the inputs
    // a few steps either side of it.
    float low = x - 0.25f, high = x + 0.25f;
    ASSERT_LT(deEmphasisAfter(low), 0.0f);
    ASSERT_GT(deEmphasisAfter(high), 0.0f);
    for (int k = 0; k < 60; ++k)
    {
        const float middle = 0.5f * (low + high);
        (deEmphasisAfter(middle) < 0.0f ? low : high) = middle;
    }
    float onZero = x;
    bool found = false;
    float candidate = low;
    for (int k = 0; k < 64 && !found; ++k, candidate = std::nextafter(candidate, 2.0f))
        if (deEmphasisAfter(candidate) == 0.0f)
        {
            onZero = candidate;
            found = true;
        }
    ASSERT_TRUE(found);
    AnalogConsoleStage::ChannelState atZero = state;
    AnalogConsoleStage::ChannelState beside = state;
    stage.processChannel(onZero, atZero);
    float besideInput = onZero;
    while (deEmphasisAfter(besideInput) == 0.0f)
        besideInput = std::nextafter(besideInput, 2.0f);
    ASSERT_LT(besideInput - onZero, 1e-5f);
    stage.processChannel(besideInput, beside);
    for (int k = 1; k <= 8; ++k)
    {
        const float next = static_cast<float>(0.5 * std::sin(w * (n + k)));
        EXPECT_NEAR(stage.processChannel(next, atZero), stage.processChannel(next, beside), 1e-5f) << k;
    }
}
