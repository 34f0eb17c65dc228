#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace VynDSP
{

namespace detail
{
// Runs before the properties file parses anything: a file the parser could not read safely is
// set aside first.
class SettingsFileGuard
{
protected:
    explicit SettingsFileGuard(const juce::PropertiesFile::Options& options);
    juce::File setAside; // where a damaged file went; none when it was read
};
} // namespace detail

// The standalone application's settings file, which holds the last session too (the plug-in
// state, the audio setup). A file there that cannot be read is kept beside it as "NAME.bak" (or a
// free variant) rather than being written over by a fresh one, and startNotice() tells the user.
// Every write goes through the atomic writer, so a full disk never costs the file already there;
// a write that fails is reported on standard error, where it can still be seen at quit.
class SettingsFile final : private detail::SettingsFileGuard, public juce::PropertiesFile
{
public:
    explicit SettingsFile(const juce::PropertiesFile::Options& options);
    // Writes what changed since the last write.
    ~SettingsFile() override;

    // What happened to a damaged file at start, in words for the user; empty when nothing did.
    juce::String startNotice() const;

    // Writes the settings now when they changed since the last write.
    juce::Result writeIfNeeded();

protected:
    void propertyChanged() override;

private:
    juce::Result write();
    void writeAndReport();

    struct Deferred final : juce::Timer
    {
        explicit Deferred(SettingsFile& owner) : settings(owner) {}
        void timerCallback() override;
        SettingsFile& settings;
    };
    const int writeDelayMs;
    bool unreadableLeftInPlace = false; // never written over: it could not be moved aside
    Deferred deferred {*this};
};

} // namespace VynDSP
