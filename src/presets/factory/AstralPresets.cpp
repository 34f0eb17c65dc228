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

void applyAstralFilterMode(PresetData& p)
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
    FactoryStep::fillUnsetLfos(
        p, {.wave = 1 /* Triangle */, .target = 1 /* Filter */, .speed = 0.22f, .depth = 1.8f}, 1,
        {.wave = 0 /* Sine */, .target = 0 /* Pitch */, .speed = 4.8f, .depth = 0.7f, .delay = 0.4f, .fadeTime = 0.4f},
        2);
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
    applyAstralFilterMode(p);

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
