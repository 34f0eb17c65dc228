#include "presets/factory/KeysPresets.h"
#include "presets/factory/FactoryStepSupport.h"

#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace VynDSP
{
namespace
{
constexpr float nearZero = FactoryStep::unsetAtOrBelow;
constexpr float highPassFloor = 16.0f;

using FactoryStep::nameHas;
using FactoryStep::setRackSlot;

void fillMinimums(PresetData& p)
{
    auto& s = p.synth;
    if (s.velToFilter <= nearZero)
        s.velToFilter = 4.5f;
    if (s.analogDrift <= nearZero)
        s.analogDrift = 1.3f;
    if (s.subLevel <= nearZero)
    {
        s.subLevel = 1.8f;
        s.subWave = 1; // a sine underneath keeps the low keys full without buzz
    }
    if (s.hpfCutoff <= highPassFloor)
        s.hpfCutoff = 85.0f;
}

// The first family whose keywords the name holds shapes the preset; the rest are not tried.
void applyInstrumentFamily(PresetData& p)
{
    auto& s = p.synth;
    if (nameHas(p, {"Organ", "B3", "Hammond"}))
    {
        if (nameHas(p, {"Church", "Pipe"}))
        {
            s.vco1Wave = 27; // Church Pipe
            s.vco2Wave = 28; // Bell Spectrum
        }
        else if (nameHas(p, {"Gospel"}))
        {
            s.vco1Wave = 25; // Gospel Organ
            s.vco2Wave = 24; // Drawbar 888
        }
        else
        {
            s.vco1Wave = 24;
            s.vco2Wave = 25;
        }
        s.vcfMode = 1;
        setRackSlot(p, 0, 31, {6.2f, 5.0f, 3.2f, 8.0f, 7.5f}); // rotary speaker
    }
    else if (nameHas(p, {"Tine", "Rhodes", "Dyno", "DX"}))
    {
        s.vco1Wave = 13; // FM Electric Piano
        if (s.vco2On)
        {
            // The bell partial rides a brighter, shorter path of its own, as a tine's attack does.
            s.vco2Wave = 12; // FM Metal Bell
            s.vco2VcfCutoff = std::min(s.vcfCutoff * 1.35f, 9.5f);
            s.vco2VcfReso = 1.0f;
            s.vco2EgDecay = std::max(s.egDecay * 0.55f, 0.2f);
        }
        s.velToFilter = 5.8f;
        s.vcfMode = 1;
        s.vcfKbdTrack = 2;
        setRackSlot(p, 0, 32, {2.2f, 1.8f, 1.4f, 5.2f, 4.2f}); // cassette
    }
    else if (nameHas(p, {"Wurlitzer", "Reed"}))
    {
        s.vco1Wave = 26; // Reed / Oboe
        s.vcfMode = 1;
        s.vcfKbdTrack = 2;
        setRackSlot(p, 0, 0, {2.8f, 1.5f, 5.5f, 2.0f, 3.8f}); // tape
    }
    else if (nameHas(p, {"Clav"}))
    {
        s.vco1Wave = 7; // 303 Square
        s.vcfMode = 2;  // band-pass
        if (s.vcfReso < 3.0f)
            s.vcfReso = 4.8f;
        s.temperament = 2;
        s.vcfKbdTrack = 2;
        setRackSlot(p, 0, 11, {4.5f, 5.0f, 6.0f, 3.5f, 3.8f}); // spring
    }
    else if (nameHas(p, {"Celesta", "Chime", "Glock", "Bell"}))
    {
        s.vco1Wave = 16; // Digital Glass
        if (s.vco2On)
            s.vco2Wave = 22; // Glass Chime
        s.vcfKbdTrack = 2;
        s.hpfCutoff = 180.0f;
        setRackSlot(p, 0, 10, {5.2f, 6.5f, 2.2f, 6.0f, 3.2f}); // resonator
    }
    else if (nameHas(p, {"Grand", "Piano"}))
    {
        s.vco1Wave = 29; // Harmonic 1-8
        s.temperament = 2;
        s.velToFilter = 5.2f;
        s.vcfKbdTrack = 2;
    }
}

void applyReverb(PresetData& p)
{
    // The physical key models carry their own body and room; a reverb on top muddies them.
    if (p.synth.keyEngine != 0)
        p.reverbMix = 0.0f;
    else if (p.reverbMix <= nearZero)
    {
        p.reverbSize = 5.5f;
        p.reverbDamp = 4.0f;
        p.reverbMix = 1.8f;
    }
}
} // namespace

PresetData finishKeysPreset(PresetData preset)
{
    preset.category = "Keys";
    preset.brass.output = false;
    preset.strings.output = false;
    preset.arp.on = false;
    fillMinimums(preset);
    applyInstrumentFamily(preset);
    applyReverb(preset);
    return preset;
}

// Records: tools/data/factory/blocks/keys.txt.
void appendKeysPresets(std::vector<PresetData>& list, const PresetData (&templates)[3])
{
    buildKeysRecords(templates,
                     [&list](PresetData&& record, const FactoryStepArgs& args)
                     {
                         juce::ignoreUnused(args);
                         list.push_back(finishKeysPreset(std::move(record)));
                     });
}

} // namespace VynDSP
