#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

namespace VynDSP
{

// Old factory preset names and the names those presets carry now. Favourites files written
// before a rename still hold the old names; readers pass every name through this map.
extern const std::unordered_map<std::string, std::string> kLegacyPresetNameMap;

// The current name of a factory preset that `name` may be an old name of; any other name
// unchanged. Names compare byte for byte.
juce::String currentPresetName(const juce::String& name);

} // namespace VynDSP
