// The processor's sleep must not cut what the effects still hold: a short dry note into a long
// echo or a reverb is rendered twice, once as it plays and once kept awake throughout, and every
// stretch of the echoes above the sleep threshold must match; once the tail has died away the
// processor still falls silent and asleep.

#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double tailRate = 48000.0;
constexpr int tailBlock = 512;
// The level below which the output counts as silent for the sleep test.
constexpr float sleepThreshold = 1.0e-4f;

using Settings = std::vector<std::pair<const char*, float>>;

// A dry synthesizer sound: one saw, effects off, 15 ms release, quiet enough for the echoes'
// trains to fall below the threshold within a few seconds.
std::unique_ptr<VynAudioProcessor> drySynth(const Settings& effect)
{
    auto p = orvelin::test::createPreparedProcessor(tailRate, tailBlock);
    const Settings dry = {{"BRASS_OUTPUT", 0.0f},
                          {"STRINGS_OUTPUT", 0.0f},
                          {"SYNTH_VCO1_ON", 1.0f},
                          {"SYNTH_VCO1_WAVE", 0.0f},
                          {"SYNTH_VCO2_ON", 0.0f},
                          {"SYNTH_VCO3_ON", 0.0f},
                          {"SYNTH_SUB_LEVEL", 0.0f},
                          {"SYNTH_JUNO_CHORUS", 0.0f},
                          {"SYNTH_EG_RELEASE", 0.0f},
                          {"SYNTH_VCO2_EG_RELEASE", 0.0f},
                          {"SYNTH_VCO3_EG_RELEASE", 0.0f},
                          {"SYNTH_EG_SUSTAIN", 10.0f},
                          {"DELAY_MIX", 0.0f},
                          {"REVERB_MIX", 0.0f},
                          {"FX_RACK_ON", 0.0f},
                          {"TOTAL_VOLUME", 1.0f}};
    for (const auto& [id, value] : dry)
        orvelin::test::setPlainValue(*p, id, value);
    for (int s = 0; s < 6; ++s)
        orvelin::test::setPlainValue(*p, ("FX_SLOT_" + std::to_string(s) + "_ON").c_str(), 0.0f);
    for (const auto& [id, value] : effect)
        orvelin::test::setPlainValue(*p, id, value);
    p->syncFXRackPreparation();
    return p;
}

// The left and right channels of `seconds` after a 150 ms note at the start; `awake` keeps the
// silence count from ever reaching the sleep.
struct Tail
{
    std::vector<float> left, right;
    bool asleepAtEnd = false;
};

Tail playShortNote(VynAudioProcessor& p, double seconds, bool awake)
{
    Tail out;
    const int noteOff = static_cast<int>(0.15 * tailRate);
    const int blocks = static_cast<int>(std::ceil(seconds * tailRate / tailBlock));
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer(2, tailBlock);
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
        if (b == noteOff / tailBlock)
            midi.addEvent(juce::MidiMessage::noteOff(1, 60), noteOff % tailBlock);
        if (awake)
            ProcessorProbe::silentBlockCount(p) = 0;
        p.processBlock(buffer, midi);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + tailBlock);
        out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + tailBlock);
    }
    out.asleepAtEnd = ProcessorProbe::sleeping(p);
    return out;
}

float peakOver(const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t n = from; n < std::min(to, x.size()); ++n)
        m = std::max(m, std::abs(x[n]));
    return m;
}

// The last sample of either channel at or above the sleep threshold.
size_t tailEnd(const Tail& t)
{
    for (size_t n = t.left.size(); n-- > 0;)
        if (std::abs(t.left[n]) >= sleepThreshold || std::abs(t.right[n]) >= sleepThreshold)
            return n;
    return 0;
}
} // namespace

TEST(SleepTail, EchoesAndTailsPlayOutAndTheProcessorSleepsAfterThem)
{
    struct Case
    {
        const char* name;
        Settings effect;
        double seconds; // long enough for the tail to end and 1.6 s more
    };
    const auto delay = [](float time, float feedback, float mix, bool pingPong)
    {
        return Settings {{"DELAY_TIME", time},
                         {"DELAY_FEEDBACK", feedback},
                         {"DELAY_MIX", mix},
                         {"DELAY_PINGPONG", pingPong ? 1.0f : 0.0f},
                         {"DELAY_DAMP", 0.0f}};
    };
    const auto rack = [](float type, float p1, float p2)
    {
        return Settings {{"FX_RACK_ON", 1.0f},         {"FX_SLOT_0_ON", 1.0f}, {"FX_SLOT_0_TYPE", type},
                         {"FX_SLOT_0_PARALLEL", 0.0f}, {"FX_SLOT_0_P1", p1},   {"FX_SLOT_0_P2", p2},
                         {"FX_SLOT_0_P3", 0.0f},       {"FX_SLOT_0_P4", 0.0f}, {"FX_SLOT_0_P5", 10.0f}};
    };
    const Case cases[] = {
        {"delay 0.3 s", delay(0.3f, 0.0f, 10.0f, false), 2.1},
        {"delay 0.6 s", delay(0.6f, 0.0f, 10.0f, false), 2.4},
        {"delay 1.0 s", delay(1.0f, 0.0f, 10.0f, false), 2.8},
        {"delay 1.2 s", delay(1.2f, 0.0f, 10.0f, false), 3.0},
        {"delay 0.3 s feedback 5", delay(0.3f, 5.0f, 10.0f, false), 2.7},
        {"delay 0.6 s feedback 5 mix 5", delay(0.6f, 5.0f, 5.0f, false), 3.0},
        {"delay 1.2 s feedback 5", delay(1.2f, 5.0f, 10.0f, false), 5.4},
        {"delay 0.6 s feedback 5 ping-pong", delay(0.6f, 5.0f, 10.0f, true), 3.5},
        {"rack tape delay, longest time", rack(6.0f, 10.0f, 5.0f), 4.8},
        {"rack crush delay, longest time", rack(13.0f, 10.0f, 3.0f), 4.7},
        {"reverb, largest size", {{"REVERB_SIZE", 10.0f}, {"REVERB_DAMP", 10.0f}, {"REVERB_MIX", 3.0f}}, 2.5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Tail awake = playShortNote(*drySynth(c.effect), c.seconds, true);
        const Tail played = playShortNote(*drySynth(c.effect), c.seconds, false);

        // Every 20 ms window in which the kept-awake render is above the threshold sounds alike.
        const size_t window = static_cast<size_t>(0.02 * tailRate);
        int heard = 0;
        for (size_t from = 0; from + window <= awake.left.size(); from += window)
            for (auto channel : {&Tail::left, &Tail::right})
            {
                const auto& expected = awake.*channel;
                if (peakOver(expected, from, from + window) < sleepThreshold)
                    continue;
                ++heard;
                const float want = orvelin::test::windowRms(expected, from, from + window);
                const float got = orvelin::test::windowRms(played.*channel, from, from + window);
                ASSERT_GT(got, 0.0f) << "window at " << static_cast<double>(from) / tailRate << " s lost";
                EXPECT_NEAR(20.0f * std::log10(got / want), 0.0f, 0.5f)
                    << "window at " << static_cast<double>(from) / tailRate << " s";
            }
        EXPECT_GT(heard, 0);

        // Asleep and exactly silent from 1.5 s after the tail's end.
        const size_t end = tailEnd(awake);
        const size_t silentFrom = end + static_cast<size_t>(1.5 * tailRate);
        ASSERT_LT(silentFrom, played.left.size())
            << "render too short: the tail ends at " << static_cast<double>(end) / tailRate << " s";
        EXPECT_EQ(peakOver(played.left, silentFrom, played.left.size()), 0.0f);
        EXPECT_EQ(peakOver(played.right, silentFrom, played.right.size()), 0.0f);
        EXPECT_TRUE(played.asleepAtEnd);
    }
}
