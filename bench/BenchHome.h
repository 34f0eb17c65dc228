#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace orvelin::bench
{

// HOME points at a folder of its own while alive, so the user's real presets stay untouched.
struct TemporaryHome
{
    TemporaryHome()
    {
        if (const char* home = std::getenv("HOME"))
            previous = home;
        folder = juce::File::createTempFile("orvelin-bench-home");
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
    juce::File folder;
    juce::String previous;
};

} // namespace orvelin::bench
