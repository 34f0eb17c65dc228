#include "matching/SampleMatchJobs.h"

#include "matching/AudioSampleMatcher.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace VynDSP
{
namespace
{
// JUCE's readers handle at most this many channels or bits per sample; beyond them a header is
// damaged, and the WAV reader's frame size would exceed its copy buffer and stall the read.
constexpr unsigned int maxReaderChannels = 64;
constexpr unsigned int maxReaderBits = 64;

} // namespace

int SampleMatchJobs::renderThreads()
{
    // Half the cores, at most four: the match finishes in a few seconds while the audio thread
    // and the rest of the host keep theirs.
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 1, 4);
}

bool SampleMatchJobs::headerIsSafeToOpen(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return true; // the reader reports it
    char form[4], kind[4];
    if (in.read(form, 4) != 4 || std::memcmp(form, "FORM", 4) != 0)
        return true;
    in.readIntBigEndian();
    if (in.read(kind, 4) != 4 || (std::memcmp(kind, "AIFF", 4) != 0 && std::memcmp(kind, "AIFC", 4) != 0))
        return true;

    // Chunks follow as id, big-endian size, data padded to an even length; only COMM matters.
    while (!in.isExhausted())
    {
        char id[4];
        if (in.read(id, 4) != 4)
            return true;
        const auto size = static_cast<juce::uint32>(in.readIntBigEndian());
        const auto next = in.getPosition() + static_cast<juce::int64>(size) + (size & 1u);
        if (std::memcmp(id, "COMM", 4) == 0)
        {
            const int channels = in.readShortBigEndian();
            in.readIntBigEndian(); // frames
            const int bits = in.readShortBigEndian();
            // The reader divides by the whole bytes of a frame: fewer than eight bits a frame
            // would make that zero.
            return channels > 0 && channels <= static_cast<int>(maxReaderChannels) && bits > 0 &&
                   bits <= static_cast<int>(maxReaderBits) && channels * bits >= 8;
        }
        if (next <= in.getPosition() || !in.setPosition(next))
            return true;
    }
    return true;
}

SampleMatchJobs::Opening SampleMatchJobs::readOpening(const juce::File& file, juce::AudioFormatManager& formats)
{
    Opening opening;
    if (!headerIsSafeToOpen(file))
    {
        opening.error = unreadableMessage;
        return opening;
    }
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > maxReaderChannels ||
        reader->bitsPerSample > maxReaderBits)
    {
        opening.error = unreadableMessage;
        return opening;
    }

    const double rate = reader->sampleRate;
    if (!std::isfinite(rate) || rate < minSampleRate || rate > maxSampleRate)
    {
        opening.error =
            "Unsupported sample rate" +
            (std::isfinite(rate)
                 ? " of " + juce::String(static_cast<juce::int64>(std::clamp(rate, -1.0e15, 1.0e15))) + " Hz"
                 : juce::String()) +
            " (8 kHz to 768 kHz are accepted).";
        return opening;
    }

    // A longer file is cut, not refused: the opening holds the note.
    // No codec packs a frame into less than a bit, so a header claiming more frames than the
    // file holds does not size the buffer.
    const auto limit = std::min(static_cast<juce::int64>(rate * maxSeconds), file.getSize() * 8);
    const int length = static_cast<int>(std::clamp<juce::int64>(reader->lengthInSamples, 0, limit));
    const int channels = static_cast<int>(std::min<unsigned int>(reader->numChannels, maxChannelsRead));
    opening.buffer.setSize(channels, length);
    opening.buffer.clear();
    if (length > 0 && !reader->read(&opening.buffer, 0, length, 0, true, true))
    {
        opening.buffer.setSize(0, 0);
        opening.error = unreadableMessage;
        return opening;
    }
    opening.sampleRate = rate;
    return opening;
}

SampleAnalysisResult SampleMatchJobs::analyseFile(const juce::File& file, juce::AudioFormatManager& formats,
                                                  const std::atomic<bool>* cancel)
{
    auto opening = readOpening(file, formats);
    if (opening.error.isNotEmpty())
    {
        SampleAnalysisResult result;
        result.errorMessage = opening.error;
        return result;
    }
    return AudioSampleMatcher::analyze(opening.buffer, opening.sampleRate, true, {cancel, renderThreads()});
}

bool SampleMatchJobs::launch(const juce::File& file, Delivery deliver)
{
    auto state = shared;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->open)
            return false;
        ++state->running;
    }

    auto job = [state, file, deliver = std::move(deliver)]
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto result = analyseFile(file, formats, &state->cancelled);

        // Always posted: whether anyone listens is decided on the message thread, where the
        // editor installs and clears its callback.
        if (!state->cancelled)
            juce::MessageManager::callAsync(
                [state, deliver, result]
                {
                    const std::lock_guard<std::mutex> lock(state->mutex);
                    if (state->open)
                        deliver(result);
                });

        const std::lock_guard<std::mutex> lock(state->mutex);
        --state->running;
        state->idle.notify_all();
    };

    // A detached thread of the standard library rather than JUCE 7's Thread::launch, whose
    // thread object can delete itself while the launching thread still holds its start lock.
    try
    {
        std::thread(std::move(job)).detach();
        return true;
    }
    catch (const std::system_error&)
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        --state->running;
        return false; // no thread could be started: the match does not run
    }
}

void SampleMatchJobs::shutdown()
{
    // Taking the lock also waits for a delivery already running on the message thread.
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->open = false;
    shared->cancelled = true;
    shared->idle.wait(lock, [this] { return shared->running == 0; });
}

} // namespace VynDSP
