#include "presets/factory/ExperimentalPresets.h"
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

constexpr int32_t justIntonation = 1; // "J Inton"
constexpr int32_t cloudsGrain = 7;
constexpr int32_t crushDelay = 13;
constexpr int32_t notchMode = 4;
constexpr int32_t filterTarget = 1;
constexpr int32_t lfo1Route = 1;
constexpr int32_t lfo2Route = 2;

// Only the first voice family the name asks for is applied.
void applyVoice(PresetData& p)
{
    auto& s = p.synth;
    if (nameHas(p, {"Alien"}))
    {
        s.vco1Wave = 47;     // Alien Vocal
        s.vco1LfoOn = false; // the vocal stays put while the second oscillator wanders
        s.vco2LfoOn = true;
    }
    else if (nameHas(p, {"Ghost"}))
    {
        s.vco1Wave = 42; // Choir Ensemble
        s.vco2Wave = 38; // Vocal 'Oo'
        s.vco3On = true;
        s.vco3Scale = 2; // 4'
        s.vco3Wave = 46; // Soprano Voice
    }
    else if (nameHas(p, {"Drone", "Horizon"}))
    {
        s.vco1Wave = 35; // Warm Octaves
        s.vco3On = true;
        s.vco3Scale = 0; // 16'
        s.vco3Wave = 33; // Spectral Formant
        s.vco3Detune = 0.07f;
    }
}
} // namespace

void finishExperimentalPreset(std::vector<PresetData>& list, PresetData preset)
{
    auto& s = preset.synth;
    preset.category = "Experimental";
    preset.tags = "Cinematic, Sci-Fi, Ambient, Drone";

    if (isUnset(s.analogDrift))
        s.analogDrift = 3.2f;
    s.temperament = justIntonation;

    setRackSlot(preset, 0, cloudsGrain, {7.5f, 6.2f, 5.0f, 8.5f, 4.2f});
    setRackSlot(preset, 1, crushDelay, {4.5f, 5.0f, 6.0f, 5.0f, 3.5f});

    applyVoice(preset);

    if (nameHas(preset, {"Wormhole", "Meteorite", "Laser Harp"}))
    {
        s.vcfMode = notchMode;
        if (s.vcfReso < 2.5f) // a notch needs some resonance to be heard sweeping
            s.vcfReso = 4.5f;
    }
    if (isUnset(s.crossMod) && nameHas(preset, {"Alien", "Modular", "Ring", "Drone"}))
        s.crossMod = 3.2f;
    if (isUnset(s.filterFm) && nameHas(preset, {"Foghorn", "Chaos"}))
        s.filterFm = 2.8f;
    if (preset.arp.on && isUnset(preset.arp.ratchet))
        preset.arp.ratchet = 6.0f;

    if (isUnset(preset.reverbMix))
    {
        preset.reverbSize = 8.2f;
        preset.reverbDamp = 3.0f;
        preset.reverbMix = 3.5f;
    }

    // A slow triangle on the filter keeps a held texture breathing; stepped random filter
    // movement on the upper oscillators.
    FactoryStep::fillUnsetLfos(preset, {.wave = 1, .target = filterTarget, .speed = 0.18f, .depth = 2.4f}, lfo1Route,
                               {.wave = 3 /* S&H */, .target = filterTarget, .speed = 2.2f, .depth = 1.8f}, lfo2Route);

    list.push_back(std::move(preset));
}

// Records: tools/data/factory/blocks/experimental.txt.
void appendExperimentalPresets(std::vector<PresetData>& list)
{
    buildExperimentalRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishExperimentalPreset(list, std::move(record));
        });
}

} // namespace VynDSP
