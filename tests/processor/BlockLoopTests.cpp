#include "processor/PluginProcessor.h"

#include "dsp/core/DspMath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Until the engines land, the flanger stand-in's `testLevel` feeds a square wave at half the
// sample rate into every engine pair routed to it. The DC blocker passes that frequency at
// exactly unity, so the output stage's gains can be read off the samples.

namespace
{
void setParam(VynAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

struct Render
{
    std::vector<float> left, right;
};

// Renders blocks of the given sizes, keeping every sample; no MIDI.
Render render(VynAudioProcessor& p, std::initializer_list<int> blockSizes, int channels = 2)
{
    Render out;
    for (int size : blockSizes)
    {
        juce::AudioBuffer<float> buffer(channels, size);
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
        for (int n = 0; n < size; ++n)
        {
            out.left.push_back(buffer.getSample(0, n));
            out.right.push_back(buffer.getSample(channels > 1 ? 1 : 0, n));
        }
    }
    return out;
}

Render renderBlocks(VynAudioProcessor& p, int count, int size, int channels = 2)
{
    Render out;
    for (int b = 0; b < count; ++b)
    {
        auto r = render(p, {size}, channels);
        out.left.insert(out.left.end(), r.left.begin(), r.left.end());
        out.right.insert(out.right.end(), r.right.begin(), r.right.end());
    }
    return out;
}

// A processor with a test signal of `level` on the synthesizer pair, run long enough for the
// DC blocker's start-up to have died away.
void startTestSignal(VynAudioProcessor& p, float level)
{
    setParam(p, "FLANGER_ROUTE_SYNTHE", 1.0f);
    p.flanger.testLevel = level;
    renderBlocks(p, 40, 512);
}

float steadyAmplitude(VynAudioProcessor& p)
{
    const auto r = render(p, {64});
    return std::abs(r.left.back());
}
} // namespace

TEST(BlockLoop, VolumeLawHasUnityAtFiveAndTwelveDecibelsAtTen)
{
    EXPECT_FLOAT_EQ(volumeLaw(5.0f), 1.0f);
    EXPECT_NEAR(volumeLaw(10.0f), std::pow(10.0f, 0.6f), 1.0e-5f);
    EXPECT_NEAR(volumeLaw(2.5f), 0.125f, 1.0e-6f);
    EXPECT_EQ(volumeLaw(0.05f), 0.0f);
    EXPECT_EQ(volumeLaw(std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // Through the output stage: the square wave leaves at volume 5 as it went in (headroom
    // 0.62 with all three engine outputs on) and four times louder at 10.
    for (float volume : {5.0f, 10.0f})
    {
        VynAudioProcessor p;
        setParam(p, "TOTAL_VOLUME", volume);
        p.prepareToPlay(48000.0, 512);
        startTestSignal(p, 0.1f);
        EXPECT_NEAR(steadyAmplitude(p), 0.1f * 0.62f * volumeLaw(volume), 2.0e-4f) << volume;
    }
}

TEST(BlockLoop, HeadroomFollowsTheNumberOfEnabledEngineOutputs)
{
    struct Case
    {
        bool synth, brass, strings;
        float headroom;
    };
    const Case cases[] = {
        {true, true, true, 0.62f}, {true, false, true, 0.74f}, {false, true, false, 1.0f}, {false, false, false, 1.0f}};
    for (const auto& c : cases)
    {
        VynAudioProcessor p;
        setParam(p, "SYNTH_OUTPUT", c.synth ? 1.0f : 0.0f);
        setParam(p, "BRASS_OUTPUT", c.brass ? 1.0f : 0.0f);
        setParam(p, "STRINGS_OUTPUT", c.strings ? 1.0f : 0.0f);
        p.prepareToPlay(48000.0, 512);
        startTestSignal(p, 0.2f);
        EXPECT_NEAR(steadyAmplitude(p), 0.2f * c.headroom, 3.0e-4f) << c.synth << c.brass << c.strings;
    }
}

TEST(BlockLoop, FlushFadesOutAndInOverTenMillisecondsAtLeast32Samples)
{
    // A fade-out of 441 samples at 44.1 kHz ending at sample 100 of a block, and one of 32
    // samples at 3 kHz ending at sample 10.
    struct Case
    {
        double rate;
        int length, firstBlock;
    };
    for (const auto& c : {Case {44100.0, 441, 341}, Case {3000.0, 32, 22}})
    {
        VynAudioProcessor p;
        p.prepareToPlay(c.rate, 512);
        startTestSignal(p, 0.25f);
        const float a = steadyAmplitude(p);
        ASSERT_GT(a, 0.1f);

        p.flushRequested = true;
        const auto out = render(p, {c.firstBlock, 512, 512});
        EXPECT_EQ(p.fadeOutLength, c.length) << c.rate;

        // Fade-out gains length/length ... 1/length, then silence to the end of the block.
        for (int n = 0; n < c.length; ++n)
            ASSERT_NEAR(std::abs(out.left[static_cast<size_t>(n)]), a * static_cast<float>(c.length - n) / c.length,
                        2.0e-3f)
                << c.rate << " sample " << n;
        const int blockEnd = c.firstBlock + 512;
        for (int n = c.length; n < blockEnd; ++n)
        {
            ASSERT_EQ(out.left[static_cast<size_t>(n)], 0.0f) << c.rate << " sample " << n;
            ASSERT_EQ(out.right[static_cast<size_t>(n)], 0.0f) << c.rate << " sample " << n;
        }

        // The fade-in starts with the next block at gain 0 and rises by 1/length per sample.
        EXPECT_EQ(p.fadeInLength, c.length);
        EXPECT_EQ(out.left[static_cast<size_t>(blockEnd)], 0.0f);
        for (int k = 1; k <= c.length; ++k)
            ASSERT_NEAR(std::abs(out.left[static_cast<size_t>(blockEnd + k)]), a * static_cast<float>(k) / c.length,
                        5.0e-3f)
                << c.rate << " fade-in sample " << k;
        EXPECT_NEAR(std::abs(out.left.back()), a, 5.0e-3f);
    }
}

TEST(BlockLoop, FlushClearsKeysAndSnapsTheGlides)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    render(p, {64});
    p.heldKeys[60] = p.latchedKeys[61] = p.sustainedKeys[62] = true;
    p.heldKeyCount = 1;
    setParam(p, "SYNTH_VCF_CUTOFF", 9.0f);
    p.flushRequested = true;
    render(p, {512, 512});
    EXPECT_FALSE(p.heldKeys[60] || p.latchedKeys[61] || p.sustainedKeys[62]);
    EXPECT_EQ(p.heldKeyCount, 0);
    EXPECT_EQ(p.vcfCutoffSmoother.current, 9.0f);
    EXPECT_EQ(p.fadeOutRemaining, 0);
}

TEST(BlockLoop, SecondFlushRequestDuringTheFadeOutIsDropped)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    p.flushRequested = true;
    render(p, {100});
    EXPECT_EQ(p.fadeOutRemaining, 380);

    p.flushRequested = true;
    render(p, {100});
    EXPECT_FALSE(p.flushRequested.load());
    EXPECT_EQ(p.fadeOutRemaining, 280);

    // Once the fade has run out, the flush is done and no second one follows.
    render(p, {512, 512});
    EXPECT_EQ(p.fadeOutRemaining, 0);
    EXPECT_EQ(p.fadeInRemaining, 0);
}

TEST(BlockLoop, SleepsAfterSixteenSilentBlocksAndOnlySoundSourcesWakeIt)
{
    auto asleep = []
    {
        auto p = std::make_unique<VynAudioProcessor>();
        p->prepareToPlay(48000.0, 256);
        renderBlocks(*p, 16, 256);
        EXPECT_FALSE(p->sleeping);
        renderBlocks(*p, 1, 256);
        EXPECT_TRUE(p->sleeping);
        return p;
    };

    // Parameter changes, even key hold, do not wake it, and while asleep the snapshot is skipped.
    {
        auto p = asleep();
        const float attack = p->synthParams.egAttack;
        setParam(*p, "KEY_HOLD", 1.0f);
        setParam(*p, "SYNTH_EG_ATTACK", 9.0f);
        renderBlocks(*p, 4, 256);
        EXPECT_TRUE(p->sleeping);
        EXPECT_EQ(p->synthParams.egAttack, attack);
        EXPECT_FALSE(p->keyHoldOn.load());
    }

    // A MIDI event wakes it in the same block.
    {
        auto p = asleep();
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 10);
        p->processBlock(buffer, midi);
        EXPECT_FALSE(p->sleeping);
    }

    // So does a queued on-screen note, which the block then dispatches.
    {
        auto p = asleep();
        int start1, size1, start2, size2;
        p->uiNoteFifo.prepareToWrite(1, start1, size1, start2, size2);
        ASSERT_EQ(size1, 1);
        p->uiNoteBuffer[start1][0] = 0x90;
        p->uiNoteBuffer[start1][1] = 60;
        p->uiNoteBuffer[start1][2] = 100;
        p->uiNoteFifo.finishedWrite(1);
        renderBlocks(*p, 1, 256);
        EXPECT_FALSE(p->sleeping);
        EXPECT_EQ(p->uiNoteFifo.getNumReady(), 0);
    }

    // And a flush request, a held pedal or a held key.
    {
        auto p = asleep();
        p->flushRequested = true;
        renderBlocks(*p, 1, 256);
        EXPECT_FALSE(p->sleeping);
        EXPECT_GT(p->fadeOutRemaining, 0);
    }
    {
        auto p = asleep();
        p->sustainPedalDown = true;
        renderBlocks(*p, 1, 256);
        EXPECT_FALSE(p->sleeping);
    }
    {
        auto p = asleep();
        p->heldKeyCount = 1;
        renderBlocks(*p, 1, 256);
        EXPECT_FALSE(p->sleeping);
    }
}

TEST(BlockLoop, SoundingOutputKeepsTheProcessorAwake)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    setParam(p, "FLANGER_ROUTE_SYNTHE", 1.0f);
    p.flanger.testLevel = 0.1f;
    renderBlocks(p, 40, 256);
    EXPECT_FALSE(p.sleeping);
    EXPECT_EQ(p.silentBlockCount, 0);
}

TEST(BlockLoop, OutputIsClampedToTwoAndNonFiniteSamplesBecomeZero)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    startTestSignal(p, 50.0f);
    auto loud = render(p, {256});
    float largest = 0.0f;
    for (float x : loud.left)
        largest = std::max(largest, std::abs(x));
    EXPECT_EQ(largest, 2.0f);

    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        p.flanger.testLevel = bad;
        const auto out = render(p, {256});
        for (size_t n = 0; n < out.left.size(); ++n)
        {
            ASSERT_EQ(out.left[n], 0.0f) << n;
            ASSERT_EQ(out.right[n], 0.0f) << n;
        }
    }

    // The DC blocker recovers at once when the signal is finite again.
    p.flanger.testLevel = 0.1f;
    const auto after = render(p, {256});
    EXPECT_TRUE(std::isfinite(after.left.back()));
    EXPECT_NEAR(std::abs(after.left.back()), 0.1f * 0.62f, 5.0e-3f);
}

TEST(BlockLoop, MonoOutputRunsTheChainOnceOnTheLeftChannel)
{
    VynAudioProcessor mono, stereo;
    for (auto* p : {&mono, &stereo})
    {
        p->prepareToPlay(48000.0, 256);
        setParam(*p, "FLANGER_ROUTE_SYNTHE", 1.0f);
        p->flanger.testLevel = 0.3f;
    }
    const auto m = renderBlocks(mono, 8, 256, 1);
    const auto s = renderBlocks(stereo, 8, 256, 2);

    EXPECT_EQ(mono.masterEqualizer.channelBlocksProcessed, 8);
    EXPECT_EQ(stereo.masterEqualizer.channelBlocksProcessed, 16);
    for (size_t n = 0; n < m.left.size(); ++n)
        ASSERT_EQ(m.left[n], s.left[n]) << n;
}

TEST(BlockLoop, RackStageAppliesItsGainAlsoOversampledAndIsSkippedWhileLocked)
{
    for (float oversampling : {0.0f, 1.0f, 3.0f})
    {
        VynAudioProcessor p;
        setParam(p, "OVERSAMPLING", oversampling);
        setParam(p, "FX_RACK_ON", 1.0f);
        setParam(p, "FX_RACK_OUT_VOL", 0.0f);
        p.prepareToPlay(48000.0, 256);
        EXPECT_EQ(p.rackOversamplingIndex, static_cast<int>(oversampling));
        startTestSignal(p, 0.2f);
        // The rack's output gain of 0 silences everything after it.
        EXPECT_LT(steadyAmplitude(p), 1.0e-6f) << oversampling;

        // While the message thread holds the rack lock, the dry signal passes.
        {
            const juce::SpinLock::ScopedLockType lock(p.rackLock);
            render(p, {256, 256, 256, 256});
            EXPECT_GT(steadyAmplitude(p), 0.1f) << oversampling;
        }
    }
}

TEST(BlockLoop, RackSoftClipBoundsTheRackOutput)
{
    VynAudioProcessor p;
    setParam(p, "FX_RACK_ON", 1.0f);
    p.prepareToPlay(48000.0, 256);
    startTestSignal(p, 2.0f);
    // 2.0 x 0.62 headroom = 1.24 into the rack: 0.29 above the knee, squashed into the last 0.05.
    const float k = 1.0f - 0.95f;
    EXPECT_NEAR(steadyAmplitude(p), 0.95f + k * VynDSP::fastTanh(1.5f * 0.29f), 1.0e-3f);
    EXPECT_GT(p.fxRackEngine.clipLevelDisplay, 1.0f);

    setParam(p, "FX_RACK_SOFTCLIP", 0.0f);
    render(p, {256, 256});
    // Unclipped, the loud sum also shows the supply sag's dip in level.
    const float unclipped = steadyAmplitude(p);
    EXPECT_NEAR(unclipped, 1.24f * (1.0f - 0.1f * p.supplySag.sag), 1.0e-3f);
    EXPECT_GT(p.supplySag.sag, 0.01f);
    EXPECT_LT(p.fxRackEngine.clipLevelDisplay, 1.0e-6f);
}

TEST(BlockLoop, JoystickRaisesTheCutoffTargetByIntensity)
{
    VynAudioProcessor p;
    setParam(p, "JOYSTICK_INTENSITY", 10.0f);
    setParam(p, "SYNTH_VCF_CUTOFF", 9.0f);
    p.prepareToPlay(48000.0, 256);
    p.joystickY = 1.0f;
    render(p, {64});
    EXPECT_FLOAT_EQ(p.vcfCutoffSmoother.target, 10.0f);
    p.joystickY = -0.5f;
    render(p, {64});
    EXPECT_FLOAT_EQ(p.vcfCutoffSmoother.target, 9.0f - 1.1f);
}

TEST(BlockLoop, KeyHoldSwitchLatchesHeldKeysAndReleasesThemWhenOff)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    p.heldKeys[60] = true;
    p.heldKeyCount = 1;
    setParam(p, "KEY_HOLD", 1.0f);
    render(p, {64});
    EXPECT_TRUE(p.latchedKeys[60]);
    EXPECT_TRUE(p.keyHoldOn.load());
    EXPECT_TRUE(p.shaperStepEngine.holdActive);

    // Switched off with key 60 still down: every other key gets a note-off, 60 stays latched off.
    p.shaperStepEngine.noteCount = 3;
    p.shaperStepEngine.currentStep = 5;
    const int brassKeys[] = {60, 0, 64, 127};
    for (size_t i = 0; i < 4; ++i)
    {
        auto& voice = p.brassEngine.voices[i];
        voice.key = brassKeys[i];
        voice.noteHeld = true;
        voice.envelope.stage = VynDSP::AnalogADSR::sustainStage;
    }
    setParam(p, "KEY_HOLD", 0.0f);
    render(p, {64});
    EXPECT_FALSE(p.latchedKeys[60]);
    EXPECT_FALSE(p.keyHoldOn.load());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(p.brassEngine.voices[i].noteHeld, i == 0) << brassKeys[i];
    EXPECT_EQ(p.shaperStepEngine.noteCount, 0);
    EXPECT_EQ(p.shaperStepEngine.currentStep, 0);
}

TEST(BlockLoop, PendingPatternIsInstalledOnceAndOutOfRangeIndicesAreDropped)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    VynDSP::SequencePreset pattern;
    pattern.mix = 0.25f;
    pattern.levels[3] = 0.5f;
    p.shaperStepEngine.patterns.assign(2, pattern);

    p.shaperStepEngine.pendingPatternIndex = 1;
    render(p, {64});
    EXPECT_EQ(p.shaperStepEngine.pendingPatternIndex.load(), -1);
    EXPECT_EQ(p.shaperStepEngine.currentPatternIndex, 1);
    EXPECT_EQ(p.shaperStepEngine.levels[3], 0.5f);

    p.shaperStepEngine.pendingPatternIndex = 2;
    render(p, {64});
    EXPECT_EQ(p.shaperStepEngine.pendingPatternIndex.load(), -1);
    EXPECT_EQ(p.shaperStepEngine.currentPatternIndex, 1);
}

namespace
{
template <typename Engine> constexpr bool hasVoices = requires(Engine& e)
{
    e.voices[0];
};
} // namespace

TEST(BlockLoop, NoteSoundsFromTheSampleOfItsEvent)
{
    if constexpr (!hasVoices<VynDSP::SynthEngine>)
        GTEST_SKIP() << "the synthesizer engine renders no voices yet";

    VynAudioProcessor p;
    setParam(p, "SYNTH_VCF_CUTOFF", 10.0f);
    p.prepareToPlay(48000.0, 512);
    renderBlocks(p, 2, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 69, 1.0f), 200);
    p.processBlock(buffer, midi);
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ(buffer.getSample(0, n), 0.0f) << n;
    EXPECT_GT(orvelin::test::peak(buffer.getReadPointer(0, 200), 312), 1.0e-4f);
    EXPECT_GT(p.blockPeak, 1.0e-4f);
}

TEST(BlockLoop, BlocksAllocateNothing)
{
    VynAudioProcessor p;
    setParam(p, "OVERSAMPLING", 2.0f);
    setParam(p, "FX_RACK_ON", 1.0f);
    p.prepareToPlay(48000.0, 512);
    startTestSignal(p, 0.2f);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 5);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 300);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 600); // beyond the block
    int start1, size1, start2, size2;
    p.uiNoteFifo.prepareToWrite(1, start1, size1, start2, size2);
    p.uiNoteBuffer[start1][0] = 0x90;
    p.uiNoteBuffer[start1][1] = 64;
    p.uiNoteBuffer[start1][2] = 90;
    p.uiNoteFifo.finishedWrite(1);
    p.flushRequested = true;

    orvelin::test::ScopedAllocationGuard guard;
    for (int b = 0; b < 4; ++b)
        p.processBlock(buffer, midi);
    EXPECT_EQ(guard.allocations(), 0);
}
