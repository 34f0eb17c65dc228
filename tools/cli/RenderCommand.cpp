// `orvelin-cli render`: plays a held chord or a standard MIDI file through the real processor,
// headless, optionally from a saved plug-in state and a preset file and with parameters set,
// and writes the result as a 32-bit float WAV file. The last line printed is
//   RESULT xrt=<audio seconds per wall-clock second of the render loop> rms_db=<..> peak=<..>

#include "ChainOption.h"
#include "CliSupport.h"
#include "MidiFileCheck.h"
#include "OfflineRender.h"
#include "ProcessorOptions.h"
#include "presets/PresetFiles.h"
#include "presets/PresetXml.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

// Turns command-line arguments into one offline performance: option text becomes an Options value,
// the notes become a MidiBuffer of absolute sample positions, and a processor made by the
// plug-in's own factory plays them in fixed-size blocks. Arguments and the MIDI file are checked
// before the processor exists, and the processor is fully set up before it is prepared. One sample
// rate serves the MIDI positions, the preparation and the WAV file, so the three must stay in
// step. Each rendered block goes to the level meter and, with --out, to the WAV writer; the RESULT
// line is printed after both have finished.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace render_command
{
namespace
{
constexpr double tailSeconds = 2.0;
// Bounds --seconds and the length worked out from a MIDI file. At the highest accepted rate it
// gives 3600 * 384000 = 1,382,400,000 samples, which still fits the int sample positions used in
// the render loop; raising either limit needs that sum checked again.
constexpr double maxSeconds = 3600.0;
constexpr double defaultChordSeconds = 3.0;

// The parsed command line, with the values that hold when an option is absent. A negative number,
// an empty File or an empty String means "not given", which works because the parser accepts no
// such number.
struct Options
{
    int notes = 4;
    juce::File midiFile;
    double seconds = -1.0;
    double rate = orvelin::cli::renderDefaultRate;
    int block = orvelin::cli::renderBlockSize;
    juce::File stateFile;
    // Negative rather than 0 for "not given", since 0 is itself a program that can be selected.
    int program = -1;
    juce::File presetFile;
    // Kept as text: whether it is a chain number or a file is settled later by
    // resolveChainArgument.
    juce::String chain;
    // Kept in command-line order and applied in that order, so when an ID is repeated the last
    // value given is the one that stays.
    juce::Array<orvelin::cli::ParameterSetting> settings;
    double dice = -1.0; // below 0: no throw
    juce::File outFile;
};

using orvelin::cli::argumentFile;
using orvelin::cli::parseNumber;
using orvelin::cli::parseWhole;

// Returns an error message, empty when the arguments are good.
juce::String parseOptions(const juce::StringArray& args, Options& options)
{
    // A new option needs an entry here as well as a branch in the chain below.
    static const juce::StringArray known {"--notes",   "--midi",   "--seconds", "--rate", "--block", "--state",
                                          "--program", "--preset", "--chain",   "--set",  "--dice",  "--out"};
    // Needed because options.notes starts at 4: an explicit "--notes 4" could not otherwise be
    // told from the default when --midi is also present.
    bool notesGiven = false;
    for (int i = 0; i < args.size(); ++i)
    {
        if (const auto problem = orvelin::cli::optionProblem(args, i, known); problem.isNotEmpty())
            return problem;
        const auto& name = args[i];
        // Steps onto the value, so that the loop's own increment then lands on the next option
        // name. Every option here takes exactly one value; a plain flag would have to be handled
        // before this line.
        const auto value = args[++i];
        if (name == "--notes")
        {
            if (!parseWhole(value, 1, orvelin::cli::maxChordNotes, options.notes))
                return "--notes takes a whole number from 1 to " + juce::String(orvelin::cli::maxChordNotes);
            notesGiven = true;
        }
        else if (name == "--midi")
        {
            options.midiFile = argumentFile(value);
            if (const auto problem = orvelin::cli::inputFileProblem(options.midiFile, value, "MIDI file");
                problem.isNotEmpty())
                return problem;
        }
        else if (name == "--seconds")
        {
            if (!parseNumber(value, 0.001, maxSeconds, options.seconds))
                return "--seconds takes a length from 0.001 to 3600";
        }
        else if (name == "--rate")
        {
            if (!parseNumber(value, 8000.0, 384000.0, options.rate))
                return "--rate takes a sample rate from 8000 to 384000";
        }
        else if (name == "--block")
        {
            if (!parseWhole(value, 1, 65536, options.block))
                return "--block takes a whole number from 1 to 65536";
        }
        else if (name == "--state")
        {
            options.stateFile = argumentFile(value);
            if (const auto problem = orvelin::cli::inputFileProblem(options.stateFile, value, "state file");
                problem.isNotEmpty())
                return problem;
        }
        else if (name == "--program")
        {
            if (!parseWhole(value, 0, 1.0e6, options.program))
                return "--program takes a program number from 0";
        }
        else if (name == "--preset")
        {
            options.presetFile = argumentFile(value);
            if (const auto problem = orvelin::cli::inputFileProblem(options.presetFile, value, "preset file");
                problem.isNotEmpty())
                return problem;
        }
        else if (name == "--chain")
            options.chain = value;
        else if (name == "--set")
        {
            orvelin::cli::ParameterSetting setting;
            // Splits the text and checks the number. Whether the ID exists and the value lies in
            // its range is checked by applySetting, as that takes a live processor.
            if (!orvelin::cli::parseSetting(value, setting))
                return "--set takes ID=VALUE with a number, got \"" + value + "\"";
            options.settings.add(setting);
        }
        else if (name == "--dice")
        {
            if (const auto error = orvelin::cli::parseDiceAmount(value, options.dice); error.isNotEmpty())
                return error;
        }
        else if (name == "--out")
        {
            options.outFile = argumentFile(value);
            if (const auto problem = orvelin::cli::outputFileProblem(options.outFile); problem.isNotEmpty())
                return problem;
        }
        else
        {
            return orvelin::cli::unknownOption(name);
        }
    }
    // Checked after the loop so that the two options are refused in either order.
    if (notesGiven && options.midiFile != juce::File())
        return "--notes and --midi exclude each other";
    return {};
}

// All tracks of a MIDI file merged, at sample positions for the rate; the time of its last
// event goes to `lengthSeconds`. Empty when read, else why not.
juce::String readMidiFile(const juce::File& file, double rate, juce::MidiBuffer& midi, double& lengthSeconds)
{
    // Far more than any song needs: a larger file is refused before it is read whole.
    constexpr juce::int64 maxMidiFileBytes = 200 * 1024 * 1024;
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return stream.getStatus().getErrorMessage();
    // The size comes from the stream, before any of the content is held in memory.
    if (stream.getTotalLength() > maxMidiFileBytes)
        return "larger than a MIDI file can be";
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes);
    // Has to come before JUCE's reader, which accepts some damaged files without reporting them.
    if (const auto problem = orvelin::cli::midiFileProblem(bytes.getData(), bytes.getSize()); problem.isNotEmpty())
        return problem;
    // The false means the stream reads straight from bytes without a copy, so bytes must outlive
    // it.
    juce::MemoryInputStream input(bytes, false);
    juce::MidiFile midiFile;
    if (!midiFile.readFrom(input))
        return "not a standard MIDI file";
    // Timestamps are in ticks until this call, which works the file's tempo events into them. It
    // must therefore run before the loop, which drops the meta events that carry the tempo.
    midiFile.convertTimestampTicksToSeconds();
    lengthSeconds = 0.0;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* event : *midiFile.getTrack(t))
        {
            const auto& message = event->message;
            // Skipped before the length is measured, so an end-of-track marker placed long after
            // the last note does not lengthen the render. A file with nothing but such events
            // leaves the length at 0.
            if (message.isMetaEvent() || message.isSysEx())
                continue;
            const double when = std::max(0.0, message.getTimeStamp());
            lengthSeconds = std::max(lengthSeconds, when);
            // MidiBuffer keeps its events sorted by position, so adding track after track merges
            // them. An event at 1.5 s and 48000 Hz lands on sample 72000.
            midi.addEvent(message, static_cast<int>(std::llround(when * rate)));
        }
    return {};
}

// Prints to stderr, leaving stdout to the RESULT line, and returns the exit code so that callers
// can write "return fail(...)".
int fail(const juce::String& message)
{
    std::cerr << "orvelin-cli render: " << message << "\n";
    return 2;
}
} // namespace
} // namespace render_command

// The limits and default lengths that come from constants are streamed in, so the text follows
// them when they change; the other numbers are written out and need editing by hand.
void printRenderUsage(std::ostream& out)
{
    using namespace render_command;
    out << "usage: orvelin-cli render [--notes N | --midi FILE] [--seconds S] [--rate R] [--block B]\n"
           "                          [--state FILE] [--program N] [--preset FILE] [--chain N|FILE]\n"
           "                          [--set ID=VALUE]...\n"
           "                          [--dice AMOUNT] [--out FILE]\n"
           "  --notes N      hold a chord of N notes (1.."
        << orvelin::cli::maxChordNotes
        << ", default 4), never released: stacked Cmaj7 shapes from MIDI 36 up\n"
           "  --midi FILE    play a standard MIDI file instead (all tracks merged; meta and SysEx events skipped)\n"
           "  --seconds S    the length: S seconds exactly (0.001.."
        << maxSeconds
        << "); no tail is added, and a MIDI file's events after S\n"
           "                 are not played. Without --seconds: "
        << defaultChordSeconds
        << " s for the chord; for a MIDI file, the time of its\n"
           "                 last event plus a "
        << tailSeconds << " s tail for the release (at most " << maxSeconds
        << " s in all)\n"
           "  --rate R       sample rate in hertz (default 48000)\n"
           "  --block B      block size in samples (default 512)\n"
           "  --state FILE   restore a saved plug-in state first\n"
           "  --program N    then select program N as a host does (0 = \"Default\"; see orvelin-cli presets)\n"
           "  --preset FILE  then apply a preset file (.vynpreset or ORVELIN_PRESET XML)\n"
           "  --chain N|FILE then apply effect chain N (1..39, see orvelin-cli chains) or a .vynfx file\n"
           "  --set ID=VALUE set a parameter in its own range (float value, choice index, bool 0/1)\n"
           "  --dice AMOUNT  then throw the editor's dice once (the dice button throws 0.18)\n"
           "  --out FILE     write the audio as a 32-bit float WAV\n"
           "The last line printed is RESULT xrt=<audio seconds per wall-clock second> rms_db=<..> peak=<..>\n";
}

int runRenderCommand(const juce::StringArray& args)
{
    using namespace render_command;
    Options options;
    if (const auto error = parseOptions(args, options); error.isNotEmpty())
        return fail(error);

    juce::MidiBuffer midi;
    double seconds = options.seconds;
    if (options.midiFile != juce::File())
    {
        double length = 0.0;
        if (const auto problem = readMidiFile(options.midiFile, options.rate, midi, length); problem.isNotEmpty())
            return fail("cannot read MIDI file " + options.midiFile.getFullPathName() + ": " + problem);
        // A last event at 10 s gives 12 s; one at 3599 s gives 3600 s, as the cap cuts the tail
        // short.
        if (seconds < 0.0)
            seconds = std::min(length + tailSeconds, maxSeconds);
    }
    else
    {
        if (seconds < 0.0)
            seconds = defaultChordSeconds;
        // The -1 asks for no note-offs, so the chord sounds until the render ends.
        midi = orvelin::cli::chordMidi(options.notes, -1);
    }

    // Owns the processor until the function returns; the pointer from the cast below is borrowed
    // and must not be deleted.
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    auto* processor = dynamic_cast<VynAudioProcessor*>(created.get());
    if (processor == nullptr)
        return fail("the plug-in did not create its processor");

    // The state first, then the program, then the preset, then the settings and the dice, all before preparation so
    // they hold from the first sample.
    if (options.stateFile != juce::File())
    {
        if (const auto error = orvelin::cli::restoreStateFile(*processor, options.stateFile); error.isNotEmpty())
            return fail(error);
    }
    if (options.program >= 0)
    {
        // The parser could only apply a broad upper limit, as the number of programs is known once
        // the processor exists.
        if (options.program >= processor->getNumPrograms())
            return fail("no program " + juce::String(options.program) + " (the list holds " +
                        juce::String(processor->getNumPrograms()) + ")");
        processor->setCurrentProgram(options.program);
    }
    if (options.presetFile != juce::File())
    {
        // Applied as the application applies an imported preset, over the defaults (or the state).
        const auto element = VynDSP::PresetFiles::readXmlFile(options.presetFile);
        // The null test comes first because isPresetElement is handed the dereferenced element.
        if (element == nullptr || !VynDSP::PresetXml::isPresetElement(*element))
            return fail("not a preset file: " + options.presetFile.getFullPathName());
        VynDSP::PresetData preset;
        VynDSP::PresetXml::fromXml(*element, preset);
        processor->applyPresetDataToParameters(preset);
    }
    if (options.chain.isNotEmpty())
    {
        VynUI::FXChainPreset chain;
        if (const auto error = orvelin::cli::resolveChainArgument(options.chain, chain); error.isNotEmpty())
            return fail(error);
        orvelin::cli::applyChain(*processor, chain);
    }
    // The first setting refused ends the command, before the WAV writer has been created.
    for (const auto& setting : options.settings)
        if (const auto error = orvelin::cli::applySetting(*processor, setting); error.isNotEmpty())
            return fail(error);
    // An amount of 0 still counts as a throw; the negative default is what skips it.
    if (options.dice >= 0.0)
        processor->mutateCurrentPreset(static_cast<float>(options.dice));

    const int block = options.block;
    // Rounded up, so a fraction of a sample counts as a whole one.
    const auto totalSamples = static_cast<int>(std::ceil(seconds * options.rate));
    // Division rounding up: 3 s at 48000 Hz is 144000 samples, and (144000 + 511) / 512 gives 282
    // blocks. The first 281 cover 143872 samples, so 128 are kept from the last.
    const int numBlocks = (totalSamples + block - 1) / block;
    orvelin::cli::prepareForRender(*processor, options.rate, block);

    // Written and measured block by block, so a render of any length takes the same memory; the
    // file replaces the one named only once it is complete.
    std::unique_ptr<orvelin::cli::StreamingWavWriter> wav;
    if (options.outFile != juce::File())
    {
        wav = std::make_unique<orvelin::cli::StreamingWavWriter>(options.outFile, options.rate, 2);
        if (wav->status().failed())
            return orvelin::cli::writeFailed("render", wav->status());
    }

    // Two channels, matching the stereo output set by prepareForRender and the channel count given
    // to the writer.
    juce::AudioBuffer<float> buffer(2, block);
    // Holds the current block's events, moved to positions relative to its start. Reused from
    // block to block; renderBlock clears it first.
    juce::MidiBuffer scratch;
    orvelin::cli::LevelMeter meter;
    std::chrono::steady_clock::duration renderTime {};
    for (int b = 0; b < numBlocks; ++b)
    {
        // The clock covers renderBlock alone, so metering and disk writes do not count against the
        // speed reported.
        const auto started = std::chrono::steady_clock::now();
        // Always renders a full block, the last included, so the processor sees the size it was
        // prepared for. The event at sample 72000 falls in block 140, which starts at 71680, and
        // is passed on at offset 320.
        orvelin::cli::renderBlock(*processor, buffer, midi, b * block, scratch);
        renderTime += std::chrono::steady_clock::now() - started;
        // The last block may run past the length asked for; what lies beyond is not kept.
        const int kept = std::min(block, totalSamples - b * block);
        // Takes the kept count too, so the reported levels describe the same samples as the file.
        meter.add(buffer, kept);
        if (wav != nullptr && !wav->write(buffer, kept))
            return orvelin::cli::writeFailed("render", wav->status());
    }
    const double wallSeconds = std::chrono::duration<double>(renderTime).count();
    processor->releaseResources();

    // A failure here returns before RESULT is printed, so with --out that line also tells a script
    // that the file was completed.
    if (wav != nullptr)
        if (const auto written = wav->finish(); written.failed())
            return orvelin::cli::writeFailed("render", written);

    const auto levels = meter.levels();
    // Three seconds of audio rendered in 0.05 s gives 60. The test avoids dividing by zero when
    // the clock measured no time.
    const double xrt = wallSeconds > 0.0 ? seconds / wallSeconds : 0.0;
    std::printf("RESULT xrt=%.2f rms_db=%.2f peak=%.6f\n", xrt, levels.rmsDb, static_cast<double>(levels.peak));
    return 0;
}
