#include "presets/PresetManager.h"
#include "presets/factory/EmbeddedPresets.h"

#include <cstddef>
#include <iterator>

namespace VynDSP
{
namespace
{
struct Override
{
    std::size_t index;
    const char* text; // one preset element
};

// In ascending order of list index. The texts are generated from tools/data/factory/embedded.txt.
constexpr Override kOverrides[] = {
#include "presets/factory/generated/PresetOverrideTexts.inc"
};
} // namespace

void applyUserPresetOverrides(std::vector<PresetData>& list)
{
    for (const auto& row : kOverrides)
    {
        if (row.index >= list.size())
            continue;
        if (const auto element = juce::parseXML(juce::String::fromUTF8(row.text)))
            PresetManager::xmlToPreset(*element, list[row.index]);
    }
}

} // namespace VynDSP
