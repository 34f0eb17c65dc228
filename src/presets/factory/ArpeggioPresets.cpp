#include "presets/factory/ArpeggioPresets.h"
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

// First matching alternative wins: a name can hold several keywords of one rule.
void applyOscillatorColour(PresetData& p)
{
    auto& s = p.synth;
    if (nameHas(p, {"Crystal"}))
    {
        s.vco1Wave = 22; // Glass Chime
        if (s.vco2On)
            s.vco2Wave = 16; // Digital Glass
    }
    else if (nameHas(p, {"Acid"}))
    {
        s.vco1Wave = 7; // 303 Square
        s.vcfMode = 5;  // 18 dB low-pass
    }
    else if (nameHas(p, {"8-Bit"}))
        s.vco1Wave = 17; // 8-Bit Lo-Fi
    else if (nameHas(p, {"Trance", "Anthem"}))
        s.vco1Wave = 6; // SuperSaw
    else if (nameHas(p, {"Pluck", "Marimba"}))
        s.vco1Wave = 14; // FM Wood / Marimba
}

// The ratchet is a preset's own choice once set; only an unset one takes the keyword's value.
void applyRatchet(PresetData& p)
{
    if (!FactoryStep::isUnset(p.arp.ratchet))
        return;
    struct Alternative
    {
        std::initializer_list<const char*> keywords;
        float ratchet;
    };
    const Alternative alternatives[] = {
        {{"Tri"}, 7.5f},
        {{"Roll"}, 9.2f},
        {{"8-Bit"}, 9.2f},
        {{"Acid"}, 4.8f},
        {{"Computer", "Techno", "Trance", "Anthem"}, 4.8f},
        {{"Run"}, 4.8f},
        {{"Disco", "Funk", "Pluck"}, 2.2f},
        {{"Pulse"}, 2.2f},
    };
    for (const auto& alternative : alternatives)
    {
        if (nameHas(p, alternative.keywords))
        {
            p.arp.ratchet = alternative.ratchet;
            return;
        }
    }
}

void applyArpeggioRackColour(PresetData& p)
{
    if (nameHas(p, {"Crystal", "Pluck", "Harp", "Marimba"}))
        setRackSlot(p, 0, 10, {5.2f, 6.8f, 2.2f, 6.2f, 3.4f}); // MI RINGS
    else if (nameHas(p, {"Acid", "Techno"}))
        setRackSlot(p, 0, 20, {4.0f, 6.0f, 6.5f, 4.8f, 3.8f}); // CHOW CENTAUR
}
} // namespace

void finishArpeggioPreset(std::vector<PresetData>& list, PresetData p)
{
    auto& s = p.synth;

    p.category = "Arp";
    p.arp.on = true;
    p.arp.sync = true;

    applyOscillatorColour(p);

    if (nameHas(p, {"Flang", "Jet"}))
    {
        s.vcfMode = 4; // notch: the sweep needs a resonant notch to be heard through the flanger
        if (s.vcfReso < 2.5f)
            s.vcfReso = 4.0f;
    }

    if (nameHas(p, {"Crystal", "8-Bit"}))
    {
        s.warpMode = 1; // P.DIST
        if (FactoryStep::isUnset(s.vco1Wavefold))
            s.vco1Wavefold = 2.6f;
    }

    applyRatchet(p);

    if (FactoryStep::isUnset(s.crossMod) && nameHas(p, {"Alien", "Sci-Fi", "Acid", "8-Bit", "Crystal"}))
        s.crossMod = 2.5f;
    if (FactoryStep::isUnset(s.filterFm) && nameHas(p, {"Acid", "Alien", "Bubble"}))
        s.filterFm = 2.2f;

    if (FactoryStep::isUnset(s.velToFilter))
        s.velToFilter = 5.2f;
    if (FactoryStep::isUnset(s.analogDrift))
        s.analogDrift = 1.4f;
    // Repeated low notes build up rumble; the record's 15 Hz means "no high-pass chosen".
    if (s.hpfCutoff <= 16.0f)
        s.hpfCutoff = 135.0f;

    if (nameHas(p, {"Berlin", "School"}) && s.vcfMode == 0)
        s.vcfMode = 1; // 12 dB low-pass

    applyArpeggioRackColour(p);

    if (FactoryStep::isUnset(s.subLevel) && s.output)
    {
        s.subLevel = 3.6f;
        s.subWave = 0; // SQR
    }

    if (s.unisonMode == 0 && nameHas(p, {"Trance", "Saw"}))
    {
        s.unisonMode = 1; // POLY 2
        s.unisonDetune = 2.4f;
        s.unisonSpread = 6.5f;
    }

    if (FactoryStep::isUnset(p.delayMix))
    {
        p.delayTimeMs = 300.0f;
        p.delayFeedback = 4.2f;
        p.delayDamp = 5.5f;
        p.delayMix = 2.8f;
        p.delayPingPong = true;
    }
    if (FactoryStep::isUnset(p.reverbMix))
    {
        p.reverbSize = 6.5f;
        p.reverbDamp = 3.5f;
        p.reverbMix = 2.0f;
    }

    list.push_back(std::move(p));
}

// Records: tools/data/factory/blocks/arpeggio.txt.
void appendArpeggioPresets(std::vector<PresetData>& list)
{
    buildArpeggioRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishArpeggioPreset(list, std::move(record));
        });
}

} // namespace VynDSP
