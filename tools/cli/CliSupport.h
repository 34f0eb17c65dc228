#pragma once

// Argument parsing and WAV and PNG writing shared by the orvelin-cli commands.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include "files/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

struct Levels
{
    double rmsDb = -200.0; // -200 for silence
    float peak = 0.0f;
};

// RMS over all channels and the peak of audio given a stretch at a time, so a long render is
// measured as it goes. Each channel sums on its own, so the figures do not depend on how the
// audio was cut into stretches.
class LevelMeter
{
public:
    void add(const juce::AudioBuffer<float>& audio, int length)
    {
        for (int c = 0; c < std::min(audio.getNumChannels(), maxChannels); ++c)
            for (int i = 0; i < length; ++i)
            {
                const float x = audio.getSample(c, i);
                sumSquares[c] += static_cast<double>(x) * x;
                peak = std::max(peak, std::abs(x));
            }
        channels = std::max(channels, std::min(audio.getNumChannels(), maxChannels));
        samples += length;
    }

    Levels levels() const
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += sumSquares[c];
        const double count = static_cast<double>(samples) * channels;
        const double rms = count > 0.0 ? std::sqrt(sum / count) : 0.0;
        Levels result;
        result.peak = peak;
        if (rms > 0.0)
            result.rmsDb = 20.0 * std::log10(rms);
        return result;
    }

private:
    static constexpr int maxChannels = 8;
    double sumSquares[maxChannels] {};
    float peak = 0.0f;
    int channels = 0;
    int64_t samples = 0;
};

// RMS over all channels and peak of the first `length` samples.
inline Levels measureLevels(const juce::AudioBuffer<float>& audio, int length)
{
    LevelMeter meter;
    meter.add(audio, length);
    return meter.levels();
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

// A 32-bit float WAV file written as the audio comes, so that memory stays the same however long
// it runs. It goes through the checked atomic writer: the target is replaced only once every
// sample, the header and the close have gone through, and a failure anywhere leaves it as it was.
class StreamingWavWriter
{
public:
    StreamingWavWriter(const juce::File& target, double rate, int channels) : output(target)
    {
        if (output.status().failed())
            return;
        juce::WavAudioFormat wav;
        auto stream = output.streamForOwner();
        writer.reset(wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), 32, {}, 0));
        if (writer == nullptr)
        {
            refused = cannotWrite(target, "the WAV writer refused the format");
            return;
        }
        stream.release(); // the writer owns it now
    }

    StreamingWavWriter(const StreamingWavWriter&) = delete;
    StreamingWavWriter& operator=(const StreamingWavWriter&) = delete;

    // The first failure so far, with the file and the reason.
    juce::Result status() const
    {
        if (refused.failed())
            return refused;
        const auto written = output.status();
        return written.wasOk() ? written : cannotWrite(output.getTargetFile(), written.getErrorMessage());
    }

    // The first `length` samples of every channel of `audio`, appended.
    bool write(const juce::AudioBuffer<float>& audio, int length)
    {
        if (writer == nullptr || output.status().failed())
            return false;
        writer->writeFromAudioSampleBuffer(audio, 0, length);
        return output.status().wasOk();
    }

    // The WAV writer puts its header in place as it is deleted, so the checks come after it is
    // gone; then the file replaces the target.
    juce::Result finish()
    {
        if (refused.failed())
            return refused;
        writer.reset();
        return finishWrite(output);
    }

private:
    VynDSP::AtomicFileWriter output;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::Result refused = juce::Result::ok();
};

// Written to a temporary file that replaces the target only when complete.
inline juce::Result writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    StreamingWavWriter wav(file, rate, audio.getNumChannels());
    wav.write(audio, audio.getNumSamples());
    return wav.finish();
}

} // namespace orvelin::cli
