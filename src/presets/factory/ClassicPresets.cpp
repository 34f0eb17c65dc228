/*
 * Builds the classic presets and finishes each one by its category. The record builder hands every
 * record, with its step arguments, to a callback that passes the category on to the finishing
 * step. That step works on its own copy: general defaults first, then the category's rack and
 * high-pass, then name-driven and reverb settings, and finally the append.
 */
#include "presets/factory/ClassicPresets.h"
#include "presets/factory/FactoryStepSupport.h"

#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
using FactoryStep::isUnset;
using FactoryStep::nameHas;
using FactoryStep::setRackSlot;

using FactoryStep::chowTape;
constexpr int32_t dimensionBbd = 5;
constexpr int32_t befacoSpring = 11;
constexpr int32_t chowCassette = 32;

constexpr int32_t classic1980 = 1;
constexpr int32_t warmAged = 2;
constexpr int32_t lowPass24 = 0;
constexpr int32_t lowPass12 = 1;
constexpr int32_t lowPass18 = 5;

// A high-pass at or below this counts as left open by the preset.
constexpr float openHighPass = 16.0f;

void applyCategoryRack(PresetData& p, const juce::String& category)
{
    auto& s = p.synth;
    if (category == "Keys")
    {
        if (nameHas(p, {"Clav"}))
            setRackSlot(p, 0, befacoSpring, {4.5f, 5.0f, 6.0f, 3.5f, 3.8f});
        else
            setRackSlot(p, 0, chowCassette, {2.5f, 1.8f, 1.8f, 5.0f, 4.2f});
        // The limit is inclusive: a cutoff of 15 or 16 Hz becomes 80, while 17 Hz stays as chosen.
        if (s.hpfCutoff <= openHighPass)
            s.hpfCutoff = 80.0f;
    }
    else if (category == "Pad" || category == "Strings")
    {
        // The polysynths these are named after had 12 dB filters.
        if (nameHas(p, {"OB-8", "Jupiter"}) && s.vcfMode == lowPass24)
            s.vcfMode = lowPass12;
        setRackSlot(p, 0, dimensionBbd, {1.0f, 3.5f, 6.0f, 8.0f, 5.0f});
        if (s.hpfCutoff <= openHighPass)
            s.hpfCutoff = 180.0f;
    }
    else if (category == "Bass")
    {
        // Unlike the other branches, this one replaces the cutoff unconditionally, so a bass
        // record set to 60 Hz still ends at 18.
        setRackSlot(p, 0, chowTape, {3.5f, 2.0f, 5.5f, 1.0f, 4.5f});
        s.hpfCutoff = 18.0f; // only the subsonic rumble goes
    }
    // Brass and arpeggios keep the rack and high-pass they were built with.
}
} // namespace

void finishClassicPreset(std::vector<PresetData>& list, PresetData preset, const juce::String& category)
{
    auto& s = preset.synth;
    preset.category = category;

    if (isUnset(s.analogDrift))
        s.analogDrift = 1.5f;
    // Only this one age setting is moved on; a named instrument with another value keeps it.
    if (s.circuitAge == classic1980 &&
        nameHas(preset, {"Rhodes", "Suitcase", "OB-8", "Jupiter", "Solina", "Minitaur", "Motown"}))
        s.circuitAge = warmAged;

    applyCategoryRack(preset, category);

    if (preset.arp.on && isUnset(preset.arp.ratchet))
        preset.arp.ratchet = 4.8f;
    // Runs after the category step, so it overrides any filter mode chosen there or in the record.
    if (nameHas(preset, {"Detroit"}))
        s.vcfMode = lowPass18;
    // Damping is not written here, so the record's own value shapes the filled-in reverb.
    if (isUnset(preset.reverbMix))
    {
        preset.reverbSize = 6.0f;
        preset.reverbMix = 2.0f;
    }

    list.push_back(std::move(preset));
}

// Records: tools/data/factory/blocks/classic.txt.
void appendClassicPresets(std::vector<PresetData>& list, const PresetData (&templates)[3])
{
    buildClassicRecords(
        templates, [&list](PresetData&& record, const FactoryStepArgs& args)
        { finishClassicPreset(list, std::move(record), juce::String(args.category != nullptr ? args.category : "")); });
}

} // namespace VynDSP
