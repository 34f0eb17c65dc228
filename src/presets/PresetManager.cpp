#include "presets/PresetManager.h"

namespace VynDSP
{

PresetManager::PresetManager()
{
    presets.emplace_back();
    presets.back().name = "Default";
}

const PresetData* PresetManager::getPreset(int index) const noexcept
{
    if (index < 0 || index >= getNumPresets())
        return nullptr;
    return &presets[static_cast<size_t>(index)];
}

} // namespace VynDSP
