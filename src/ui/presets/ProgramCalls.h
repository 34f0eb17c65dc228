#pragma once

#include "processor/PluginProcessor.h"

// The program calls the preset bar and browser make, in one place. The processor's own
// next/previous walk (which follows browsingFavorites) and its index-only setter take these
// bodies' place once they exist; until then the steps walk the whole list and wrap.
namespace VynUI::ProgramCalls
{
inline void stepProgram(VynAudioProcessor& processor, int direction)
{
    const int n = processor.presetManager.getNumPresets();
    if (n <= 0)
        return;
    const int current = processor.getCurrentProgram();
    const int from = (current >= 0 && current < n) ? current : (direction > 0 ? -1 : 0);
    processor.setCurrentProgram(((from + direction) % n + n) % n);
}

inline void nextPreset(VynAudioProcessor& processor)
{
    stepProgram(processor, 1);
}

inline void prevPreset(VynAudioProcessor& processor)
{
    stepProgram(processor, -1);
}

// Makes `index` the current program without applying its preset (after saving one).
inline void setCurrentProgramIndex(VynAudioProcessor& processor, int index)
{
    if (processor.presetManager.getPreset(index) != nullptr)
        processor.currentPresetIndex = index;
}
} // namespace VynUI::ProgramCalls
