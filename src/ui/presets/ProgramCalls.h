#pragma once

#include "processor/EditorLink.h"

#include <functional>

// The program calls the preset bar and browser make, in one place: the processor's own walk
// (which follows browsingFavorites) and its index-only setter.
namespace VynUI::ProgramCalls
{
inline void nextPreset(EditorLink& link)
{
    link.nextPreset();
}

inline void prevPreset(EditorLink& link)
{
    link.prevPreset();
}

// Makes `index` the current program without applying its preset (after saving one).
inline void setCurrentProgramIndex(EditorLink& link, int index)
{
    link.setCurrentProgramIndex(index);
}
} // namespace VynUI::ProgramCalls

namespace VynUI
{
// Calls a component's optional callback when one is set.
inline void callIfSet(const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace VynUI
