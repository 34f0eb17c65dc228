#include "presets/PresetFiles.h"
#include "processor/PluginProcessor.h"

namespace
{
// The entry addCustomPreset stored `preset` in; the last entry when it was appended.
int storedEntry(const VynDSP::PresetManager& manager, const VynDSP::PresetData& preset)
{
    const int entry = VynDSP::PresetFiles::entryHoldingStoredPreset(manager, preset.name);
    return entry >= 0 ? entry : manager.getNumPresets() - 1;
}
} // namespace

bool VynAudioProcessor::importPresetFromFile(const juce::File& file)
{
    VynDSP::PresetData preset;
    if (!VynDSP::PresetManager::importPresetFromFile(file, preset))
        return false;

    // One undo step: the preset applied, then the entry it was stored in made current.
    beginUndoStep();
    noteEdit(EditedState::program | EditedState::rack | EditedState::sequencer);
    applyPresetDataToParameters(preset);
    presetManager.addCustomPreset(preset);
    applyProgram(storedEntry(presetManager, preset));
    return true;
}

bool VynAudioProcessor::importBankFromFile(const juce::File& file)
{
    std::vector<VynDSP::PresetData> presets;
    juce::String bankName;
    if (!VynDSP::PresetManager::importBankFromOrvelinFile(file, presets, bankName))
        return false;

    {
        const VynDSP::PresetManager::ScopedBatch batch(presetManager);
        for (const auto& preset : presets)
            presetManager.addCustomPreset(preset);
    }
    if (!presets.empty())
        setCurrentProgram(storedEntry(presetManager, presets.back()));
    return true;
}
