// The processor's programs: the preset list as the host sees it, the arrows' walk through it,
// and the dice. Message thread only.

#include "presets/PresetDice.h"
#include "presets/ProgramNavigation.h"
#include "processor/PluginProcessor.h"

#include <cmath>

// The program change's own part of its undo step: which program the bar names and the preset's
// output trim. The parameters' values are recorded next to it by the parameter tree, so an undo
// or redo moves the name together with the sound it describes.
class VynAudioProcessor::ProgramStep final : public juce::UndoableAction
{
public:
    ProgramStep(VynAudioProcessor& p, int fromIndex, float fromTrim, int toIndex, float toTrim)
        : processor(p), from {fromIndex, fromTrim}, to {toIndex, toTrim}
    {
    }

    bool perform() override { return apply(to); }
    bool undo() override { return apply(from); }
    int getSizeInUnits() override { return static_cast<int>(sizeof(*this)); }

private:
    struct Program
    {
        int index;
        float trim;
    };

    bool apply(const Program& program)
    {
        processor.currentPresetIndex = program.index;
        processor.presetGainTrim = program.trim;
        return true;
    }

    VynAudioProcessor& processor;
    Program from, to;
};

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
    const int previousIndex = currentPresetIndex;
    const float previousTrim = presetGainTrim.load();
    currentPresetIndex = index;
    // Applied from a copy, so nothing the parameter listeners do to the list can pull the
    // record away while it is being applied.
    const VynDSP::PresetData copy = *preset;
    applyPresetDataToParameters(copy);
    // The tree records the new values now rather than on its timer, so they join this step's
    // undo transaction even when the next step begins a new one before that timer runs.
    parameters.copyState();
    undoManager.perform(new ProgramStep(*this, previousIndex, previousTrim, currentPresetIndex, presetGainTrim.load()));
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
