// The audio-file path of sample matching under the fuzzer: the file handed to
// matchSampleFromFile (its worker opens it through the basic formats and reports back), and the
// file decoded as the match reads it (at most the first 8 seconds, channels 0 and 1) and
// analysed. Headers may lie about rate, channels, length and chunk sizes.

#include "FuzzSupport.h"
#include "matching/SampleMatchJobs.h"

#include "matching/AudioSampleMatcher.h"

#include <gtest/gtest.h>

using namespace orvelin::fuzz;

namespace
{
// Processor seconds an input may cost, the match's threads included: a plain build's slowest
// seed input costs about 1.5. The sanitizers run the search many times slower, ThreadSanitizer
// most; a match that finishes is all this target asks of them.
#if defined(__SANITIZE_THREAD__)
constexpr double cpuSecondsPerInput = 400.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double cpuSecondsPerInput = 120.0;
#else
constexpr double cpuSecondsPerInput = 20.0;
#endif

// The file read as a sample-match job reads it (SampleMatchJobs::readOpening: at most two
// channels and the first eight seconds, never a buffer sized by a lying header), then analysed.
// What the opening holds is checked too: `bounds` names a read that broke its limits.
VynDSP::SampleAnalysisResult readAndAnalyse(const juce::File& file, juce::String& bounds)
{
    using VynDSP::SampleMatchJobs;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opening = SampleMatchJobs::readOpening(file, formats);
    if (opening.error.isNotEmpty())
    {
        VynDSP::SampleAnalysisResult result;
        result.errorMessage = opening.error;
        return result;
    }
    const auto& buffer = opening.buffer;
    if (!(opening.sampleRate >= SampleMatchJobs::minSampleRate && opening.sampleRate <= SampleMatchJobs::maxSampleRate))
        bounds = "an opening read at " + juce::String(opening.sampleRate) + " Hz";
    else if (buffer.getNumChannels() > SampleMatchJobs::maxChannelsRead ||
             buffer.getNumSamples() > SampleMatchJobs::maxSeconds * opening.sampleRate + 1.0 ||
             static_cast<juce::int64>(buffer.getNumSamples()) > file.getSize() * 8)
        bounds = "an opening of " + juce::String(buffer.getNumChannels()) + " channels and " +
                 juce::String(buffer.getNumSamples()) + " frames";
    return VynDSP::AudioSampleMatcher::analyze(buffer, opening.sampleRate, false);
}

juce::String resultIsFinite(const VynDSP::SampleAnalysisResult& r)
{
    for (float v : {r.detectedPitchHz, r.filterCutoff, r.envAttack, r.envDecay, r.envSustain, r.envRelease, r.subLevel,
                    r.stereoWidth})
        if (!std::isfinite(v))
            return "analysis result holds a non-finite value: " + r.getSummary();
    return {};
}
} // namespace

TEST(AudioFileFuzz, SampleMatchFile)
{
    orvelin::test::ScopedTemporaryHome home;
    auto processor = orvelin::test::createPreparedProcessor(48000.0, 128);
    std::optional<VynDSP::SampleAnalysisResult> reported;
    processor->getEditorLink().onSampleMatchComplete([&](const VynDSP::SampleAnalysisResult& r) { reported = r; });
    VynDSP::SampleAnalysisResult analysed;
    juce::String bounds;
    int count = 0;

    fuzzTarget(
        "audio_file", 30, cpuSecondsPerInput, 1024.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            const char first = input.getSize() > 0 ? static_cast<const char*>(input.getData())[0] : '\0';
            // The extension the header claims, so each format's reader sees its own files.
            const auto file = home.folder().getChildFile(first == 'F' ? "input.aif" : "input.wav");
            file.getSiblingFile(first == 'F' ? "input.wav" : "input.aif").deleteFile();
            writeBytes(file, input);

            reported.reset();
            // However long the match takes on this machine: one that works for ever trips the
            // harness's count of processor time, one that waits for ever CTest's timeout.
            if (++count % 4 == 0 && processor->matchSampleFromFile(file))
                orvelin::test::runMessagesUntil([&] { return reported.has_value(); });
            bounds.clear();
            analysed = readAndAnalyse(file, bounds);
            return {analysed.success, analysed.success ? analysed.getSummary() : analysed.errorMessage};
        },
        [&](const juce::MemoryBlock&, const Outcome& outcome) -> juce::String
        {
            if (bounds.isNotEmpty())
                return bounds;
            if (count % 4 == 0 && !reported)
                return "the match reported nothing";
            if (reported && !reported->success && reported->errorMessage.isEmpty())
                return "a failed match without its message";
            if (!outcome.accepted && analysed.errorMessage.isEmpty())
                return "a failed analysis without its message";
            auto failure = resultIsFinite(analysed);
            return failure.isNotEmpty() ? failure : processorStillSound(*processor);
        });
}

// Writes the program-written seeds: short tones in the formats and layouts the reader meets.
TEST(AudioFileFuzz, WriteProgramSeeds)
{
    if (std::getenv("ORVELIN_FUZZ_WRITE_CORPUS") == nullptr)
        GTEST_SKIP() << "set ORVELIN_FUZZ_WRITE_CORPUS=1 to rewrite the program-written seeds";
    auto folder = juce::File(ORVELIN_TEST_SOURCE_DIR).getChildFile("fuzz/corpus/audio_file");
    folder.createDirectory();
    struct Seed
    {
        const char* name;
        bool aiff;
        double rate;
        int channels;
        int bits;
        double seconds;
    };
    for (const auto& seed :
         {Seed {"tone16.wav", false, 22050.0, 1, 16, 0.3}, Seed {"tone24st.wav", false, 16000.0, 2, 24, 0.25},
          Seed {"tone32f.wav", false, 11025.0, 1, 32, 0.4}, Seed {"tone16.aif", true, 22050.0, 2, 16, 0.2}})
    {
        const int frames = static_cast<int>(seed.rate * seed.seconds);
        juce::AudioBuffer<float> tone(seed.channels, frames);
        for (int ch = 0; ch < seed.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                tone.setSample(
                    ch, i,
                    0.5f *
                        std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f * static_cast<float>(i / seed.rate)) *
                        std::exp(-3.0f * static_cast<float>(i / seed.rate)));
        auto file = folder.getChildFile(seed.name);
        file.deleteFile();
        std::unique_ptr<juce::AudioFormat> format;
        if (seed.aiff)
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
            stream.release(), seed.rate, static_cast<unsigned int>(seed.channels), seed.bits, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(tone, 0, frames);
    }
}
