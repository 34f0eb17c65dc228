#pragma once

// Argument parsing and WAV and PNG writing shared by the orvelin-cli commands.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvelin::cli
{

// A finite number within [low, high] written as plain decimal text.
inline bool parseNumber(const juce::String& text, double low, double high, double& out)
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

inline bool parseWhole(const juce::String& text, double low, double high, int& out)
{
    double v = 0.0;
    if (!parseNumber(text, low, high, v) || v != std::floor(v))
        return false;
    out = static_cast<int>(v);
    return true;
}

inline juce::File argumentFile(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// The messages every command gives for the same fault.
inline juce::String unknownOption(const juce::String& name)
{
    return "unknown option \"" + name + "\"";
}

// Whether args[i] starts a `--name value` pair of one of the command's `known` options: empty
// when it does, else what is wrong. An option the command does not know is named as unknown
// even as the last word, where its missing value would otherwise be blamed.
inline juce::String optionProblem(const juce::StringArray& args, int i, const juce::StringArray& known)
{
    const auto& name = args[i];
    if (!name.startsWith("--"))
        return "unexpected argument \"" + name + "\"";
    if (!known.contains(name))
        return unknownOption(name);
    if (i + 1 >= args.size())
        return "missing value for " + name;
    return {};
}

// A file the command is to read, shown in messages as `shownAs`: empty when it is one, else why
// not. A folder is named as a folder, not as missing.
inline juce::String inputFileProblem(const juce::File& file, const juce::String& shownAs,
                                     const juce::String& kind = "file")
{
    if (file.isDirectory())
        return shownAs + " is a folder, not a file";
    if (!file.existsAsFile())
        return "no such " + kind + ": " + shownAs;
    return {};
}

// A file the command is to write: refused when it is a folder, which replacing would delete
// (an empty one) or fail on after all the work (a full one).
inline juce::String outputFileProblem(const juce::File& file)
{
    if (file.isDirectory())
        return "cannot write " + file.getFullPathName() + ": it is a folder";
    return {};
}

// The finished temporary file moved over its target. The move deletes what stands there first,
// an empty folder included, so a folder is never replaced.
inline bool replaceTarget(juce::TemporaryFile& temporary)
{
    return outputFileProblem(temporary.getTargetFile()).isEmpty() && temporary.overwriteTargetFileWithTemporary();
}

// Written to a temporary file that replaces the target only when complete.
inline bool writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::TemporaryFile temporary(file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
            return false;
    }
    return replaceTarget(temporary);
}

struct Levels
{
    double rmsDb = -200.0; // -200 for silence
    float peak = 0.0f;
};

// RMS over all channels and peak of the first `length` samples.
inline Levels measureLevels(const juce::AudioBuffer<float>& audio, int length)
{
    double sumSquares = 0.0;
    Levels levels;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
        {
            const float x = audio.getSample(c, i);
            sumSquares += static_cast<double>(x) * x;
            levels.peak = std::max(levels.peak, std::abs(x));
        }
    const double count = static_cast<double>(length) * audio.getNumChannels();
    const double rms = count > 0.0 ? std::sqrt(sumSquares / count) : 0.0;
    if (rms > 0.0)
        levels.rmsDb = 20.0 * std::log10(rms);
    return levels;
}

// Written to a temporary file that replaces the target only when complete.
inline bool writeFileAtomically(const juce::File& file, const juce::MemoryBlock& data)
{
    juce::TemporaryFile temporary(file);
    return temporary.getFile().replaceWithData(data.getData(), data.getSize()) && replaceTarget(temporary);
}

// Written to a temporary file that replaces the target only when complete.
inline bool writePng(const juce::Image& image, const juce::File& file)
{
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream out(temporary.getFile());
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return replaceTarget(temporary);
}

} // namespace orvelin::cli
