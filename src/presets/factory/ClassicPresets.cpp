#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// The category's finishing step: it owns its copy of the record and appends it exactly once.
void finishClassicPreset(std::vector<PresetData>& list, PresetData preset, const juce::String& category)
{
    juce::ignoreUnused(category);
    list.push_back(std::move(preset));
}
} // namespace

// Records: tools/data/factory/blocks/classic.txt.
void appendClassicPresets(std::vector<PresetData>& list, const PresetData (&templates)[3])
{
    buildClassicRecords(templates,
                        [&list](PresetData&& record, const FactoryStepArgs& args)
                        {
                            juce::ignoreUnused(args);
                            finishClassicPreset(list, std::move(record),
                                                juce::String(args.category != nullptr ? args.category : ""));
                        });
}

} // namespace VynDSP
