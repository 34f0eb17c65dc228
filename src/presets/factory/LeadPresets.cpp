#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// The category's finishing step: it owns its copy of the record and appends it exactly once.
void finishLeadPreset(std::vector<PresetData>& list, PresetData preset)
{
    list.push_back(std::move(preset));
}
} // namespace

// Records: tools/data/factory/blocks/lead.txt.
void appendLeadPresets(std::vector<PresetData>& list)
{
    buildLeadRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishLeadPreset(list, std::move(record));
        });
}

} // namespace VynDSP
