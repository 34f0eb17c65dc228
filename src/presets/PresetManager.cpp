#include "presets/PresetManager.h"

#include "presets/PresetXml.h"

namespace VynDSP
{

PresetManager::PresetManager()
{
    presets.emplace_back();
    presets.back().name = "Default";
    presets.back().category = "";
}

const PresetData* PresetManager::getPreset(int index) const noexcept
{
    if (index < 0 || index >= getNumPresets())
        return nullptr;
    return &presets[static_cast<size_t>(index)];
}

std::unique_ptr<juce::XmlElement> PresetManager::presetToXml(const PresetData& preset)
{
    return PresetXml::toXml(preset);
}

bool PresetManager::xmlToPreset(const juce::XmlElement& element, PresetData& preset)
{
    PresetXml::fromXml(element, preset);
    return true;
}

} // namespace VynDSP
