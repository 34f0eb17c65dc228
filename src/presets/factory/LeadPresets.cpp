#include "presets/factory/LeadPresets.h"
#include "presets/factory/FactoryStepSupport.h"

#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <initializer_list>
#include <utility>

namespace VynDSP
{
namespace
{
using FactoryStep::nameHas;
using FactoryStep::setRackSlot;

// First matching alternative wins in each of these: a name can hold keywords of several.
void applyOscillatorColour(PresetData& p)
{
    auto& s = p.synth;
    if (nameHas(p, {"Sync", "Laser"}))
        s.vco1Wave = 10; // Analog Hard Sync
    else if (nameHas(p, {"Talk"}))
    {
        s.vco1Wave = 41; // Talk Box
        if (s.vco2On)
            s.vco2Wave = 36; // Vocal 'Ah'
    }
    else if (nameHas(p, {"Anthem"}))
    {
        s.vco1Wave = 6; // SuperSaw
        s.vco2Wave = 6;
        s.vco3On = true; // an octave layer under the saws for the big finale
        s.vco3Scale = 1;
        s.vco3Wave = 35; // Warm Octaves
        s.vco3Detune = -0.06f;
    }
    else if (nameHas(p, {"FM", "Metal"}))
        s.vco1Wave = 12; // FM Metal Bell
}

void applyFilterMode(PresetData& p)
{
    auto& s = p.synth;
    if (nameHas(p, {"Acid", "Squelch"}))
        s.vcfMode = 5; // 18 dB low-pass
    else if (p.name == "LED 14: Cosmic Solo Lead" || nameHas(p, {"E-Bow"}))
    {
        s.vcfMode = 4; // notch, with enough resonance to sing
        if (s.vcfReso < 2.5f)
            s.vcfReso = 3.6f;
    }
}

void applyWarp(PresetData& p)
{
    auto& s = p.synth;
    if (nameHas(p, {"FM", "Cyber"}))
    {
        s.warpMode = 1; // P.DIST
        if (FactoryStep::isUnset(s.vco1Wavefold))
            s.vco1Wavefold = 2.8f;
    }
    else if (nameHas(p, {"Shredder"}))
    {
        s.warpMode = 2; // ASYM
        if (FactoryStep::isUnset(s.vco1Wavefold))
            s.vco1Wavefold = 3.2f;
    }
}

void applyRackColour(PresetData& p)
{
    if (nameHas(p, {"Shredder", "Laser", "Sync"}))
        setRackSlot(p, 0, 20, {5.8f, 6.5f, 7.0f, 5.0f, 5.2f}); // CHOW CENTAUR
    else if (nameHas(p, {"Talk", "Whistle"}))
    {
        p.synth.vcfMode = 2;                                  // band-pass: a formant-like voice
        setRackSlot(p, 0, 0, {3.2f, 1.8f, 5.8f, 2.0f, 4.0f}); // CHOW TAPE
    }
    else if (nameHas(p, {"Anthem"}))
        setRackSlot(p, 0, 5, {2.0f, 3.8f, 6.0f, 8.5f, 4.8f}); // DIMENSION BBD
}

// A lead without its own modulation gets delayed vibrato on pitch and a slow filter sweep on the
// second oscillator (and the third, where it sounds).
void applyDefaultLfos(PresetData& p)
{
    FactoryStep::fillUnsetLfos(
        p,
        {.wave = 0 /* Sine */, .target = 0 /* Pitch */, .speed = 5.2f, .depth = 1.4f, .delay = 0.35f, .fadeTime = 0.3f},
        1, {.wave = 1 /* Triangle */, .target = 1 /* Filter */, .speed = 0.85f, .depth = 1.6f}, 2);
}
} // namespace

void finishLeadPreset(std::vector<PresetData>& list, PresetData p)
{
    auto& s = p.synth;

    p.category = "Lead";
    p.tags = "Lead, Solo, Expressive";

    if (FactoryStep::isUnset(s.analogDrift))
        s.analogDrift = 1.6f;
    if (FactoryStep::isUnset(s.velToFilter))
        s.velToFilter = 4.2f;

    applyOscillatorColour(p);
    applyFilterMode(p);
    applyWarp(p);

    if (FactoryStep::isUnset(s.crossMod) && nameHas(p, {"Sync", "Laser", "Metal", "FM"}))
        s.crossMod = 2.6f;
    if (FactoryStep::isUnset(s.filterFm) && nameHas(p, {"Talk"}))
        s.filterFm = 2.1f;

    if (FactoryStep::isUnset(p.delayMix))
    {
        p.delayTimeMs = 360.0f;
        p.delayFeedback = 3.5f;
        p.delayMix = 2.0f;
    }
    if (FactoryStep::isUnset(p.reverbMix))
    {
        p.reverbSize = 6.0f;
        p.reverbMix = 1.5f;
    }

    s.legato = true;
    // The record's 15 Hz means "no high-pass chosen"; a lead sits above the bass.
    if (s.hpfCutoff <= 16.0f)
        s.hpfCutoff = 115.0f;

    applyRackColour(p);
    applyDefaultLfos(p);

    list.push_back(std::move(p));
}

// Records: tools/data/factory/blocks/lead.txt.
void appendLeadPresets(std::vector<PresetData>& list)
{
    buildLeadRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishLeadPreset(list, std::move(record));
        });
}

} // namespace VynDSP
