// The processor's programs: the preset list as the host sees it, the arrows' walk through it,
// and the dice. Message thread only.

#include "presets/PresetDice.h"
#include "presets/ProgramNavigation.h"
#include "processor/PluginProcessor.h"

#include <cmath>

int VynAudioProcessor::getNumPrograms()
{
    // Hosts expect at least one program, even from an empty list.
    return std::max(1, presetManager.getNumPresets());
}

void VynAudioProcessor::setCurrentProgram(int index)
{
    if (presetManager.getPreset(index) == nullptr)
        return;
    // A program change is one undo step, wherever it comes from (the host, the bar, the keys).
    beginUndoStep();
    applyProgram(index);
}

void VynAudioProcessor::applyProgram(int index)
{
    const auto* preset = presetManager.getPreset(index);
    if (preset == nullptr)
        return;
    // Besides the parameters, a program moves the name, the trim, the rack's chain name and the
    // sequencer's steps: the step holds them with the sound, so undo takes them back together.
    noteEdit(EditedState::program | EditedState::rack | EditedState::sequencer);
    flushRequested = true;
    currentPresetIndex = index;
    // Applied from a copy, so nothing the parameter listeners do to the list can pull the
    // record away while it is being applied.
    const VynDSP::PresetData copy = *preset;
    applyPresetDataToParameters(copy);
    // Recorded now rather than when the message is done, so it is in this step even when the
    // next one begins first.
    recordEdits();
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

void VynAudioProcessor::mutateCurrentPreset(float amount)
{
    // A throw that is no number would carry it into every parameter it touches.
    if (!std::isfinite(amount))
        return;

    // Every throw starts from the same origin, so repeated throws scatter around the sound the
    // user started from instead of drifting away from it.
    if (!mutationOriginValid)
    {
        mutationOrigin.clear();
        for (auto* p : getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
                mutationOrigin[withID->getParameterID()] = withID->getValue();
        mutationOriginValid = true;
    }

    auto& random = juce::Random::getSystemRandom();
    for (const auto& row : VynDSP::PresetDice::rows)
    {
        auto* param = parameters.getParameter(row.id.text);
        if (param == nullptr)
            continue;
        const auto stored = mutationOrigin.find(row.id.text);
        const float origin = stored != mutationOrigin.end() ? stored->second : param->getValue();
        param->setValueNotifyingHost(VynDSP::PresetDice::mutate(row, origin, amount, random));
    }
}
