#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// The category's finishing step: it owns its copy of the record and appends it exactly once.
void finishKeysPreset(std::vector<PresetData>& list, PresetData preset)
{
    list.push_back(std::move(preset));
}
} // namespace

// Records: tools/data/factory/blocks/keys.txt.
void appendKeysPresets(std::vector<PresetData>& list, const PresetData (&templates)[3])
{
    buildKeysRecords(templates,
                     [&list](PresetData&& record, const FactoryStepArgs& args)
                     {
                         juce::ignoreUnused(args);
                         finishKeysPreset(list, std::move(record));
                     });
}

} // namespace VynDSP
