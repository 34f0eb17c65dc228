// The processor's programs: the preset list as the host sees it, and the arrows' walk through
// it. Message thread only.

#include "presets/ProgramNavigation.h"
#include "processor/PluginProcessor.h"

int VynAudioProcessor::getNumPrograms()
{
    // Hosts expect at least one program, even from an empty list.
    return std::max(1, presetManager.getNumPresets());
}

void VynAudioProcessor::setCurrentProgram(int index)
{
    const auto* preset = presetManager.getPreset(index);
    if (preset == nullptr)
        return;
    flushRequested = true;
    currentPresetIndex = index;
    // Applied from a copy, so nothing the parameter listeners do to the list can pull the
    // record away while it is being applied.
    const VynDSP::PresetData copy = *preset;
    applyPresetDataToParameters(copy);
}

const juce::String VynAudioProcessor::getProgramName(int index)
{
    if (const auto* preset = presetManager.getPreset(index))
        return preset->name;
    return {};
}

void VynAudioProcessor::setCurrentProgramIndex(int index)
{
    if (presetManager.getPreset(index) != nullptr)
        currentPresetIndex = index;
}

void VynAudioProcessor::nextPreset()
{
    stepProgram(true);
}

void VynAudioProcessor::prevPreset()
{
    stepProgram(false);
}

void VynAudioProcessor::stepProgram(bool forward)
{
    const int count = presetManager.getNumPresets();
    if (count == 0)
        return;
    std::vector<int> favorites;
    if (browsingFavorites)
    {
        favorites = presetManager.getFavoriteIndices();
        // Nothing left to walk: the arrows go back to the whole list.
        if (favorites.empty())
            browsingFavorites = false;
    }
    setCurrentProgram(VynDSP::ProgramNavigation::step(currentPresetIndex, count, favorites, forward));
}
