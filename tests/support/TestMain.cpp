/*
 * Runs the test program and replaces the global allocation operators so that tests can count heap
 * calls. Every replaced operator reports to a counter kept per thread, which moves only while that
 * thread is between beginCounting and endCounting. A test environment keeps JUCE initialised for
 * the whole run and installs a logger that counts assertion messages. The remaining helpers build
 * a prepared processor, push audio and MIDI through it block by block, pump JUCE's message queue,
 * access parameters in their own units and measure the rendered signal.
 */
#include "TestSupport.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
// JUCE's own dispatcher of one queued message (defined by juce_events on Linux); without modal
// loops it is the way to run the message queue from a test.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
// Both counters are per thread, so what other threads allocate during a counted section does not
// show, and the operators need no lock to update them.
thread_local int countingDepth = 0;
thread_local int64_t allocationsOnThisThread = 0;
// Atomic because, unlike the allocation counters, it is shared by all threads, and an assertion
// can be logged from any of them.
std::atomic<int> assertionCount { 0 };

void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocationsOnThisThread;
}

// Freeing is as unwelcome on the audio thread as allocating: both can take the allocator's lock.
void freeCounted(void* p) noexcept
{
    // Deleting null releases nothing and is not counted. Frees share the allocations' counter: one
    // new and its delete inside a counted section add 2.
    if (p != nullptr && countingDepth > 0)
        ++allocationsOnThisThread;
    std::free(p);
}

// Counts JUCE assertion failures, which JUCE 7 only logs in Debug builds.
class AssertionCountingLogger : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override
    {
        if (message.contains("JUCE Assertion failure"))
            ++assertionCount;
        std::fputs((message + "\n").toRawUTF8(), stderr);
    }
};

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // JUCE is initialised before the logger is installed, and TearDown undoes the two in
        // reverse. The logger must be detached before this object dies, since JUCE keeps only a
        // plain pointer to it.
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        juce::Logger::setCurrentLogger(&logger);
    }
    void TearDown() override
    {
        juce::Logger::setCurrentLogger(nullptr);
        initialiser.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    AssertionCountingLogger logger;
};
} // namespace

// The operators take memory from malloc directly, as using new here would recurse. A request for 0
// bytes becomes 1, so a null result can only mean failure.
void* operator new(std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    noteAllocation();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    // Forwards without counting, because the operator it calls already counts; a call here as well
    // would count it twice.
    return ::operator new(size, align);
}
// free releases memory from both malloc and aligned_alloc, so all the delete forms can share one
// function.
void operator delete(void* p) noexcept { freeCounted(p); }
void operator delete[](void* p) noexcept { freeCounted(p); }
void operator delete(void* p, std::size_t) noexcept { freeCounted(p); }
void operator delete[](void* p, std::size_t) noexcept { freeCounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { freeCounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { freeCounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { freeCounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { freeCounted(p); }

namespace orvelin::test
{
void AllocationCounter::beginCounting() noexcept
{
    // Only the outermost section resets the count; a nested one adds to the running total. The
    // total stays readable after endCounting, until the next outermost section begins.
    if (countingDepth++ == 0)
        allocationsOnThisThread = 0;
}
void AllocationCounter::endCounting() noexcept { --countingDepth; }
int64_t AllocationCounter::count() noexcept { return allocationsOnThisThread; }

int jassertCount() noexcept { return assertionCount.load(); }

ScopedTemporaryHome::ScopedTemporaryHome()
{
    if (const char* home = std::getenv("HOME"))
    {
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        previous = home;
        hadPrevious = true;
    }
    // createTempFile only picks an unused name, so the directory has to be created separately.
    dir = juce::File::createTempFile("orvelin-home");
    dir.createDirectory();
    setenv("HOME", dir.getFullPathName().toRawUTF8(), 1);
}

ScopedTemporaryHome::~ScopedTemporaryHome()
{
    // A HOME that was not set before is removed again rather than left as an empty string.
    if (hadPrevious)
        setenv("HOME", previous.toRawUTF8(), 1);
    else
        unsetenv("HOME");
    dir.deleteRecursively();
}

juce::AudioBuffer<float> renderBlocks(juce::AudioProcessor& processor, int numBlocks, int blockSize,
                                      const juce::MidiBuffer& midi, int numChannels)
{
    juce::AudioBuffer<float> out(numChannels, numBlocks * blockSize);
    juce::AudioBuffer<float> block(numChannels, blockSize);
    juce::MidiBuffer blockMidi;
    for (int b = 0; b < numBlocks; ++b)
    {
        const int start = b * blockSize;
        blockMidi.clear();
        // Event positions count from the start of the whole render and are rebased to the block:
        // with blocks of 512, an event at 1000 reaches block 1 at offset 488.
        for (const auto metadata : midi)
            if (metadata.samplePosition >= start && metadata.samplePosition < start + blockSize)
                blockMidi.addEvent(metadata.getMessage(), metadata.samplePosition - start);
        // processBlock works in place, so without this the previous block's output would come back
        // as input.
        block.clear();
        processor.processBlock(block, blockMidi);
        for (int c = 0; c < numChannels; ++c)
            out.copyFrom(c, start, block, c, 0, blockSize);
    }
    return out;
}

std::unique_ptr<VynAudioProcessor> createPreparedProcessor(double sampleRate, int blockSize)
{
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    auto* processor = dynamic_cast<VynAudioProcessor*>(created.get());
    if (processor == nullptr)
        return nullptr;
    // Ownership moves only once the cast has succeeded; on the early return above, `created` still
    // deletes the processor.
    created.release();
    std::unique_ptr<VynAudioProcessor> result(processor);
    // Tests measure the engines from a neutral patch (every field at the record's default), not
    // from the voicing of the factory "Default" the application starts with, which the factory
    // library may change. Applied before preparing, so the first block is not faded.
    result->applyPresetDataToParameters(VynDSP::PresetData());
    result->setPlayConfigDetails(0, 2, sampleRate, blockSize);
    result->prepareToPlay(sampleRate, blockSize);
    return result;
}

juce::AudioBuffer<float> renderSamples(juce::AudioProcessor& processor, int numSamples, int blockSize,
                                       const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> out(2, numSamples);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer blockMidi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min(blockSize, numSamples - start);
        // The last block may be shorter: 1000 samples in blocks of 512 render as 512 and 488. The
        // final argument lets the buffer shrink without reallocating.
        block.setSize(2, n, false, false, true);
        blockMidi.clear();
        for (const auto metadata : midi)
            if (metadata.samplePosition >= start && metadata.samplePosition < start + n)
                blockMidi.addEvent(metadata.getMessage(), metadata.samplePosition - start);
        block.clear();
        processor.processBlock(block, blockMidi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, start, block, c, 0, n);
    }
    return out;
}

void runMessageLoopFor(int milliseconds)
{
    // What is queued already runs whatever the clock says: a test thread that a busy machine
    // left waiting past the end would otherwise return before dispatching a thing.
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    // Sleeps only when the queue is empty, so waiting messages are dispatched back to back.
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// The condition is tested before the first dispatch and again after each message or sleep. There
// is no time limit, so `done` must eventually become true.
void runMessagesUntil(const std::function<bool()>& done)
{
    while (!done())
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

float plainValue(VynAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState().getParameter(id);
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        // NaN compares unequal to everything, so a caller's check on the value fails too.
        return std::numeric_limits<float>::quiet_NaN();
    }
    return parameter->convertFrom0to1(parameter->getValue());
}

void setPlainValue(VynAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter(id);
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return;
    }
    // The parameter stores a normalised 0 to 1 value, so the plain one is converted first;
    // listeners are notified as for a host change.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

float rms(const float* data, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double>(data[i]) * data[i];
    // Summed in double to limit rounding over long buffers. Samples 3 and 4 give sqrt(25 / 2),
    // about 3.54; an empty buffer gives 0 instead of dividing by zero.
    return numSamples > 0 ? static_cast<float>(std::sqrt(sum / numSamples)) : 0.0f;
}

float peak(const float* data, int numSamples)
{
    float p = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        p = std::max(p, std::abs(data[i]));
    return p;
}
} // namespace orvelin::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    return RUN_ALL_TESTS();
}
