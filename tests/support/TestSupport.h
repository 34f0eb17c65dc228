#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvelin::test
{

// Counts heap allocations and frees made on the current thread while a guard is alive. The
// global operators new and delete of the test binaries feed it, so a test can assert that an
// audio-thread call neither allocated nor freed memory.
struct AllocationCounter
{
    static void beginCounting() noexcept;
    static void endCounting() noexcept;
    static int64_t count() noexcept;
};

class ScopedAllocationGuard
{
public:
    ScopedAllocationGuard() noexcept { AllocationCounter::beginCounting(); }
    ~ScopedAllocationGuard() { AllocationCounter::endCounting(); }
    int64_t allocations() const noexcept { return AllocationCounter::count(); }

    ScopedAllocationGuard(const ScopedAllocationGuard&) = delete;
    ScopedAllocationGuard& operator=(const ScopedAllocationGuard&) = delete;
};

// Number of "JUCE Assertion failure" lines JUCE has logged so far in this process.
int jassertCount() noexcept;

// Points HOME at a fresh temporary folder for the lifetime of the object, so tests that
// touch the per-user data folder never see or change the real one.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome();
    ~ScopedTemporaryHome();
    juce::File folder() const { return dir; }

private:
    juce::File dir;
    juce::String previous;
    bool hadPrevious = false;
};

// The processor as the standalone wrapper gets it: made by createPluginFilter() with no audio
// device, stereo, prepared at `sampleRate` and `blockSize`; its parameters hold the neutral
// patch of a default PresetData, not the factory "Default" preset.
std::unique_ptr<VynAudioProcessor> createPreparedProcessor(double sampleRate = 48000.0, int blockSize = 512);

// Renders `numSamples` samples in blocks of `blockSize` (the last one shorter when needed);
// the events of `midi` are placed by their absolute sample positions.
juce::AudioBuffer<float> renderSamples(juce::AudioProcessor& processor, int numSamples, int blockSize,
                                       const juce::MidiBuffer& midi = {});

// Renders `numBlocks` blocks of `blockSize` samples through a prepared processor; the MIDI
// events of `midi` are placed by their absolute sample positions. Returns the rendered audio
// (channels x total samples).
juce::AudioBuffer<float> renderBlocks(juce::AudioProcessor& processor, int numBlocks, int blockSize,
                                      const juce::MidiBuffer& midi = {}, int numChannels = 2);

// Dispatches pending message-thread work (e.g. MessageManager::callAsync), all that is queued
// already and then more for about `milliseconds`, as the application's event loop would.
void runMessageLoopFor(int milliseconds);

// Dispatches message-thread work until `done` holds, however long that takes: a slow or busy
// machine only makes the wait longer. A wait that never ends is left to CTest's timeout.
void runMessagesUntil(const std::function<bool()>& done);

// A parameter's value in its own units (Hz, dB, steps), and setting it that way, as a host would.
float plainValue(VynAudioProcessor& processor, const char* id);
void setPlainValue(VynAudioProcessor& processor, const char* id, float value);

float rms(const float* data, int numSamples);
float peak(const float* data, int numSamples);

// The RMS of samples [from, to) of a buffer.
inline float windowRms(const std::vector<float>& x, size_t from, size_t to)
{
    return rms(x.data() + from, static_cast<int>(to - from));
}

// The AddressSanitizer and ThreadSanitizer builds run instrumented code several times slower.
// A loop that only repeats, many times over, the same code on more data (a long soak, a dense
// sweep of inputs) takes `full` rounds in the plain build, which keeps the whole check, and
// `full / divisor` (at least one) under a sanitizer, which still runs every path it reaches.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizerBuild = true;
#else
inline constexpr bool sanitizerBuild = false;
#endif
constexpr int roundsOutsideSanitizers(int full, int divisor)
{
    return sanitizerBuild ? (full / divisor > 0 ? full / divisor : 1) : full;
}

} // namespace orvelin::test
