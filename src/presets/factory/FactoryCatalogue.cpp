#include "presets/factory/FactoryCatalogue.h"

#include "presets/factory/LegacyPresetNames.h"

#include <algorithm>

namespace VynDSP
{
namespace
{
juce::String toString(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
} // namespace

void applyFactoryMetadata(std::vector<PresetData>& list, std::initializer_list<PresetData*> templates)
{
    if (!list.empty())
    {
        // A "Default" entry 0 is the one a user saved or the embedded text gave; its tags are
        // its own. Anything else there is replaced by the factory's idea of it.
        const auto& defaultRow = kFactoryMetadata[0];
        auto& first = list.front();
        if (first.name != toString(defaultRow.name))
        {
            first.name = toString(defaultRow.name);
            first.tags = toString(defaultRow.tags);
        }
        first.category = toString(defaultRow.category);

        const auto count = std::min(list.size(), kFactoryMetadata.size());
        for (std::size_t i = 1; i < count; ++i)
        {
            const auto& row = kFactoryMetadata[i];
            list[i].name = toString(row.name);
            list[i].category = toString(row.category);
            list[i].tags = toString(row.tags);
        }
    }

    for (auto* preset : templates)
        if (preset != nullptr)
            preset->name = currentPresetName(preset->name);
}

} // namespace VynDSP
