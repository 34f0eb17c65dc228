#include "presets/factory/AstralPresets.h"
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

// Notch titles carve a hollow out of the spectrum; below this resonance the notch is too wide to
// be heard as a sweep, so it is raised.
constexpr float notchResonanceFloor = 2.5f;

void applyFilterMode(PresetData& p)
{
    auto& s = p.synth;
    if (nameHas(p, {"Solar Wind", "Dark Nebula", "Emerald Aurora", "Space Echoes"}))
    {
        s.vcfMode = 4; // notch
        if (s.vcfReso < notchResonanceFloor)
            s.vcfReso = 3.8f;
    }
    else if (s.vcfMode == 0)
        s.vcfMode = 1; // 24 dB becomes 12 dB: a more open, airy low-pass; chosen modes stay
}

// A slow filter sweep on LFO 1 and a delayed vibrato on LFO 2, for presets that bring neither.
void applyDefaultLfos(PresetData& p)
{
    auto& s = p.synth;
    if (!s.lfo1.on && s.output)
    {
        s.lfo1.on = true;
        s.lfo1.wave = 1;   // Triangle
        s.lfo1.target = 1; // Filter
        s.lfo1.speed = 0.22f;
        s.lfo1.depth = 1.8f;
        s.vco1LfoRoute = 1; // LFO 1
    }
    if (!s.lfo2.on && s.output && s.vco2On)
    {
        s.lfo2.on = true;
        s.lfo2.wave = 0;   // Sine
        s.lfo2.target = 0; // Pitch
        s.lfo2.speed = 4.8f;
        s.lfo2.depth = 0.7f;
        s.lfo2.delay = 0.4f;
        s.lfo2.fadeTime = 0.4f;
        s.vco2LfoRoute = 2; // LFO 2
        if (s.vco3On)
            s.vco3LfoRoute = 2;
    }
    // A route of "OFF" would leave a sounding oscillator deaf to the LFOs.
    FactoryStep::floorLfoRoutes(p);
}
} // namespace

void finishAstralPreset(std::vector<PresetData>& list, PresetData p)
{
    auto& s = p.synth;

    p.category = "Astral";

    if (isUnset(s.crossMod) && nameHas(p, {"Pulsar", "Flare", "Supernova", "Quasar", "Starlight"}))
        s.crossMod = 2.6f;
    if (isUnset(s.filterFm) && nameHas(p, {"Horizon", "Wind", "Nebula", "Singularity", "Flare"}))
        s.filterFm = 2.2f;
    applyFilterMode(p);

    // The category's signature: a wide, scattered grain cloud, whatever slot 0 held.
    setRackSlot(p, 0, 7, {7.5f, 6.5f, 7.2f, 8.5f, 4.0f}); // CLOUDS GRAIN

    // The record's 15 Hz means "no high-pass chosen"; the astral sounds leave the lows to the bass.
    if (s.hpfCutoff <= 16.0f)
        s.hpfCutoff = 190.0f;

    if (p.arp.on && isUnset(p.arp.ratchet))
        p.arp.ratchet = 7.0f;

    if (isUnset(p.reverbMix))
    {
        p.reverbSize = 6.8f;
        p.reverbDamp = 3.2f;
        p.reverbMix = 2.4f;
    }

    applyDefaultLfos(p);

    list.push_back(std::move(p));
}

// Records: tools/data/factory/blocks/astral.txt.
void appendAstralPresets(std::vector<PresetData>& list)
{
    buildAstralRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishAstralPreset(list, std::move(record));
        });
}

} // namespace VynDSP
