#include "presets/factory/LegacyPresetNames.h"

namespace VynDSP
{

// kLegacyPresetNames is constant-initialised, so it is complete before this dynamic
// initialiser runs, whichever unit's statics start first.
const std::unordered_map<std::string, std::string> kLegacyPresetNameMap = []
{
    std::unordered_map<std::string, std::string> map;
    map.max_load_factor(1.0f);
    // Inserted in table order; should an old name ever repeat, its first pair wins.
    for (const auto& pair : kLegacyPresetNames)
        map.emplace(pair.oldName, pair.currentName);
    return map;
}();

juce::String currentPresetName(const juce::String& name)
{
    const auto found = kLegacyPresetNameMap.find(name.toStdString());
    return found == kLegacyPresetNameMap.end() ? name : juce::String::fromUTF8(found->second.c_str());
}

} // namespace VynDSP
