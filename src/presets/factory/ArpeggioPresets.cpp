#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// The category's finishing step: it owns its copy of the record and appends it exactly once.
void finishArpeggioPreset(std::vector<PresetData>& list, PresetData preset)
{
    list.push_back(std::move(preset));
}
} // namespace

// Records: tools/data/factory/blocks/arpeggio.txt.
void appendArpeggioPresets(std::vector<PresetData>& list)
{
    buildArpeggioRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishArpeggioPreset(list, std::move(record));
        });
}

} // namespace VynDSP
