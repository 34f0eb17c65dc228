// `orvelin-cli analyze --in FILE`: runs the sample analysis on an audio file, headless, and
// prints its summary line and then
//   RESULT success=<0|1> note=<n> pitch_hz=<..> wave=<n> cutoff=<..> attack=<..> decay=<..>
//          sustain=<..> release=<..> sub=<..> width=<..>
// Exit code 0 for a completed analysis, 1 for a failed one (silent or too short), 2 for bad
// arguments or an unreadable file.

#include "CliSupport.h"
#include "matching/AudioSampleMatcher.h"
#include "matching/SampleMatchJobs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <memory>

void printAnalyzeUsage(std::ostream& out)
{
    out << "usage: orvelin-cli analyze --in FILE\n"
           "  --in FILE  an audio file to analyse as the sample matcher does (its first 8 s are read)\n"
           "Prints the analysis summary, then RESULT success=<0|1> note=<n> pitch_hz=<..> wave=<n> cutoff=<..>\n"
           "attack=<..> decay=<..> sustain=<..> release=<..> sub=<..> width=<..>. Exits 0 for a completed\n"
           "analysis, 1 for a failed one (silent or too short), 2 for bad arguments or an unreadable file.\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace analyze_command
{
namespace
{
// The matcher listens to the opening of a file; a long recording adds time, not information.
constexpr double maxSeconds = 8.0;
// Headers can claim anything. JUCE 7's WAV and AIFF readers never finish reading a file whose
// frame is larger than their read buffer (32770 channels of 16 bits), and a claimed rate sizes
// the buffer of the first 8 seconds: both are held to what real recordings use.
constexpr unsigned int maxChannels = 64;
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = 768000.0;

int fail(const juce::String& message)
{
    std::cerr << "orvelin-cli analyze: " << message << " (usage: orvelin-cli analyze --in FILE)\n";
    return 2;
}
} // namespace
} // namespace analyze_command

int runAnalyzeCommand(const juce::StringArray& args)
{
    using namespace analyze_command;
    juce::File input;
    for (int i = 0; i < args.size(); ++i)
    {
        if (const auto problem = orvelin::cli::optionProblem(args, i, {"--in"}); problem.isNotEmpty())
            return fail(problem);
        input = orvelin::cli::argumentFile(args[++i]);
    }
    if (input == juce::File())
        return fail("--in FILE is required");
    if (const auto problem = orvelin::cli::inputFileProblem(input, input.getFullPathName()); problem.isNotEmpty())
        return fail(problem);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    if (!VynDSP::SampleMatchJobs::headerIsSafeToOpen(input))
        return fail("not a readable audio file: " + input.getFullPathName());
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(input));
    if (reader == nullptr || !(reader->sampleRate >= minSampleRate && reader->sampleRate <= maxSampleRate) ||
        reader->numChannels == 0 || reader->numChannels > maxChannels)
        return fail("not a readable audio file: " + input.getFullPathName());

    const auto length = static_cast<int>(
        std::min<juce::int64>(reader->lengthInSamples, static_cast<juce::int64>(maxSeconds * reader->sampleRate)));
    const int channels = static_cast<int>(std::min<unsigned int>(2, reader->numChannels));
    juce::AudioBuffer<float> buffer(std::max(1, channels), std::max(0, length));
    buffer.clear();
    if (length > 0 && !reader->read(&buffer, 0, length, 0, true, channels > 1))
        return fail("could not read " + input.getFullPathName());

    const auto result = VynDSP::AudioSampleMatcher::analyze(buffer, reader->sampleRate, false);
    std::cout << result.getSummary() << "\n";
    char line[512];
    std::snprintf(line, sizeof(line),
                  "RESULT success=%d note=%d pitch_hz=%.2f wave=%d cutoff=%.2f attack=%.2f decay=%.2f sustain=%.2f "
                  "release=%.2f sub=%.2f width=%.3f",
                  result.success ? 1 : 0, result.midiNote, static_cast<double>(result.detectedPitchHz), result.vco1Wave,
                  static_cast<double>(result.filterCutoff), static_cast<double>(result.envAttack),
                  static_cast<double>(result.envDecay), static_cast<double>(result.envSustain),
                  static_cast<double>(result.envRelease), static_cast<double>(result.subLevel),
                  static_cast<double>(result.stereoWidth));
    std::cout << line << std::endl;
    return result.success ? 0 : 1;
}
