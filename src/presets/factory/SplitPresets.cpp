#include "presets/factory/SplitPresets.h"
#include "presets/factory/FactoryStepSupport.h"

#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
using FactoryStep::chowTape;

// A light tape saturation that glues the bass zone and the high zone into one instrument.
constexpr float splitTapeKnobs[PresetFXSlot::numKnobs] {2.8f, 1.8f, 5.8f, 1.5f, 3.8f};
} // namespace

void finishSplitPreset(std::vector<PresetData>& list, PresetData preset)
{
    preset.category = "Split";
    FactoryStep::setRackSlot(preset, 0, chowTape, splitTapeKnobs, PresetFXSlot::numKnobs);
    list.push_back(std::move(preset));
}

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
