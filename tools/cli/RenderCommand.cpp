// `orvelin-cli render`: plays a chord or a MIDI file through the instrument on the default
// program and writes the result as a WAV file.

#include "OfflineRender.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{

constexpr double tailSeconds = 2.0;
constexpr double maxSeconds = 3600.0;

int renderUsage()
{
    std::cerr << "usage: orvelin-cli render [--notes N] [--seconds S] [--rate R] [--midi file.mid] [--out file.wav]\n"
                 "  --notes N     chord of N notes (1.."
              << orvelin::cli::maxChordNotes
              << ", default 4) when no MIDI file is given\n"
                 "  --seconds S   length in seconds (default 3 for a chord, the file plus 2 s for MIDI)\n"
                 "  --rate R      sample rate in hertz (default 48000)\n"
                 "  --midi FILE   play a standard MIDI file instead of a chord\n"
                 "  --out FILE    WAV file to write (default render.wav)\n";
    return 2;
}

struct Options
{
    int notes = 4;
    double seconds = -1.0;
    double rate = orvelin::cli::renderDefaultRate;
    juce::File midiFile;
    juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile("render.wav");
};

bool parseNumber(const juce::String& text, double low, double high, double& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.+-eE"))
        return false;
    const double v = trimmed.getDoubleValue();
    if (!std::isfinite(v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Returns an error message, empty when the arguments are good.
juce::String parseOptions(const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& name = args[i];
        if (i + 1 >= args.size())
            return "missing value for " + name;
        const auto value = args[++i];
        double number = 0.0;
        if (name == "--notes")
        {
            if (!parseNumber(value, 1, orvelin::cli::maxChordNotes, number) || number != std::floor(number))
                return "--notes takes a whole number from 1 to " + juce::String(orvelin::cli::maxChordNotes);
            options.notes = static_cast<int>(number);
        }
        else if (name == "--seconds")
        {
            if (!parseNumber(value, 0.01, maxSeconds, number))
                return "--seconds takes a length from 0.01 to 3600";
            options.seconds = number;
        }
        else if (name == "--rate")
        {
            if (!parseNumber(value, 8000.0, 384000.0, number))
                return "--rate takes a sample rate from 8000 to 384000";
            options.rate = number;
        }
        else if (name == "--midi")
        {
            options.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            if (!options.midiFile.existsAsFile())
                return "no such MIDI file: " + value;
        }
        else if (name == "--out")
        {
            options.outFile = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        }
        else
        {
            return "unknown option " + name;
        }
    }
    return {};
}

// All tracks of a MIDI file merged, placed at sample positions for the rate; the length of the
// file in seconds goes to `lengthSeconds`.
bool readMidiFile(const juce::File& file, double rate, juce::MidiBuffer& midi, double& lengthSeconds)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midiFile;
    if (!stream.openedOk() || !midiFile.readFrom(stream))
        return false;
    midiFile.convertTimestampTicksToSeconds();
    lengthSeconds = 0.0;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* event : *midiFile.getTrack(t))
        {
            const auto& message = event->message;
            if (message.isMetaEvent() || message.isSysEx())
                continue;
            const double when = std::max(0.0, message.getTimeStamp());
            lengthSeconds = std::max(lengthSeconds, when);
            midi.addEvent(message, static_cast<int>(std::llround(when * rate)));
        }
    return true;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // Written to a temporary file that replaces the target only when complete.
    juce::TemporaryFile temporary(file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(audio.getNumChannels()), 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace

int runRenderCommand(const juce::StringArray& args)
{
    if (args.contains("--help") || args.contains("-h"))
        return renderUsage();
    Options options;
    if (const auto error = parseOptions(args, options); error.isNotEmpty())
    {
        std::cerr << "orvelin-cli render: " << error << "\n";
        return renderUsage();
    }

    juce::MidiBuffer midi;
    double seconds = options.seconds;
    if (options.midiFile != juce::File())
    {
        double length = 0.0;
        if (!readMidiFile(options.midiFile, options.rate, midi, length))
        {
            std::cerr << "orvelin-cli render: cannot read MIDI file " << options.midiFile.getFullPathName() << "\n";
            return 1;
        }
        if (seconds < 0.0)
            seconds = std::min(length + tailSeconds, maxSeconds);
    }
    else
    {
        if (seconds < 0.0)
            seconds = 3.0;
        // The chord is held for three quarters of the render and then released into its tail.
        midi = orvelin::cli::chordMidi(options.notes, static_cast<int>(seconds * 0.75 * options.rate));
    }

    const int block = orvelin::cli::renderBlockSize;
    const auto totalSamples = static_cast<int>(std::ceil(seconds * options.rate));
    const int numBlocks = (totalSamples + block - 1) / block;

    VynAudioProcessor processor;
    orvelin::cli::prepareForRender(processor, options.rate, block);

    juce::AudioBuffer<float> audio(2, numBlocks * block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer scratch;
    for (int b = 0; b < numBlocks; ++b)
    {
        orvelin::cli::renderBlock(processor, buffer, midi, b * block, scratch);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom(c, b * block, buffer, c, 0, block);
    }
    processor.releaseResources();
    audio.setSize(2, totalSamples, true);

    if (!writeWav(options.outFile, audio, options.rate))
    {
        std::cerr << "orvelin-cli render: cannot write " << options.outFile.getFullPathName() << "\n";
        return 1;
    }
    const float peak = std::max(audio.getMagnitude(0, 0, totalSamples), audio.getMagnitude(1, 0, totalSamples));
    std::cout << "wrote " << options.outFile.getFullPathName() << ": " << totalSamples << " samples at " << options.rate
              << " Hz, peak " << juce::Decibels::gainToDecibels(peak, -120.0f) << " dBFS\n";
    return 0;
}
