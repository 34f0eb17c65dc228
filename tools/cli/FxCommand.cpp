// `orvelin-cli fx`: runs an audio file, an impulse or a sine through one slot of the real effect
// rack at a chosen module type and writes the result as a 32-bit float WAV file. The rack runs
// as the processor runs it: at the rate times the oversampling factor, through the same kind of
// oversampler, with its output gain at unity and its soft clip on. The oversampler's latency is
// taken off, so the output lines up with the input. The last line printed is
//   RESULT type=<n> rate=<host rate> rack_rate=<rate the module ran at> rms_db=<..> peak=<..>

#include "CliSupport.h"
#include "dsp/effects/rack/FXRackEngine.h"
#include "processor/ParameterCatalogue.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

// Turns the arguments into an Options, fills a stereo buffer from the one chosen source, and
// drives it through rack slot 0 a sample at a time before writing and measuring it. parseOptions
// has to succeed first, because readInput relies on exactly one source being set and on the rate
// being filled in. The buffers stay at the host rate; only the rack, between the oversampler's up
// and down steps, runs at the higher one. Each failure goes through fail() and returns 2, and the
// RESULT line appears only once the file is written.
void printFxUsage(std::ostream& out)
{
    out << "usage: orvelin-cli fx --type N [--p1..--p5 V] [--parallel] [--rate R] [--oversampling 1|2|4|8]\n"
           "                      (--in FILE | --impulse SECONDS | --sine HZ --seconds S) --out FILE\n"
           "  --type N          module type 0..44 (the slot type list; 16, the empty slot, is refused)\n"
           "  --p1..--p5 V      knob values 0..10 (default: the slot parameters' defaults; P5 is MIX)\n"
           "  --parallel        run the slot on the parallel bus (its output is added to the dry input)\n"
           "  --rate R          sample rate of --impulse and --sine (default 48000); a file keeps its own\n"
           "  --oversampling F  rack oversampling factor 1, 2, 4 or 8 (default 1)\n"
           "  --in FILE         audio file to process (mono is played on both channels)\n"
           "  --impulse S       a unit impulse followed by silence, S seconds in all\n"
           "  --sine HZ         a sine at -6 dBFS, with --seconds S\n"
           "  --out FILE        32-bit float stereo WAV to write\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace fx_command
{
namespace
{
// Also keeps sample counts within an int: an hour at the highest accepted rate, 384000, is
// 1,382,400,000 samples.
constexpr double maxSeconds = 3600.0;
constexpr double defaultRate = 48000.0;
constexpr float sineLevel = 0.5f; // -6 dBFS leaves the soft clip out of a plain sine
// The oversampler is prepared for this many host samples, so no block passed to it may be longer.
constexpr int blockSize = 512;

// A negative number means the option was not given. The checks after parsing depend on this, and
// it works because no accepted value is below zero; type 0 is a real type, so 0 could not serve as
// the mark.
struct Options
{
    int type = -1;
    float knobs[5] {};
    bool parallel = false;
    double rate = -1.0;
    int oversampling = 1;
    juce::File inFile;
    double impulseSeconds = -1.0;
    double sineHz = -1.0;
    double seconds = -1.0;
    juce::File outFile;
};

// Returns an error message, empty on success. Ranges are checked as each option is read, but rules
// between options wait until the loop is over, so the order of the words does not matter. A
// repeated option replaces its earlier value.
juce::String parseOptions(const juce::StringArray& args, Options& options)
{
    for (int k = 0; k < 5; ++k)
    {
        // The defaults are those of slot 0, the slot the command runs; a knob missing from the
        // catalogue starts at 5, the middle of its range.
        const auto* row = VynDSP::ParameterCatalogue::find("FX_SLOT_0_P" + std::to_string(k + 1));
        options.knobs[k] = row != nullptr ? row->defaultValue : 5.0f;
    }
    // Options that take a value. --parallel takes none, so it is handled before optionProblem,
    // which would otherwise call it unknown.
    static const juce::StringArray known {"--type", "--p1",      "--p2",           "--p3", "--p4",
                                          "--p5",   "--rate",    "--oversampling", "--in", "--impulse",
                                          "--sine", "--seconds", "--out"};
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& name = args[i];
        if (name == "--parallel")
        {
            options.parallel = true;
            continue;
        }
        if (const auto problem = orvelin::cli::optionProblem(args, i, known); problem.isNotEmpty())
            return problem;
        // optionProblem has made sure that this word exists. The step here passes over the value,
        // and the loop's own step then reaches the next option.
        const auto value = args[++i];
        double number = 0.0;
        if (name == "--type")
        {
            if (!orvelin::cli::parseWhole(value, 0, VynDSP::FX_NUM_TYPES - 1, options.type))
                return "--type takes a module type from 0 to " + juce::String(VynDSP::FX_NUM_TYPES - 1);
        }
        else if (name.length() == 4 && name.startsWith("--p") && name[3] >= '1' && name[3] <= '5')
        {
            // The digit picks the knob: "--p3" has '3' at index 3, and '3' - '1' gives knobs[2].
            if (!orvelin::cli::parseNumber(value, 0.0, 10.0, number))
                return name + " takes a knob value from 0 to 10";
            options.knobs[name[3] - '1'] = static_cast<float>(number);
        }
        else if (name == "--rate")
        {
            if (!orvelin::cli::parseNumber(value, 8000.0, 384000.0, options.rate))
                return "--rate takes a sample rate from 8000 to 384000";
        }
        else if (name == "--oversampling")
        {
            int factor = 0;
            // A power of two shares no bit with the number below it: 4 & 3 is 0, while 6 & 5 is 4
            // and is refused.
            if (!orvelin::cli::parseWhole(value, 1, 8, factor) || (factor & (factor - 1)) != 0)
                return "--oversampling takes 1, 2, 4 or 8";
            options.oversampling = factor;
        }
        else if (name == "--in")
        {
            options.inFile = orvelin::cli::argumentFile(value);
            // The message shows the path as it was typed, not the full path it resolves to.
            if (const auto problem = orvelin::cli::inputFileProblem(options.inFile, value, "audio file");
                problem.isNotEmpty())
                return problem;
        }
        else if (name == "--impulse")
        {
            if (!orvelin::cli::parseNumber(value, 0.001, maxSeconds, options.impulseSeconds))
                return "--impulse takes a length from 0.001 to 3600 seconds";
        }
        else if (name == "--sine")
        {
            if (!orvelin::cli::parseNumber(value, 1.0, 192000.0, options.sineHz))
                return "--sine takes a frequency from 1 to 192000 Hz";
        }
        else if (name == "--seconds")
        {
            if (!orvelin::cli::parseNumber(value, 0.001, maxSeconds, options.seconds))
                return "--seconds takes a length from 0.001 to 3600";
        }
        else if (name == "--out")
        {
            options.outFile = orvelin::cli::argumentFile(value);
            if (const auto problem = orvelin::cli::outputFileProblem(options.outFile); problem.isNotEmpty())
                return problem;
        }
        else
        {
            return orvelin::cli::unknownOption(name);
        }
    }

    if (options.type < 0)
        return "--type is required";
    const auto* row = VynDSP::fxModuleInfo(options.type);
    // The number parser lets 16 through, so the empty slot is refused here, ahead of the check for
    // modules not built, to get its own message.
    if (options.type == VynDSP::FX_EMPTY)
        return "type 16 is the empty slot; choose a module type";
    if (row == nullptr || !row->built)
        return "type " + juce::String(options.type) + " (" + (row != nullptr ? row->typeName : "?") +
               ") is not built yet";
    // The shortest accepted impulse is 0.001 s and the lowest sine 1 Hz, so above zero means
    // given.
    const int sources = (options.inFile != juce::File() ? 1 : 0) + (options.impulseSeconds > 0.0 ? 1 : 0) +
                        (options.sineHz > 0.0 ? 1 : 0);
    if (sources != 1)
        return "give exactly one of --in, --impulse and --sine";
    // Comparing the two flags refuses either option alone, so --seconds beside --impulse is an
    // error too.
    if ((options.sineHz > 0.0) != (options.seconds > 0.0))
        return "--sine and --seconds go together";
    // This has to come before the default rate is filled in; afterwards a rate that was given
    // could not be told from one that was not.
    if (options.inFile != juce::File() && options.rate > 0.0)
        return "--rate applies to --impulse and --sine; a file plays at its own rate";
    if (options.rate < 0.0)
        options.rate = defaultRate;
    // Checked against the final rate: at the default 48000, a sine of 24000 Hz is refused and
    // 23999 passes.
    if (options.sineHz >= options.rate / 2.0)
        return "--sine must be below half the sample rate";
    if (options.outFile == juce::File())
        return "--out is required";
    return {};
}

// Fills audio with two channels and sets rate to the rate they run at, generated or read from the
// file. Returns an error message, empty on success.
juce::String readInput(const Options& options, juce::AudioBuffer<float>& audio, double& rate)
{
    if (options.inFile == juce::File())
    {
        rate = options.rate;
        const double seconds = options.impulseSeconds > 0.0 ? options.impulseSeconds : options.seconds;
        // Rounded up, so a part sample counts as a whole one: 0.001 s at 44100 is 44.1 and gives
        // 45. The smallest length and rate still give at least 8 samples, so x[0] exists.
        const auto n = static_cast<int>(std::ceil(seconds * rate));
        audio.setSize(2, n);
        audio.clear();
        for (int c = 0; c < 2; ++c)
        {
            auto* x = audio.getWritePointer(c);
            if (options.impulseSeconds > 0.0)
                x[0] = 1.0f;
            else
                for (int i = 0; i < n; ++i)
                    x[i] = sineLevel * static_cast<float>(
                                           std::sin(2.0 * juce::MathConstants<double>::pi * options.sineHz * i / rate));
        }
        return {};
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.inFile));
    if (reader == nullptr)
        return "cannot read audio file " + options.inFile.getFullPathName();
    rate = reader->sampleRate;
    // Written as a negated range so that a rate that is not a number is refused too.
    if (!(rate >= 8000.0 && rate <= 384000.0) || reader->numChannels < 1)
        return "unsupported audio file (rate or channels): " + options.inFile.getFullPathName();
    // Compared as a double before the length is narrowed to int below, so a huge file cannot wrap
    // round to a small count.
    if (static_cast<double>(reader->lengthInSamples) > maxSeconds * rate)
        return "audio file longer than an hour: " + options.inFile.getFullPathName();
    // An empty file is refused as the sample matcher refuses it, rather than "processed" into
    // another empty file.
    if (reader->lengthInSamples <= 0)
        return "audio file holds no samples: " + options.inFile.getFullPathName();
    const auto n = static_cast<int>(reader->lengthInSamples);
    audio.setSize(2, n);
    audio.clear();
    // The right channel is asked for only when the file has one; a mono file gets its copy in the
    // next step. Channels past the second are not used.
    if (!reader->read(&audio, 0, n, 0, true, reader->numChannels > 1))
        return "cannot read audio file " + options.inFile.getFullPathName();
    if (reader->numChannels == 1)
        audio.copyFrom(1, 0, audio, 0, 0, n);
    // Float files can hold NaN or infinity, and one such value reaching the output would spoil the
    // RMS sum, so the input is searched before the rack runs.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(audio.getSample(c, i)))
                return "audio file holds values that are not finite: " + options.inFile.getFullPathName();
    return {};
}

// Goes to the error stream, which leaves standard output to the RESULT line.
int fail(const juce::String& message)
{
    std::cerr << "orvelin-cli fx: " << message << "\n";
    return 2;
}
} // namespace
} // namespace fx_command

int runFxCommand(const juce::StringArray& args)
{
    using namespace fx_command;
    Options options;
    if (const auto error = parseOptions(args, options); error.isNotEmpty())
        return fail(error);

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    if (const auto error = readInput(options, audio, rate); error.isNotEmpty())
        return fail(error);

    // One slot of the rack at the type, prepared as the processor's preparation routine does.
    const double rackRate = rate * options.oversampling;
    auto rack = std::make_unique<VynDSP::FXRackEngine>();
    // The slot's type, bus and knobs are in place before it is prepared and reset. Preparation
    // takes the rack rate, not the file's: 48000 at factor 4 means 192000.
    rack->rackOn = true;
    rack->sampleRate = rackRate;
    auto& slot = rack->slots[0];
    slot.enabled = true;
    slot.type = options.type;
    slot.parallel = options.parallel;
    for (int k = 0; k < 5; ++k)
        slot.params[k] = options.knobs[k];
    const auto type = static_cast<VynDSP::FXType>(options.type);
    rack->prepareSlotDSP(0, type, rackRate);
    rack->resetSlotDSP(0, type);
    rack->preparedType[0] = options.type;

    // Stays null at factor 1; the blocks then go to the rack directly and the latency is 0.
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int latency = 0;
    if (options.oversampling > 1)
    {
        // The oversampler takes the number of doublings, not the factor: 8 becomes 3.
        const auto exponent = static_cast<size_t>(std::log2(options.oversampling));
        oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
            2, exponent, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler->initProcessing(blockSize);
        // The filters are not asked for a whole-sample latency, so it is rounded to the nearest
        // host sample; the output can sit up to half a sample off the input.
        latency = static_cast<int>(std::lround(oversampler->getLatencyInSamples()));
    }

    // The input, then enough silence to bring the delayed end out of the oversampler.
    const int length = audio.getNumSamples();
    juce::AudioBuffer<float> work(2, length + latency);
    work.clear();
    for (int c = 0; c < 2; ++c)
        work.copyFrom(c, 0, audio, c, 0, length);

    rack->unpackAudioSlotOrder();
    for (int start = 0; start < work.getNumSamples(); start += blockSize)
    {
        // The last block takes what is left: 1300 samples run as 512, 512 and 276.
        const int n = std::min(blockSize, work.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block(work.getArrayOfWritePointers(), 2, static_cast<size_t>(start),
                                           static_cast<size_t>(n));
        // With an oversampler this is a view of its own buffer, four times as long as the block at
        // factor 4; without one it is the block itself, so the rack writes straight into work.
        auto up = oversampler != nullptr ? oversampler->processSamplesUp(block) : block;
        float* l = up.getChannelPointer(0);
        float* r = up.getChannelPointer(1);
        for (size_t i = 0; i < up.getNumSamples(); ++i)
            rack->process(l[i], r[i]);
        // Reads back the buffer the rack has just changed, so it must follow the whole inner loop;
        // it writes the result over the same stretch of work.
        if (oversampler != nullptr)
            oversampler->processSamplesDown(block);
    }
    // Skips the delay and keeps the input's length: with 1000 samples and a latency of 5, samples
    // 5 to 1004 of the 1005 are copied.
    for (int c = 0; c < 2; ++c)
        audio.copyFrom(c, 0, work, c, latency, length);

    if (const auto written = orvelin::cli::writeFloatWav(options.outFile, audio, rate); written.failed())
        return fail(written.getErrorMessage());

    // Measured on the trimmed audio, the same samples the file holds. The peak is linear, and
    // silence shows as -200.00 dB.
    const auto levels = orvelin::cli::measureLevels(audio, length);
    std::printf("RESULT type=%d rate=%.0f rack_rate=%.0f rms_db=%.2f peak=%.6f\n", options.type, rate, rackRate,
                levels.rmsDb, static_cast<double>(levels.peak));
    return 0;
}
