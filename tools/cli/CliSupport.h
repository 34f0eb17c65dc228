#pragma once

// Argument parsing and WAV and PNG writing shared by the orvelin-cli commands.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// A 32-bit float WAV file written as the audio comes, so that memory stays the same however long
// it runs: into a temporary file beside the target, which replaces the target only once every
// sample, the header and the close have gone through. Every step is checked; after a failure
// `problem()` tells why, nothing more is written and the temporary file goes, leaving the
// target as it was.
class StreamingWavWriter
{
public:
    StreamingWavWriter(const juce::File& target, double rate, int channels) : temporary(target)
    {
        file = std::make_unique<juce::FileOutputStream>(temporary.getFile());
        if (!file->openedOk())
        {
            failWith(file->getStatus().getErrorMessage());
            return;
        }
        juce::WavAudioFormat wav;
        // The writer owns the stream it is given; the file itself stays here, so that its last
        // flush can still be checked after the writer has rewritten the header in its destructor.
        auto forward = std::make_unique<Forwarding>(*file);
        writer.reset(wav.createWriterFor(forward.get(), rate, static_cast<unsigned int>(channels), 32, {}, 0));
        if (writer == nullptr)
        {
            failWith("no WAV writer for " + juce::String(channels) + " channels at " + juce::String(rate) + " Hz");
            return;
        }
        forward.release();
        checkStream();
    }

    StreamingWavWriter(const StreamingWavWriter&) = delete;
    StreamingWavWriter& operator=(const StreamingWavWriter&) = delete;

    // Empty while all is well.
    const juce::String& problem() const { return error; }

    // The first `length` samples of every channel of `audio`, appended.
    bool write(const juce::AudioBuffer<float>& audio, int length)
    {
        if (error.isNotEmpty())
            return false;
        // A write the system cut short sets no error of the stream's own.
        if (!writer->writeFromAudioSampleBuffer(audio, 0, length) && !file->getStatus().failed())
            return failWith("the disk took only part of the audio (full, or over a file size limit)");
        return checkStream();
    }

    // The header completed, the file flushed, closed and checked, then moved over the target.
    bool finish()
    {
        if (error.isNotEmpty())
            return false;
        if (!writer->flush())
            return failWith("the header could not be written");
        if (!checkStream())
            return false;
        writer.reset(); // writes the header once more, through to `file`
        file->flush();
        if (!checkStream())
            return false;
        const auto written = std::max(furthest, file->getPosition());
        file.reset();
        // The stream's own flushes drop a short write without a word; the size on disk tells.
        if (temporary.getFile().getSize() < written)
            return failWith("the disk took only part of the file (full, or over a file size limit)");
        if (!replaceTarget(temporary))
        {
            const auto why = outputFileProblem(temporary.getTargetFile());
            return failWith(why.isNotEmpty() ? why
                                             : "cannot move it into place: " + juce::String(std::strerror(errno)));
        }
        return true;
    }

private:
    // Hands everything on to the file, which outlives the writer that owns this.
    struct Forwarding : juce::OutputStream
    {
        explicit Forwarding(juce::FileOutputStream& f) : target(f) {}
        void flush() override { target.flush(); }
        bool setPosition(juce::int64 position) override { return target.setPosition(position); }
        juce::int64 getPosition() override { return target.getPosition(); }
        bool write(const void* data, size_t bytes) override { return target.write(data, bytes); }
        juce::FileOutputStream& target;
    };

    bool checkStream()
    {
        if (error.isEmpty() && file != nullptr)
        {
            furthest = std::max(furthest, file->getPosition());
            if (file->getStatus().failed())
                failWith(file->getStatus().getErrorMessage());
        }
        return error.isEmpty();
    }

    // Gives up: the writer and the file are dropped unchecked and the temporary file removed.
    bool failWith(const juce::String& why)
    {
        error = why.isNotEmpty() ? why : juce::String("write failed");
        writer.reset();
        file.reset();
        temporary.deleteTemporaryFile();
        return false;
    }

    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 furthest = 0;
    juce::String error;
};

} // namespace orvelin::cli
