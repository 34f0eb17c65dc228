#pragma once

#include "presets/PresetData.h"

#include <juce_core/juce_core.h>

#include <memory>

#include <vector>

namespace VynDSP
{

// The processor's preset store. Until the factory library lands its list holds the
// "Default" preset alone.
class PresetManager
{
public:
    static constexpr int numUserPrograms = 16;

    PresetManager();

    // The preset element: see PresetXml.h.
    static std::unique_ptr<juce::XmlElement> presetToXml(const PresetData& preset);
    static bool xmlToPreset(const juce::XmlElement& element, PresetData& preset);

    int getNumPresets() const noexcept { return static_cast<int>(presets.size()); }
    const PresetData* getPreset(int index) const noexcept;

    std::vector<PresetData> presets;
    juce::StringArray favoriteNames;
    PresetData userPrograms[numUserPrograms];
};

} // namespace VynDSP
