#pragma once

// Hand-written WAV files for the match job's tests, including headers no encoder would write.

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>

namespace orvelin::test::wav
{

// A 16-bit PCM file whose header says `channels` and `rate`; `frames` frames of sample(channel,
// time) follow (a header-only claim when `sample` is empty: the data is then silence).
inline juce::File write(const juce::File& file, int channels, double rate, int frames,
                        const std::function<float(int, double)>& sample = {})
{
    juce::MemoryOutputStream data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float v = sample ? sample(c, i / rate) : 0.0f;
            data.writeShort(static_cast<short>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
        }
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(36 + data.getDataSize()));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1); // PCM
    out.writeShort(static_cast<short>(channels));
    out.writeInt(static_cast<int>(rate));
    out.writeInt(static_cast<int>(rate) * channels * 2);
    out.writeShort(static_cast<short>(channels * 2));
    out.writeShort(16);
    out.write("data", 4);
    out.writeInt(static_cast<int>(data.getDataSize()));
    out.write(data.getData(), data.getDataSize());
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

// A decaying sawtooth on every channel, as a plucked synthesizer note.
inline std::function<float(int, double)> pluckedSaw(double hz)
{
    return [=](int, double t)
    {
        const double phase = t * hz - std::floor(t * hz);
        return static_cast<float>(0.7 * std::min(1.0, t / 0.01) * std::exp(-t * 0.8) * (2.0 * phase - 1.0));
    };
}

} // namespace orvelin::test::wav
