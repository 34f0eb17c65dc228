// What plug-in hosts do to a processor: odd rates, odd and changing block sizes, repeated
// preparation, state moved between instances and several instances rendering at once. The
// output must stay finite and within the output clamp, no block may allocate, and the held chord
// must be heard: a processor that renders silence fails as surely as one that renders NaN.
#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace
{
struct BlockCheck
{
    int64_t allocations = 0;
    bool finite = true;
    float peak = 0.0f;
    double energy = 0.0; // sum of squares over every channel and sample
    int64_t samples = 0;

    void addSample(float x)
    {
        finite = finite && std::isfinite(x);
        peak = std::max(peak, std::abs(x));
        energy += static_cast<double>(x) * x;
        ++samples;
    }
    void add(const BlockCheck& other)
    {
        allocations += other.allocations;
        finite = finite && other.finite;
        peak = std::max(peak, other.peak);
        energy += other.energy;
        samples += other.samples;
    }
    float rms() const { return samples > 0 ? static_cast<float>(std::sqrt(energy / samples)) : 0.0f; }
};

// The default patch plays the seven-note chord at 0.045 to 0.09 RMS (about -27 to -21 dBFS)
// in these runs; -40 dBFS still tells a sounding chord from silence or a lone click.
constexpr float minimumChordRms = 0.01f;

// Renders one block of `numSamples` (0 allowed) and reports what the audio thread did.
BlockCheck renderOne(VynAudioProcessor& p, int numSamples, juce::MidiBuffer& midi, int numChannels = 2)
{
    // The buffer is allocated outside the guard: the host owns it.
    juce::AudioBuffer<float> buffer(numChannels, std::max(numSamples, 1));
    buffer.setSize(numChannels, numSamples, false, false, true);
    BlockCheck check;
    {
        orvelin::test::ScopedAllocationGuard guard;
        p.processBlock(buffer, midi);
        check.allocations = guard.allocations();
    }
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            check.addSample(buffer.getSample(c, i));
    midi.clear();
    return check;
}

void expectSane(const BlockCheck& c, const std::string& where)
{
    EXPECT_EQ(c.allocations, 0) << where;
    EXPECT_TRUE(c.finite) << where;
    EXPECT_LE(c.peak, 2.0f) << where;
}

// The level of a whole run while the chord is held.
void expectAudible(const BlockCheck& run, const std::string& where)
{
    EXPECT_GE(run.rms(), minimumChordRms) << where << " (peak " << run.peak << ")";
}

juce::MidiBuffer chord(int sample = 0)
{
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60, 64, 67, 71, 74 })
        midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), sample);
    return midi;
}
} // namespace

TEST(HostStress, EveryRateAndBlockSizeIncludingEmptyAndChangingBlocks)
{
    const int blockSizes[] = { 1, 7, 64, 512, 4096, 0, 333, 1, 4096, 17 };
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        VynAudioProcessor p;
        p.prepareToPlay(rate, 4096);
        auto midi = chord();
        int step = 0;
        BlockCheck run;
        for (int round = 0; round < 3; ++round)
            for (int size : blockSizes)
            {
                if (step == 5)
                    midi.addEvent(juce::MidiMessage::pitchWheel(1, 12000), 0);
                if (step == 12 && size > 0)
                    for (int note : { 48, 55, 60 })
                        midi.addEvent(juce::MidiMessage::noteOff(1, note), size - 1);
                const auto block = renderOne(p, size, midi);
                expectSane(block, "rate " + std::to_string(rate) + " block " + std::to_string(size) + " step " +
                                      std::to_string(step));
                run.add(block);
                ++step;
            }
        expectAudible(run, "rate " + std::to_string(rate));
    }
}

TEST(HostStress, RepeatedPreparationAndReleaseKeepRendering)
{
    VynAudioProcessor p;
    p.prepareToPlay(44100.0, 512);
    p.prepareToPlay(96000.0, 256);
    auto midi = chord();
    BlockCheck first;
    for (int i = 0; i < 8; ++i)
        first.add(renderOne(p, 256, midi));
    expectSane(first, "after second prepare");
    expectAudible(first, "after second prepare");
    p.releaseResources();
    p.prepareToPlay(48000.0, 1024);
    midi = chord(100);
    BlockCheck run;
    for (int i = 0; i < 8; ++i)
    {
        const auto block = renderOne(p, 1024, midi);
        expectSane(block, "after release and prepare, block " + std::to_string(i));
        run.add(block);
    }
    expectAudible(run, "after release and prepare");
}

TEST(HostStress, MonoOutputLayoutRenders)
{
    VynAudioProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(p.setBusesLayout(mono));
    p.prepareToPlay(48000.0, 512);
    auto midi = chord();
    BlockCheck run;
    for (int i = 0; i < 8; ++i)
    {
        const auto block = renderOne(p, 512, midi, 1);
        expectSane(block, "mono block " + std::to_string(i));
        run.add(block);
    }
    expectAudible(run, "mono");
}

TEST(HostStress, StateMovedToASecondInstanceRendersTheSame)
{
    VynAudioProcessor a;
    a.getValueTreeState().getParameter("SYNTH_EG_ATTACK")->setValueNotifyingHost(0.2f);
    juce::MemoryBlock blob;
    a.getStateInformation(blob);

    VynAudioProcessor b;
    b.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    for (auto* p : {&a, &b})
        p->prepareToPlay(48000.0, 512);

    auto midiA = chord();
    auto midiB = chord();
    juce::AudioBuffer<float> outA(2, 512), outB(2, 512);
    BlockCheck runA;
    for (int block = 0; block < 16; ++block)
    {
        outA.clear();
        outB.clear();
        a.processBlock(outA, midiA);
        b.processBlock(outB, midiB);
        midiA.clear();
        midiB.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_EQ(outA.getSample(c, i), outB.getSample(c, i)) << "block " << block << " sample " << i;
                runA.addSample(outA.getSample(c, i));
            }
    }
    // Two silent instances would be equal too.
    expectAudible(runA, "restored instance");
}

TEST(HostStress, TwoProcessorsRenderAtOnceOnTwoThreads)
{
    VynAudioProcessor a, b;
    a.prepareToPlay(48000.0, 256);
    b.prepareToPlay(44100.0, 256);

    // `held` measures the first half, while the chord is held; `worst` the whole run.
    auto run = [](VynAudioProcessor* p, BlockCheck* worst, BlockCheck* held)
    {
        juce::MidiBuffer midi = chord();
        juce::AudioBuffer<float> buffer(2, 256);
        for (int block = 0; block < 200; ++block)
        {
            buffer.clear();
            if (block == 100)
                for (int note : { 48, 55, 60, 64, 67, 71, 74 })
                    midi.addEvent(juce::MidiMessage::noteOff(1, note), 10);
            {
                orvelin::test::ScopedAllocationGuard guard;
                p->processBlock(buffer, midi);
                worst->allocations += guard.allocations();
            }
            midi.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    worst->addSample(buffer.getSample(c, i));
                    if (block < 100)
                        held->addSample(buffer.getSample(c, i));
                }
        }
    };

    BlockCheck worstA, worstB, heldA, heldB;
    std::thread ta(run, &a, &worstA, &heldA);
    std::thread tb(run, &b, &worstB, &heldB);
    ta.join();
    tb.join();
    expectSane(worstA, "thread A");
    expectSane(worstB, "thread B");
    expectAudible(heldA, "thread A");
    expectAudible(heldB, "thread B");
}

// A host changes programs from its message thread while the audio thread renders: each change
// moves the preset's output trim, which the next block reads (ThreadSanitizer checks the hand-over).
TEST(HostStress, ProgramsChangeWhileTheAudioThreadRenders)
{
    orvelin::test::ScopedTemporaryHome home;
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 256);

    std::atomic<bool> done {false};
    BlockCheck worst;
    std::thread audio(
        [&]
        {
            juce::MidiBuffer midi = chord();
            juce::AudioBuffer<float> buffer(2, 256);
            for (int block = 0; block < orvelin::test::roundsOutsideSanitizers(200, 4); ++block)
            {
                buffer.clear();
                p.processBlock(buffer, midi);
                midi.clear();
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        worst.addSample(buffer.getSample(c, i));
            }
            done = true;
        });

    int changes = 0;
    for (int program = 0; !done; program = (program + 1) % std::min(p.getNumPrograms(), 16), ++changes)
        p.setCurrentProgram(program);
    audio.join();
    EXPECT_TRUE(worst.finite);
    EXPECT_LE(worst.peak, 2.0f);
    EXPECT_GT(changes, 0);
}
