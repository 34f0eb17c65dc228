#pragma once

// Options that set up a processor before it plays or saves, shared by `orvelin-cli render`
// and `orvelin-cli state`: a saved plug-in state to restore and parameters set by ID.

#include "CliSupport.h"
#include "presets/PluginState.h"
#include "processor/PluginProcessor.h"

namespace orvelin::cli
{

struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;
};

// "ID=VALUE" with a plain decimal number.
inline bool parseSetting(const juce::String& text, ParameterSetting& out)
{
    const auto id = text.upToFirstOccurrenceOf("=", false, false).trim();
    double number = 0.0;
    if (id.isEmpty() || !text.containsChar('=') ||
        !parseNumber(text.fromFirstOccurrenceOf("=", false, false), -1.0e9, 1.0e9, number))
        return false;
    out = {id, static_cast<float>(number)};
    return true;
}

// A parameter set in its own units: a float's plain value, a choice's index, a bool's 0 or 1.
// Returns an error message, empty on success.
inline juce::String applySetting(VynAudioProcessor& processor, const ParameterSetting& setting)
{
    auto* param = processor.getValueTreeState().getParameter(setting.id);
    if (param == nullptr)
        return "unknown parameter " + setting.id;
    const auto range = param->getNormalisableRange();
    if (setting.value < range.start || setting.value > range.end)
        return setting.id + " takes values from " + juce::String(range.start) + " to " + juce::String(range.end);
    param->setValueNotifyingHost(param->convertTo0to1(setting.value));
    return {};
}

// Parses the amount of --dice: 0..1 (the editor's dice button throws 0.18). The throw itself
// is random, as the button's is: save it with `state --dice A --save FILE` to play one again.
inline juce::String parseDiceAmount(const juce::String& value, double& amount)
{
    return parseNumber(value, 0.0, 1.0, amount) ? juce::String() : "--dice takes an amount from 0 to 1";
}

// Restores a state file as the standalone application's "Load a saved state..." does.
// Returns an error message, empty on success.
inline juce::String restoreStateFile(VynAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    if (!file.loadFileAsData(state) || state.getSize() == 0)
        return "cannot read state file " + file.getFullPathName();
    if (!VynDSP::PluginState::read(state.getData(), static_cast<int>(state.getSize()), processor.getValueTreeState()))
        return "not a saved plug-in state: " + file.getFullPathName();
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return {};
}

} // namespace orvelin::cli
