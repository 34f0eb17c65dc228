#include "presets/factory/BrassPresets.h"
#include "presets/factory/FactoryStepSupport.h"

#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace VynDSP
{
namespace
{
using FactoryStep::chowTape;

// Light tape drive and flutter: the worn, slightly wavering edge of film-score brass.
constexpr float brassTapeKnobs[PresetFXSlot::numKnobs] = {2.6f, 1.5f, 5.8f, 1.2f, 3.8f};

using FactoryStep::nameHas;
} // namespace

void finishBrassPreset(std::vector<PresetData>& list, PresetData preset)
{
    auto& synth = preset.synth;
    preset.category = "Brass";
    preset.strings.output = false;
    preset.arp.on = false;

    if (synth.velToFilter < 0.0f)
        synth.velToFilter = 5.2f;
    if (synth.analogDrift <= 0.001f)
        synth.analogDrift = 2.2f;
    if (synth.hpfCutoff <= 16.0f)
        synth.hpfCutoff = 110.0f; // keeps a synth layer's low end from muddying the brass section

    // Unison and vibrato only make sense where the synthesizer actually sounds.
    const bool synthSounds = synth.output;
    if (synthSounds && synth.unisonMode == 0)
    {
        synth.unisonMode = 1; // "POLY 2"
        synth.unisonDetune = 2.8f;
        synth.unisonSpread = 7.5f;
    }

    if (nameHas(preset, {"Blade Runner", "CS-80", "Fanfare", "Stadium"}))
    {
        auto& slot = preset.fxSlots[0];
        slot.type = chowTape;
        slot.on = true;
        slot.parallel = false;
        std::copy(std::begin(brassTapeKnobs), std::end(brassTapeKnobs), std::begin(slot.params));
        preset.fxRackOn = true;
    }

    if (synthSounds && !synth.lfo1.on)
    {
        // A player's vibrato: it sets in half a second after the note and fades up.
        synth.lfo1.on = true;
        synth.lfo1.target = 0; // pitch
        synth.lfo1.speed = 5.2f;
        synth.lfo1.depth = 1.0f;
        synth.lfo1.delay = 0.5f;
        synth.lfo1.fadeTime = 0.4f;
    }

    if (preset.reverbMix <= 0.001f)
    {
        preset.reverbSize = 6.8f;
        preset.reverbDamp = 4.0f;
        preset.reverbMix = 2.4f;
    }

    list.push_back(std::move(preset));
}

// Records: tools/data/factory/blocks/brass.txt.
void appendBrassPresets(std::vector<PresetData>& list)
{
    buildBrassRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishBrassPreset(list, std::move(record));
        });
}

} // namespace VynDSP
