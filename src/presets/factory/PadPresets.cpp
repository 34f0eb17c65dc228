#include "presets/factory/PadPresets.h"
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

// Width and weight for a synthesizer pad that the preset left narrow: only what is off is filled.
void widenSynthesizer(PresetData& p)
{
    auto& s = p.synth;
    if (s.analogDrift <= nearZero)
        s.analogDrift = 2.4f;
    if (!s.output)
        return;
    if (s.unisonMode == 0)
    {
        s.unisonMode = 1; // POLY 2
        s.unisonDetune = 2.4f;
        s.unisonSpread = 7.8f;
    }
    if (s.subLevel <= nearZero)
    {
        s.subLevel = 2.6f;
        s.subWave = 1; // sine
    }
}

// The first timbre whose keyword the name holds wins.
void applyTimbre(PresetData& p)
{
    auto& s = p.synth;
    if (nameHas(p, {"Choir"}))
    {
        s.vco1Wave = 42; // Choir Ensemble
        s.vco2Wave = 36; // Vocal 'Ah'
        s.vco3On = true;
        s.vco3Scale = 2; // a soprano line an octave up
        s.vco3Wave = 46; // Soprano Voice
        s.vco3Detune = 0.08f;
        // The high voice enters a little later and lingers longer than the choir under it.
        s.vco3EgAttack = s.egAttack * 1.2f;
        s.vco3EgRelease = s.egRelease * 1.5f;
        setRackSlot(p, 0, 7, {7.2f, 6.2f, 6.5f, 8.0f, 3.8f}); // grains
    }
    else if (nameHas(p, {"Analog"}))
    {
        s.vco1Wave = 9; // Moog Saturated
        if (!s.vco3On)
        {
            s.vco3On = true;
            s.vco3Scale = s.vco1Scale;
            s.vco3Wave = 4; // Triangle
            s.vco3Detune = -0.06f;
        }
        s.vcfMode = 1;
        setRackSlot(p, 0, 0, {2.4f, 1.2f, 5.5f, 2.5f, 3.8f}); // tape
    }
    else if (nameHas(p, {"Shimmer", "Crystal"}))
    {
        s.vco1Wave = 34; // Shimmer Partials
        s.vco2Wave = 16; // Digital Glass
        setRackSlot(p, 0, 7, {7.5f, 6.5f, 7.5f, 8.5f, 4.0f});
    }
    else if (nameHas(p, {"CS-80"}))
    {
        s.vcfMode = 1;
        setRackSlot(p, 0, 0, {2.2f, 1.2f, 5.5f, 2.2f, 3.8f});
    }
}

void applyStringLayer(PresetData& p)
{
    if (!nameHas(p, {"Solina", "Quartet"}))
        return;
    auto& t = p.strings;
    t.output = true;
    t.volume = 7.2f;
    t.scale16 = true;
    t.scale8 = true;
    t.ensembleOff = false;
}

void applyMotion(PresetData& p)
{
    if (!nameHas(p, {"Flang", "Sweep", "Hollow", "Rotary", "Nebula"}))
        return;
    auto& s = p.synth;
    s.vcfMode = 4; // notch: the phaser's sweep moves against a fixed hollow
    if (s.vcfReso < 2.5f)
        s.vcfReso = 3.8f;
    setRackSlot(p, 0, 3, {1.8f, 5.5f, 4.2f, 6.0f, 4.5f}); // phaser
}

void fillModulation(PresetData& p)
{
    auto& s = p.synth;
    if (s.output && !s.lfo1.on)
    {
        s.lfo1.on = true;
        s.lfo1.wave = 1;   // triangle
        s.lfo1.target = 1; // filter
        s.lfo1.speed = 0.3f;
        s.lfo1.depth = 1.5f;
        s.vco1LfoRoute = 1;
    }
    if (s.output && s.vco2On && !s.lfo2.on)
    {
        // A delayed, gentle pitch vibrato on the upper oscillators.
        s.lfo2.on = true;
        s.lfo2.wave = 0;
        s.lfo2.target = 0;
        s.lfo2.speed = 4.8f;
        s.lfo2.depth = 0.75f;
        s.lfo2.delay = 0.45f;
        s.lfo2.fadeTime = 0.4f;
        s.vco2LfoRoute = 2;
        if (s.vco3On)
            s.vco3LfoRoute = 2;
    }
    FactoryStep::floorLfoRoutes(p);
}

void fillRoomAndEcho(PresetData& p)
{
    if (p.reverbMix <= nearZero)
    {
        p.reverbSize = 7.5f;
        p.reverbDamp = 3.5f;
        p.reverbMix = 3.2f;
    }
    if (p.delayMix <= nearZero)
    {
        p.delayTimeMs = 420.0f;
        p.delayFeedback = 3.8f;
        p.delayMix = 2.0f;
        p.delayPingPong = true;
    }
}
} // namespace

PresetData finishPadPreset(PresetData preset)
{
    preset.category = nameHas(preset, {"String", "Cello", "Solina"}) ? "Strings" : "Pad";
    preset.arp.on = false;
    widenSynthesizer(preset);
    if (preset.synth.hpfCutoff <= highPassFloor)
        preset.synth.hpfCutoff = 190.0f;
    applyTimbre(preset);
    applyStringLayer(preset);
    applyMotion(preset);
    fillModulation(preset);
    fillRoomAndEcho(preset);
    return preset;
}

// Records: tools/data/factory/blocks/pads.txt.
void appendPadPresets(std::vector<PresetData>& list)
{
    buildPadRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            list.push_back(finishPadPreset(std::move(record)));
        });
}

} // namespace VynDSP
