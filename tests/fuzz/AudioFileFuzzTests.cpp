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
constexpr double secondsPerInput = 20.0;
constexpr double maxSeconds = 8.0;

// What the match reads of a file: the first 8 seconds, never more frames than the file's bytes
// can hold (a lying header must not size the buffer), at a rate an analysis can use, and no
// more channels than recordings have: JUCE 7's WAV and AIFF readers loop for ever on a frame
// larger than their read buffer (hang_32770_channels.aif in the corpus).
VynDSP::SampleAnalysisResult readAndAnalyse(const juce::File& file)
{
    VynDSP::SampleAnalysisResult result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(
        VynDSP::SampleMatchJobs::headerIsSafeToOpen(file) ? formats.createReaderFor(file) : nullptr);
    if (reader == nullptr)
    {
        result.errorMessage = "Could not read the audio file";
        return result;
    }
    if (!(reader->sampleRate >= 1000.0 && reader->sampleRate <= 768000.0) || reader->numChannels == 0 ||
        reader->numChannels > 64)
    {
        result.errorMessage = "Unsupported audio format";
        return result;
    }
    const auto byFile = file.getSize() * 8; // no codec packs a frame into less than a bit
    const auto frames =
        std::min({reader->lengthInSamples, static_cast<juce::int64>(maxSeconds * reader->sampleRate), byFile});
    const int channels = static_cast<int>(std::min<unsigned int>(2, reader->numChannels));
    juce::AudioBuffer<float> buffer(std::max(1, channels), static_cast<int>(std::max<juce::int64>(0, frames)));
    buffer.clear();
    if (frames > 0)
        reader->read(&buffer, 0, static_cast<int>(frames), 0, true, channels > 1);
    return VynDSP::AudioSampleMatcher::analyze(buffer, reader->sampleRate, false);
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
    processor->onSampleMatchComplete = [&](const VynDSP::SampleAnalysisResult& r) { reported = r; };
    VynDSP::SampleAnalysisResult analysed;
    int count = 0;

    fuzzTarget(
        "audio_file", 30, secondsPerInput, 1024.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            const char first = input.getSize() > 0 ? static_cast<const char*>(input.getData())[0] : '\0';
            // The extension the header claims, so each format's reader sees its own files.
            const auto file = home.folder().getChildFile(first == 'F' ? "input.aif" : "input.wav");
            file.getSiblingFile(first == 'F' ? "input.wav" : "input.aif").deleteFile();
            writeBytes(file, input);

            reported.reset();
            if (++count % 4 == 0 && processor->matchSampleFromFile(file))
                for (int waited = 0; !reported && waited < 10000; waited += 5)
                    orvelin::test::runMessageLoopFor(5);
            analysed = readAndAnalyse(file);
            return {analysed.success, analysed.success ? analysed.getSummary() : analysed.errorMessage};
        },
        [&](const juce::MemoryBlock&, const Outcome& outcome) -> juce::String
        {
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
