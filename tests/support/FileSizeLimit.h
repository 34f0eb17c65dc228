#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/resource.h>

namespace orvelin::test
{

// A full disk without privileges (tests may run as root, where a read-only folder binds
// nothing): while alive, no file of this process may grow past `bytes`. A write that would is cut
// short at the limit, and the next fails with EFBIG ("File too large"), as a disk that fills up
// mid-write does with ENOSPC; SIGXFSZ, which would end the process, is ignored meanwhile.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler)(int) = SIG_DFL;
};

// The names of everything in `folder`, hidden files included, sorted: a failed write must leave
// no temporary file behind.
inline juce::StringArray folderListing(const juce::File& folder)
{
    juce::StringArray names;
    // Without ignoreHiddenFiles: the writer's temporary files are hidden.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}

} // namespace orvelin::test
