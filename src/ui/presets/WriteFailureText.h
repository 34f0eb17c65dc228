#pragma once

#include <juce_core/juce_core.h>

namespace VynUI
{

// The status line's words for a file that could not be written, as a failed preset save has
// always put them, with the reason the system gave:
// "COULD NOT WRITE PRESET TO DISK: Lead (No space left on device)".
inline juce::String couldNotWriteText(const juce::String& what, const juce::String& name, const juce::Result& result)
{
    return "COULD NOT WRITE " + what + " TO DISK: " + name + " (" + result.getErrorMessage() + ")";
}

} // namespace VynUI
