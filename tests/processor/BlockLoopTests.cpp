#include "processor/PluginProcessor.h"

#include "dsp/core/DspMath.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The test signal is a held synthesizer note with the filter open. The processors compared in a
// test get the same parameters and MIDI, so everything before the stage under test is identical
// sample for sample and the stage's gains can be read off as ratios.

namespace
{
void setParam(VynAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.getValueTreeState().getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

struct Render
{
    std::vector<float> left, right;
};

// Renders blocks of the given sizes, keeping every sample; `midi` goes to the first block.
Render render(VynAudioProcessor& p, std::initializer_list<int> blockSizes, int channels = 2,
              const juce::MidiBuffer& firstMidi = {})
{
    Render out;
    bool first = true;
    for (int size : blockSizes)
    {
        juce::AudioBuffer<float> buffer(channels, size);
        juce::MidiBuffer midi;
        if (first)
            midi = firstMidi;
        first = false;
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

juce::MidiBuffer noteOn(int key, float velocity = 1.0f)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, key, velocity), 0);
    return midi;
}

// Parameters for a steady synthesizer tone: filter open, full sustain, the brass and strings
// sections muted, the console switched off, so the output stage is linear, and the built-in echo
// and reverb out of the way.
void setUpSteadyTone(VynAudioProcessor& p)
{
    setParam(p, "BRASS_OUTPUT", 0.0f);
    setParam(p, "STRINGS_OUTPUT", 0.0f);
    setParam(p, "SYNTH_VCF_CUTOFF", 10.0f);
    setParam(p, "SYNTH_EG_SUSTAIN", 10.0f);
    setParam(p, "MASTER_CONSOLE", 0.0f);
    setParam(p, "DELAY_MIX", 0.0f);
    setParam(p, "REVERB_MIX", 0.0f);
    setParam(p, "FX_RACK_ON", 0.0f); // "Default" loads a stereo-linked module into the rack
}

// Prepares the processor at 48 kHz, plays C4 for half a 256-sample block and runs up to 600
// blocks more (3.2 s): long enough for a released note and a short tail to die away and the
// processor to fall asleep. It stops once the processor sleeps: an empty block then returns
// before it reads or changes anything, so the blocks left would leave it exactly as it is.
void playShortNoteAndWait(VynAudioProcessor& p)
{
    p.prepareToPlay(48000.0, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 128);
    render(p, {256}, 2, midi);
    for (int block = 0; block < 600 && !ProcessorProbe::sleeping(p); ++block)
        render(p, {256});
}

// Starts the held note on a prepared processor with `channels` outputs and runs long enough for
// the attack and the DC blocker's start-up to be over.
void startTestSignal(VynAudioProcessor& p, int blockSize = 512, int channels = 2, float velocity = 1.0f)
{
    ProcessorProbe::consoleStage(p).consoleMix = 0.0f; // switched off: bypassed from the first sample
    render(p, {blockSize}, channels, noteOn(60, velocity));
    renderBlocks(p, 40, blockSize, channels);
}

float peakOf(const std::vector<float>& v, size_t from = 0)
{
    float m = 0.0f;
    for (size_t n = from; n < v.size(); ++n)
        m = std::max(m, std::abs(v[n]));
    return m;
}

double rmsOf(const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += static_cast<double>(x) * x;
    return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

// Largest difference between `out` and `reference` scaled per sample by `gain(n)`.
template <typename Gain>
float largestDeviation(const std::vector<float>& out, const std::vector<float>& reference, size_t from, size_t to,
                       Gain gain)
{
    float d = 0.0f;
    for (size_t n = from; n < to; ++n)
        d = std::max(d, std::abs(out[n] - gain(n) * reference[n]));
    return d;
}
} // namespace

TEST(BlockLoop, VolumeLawHasUnityAtFiveAndTwelveDecibelsAtTen)
{
    EXPECT_FLOAT_EQ(volumeLaw(5.0f), 1.0f);
    EXPECT_NEAR(volumeLaw(10.0f), std::pow(10.0f, 0.6f), 1.0e-5f);
    EXPECT_NEAR(volumeLaw(2.5f), 0.125f, 1.0e-6f);
    EXPECT_EQ(volumeLaw(0.05f), 0.0f);
    EXPECT_EQ(volumeLaw(std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // Through the output stage: the same note at volume 10 leaves four times louder than at 5 (to
    // within the rounding of the 5 Hz DC blocker, whose float states are not scale-exact).
    Render outputs[2];
    const float volumes[2] = {5.0f, 10.0f};
    for (int i = 0; i < 2; ++i)
    {
        VynAudioProcessor p;
        setUpSteadyTone(p);
        setParam(p, "TOTAL_VOLUME", volumes[i]);
        p.prepareToPlay(48000.0, 512);
        startTestSignal(p);
        outputs[i] = renderBlocks(p, 4, 512);
    }
    ASSERT_GT(peakOf(outputs[0].left), 0.05f);
    EXPECT_NEAR(rmsOf(outputs[1].left) / rmsOf(outputs[0].left), volumeLaw(10.0f) / volumeLaw(5.0f), 0.01);
}

TEST(BlockLoop, HeadroomFollowsTheNumberOfEnabledEngineOutputs)
{
    // The synthesizer plays in every case; the other sections, at volume 0, only count against
    // the headroom. The sum's level is compared with the synthesizer alone (headroom 1).
    struct Case
    {
        bool brass, strings;
        float headroom;
    };
    auto level = [](bool brass, bool strings)
    {
        VynAudioProcessor p;
        setUpSteadyTone(p);
        setParam(p, "SYNTH_OUTPUT", 1.0f);
        setParam(p, "BRASS_OUTPUT", brass ? 1.0f : 0.0f);
        setParam(p, "STRINGS_OUTPUT", strings ? 1.0f : 0.0f);
        setParam(p, "BRASS_VOLUME", 0.0f);
        setParam(p, "STRINGS_VOLUME", 0.0f);
        p.prepareToPlay(48000.0, 512);
        startTestSignal(p, 512, 2, 0.3f);
        return rmsOf(renderBlocks(p, 8, 512).left);
    };
    const double alone = level(false, false);
    ASSERT_GT(alone, 0.005);
    for (const auto& c : {Case {true, true, 0.62f}, Case {false, true, 0.74f}, Case {true, false, 0.74f}})
        EXPECT_NEAR(level(c.brass, c.strings) / alone, c.headroom, 0.01) << c.brass << c.strings;
}

TEST(BlockLoop, FlushFadesOutAndInOverTenMillisecondsAtLeast32Samples)
{
    // A fade-out of 441 samples at 44.1 kHz ending at sample 100 of a block, and one of 32
    // samples at 3 kHz ending at sample 10. Three processors play the same note: `steady` is
    // never flushed, `flushed` fades out and in, `unfaded` is flushed alike but skips the fade-in,
    // so the gains are the ratios of the outputs.
    struct Case
    {
        double rate;
        int length, firstBlock;
    };
    for (const auto& c : {Case {44100.0, 441, 341}, Case {3000.0, 32, 22}})
    {
        VynAudioProcessor steady, flushed, unfaded;
        for (auto* p : {&steady, &flushed, &unfaded})
        {
            setUpSteadyTone(*p);
            p->prepareToPlay(c.rate, 512);
            startTestSignal(*p);
        }
        ProcessorProbe::flushRequested(flushed) = true;
        ProcessorProbe::flushRequested(unfaded) = true;
        const auto reference = render(steady, {c.firstBlock, 512});
        const auto out = render(flushed, {c.firstBlock, 512});
        render(unfaded, {c.firstBlock, 512});
        EXPECT_EQ(ProcessorProbe::fadeOutLength(flushed), c.length) << c.rate;
        ASSERT_GT(peakOf(reference.left), 0.05f);

        // Fade-out gains length/length ... 1/length, then silence to the end of the block.
        const auto len = static_cast<size_t>(c.length);
        EXPECT_LT(largestDeviation(out.left, reference.left, 0, len,
                                   [&](size_t n)
                                   { return static_cast<float>(c.length - static_cast<int>(n)) / c.length; }),
                  1.0e-6f)
            << c.rate;
        const auto blockEnd = static_cast<size_t>(c.firstBlock + 512);
        for (size_t n = len; n < blockEnd; ++n)
        {
            ASSERT_EQ(out.left[n], 0.0f) << c.rate << " sample " << n;
            ASSERT_EQ(out.right[n], 0.0f) << c.rate << " sample " << n;
        }

        // The flush stopped the note. A new one in the next block fades in from gain 0, rising by
        // 1/length per sample.
        EXPECT_EQ(ProcessorProbe::fadeInLength(flushed), c.length);
        ProcessorProbe::fadeInRemaining(unfaded) = 0;
        const auto fadingIn = render(flushed, {512}, 2, noteOn(64));
        const auto plain = render(unfaded, {512}, 2, noteOn(64));
        ASSERT_GT(peakOf(plain.left), 0.01f);
        EXPECT_EQ(fadingIn.left[0], 0.0f);
        EXPECT_LT(largestDeviation(fadingIn.left, plain.left, 0, len + 1,
                                   [&](size_t n) { return static_cast<float>(n) / c.length; }),
                  1.0e-6f)
            << c.rate;
        EXPECT_EQ(fadingIn.left.back(), plain.left.back());
    }
}

TEST(BlockLoop, FlushClearsKeysAndSnapsTheGlides)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    render(p, {64});
    ProcessorProbe::heldKeys(p)[60] = ProcessorProbe::latchedKeys(p)[61] = ProcessorProbe::sustainedKeys(p)[62] = true;
    ProcessorProbe::heldKeyCount(p) = 1;
    setParam(p, "SYNTH_VCF_CUTOFF", 9.0f);
    ProcessorProbe::flushRequested(p) = true;
    render(p, {512, 512});
    EXPECT_FALSE(ProcessorProbe::heldKeys(p)[60] || ProcessorProbe::latchedKeys(p)[61] ||
                 ProcessorProbe::sustainedKeys(p)[62]);
    EXPECT_EQ(ProcessorProbe::heldKeyCount(p), 0);
    EXPECT_EQ(ProcessorProbe::vcfCutoffSmoother(p).current, 9.0f);
    EXPECT_EQ(ProcessorProbe::fadeOutRemaining(p), 0);
}

TEST(BlockLoop, SecondFlushRequestDuringTheFadeOutIsDropped)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    ProcessorProbe::flushRequested(p) = true;
    render(p, {100});
    EXPECT_EQ(ProcessorProbe::fadeOutRemaining(p), 380);

    ProcessorProbe::flushRequested(p) = true;
    render(p, {100});
    EXPECT_FALSE(ProcessorProbe::flushRequested(p).load());
    EXPECT_EQ(ProcessorProbe::fadeOutRemaining(p), 280);

    // Once the fade has run out, the flush is done and no second one follows.
    render(p, {512, 512});
    EXPECT_EQ(ProcessorProbe::fadeOutRemaining(p), 0);
    EXPECT_EQ(ProcessorProbe::fadeInRemaining(p), 0);
}

TEST(BlockLoop, SleepsAfterSixteenSilentBlocksAndOnlySoundSourcesWakeIt)
{
    auto asleep = []
    {
        auto p = std::make_unique<VynAudioProcessor>();
        p->prepareToPlay(48000.0, 256);
        renderBlocks(*p, 16, 256);
        EXPECT_FALSE(ProcessorProbe::sleeping(*p));
        renderBlocks(*p, 1, 256);
        EXPECT_TRUE(ProcessorProbe::sleeping(*p));
        return p;
    };

    // Parameter changes, even key hold, do not wake it, and while asleep the snapshot is skipped.
    {
        auto p = asleep();
        const float attack = ProcessorProbe::synthParams(*p).egAttack;
        setParam(*p, "KEY_HOLD", 1.0f);
        setParam(*p, "SYNTH_EG_ATTACK", 9.0f);
        renderBlocks(*p, 4, 256);
        EXPECT_TRUE(ProcessorProbe::sleeping(*p));
        EXPECT_EQ(ProcessorProbe::synthParams(*p).egAttack, attack);
        EXPECT_FALSE(ProcessorProbe::keyHoldOn(*p).load());
    }

    // A MIDI event wakes it in the same block.
    {
        auto p = asleep();
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 10);
        p->processBlock(buffer, midi);
        EXPECT_FALSE(ProcessorProbe::sleeping(*p));
    }

    // So does a queued on-screen note, which the block then dispatches.
    {
        auto p = asleep();
        int start1, size1, start2, size2;
        ProcessorProbe::uiNoteFifo(*p).prepareToWrite(1, start1, size1, start2, size2);
        ASSERT_EQ(size1, 1);
        ProcessorProbe::uiNoteBuffer(*p)[start1][0] = 0x90;
        ProcessorProbe::uiNoteBuffer(*p)[start1][1] = 60;
        ProcessorProbe::uiNoteBuffer(*p)[start1][2] = 100;
        ProcessorProbe::uiNoteFifo(*p).finishedWrite(1);
        renderBlocks(*p, 1, 256);
        EXPECT_FALSE(ProcessorProbe::sleeping(*p));
        EXPECT_EQ(ProcessorProbe::uiNoteFifo(*p).getNumReady(), 0);
    }

    // And a flush request, a held pedal or a held key.
    {
        auto p = asleep();
        ProcessorProbe::flushRequested(*p) = true;
        renderBlocks(*p, 1, 256);
        EXPECT_FALSE(ProcessorProbe::sleeping(*p));
        EXPECT_GT(ProcessorProbe::fadeOutRemaining(*p), 0);
    }
    {
        auto p = asleep();
        ProcessorProbe::sustainPedalDown(*p) = true;
        renderBlocks(*p, 1, 256);
        EXPECT_FALSE(ProcessorProbe::sleeping(*p));
    }
    {
        auto p = asleep();
        ProcessorProbe::heldKeyCount(*p) = 1;
        renderBlocks(*p, 1, 256);
        EXPECT_FALSE(ProcessorProbe::sleeping(*p));
    }
}

TEST(BlockLoop, SoundingOutputKeepsTheProcessorAwake)
{
    // A short note with a fast release: without echoes the processor falls asleep soon after the
    // voice ends; with the echo's repeats still sounding it stays awake.
    auto afterShortNote = [](float delayMix)
    {
        auto p = std::make_unique<VynAudioProcessor>();
        setUpSteadyTone(*p);
        // The other sections play on at volume 0 and end with the note.
        setParam(*p, "BRASS_OUTPUT", 1.0f);
        setParam(*p, "STRINGS_OUTPUT", 1.0f);
        setParam(*p, "BRASS_VOLUME", 0.0f);
        setParam(*p, "STRINGS_VOLUME", 0.0f);
        setParam(*p, "SYNTH_EG_RELEASE", 0.0f);
        setParam(*p, "DELAY_MIX", delayMix);
        setParam(*p, "DELAY_FEEDBACK", 9.0f);
        setParam(*p, "DELAY_TIME", 0.3f);
        playShortNoteAndWait(*p);
        return p;
    };
    EXPECT_TRUE(ProcessorProbe::sleeping(*afterShortNote(0.0f)));
    const auto echoing = afterShortNote(10.0f);
    EXPECT_FALSE(ProcessorProbe::sleeping(*echoing));
    EXPECT_EQ(ProcessorProbe::silentBlockCount(*echoing), 0);
}

TEST(BlockLoop, ASectionSwitchedOffLetsItsNotesEndAndTheProcessorSleep)
{
    // Every section takes the note; one of them has its output switched off, the others play at
    // volume 0. Once the note is released, the silent section's voices must end like the others.
    const char* const outputs[] = {"SYNTH_OUTPUT", "BRASS_OUTPUT", "STRINGS_OUTPUT"};
    for (const char* off : outputs)
    {
        SCOPED_TRACE(off);
        auto p = std::make_unique<VynAudioProcessor>();
        setUpSteadyTone(*p);
        for (const char* output : outputs)
            setParam(*p, output, output == off ? 0.0f : 1.0f);
        for (const char* volume : {"SYNTH_VOLUME", "BRASS_VOLUME", "STRINGS_VOLUME"})
            setParam(*p, volume, 0.0f);
        for (const char* release : {"SYNTH_EG_RELEASE", "BRASS_EG_RELEASE", "STRINGS_RELEASE"})
            setParam(*p, release, 0.0f);
        playShortNoteAndWait(*p);
        EXPECT_FALSE(ProcessorProbe::synthEngine(*p).anyVoiceSounding());
        EXPECT_FALSE(ProcessorProbe::brassEngine(*p).anyVoiceActive());
        EXPECT_FALSE(ProcessorProbe::stringsEngine(*p).anyVoiceActive());
        EXPECT_TRUE(ProcessorProbe::sleeping(*p));
    }
}

TEST(BlockLoop, ANoteReleasedUnheardEndsNoLaterThanHeard)
{
    // One section takes a note with a slow release, heard or with its output off. Unheard, the
    // synthesizer and the strings end it at once; the brass runs out silently what it holds.
    struct Section
    {
        const char* output;
        const char* release;
        bool (*active)(const VynAudioProcessor&);
        bool endsAtOnce;
    };
    const Section sections[] = {
        {"SYNTH_OUTPUT", "SYNTH_EG_RELEASE",
         [](const VynAudioProcessor& p) { return ProcessorProbe::synthEngine(p).anyVoiceSounding(); }, true},
        {"BRASS_OUTPUT", "BRASS_EG_RELEASE",
         [](const VynAudioProcessor& p) { return ProcessorProbe::brassEngine(p).anyVoiceActive(); }, false},
        {"STRINGS_OUTPUT", "STRINGS_RELEASE",
         [](const VynAudioProcessor& p) { return ProcessorProbe::stringsEngine(p).anyVoiceActive(); }, true}};
    for (const auto& section : sections)
    {
        SCOPED_TRACE(section.output);
        int endBlock[2] = {-1, -1};
        for (int heard = 0; heard < 2; ++heard)
        {
            auto p = std::make_unique<VynAudioProcessor>();
            setUpSteadyTone(*p);
            for (const char* output : {"SYNTH_OUTPUT", "BRASS_OUTPUT", "STRINGS_OUTPUT"})
                setParam(*p, output, 0.0f);
            setParam(*p, section.output, heard != 0 ? 1.0f : 0.0f);
            setParam(*p, section.release, 3.0f);
            p->prepareToPlay(48000.0, 256);
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
            render(*p, {256}, 2, midi);
            renderBlocks(*p, 40, 256);
            ASSERT_TRUE(section.active(*p));
            juce::MidiBuffer release;
            release.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
            render(*p, {256}, 2, release);
            for (int block = 0; block < 2000 && endBlock[heard] < 0; ++block)
            {
                renderBlocks(*p, 1, 256);
                if (!section.active(*p))
                    endBlock[heard] = block;
            }
        }
        EXPECT_GT(endBlock[1], 10);
        EXPECT_GE(endBlock[0], 0);
        EXPECT_LE(endBlock[0], section.endsAtOnce ? 0 : endBlock[1]);
    }
}

TEST(BlockLoop, OutputIsClampedToTwoAndNonFiniteSamplesBecomeZero)
{
    VynAudioProcessor p;
    setUpSteadyTone(p);
    p.prepareToPlay(48000.0, 512);
    startTestSignal(p);

    // A DC blocker state far out of range drives its output past the clamp.
    ProcessorProbe::dcBlocker(p).z1[0] = 50.0f;
    const auto loud = render(p, {64});
    EXPECT_EQ(loud.left.front(), 2.0f);
    EXPECT_LE(peakOf(loud.left), 2.0f);

    // A non-finite state gives 0 for that sample and clears the state, so the tone carries on.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        ProcessorProbe::dcBlocker(p).z1[0] = ProcessorProbe::dcBlocker(p).z1[1] = bad;
        const auto out = render(p, {256});
        EXPECT_EQ(out.left.front(), 0.0f);
        EXPECT_EQ(out.right.front(), 0.0f);
        for (size_t n = 0; n < out.left.size(); ++n)
            ASSERT_TRUE(std::isfinite(out.left[n]) && std::isfinite(out.right[n])) << n;
        EXPECT_GT(peakOf(out.left, 128), 0.05f);
    }
}

// The output's 5 Hz DC blocker takes a held offset away and leaves nothing of it behind: its
// poles sit so close to 1 that rounding in its states, were they kept in float, would come back
// as a wandering offset of some thousandths.
TEST(BlockLoop, DcBlockerLeavesNoOffsetOfAHeldOneBehind)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    setParam(p, "MASTER_CONSOLE", 0.0f);
    ProcessorProbe::consoleStage(p).consoleMix = 0.0f; // the console out of the way from the first sample

    constexpr int block = 480;
    constexpr int blocks = 100; // 1 s
    std::vector<float> left(block), right(block);
    double sum = 0.0, squares = 0.0;
    int counted = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int n = 0; n < block; ++n)
        {
            const double t = static_cast<double>(b * block + n) / 48000.0;
            left[static_cast<size_t>(n)] = right[static_cast<size_t>(n)] =
                static_cast<float>(0.5 + 0.3 * std::sin(2.0 * 3.141592653589793 * 440.0 * t));
        }
        p.processOutputStage(left.data(), right.data(), block, 1.0f);
        if (b < 75)
            continue; // the step's own settling is long over after 0.75 s
        for (int n = 0; n < block; ++n)
        {
            sum += left[static_cast<size_t>(n)];
            squares += static_cast<double>(left[static_cast<size_t>(n)]) * left[static_cast<size_t>(n)];
            ++counted;
        }
    }
    // The last quarter second holds whole periods of the tone: what is left on average is offset.
    const double mean = sum / counted;
    const double rms = std::sqrt(squares / counted);
    ASSERT_GT(rms, 0.01);
    EXPECT_LT(std::abs(mean) / rms, 1e-4);
}

TEST(BlockLoop, MonoOutputRunsTheChainOnceOnTheLeftChannel)
{
    // With an equalizer band boosting, a left channel filtered twice would differ from the
    // stereo render's left channel.
    VynAudioProcessor mono, stereo;
    Render m, s;
    for (auto* p : {&mono, &stereo})
    {
        setUpSteadyTone(*p);
        p->prepareToPlay(48000.0, 256);
        p->getEditorLink().setEqualizerBand(2, VynDSP::FilterType::Bell, 650.0f, 9.0f, 1.0f, true);
    }
    startTestSignal(mono, 256, 1);
    startTestSignal(stereo, 256, 2);
    m = renderBlocks(mono, 8, 256, 1);
    s = renderBlocks(stereo, 8, 256, 2);

    ASSERT_GT(peakOf(s.left), 0.05f);
    for (size_t n = 0; n < m.left.size(); ++n)
        ASSERT_EQ(m.left[n], s.left[n]) << n;
}

TEST(BlockLoop, RackStageAppliesItsGainAlsoOversampledAndIsSkippedWhileLocked)
{
    for (float oversampling : {0.0f, 1.0f, 3.0f})
    {
        VynAudioProcessor p;
        setUpSteadyTone(p);
        setParam(p, "OVERSAMPLING", oversampling);
        setParam(p, "FX_RACK_ON", 1.0f);
        setParam(p, "FX_RACK_OUT_VOL", 0.0f);
        p.prepareToPlay(48000.0, 256);
        EXPECT_EQ(ProcessorProbe::rackOversamplingIndex(p), static_cast<int>(oversampling));
        startTestSignal(p, 256);
        // The rack's output gain of 0 silences everything after it.
        EXPECT_LT(peakOf(render(p, {256}).left), 1.0e-6f) << oversampling;

        // While the message thread holds the rack lock, the dry signal passes.
        {
            const juce::SpinLock::ScopedLockType lock(ProcessorProbe::rackLock(p));
            render(p, {256, 256, 256});
            EXPECT_GT(peakOf(render(p, {256}).left), 0.05f) << oversampling;
        }
    }
}

TEST(BlockLoop, RackSoftClipBoundsTheRackOutput)
{
    // A loud chord, doubled by the rack's output gain: soft-clipped it never passes 1, unclipped
    // it does.
    auto loudChord = [](bool softClip)
    {
        auto p = std::make_unique<VynAudioProcessor>();
        // The neutral patch of a default record, not the factory "Default" voicing.
        p->applyPresetDataToParameters(VynDSP::PresetData());
        setUpSteadyTone(*p);
        setParam(*p, "FX_RACK_ON", 1.0f);
        setParam(*p, "FX_RACK_SOFTCLIP", softClip ? 1.0f : 0.0f);
        setParam(*p, "FX_RACK_OUT_VOL", 10.0f);
        setParam(*p, "SYNTH_VOLUME", 10.0f);
        setParam(*p, "SYNTH_VCF_DRIVE", 10.0f);
        p->prepareToPlay(48000.0, 256);
        ProcessorProbe::consoleStage(*p).consoleMix = 0.0f;
        juce::MidiBuffer midi;
        for (int key : {36, 43, 48, 52, 55, 60, 64, 67})
            midi.addEvent(juce::MidiMessage::noteOn(1, key, 1.0f), 0);
        render(*p, {256}, 2, midi);
        renderBlocks(*p, 20, 256);
        // Half the peak-to-peak swing: the DC blocker after the rack shifts an asymmetric
        // clipped wave and bends it a little, but does not widen it.
        const auto out = renderBlocks(*p, 8, 256).left;
        const auto [low, high] = std::minmax_element(out.begin(), out.end());
        return std::make_pair(std::move(p), 0.5f * (*high - *low));
    };
    const auto [clipped, clippedPeak] = loudChord(true);
    EXPECT_LE(clippedPeak, 1.04f);
    EXPECT_GT(clippedPeak, 0.9f);

    const auto [unclipped, unclippedPeak] = loudChord(false);
    EXPECT_GT(unclippedPeak, 1.1f);
    EXPECT_LT(unclipped->getEditorLink().rackClipLevel(), 1.0e-6f);
}

TEST(BlockLoop, JoystickRaisesTheCutoffTargetByIntensity)
{
    VynAudioProcessor p;
    setParam(p, "JOYSTICK_INTENSITY", 10.0f);
    setParam(p, "SYNTH_VCF_CUTOFF", 9.0f);
    p.prepareToPlay(48000.0, 256);
    p.getEditorLink().moveJoystick(0.0f, 1.0f);
    render(p, {64});
    EXPECT_FLOAT_EQ(ProcessorProbe::vcfCutoffSmoother(p).target, 10.0f);
    p.getEditorLink().moveJoystick(0.0f, -0.5f);
    render(p, {64});
    EXPECT_FLOAT_EQ(ProcessorProbe::vcfCutoffSmoother(p).target, 9.0f - 1.1f);
}

TEST(BlockLoop, KeyHoldSwitchLatchesHeldKeysAndReleasesThemWhenOff)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    ProcessorProbe::heldKeys(p)[60] = true;
    ProcessorProbe::heldKeyCount(p) = 1;
    setParam(p, "KEY_HOLD", 1.0f);
    render(p, {64});
    EXPECT_TRUE(ProcessorProbe::latchedKeys(p)[60]);
    EXPECT_TRUE(ProcessorProbe::keyHoldOn(p).load());
    EXPECT_TRUE(ProcessorProbe::shaperStepEngine(p).holdActive);

    // Switched off with key 60 still down: every other key gets a note-off, 60 stays latched off.
    ProcessorProbe::shaperStepEngine(p).noteCount = 3;
    ProcessorProbe::shaperStepEngine(p).currentStep = 5;
    const int brassKeys[] = {60, 0, 64, 127};
    for (int key : brassKeys) // each takes the next voice
        ProcessorProbe::brassEngine(p).noteOn(key, 1.0f, VynDSP::BrassParams {}, 1);
    setParam(p, "KEY_HOLD", 0.0f);
    render(p, {64});
    EXPECT_FALSE(ProcessorProbe::latchedKeys(p)[60]);
    EXPECT_FALSE(ProcessorProbe::keyHoldOn(p).load());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ProcessorProbe::brassEngine(p).voice(i).noteHeld, i == 0) << brassKeys[i];
    EXPECT_EQ(ProcessorProbe::shaperStepEngine(p).noteCount, 0);
    EXPECT_EQ(ProcessorProbe::shaperStepEngine(p).currentStep, 0);
}

// A preset's pattern reaches the engine at the next block, with its own settings for that block;
// an index past the list is dropped.
TEST(BlockLoop, RequestedPatternIsInstalledAtTheNextBlockAndOutOfRangeIndicesAreDropped)
{
    VynAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    VynDSP::SequencePreset pattern;
    pattern.mix = 0.25f;
    pattern.levels[3] = 0.5f;
    ProcessorProbe::shaperStepEngine(p).patterns.assign(2, pattern);
    auto& seq = p.getEditorLink().sequencer();

    seq.requestPattern(1);
    EXPECT_EQ(seq.pattern(), 1);
    EXPECT_EQ(seq.level(3), 0.5f);
    render(p, {64});
    EXPECT_EQ(ProcessorProbe::shaperStepEngine(p).currentPatternIndex, 1);
    EXPECT_EQ(ProcessorProbe::shaperStepEngine(p).levels[3], 0.5f);
    EXPECT_EQ(ProcessorProbe::shaperStepEngine(p).mix, 0.25f);

    seq.requestPattern(2);
    render(p, {64});
    EXPECT_EQ(seq.pattern(), 1);
    EXPECT_EQ(ProcessorProbe::shaperStepEngine(p).currentPatternIndex, 1);
}

TEST(BlockLoop, NoteSoundsFromTheSampleOfItsEvent)
{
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
    EXPECT_GT(ProcessorProbe::blockPeak(p), 1.0e-4f);
}

TEST(BlockLoop, BlocksAllocateNothing)
{
    VynAudioProcessor p;
    setParam(p, "OVERSAMPLING", 2.0f);
    setParam(p, "FX_RACK_ON", 1.0f);
    setUpSteadyTone(p);
    p.prepareToPlay(48000.0, 512);
    startTestSignal(p);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 5);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 300);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 600); // beyond the block
    int start1, size1, start2, size2;
    ProcessorProbe::uiNoteFifo(p).prepareToWrite(1, start1, size1, start2, size2);
    ProcessorProbe::uiNoteBuffer(p)[start1][0] = 0x90;
    ProcessorProbe::uiNoteBuffer(p)[start1][1] = 64;
    ProcessorProbe::uiNoteBuffer(p)[start1][2] = 90;
    ProcessorProbe::uiNoteFifo(p).finishedWrite(1);
    ProcessorProbe::flushRequested(p) = true;

    orvelin::test::ScopedAllocationGuard guard;
    for (int b = 0; b < 4; ++b)
        p.processBlock(buffer, midi);
    EXPECT_EQ(guard.allocations(), 0);
}
