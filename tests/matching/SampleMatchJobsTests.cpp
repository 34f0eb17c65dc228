#include "matching/SampleMatchJobs.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "WavFiles.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>

using VynDSP::SampleAnalysisResult;
using VynDSP::SampleMatchJobs;
namespace wav = orvelin::test::wav;

namespace
{
using orvelin::test::plainValue;
using orvelin::test::setPlainValue;
const juce::String unreadable = "Format de fichier non reconnu.";

struct TempFolder
{
    juce::TemporaryFile folder {"match"};
    TempFolder() { folder.getFile().createDirectory(); }
    ~TempFolder() { folder.getFile().deleteRecursively(); }
    juce::File file(const juce::String& name) const { return folder.getFile().getChildFile(name); }
};

SampleMatchJobs::Opening open(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return SampleMatchJobs::readOpening(file, formats);
}

} // namespace

TEST(SampleMatchJobs, ReadsAtMostTwoChannelsAndEightSecondsOfASaneHeader)
{
    TempFolder temp;
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int frames;
        int expectChannels; // -1: refused with expectError
        int expectSamples;
        const char* expectError;
    };
    const Case cases[] = {
        {"long48k", 2, 48000.0, 20 * 48000, 2, 384000, ""},
        {"quad", 4, 16000.0, 16000, 2, 16000, ""},
        {"lowestRate", 1, 8000.0, 800, 1, 800, ""},
        {"highestRate", 1, 768000.0, 1000, 1, 1000, ""},
        {"empty", 1, 44100.0, 0, 1, 0, ""},
        {"tooSlow", 1, 4000.0, 4000, -1, 0, "Unsupported sample rate of 4000 Hz (8 kHz to 768 kHz are accepted)."},
        {"tooFast", 2, 1000000.0, 100, -1, 0, "Unsupported sample rate of 1000000 Hz (8 kHz to 768 kHz are accepted)."},
        // A frame wider than the reader's copy buffer would stall the read for ever.
        {"absurdChannels", 2000, 44100.0, 4, -1, 0, "Format de fichier non reconnu."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each channel holds its own level, so the channels read can be told apart.
        const auto file = wav::write(temp.file(juce::String(c.name) + ".wav"), c.channels, c.rate, c.frames,
                                     [](int channel, double) { return 0.1f * static_cast<float>(channel + 1); });
        const auto opening = open(file);
        EXPECT_EQ(opening.error, juce::String(c.expectError));
        if (c.expectChannels < 0)
        {
            EXPECT_EQ(opening.buffer.getNumSamples(), 0);
            continue;
        }
        EXPECT_EQ(opening.sampleRate, c.rate);
        ASSERT_EQ(opening.buffer.getNumChannels(), c.expectChannels);
        ASSERT_EQ(opening.buffer.getNumSamples(), c.expectSamples);
        for (int ch = 0; ch < c.expectChannels && c.expectSamples > 0; ++ch)
        {
            EXPECT_NEAR(opening.buffer.getSample(ch, 0), 0.1f * static_cast<float>(ch + 1), 1.0e-3f);
            EXPECT_NEAR(opening.buffer.getSample(ch, c.expectSamples - 1), 0.1f * static_cast<float>(ch + 1), 1.0e-3f);
        }
    }

    const auto garbage = temp.file("garbage.wav");
    garbage.replaceWithText("not audio at all");
    EXPECT_EQ(open(garbage).error, unreadable);
    const auto failed = SampleMatchJobs::analyseFile(garbage, *std::make_unique<juce::AudioFormatManager>());
    EXPECT_EQ(failed.getSummary(), "Analysis failed: " + unreadable);
}

// An AIFF claiming no channels once crashed the platform's reader while it was being created
// (a division by zero), taking the application down with a dropped file.
TEST(SampleMatchJobs, AnAiffWithoutChannelsIsRefusedBeforeAnyReaderSeesIt)
{
    const auto file =
        juce::File(ORVELIN_TEST_SOURCE_DIR).getChildFile("fuzz/corpus/audio_file/aiff_no_channels_divides_by_zero.aif");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_FALSE(SampleMatchJobs::headerIsSafeToOpen(file));
    EXPECT_EQ(open(file).error, juce::String(SampleMatchJobs::unreadableMessage));
    EXPECT_TRUE(SampleMatchJobs::headerIsSafeToOpen(
        juce::File(ORVELIN_TEST_SOURCE_DIR).getChildFile("fuzz/corpus/audio_file/tone16.aif")));
}

TEST(SampleMatchJobs, AnUnreadableFileReachesTheCallbackInstalledWhenTheResultArrives)
{
    TempFolder temp;
    const auto garbage = temp.file("garbage.wav");
    garbage.replaceWithText("not audio");
    VynAudioProcessor p;

    // No callback when the job starts: whether anyone listens is decided on the message thread.
    ASSERT_TRUE(p.matchSampleFromFile(garbage));
    std::optional<SampleAnalysisResult> received;
    p.getEditorLink().onSampleMatchComplete([&received](const SampleAnalysisResult& r) { received = r; });
    orvelin::test::runMessagesUntil([&] { return received.has_value(); });
    EXPECT_FALSE(received->success);
    EXPECT_EQ(received->errorMessage, unreadable);
    EXPECT_EQ(ProcessorProbe::lastMatchResult(p).errorMessage, unreadable);

    // A callback cleared before the result arrives (the editor closing) is not called.
    received.reset();
    ProcessorProbe::lastMatchResult(p) = {};
    ASSERT_TRUE(p.matchSampleFromFile(garbage));
    p.getEditorLink().onSampleMatchComplete(nullptr);
    orvelin::test::runMessagesUntil([&] { return ProcessorProbe::lastMatchResult(p).errorMessage.isNotEmpty(); });
    EXPECT_FALSE(received.has_value());

    // A missing file starts nothing.
    EXPECT_FALSE(p.matchSampleFromFile(temp.file("missing.wav")));
}

TEST(SampleMatchJobs, ASuccessWithoutACallbackStillSetsTheParameters)
{
    TempFolder temp;
    // Short and at a low rate, so the whole search runs quickly even under a sanitizer.
    const auto file = wav::write(temp.file("pluck.wav"), 1, 8000.0, 2600, wav::pluckedSaw(220.0));
    VynAudioProcessor p;
    setPlainValue(p, "SYNTH_OUTPUT", 0.0f);
    setPlainValue(p, "SYNTH_VCA_EG_MODE", 1.0f);
    setPlainValue(p, "SYNTH_VCO1_ON", 0.0f);

    ASSERT_TRUE(p.matchSampleFromFile(file));
    orvelin::test::runMessagesUntil([&] { return ProcessorProbe::lastMatchResult(p).success; });
    const auto r = ProcessorProbe::lastMatchResult(p);
    EXPECT_GT(r.testsRun, 0);
    EXPECT_EQ(plainValue(p, "SYNTH_OUTPUT"), 1.0f);
    EXPECT_EQ(plainValue(p, "SYNTH_VCA_EG_MODE"), 0.0f);
    EXPECT_EQ(plainValue(p, "SYNTH_VCO1_ON"), 1.0f);
    EXPECT_EQ(plainValue(p, "SYNTH_VCO1_WAVE"), static_cast<float>(r.vco1Wave));
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), r.filterCutoff, 0.01f);
    EXPECT_NEAR(plainValue(p, "SYNTH_EG_DECAY"), r.envDecay, 0.01f);
}

TEST(SampleMatchJobs, DestroyingTheProcessorWhileAJobRunsIsClean)
{
    TempFolder temp;
    // A full-size search (seconds of work), so the job is still running when the processor goes.
    const auto file = wav::write(temp.file("long.wav"), 2, 44100.0, 97020, wav::pluckedSaw(220.0));
    const auto garbage = temp.file("garbage.wav");
    garbage.replaceWithText("not audio");

    bool called = false;
    auto p = std::make_unique<VynAudioProcessor>();
    p->getEditorLink().onSampleMatchComplete([&called](const SampleAnalysisResult&) { called = true; });
    ASSERT_TRUE(p->matchSampleFromFile(file));
    // This one has finished and posted its result before the processor goes.
    ASSERT_TRUE(p->matchSampleFromFile(garbage));
    juce::Thread::sleep(200);
    p.reset();

    orvelin::test::runMessageLoopFor(300);
    EXPECT_FALSE(called);
}
