#pragma once

#include "matching/SampleAnalysisResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace VynDSP
{

// The sample-match jobs of one owner (the processor). Each dropped file runs on a detached
// thread of its own: it reads the file's opening, runs the full analysis with the search and
// posts the result to the message thread, where `deliver` receives it. A job never touches its
// owner: it holds only the shared state below, and the result is delivered only while the owner
// is open. shutdown() (and the destructor) closes the owner, cancels running searches and waits
// for their threads to let go, so no job outlives its owner by more than one rendering.
class SampleMatchJobs
{
public:
    using Delivery = std::function<void(const SampleAnalysisResult&)>;

    // The analysed opening of a file, at most its first eight seconds.
    static constexpr double maxSeconds = 8.0;
    // Rates a real recording can have. Outside them a header is more likely damaged than real,
    // and the rate decides how much memory the first eight seconds take.
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    // Mono and the stereo pair are analysed; further channels are never read nor allocated.
    static constexpr int maxChannelsRead = 2;

    static constexpr const char* unreadableMessage = "Format de fichier non reconnu.";

    SampleMatchJobs() = default;
    ~SampleMatchJobs() { shutdown(); }

    // Starts a job for `file`; message thread. `deliver` runs later on the message thread with
    // the job's result, success or failure, unless the owner has been shut down by then. False
    // when no thread could be started or the owner is shut down.
    bool launch(const juce::File& file, Delivery deliver);

    // After this returns no result is delivered any more and no job is running.
    void shutdown();

    // The decoded opening of a file: at most two channels and eight seconds, or why none.
    struct Opening
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        juce::String error; // empty when read
    };
    // A file no registered format reads, or whose header is out of bounds, gives the reason.
    static Opening readOpening(const juce::File& file, juce::AudioFormatManager& formats);

    // False for a file whose header the platform's readers cannot be trusted with: an AIFF
    // claiming no channels or a sample size of 0 makes the reader divide by zero while it is
    // being created, before its fields can be checked. Anything else is left to the readers.
    static bool headerIsSafeToOpen(const juce::File& file);

    // The work of one job, on the calling thread: readOpening, then the analysis with the
    // search; a file that cannot be read gives a failed result with the reason. `cancel`, when
    // set, cuts the search short (its result is then of no use).
    static SampleAnalysisResult analyseFile(const juce::File& file, juce::AudioFormatManager& formats,
                                            const std::atomic<bool>* cancel = nullptr);

    // Threads a job's search renders on. The result is the same for any number.
    static int renderThreads();

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable idle;
        bool open = true;
        int running = 0;
        std::atomic<bool> cancelled {false};
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    JUCE_DECLARE_NON_COPYABLE(SampleMatchJobs)
};

} // namespace VynDSP
