#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace VynDSP
{

// A name a factory preset was released under before, and the name it carries now.
struct LegacyPresetName
{
    std::string_view oldName;
    std::string_view currentName;
};

inline constexpr std::size_t kLegacyPresetNameRows = 55;

// Generated from tools/data/legacy_preset_names.tsv, in insertion order.
extern const std::array<LegacyPresetName, kLegacyPresetNameRows> kLegacyPresetNames;

// Old factory preset names and the names those presets carry now. Favourites files written
// before a rename still hold the old names; readers pass every name through this map.
extern const std::unordered_map<std::string, std::string> kLegacyPresetNameMap;

// The current name of a factory preset that `name` may be an old name of; any other name
// unchanged. Names compare byte for byte.
juce::String currentPresetName(const juce::String& name);

} // namespace VynDSP
