#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// The category's finishing step: it owns its copy of the record and appends it exactly once.
void finishSplitPreset(std::vector<PresetData>& list, PresetData preset)
{
    list.push_back(std::move(preset));
}
} // namespace

// Records: tools/data/factory/blocks/split.txt.
void appendSplitPresets(std::vector<PresetData>& list)
{
    buildSplitRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishSplitPreset(list, std::move(record));
        });
}

} // namespace VynDSP
