#include "presets/factory/FactoryLevelTrims.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace VynDSP
{
namespace
{
using TrimMap = std::unordered_map<std::string_view, float>;

// Changes this small are below what anyone hears; those rows only record that a preset was
// listened to and found balanced.
constexpr float inaudibleTrimDb = 0.05f;
constexpr float maxSectionVolume = 10.0f;

TrimMap buildTrimMap()
{
    TrimMap map;
    map.max_load_factor(1.0f);
    map.reserve(kFactoryLevelTrims.size());
    for (const auto& row : kFactoryLevelTrims)
        if (!row.name.empty())
            map.emplace(row.name, row.trimDb); // the first row of a name wins
    return map;
}

void applyTrim(PresetData& preset, const TrimMap& map)
{
    // juce::String keeps UTF-8, so the name is viewed, not copied.
    const auto found = map.find(std::string_view(preset.name.toRawUTF8(), preset.name.getNumBytesAsUTF8()));
    if (found == map.end())
        return;
    const float trimDb = found->second;
    if (std::abs(trimDb) < inaudibleTrimDb)
        return;

    float loudest = 0.0f;
    if (preset.synth.output)
        loudest = std::max(loudest, preset.synth.volume);
    if (preset.brass.output)
        loudest = std::max(loudest, preset.brass.volume);
    if (preset.strings.output)
        loudest = std::max(loudest, preset.strings.volume);
    if (!(loudest > 0.0f))
        return; // nothing sounds, so there is no level to balance

    // The volumes take as much of the change as they can without the loudest enabled section
    // passing full scale; the output trim carries what is left of a boost. Disabled sections
    // scale too, so switching one on later keeps the preset's internal balance.
    const float gain = std::pow(10.0f, trimDb / 20.0f);
    const float volumeGain = std::min(gain, maxSectionVolume / loudest);
    for (float* volume : {&preset.synth.volume, &preset.brass.volume, &preset.strings.volume})
        *volume = std::clamp(*volume * volumeGain, 0.0f, maxSectionVolume);

    const float rest = gain / volumeGain;
    preset.outputTrimDb = rest > 1.0001f ? 20.0f * std::log10(rest) : 0.0f;
    preset.totalVolume = 5.0f;
}
} // namespace

void applyFactoryLevelTrims(std::vector<PresetData>& list, std::initializer_list<PresetData*> templates)
{
    const auto map = buildTrimMap();
    for (auto& preset : list)
        applyTrim(preset, map);
    for (auto* preset : templates)
        if (preset != nullptr)
            applyTrim(*preset, map);
}

} // namespace VynDSP
