#include "presets/factory/ModularPresets.h"
#include "presets/factory/FactoryStepSupport.h"

#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
constexpr int32_t granularCloud = 7;   // size, density, pitch, scatter, mix
constexpr int32_t modalResonator = 10; // structure, brightness, damping, position, mix

// Plucked and arpeggiated patches ring through a resonator; sustained ones dissolve into grains.
constexpr float resonatorKnobs[PresetFXSlot::numKnobs] {5.0f, 6.5f, 2.2f, 6.0f, 3.4f};
constexpr float cloudKnobs[PresetFXSlot::numKnobs] {6.8f, 5.8f, 5.0f, 7.5f, 3.2f};

bool ringsThroughResonator(const PresetData& preset)
{
    // The whole category must read "Arp": a category that merely starts with it is no arpeggio.
    return preset.category == "Arp" || FactoryStep::nameHas(preset, {"Arp", "Kalimba"});
}
} // namespace

void finishModularPreset(std::vector<PresetData>& list, PresetData preset)
{
    if (!preset.fxRackOn)
    {
        if (ringsThroughResonator(preset))
            FactoryStep::setRackSlot(preset, 0, modalResonator, resonatorKnobs, PresetFXSlot::numKnobs);
        else
            FactoryStep::setRackSlot(preset, 0, granularCloud, cloudKnobs, PresetFXSlot::numKnobs);
    }
    list.push_back(std::move(preset));
}

// Records: tools/data/factory/blocks/modular.txt.
void appendModularPresets(std::vector<PresetData>& list)
{
    buildModularRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishModularPreset(list, std::move(record));
        });
}

} // namespace VynDSP
