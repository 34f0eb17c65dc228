#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{

// The grabbing hand shown over whatever can be dragged to a new place. JUCE's own
// DraggingHandCursor is decoded from a GIF on X11, and that decoder reads two bytes in front of
// its buffer on the first code; this one is drawn from a bitmap and looks the same.
juce::MouseCursor makeDraggingHandCursor();

} // namespace VynUI
