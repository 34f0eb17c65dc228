#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// The category's finishing step: it owns its copy of the record and appends it exactly once.
void finishSequencePreset(std::vector<PresetData>& list, PresetData preset, int32_t pattern)
{
    juce::ignoreUnused(pattern);
    list.push_back(std::move(preset));
}
} // namespace

// Records: tools/data/factory/blocks/sequence.txt.
void appendSequencePresets(std::vector<PresetData>& list)
{
    buildSequenceRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishSequencePreset(list, std::move(record), args.pattern);
        });
}

} // namespace VynDSP
