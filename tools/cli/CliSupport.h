#pragma once

// Argument parsing and WAV and PNG writing shared by the orvelin-cli commands.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include "files/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <iostream>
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

// What the command says when a file could not be written: the file and the reason.
inline juce::Result cannotWrite(const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail("cannot write " + file.getFullPathName() + ": " + reason);
}

// A failed write: the command's message and the exit code of every failure of the tool.
inline int writeFailed(const char* command, const juce::Result& written)
{
    std::cerr << "orvelin-cli " << command << ": " << written.getErrorMessage() << "\n";
    return 2;
}

// The writer's work moved over the target once it is complete. What stands there is deleted by
// the move, a folder included, so a folder is never replaced.
inline juce::Result finishWrite(VynDSP::AtomicFileWriter& writer)
{
    const auto& file = writer.getTargetFile();
    if (const auto problem = outputFileProblem(file); problem.isNotEmpty())
        return juce::Result::fail(problem);
    const auto written = writer.commit();
    return written.wasOk() ? written : cannotWrite(file, written.getErrorMessage());
}

// Written to a temporary file that replaces the target only when complete. The WAV writer puts
// its header in place as it is deleted, so the checks come after it is gone.
inline juce::Result writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    VynDSP::AtomicFileWriter output(file);
    {
        juce::WavAudioFormat wav;
        auto stream = output.streamForOwner();
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
            return cannotWrite(file, "the WAV writer refused the format");
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    return finishWrite(output);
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
inline juce::Result writeFileAtomically(const juce::File& file, const juce::MemoryBlock& data)
{
    VynDSP::AtomicFileWriter output(file);
    output.stream().write(data.getData(), data.getSize());
    return finishWrite(output);
}

// Written to a temporary file that replaces the target only when complete.
inline juce::Result writePng(const juce::Image& image, const juce::File& file)
{
    VynDSP::AtomicFileWriter output(file);
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, output.stream()))
        return cannotWrite(file, output.status().failed() ? output.status().getErrorMessage()
                                                          : juce::String("the image could not be encoded as PNG"));
    return finishWrite(output);
}

} // namespace orvelin::cli
