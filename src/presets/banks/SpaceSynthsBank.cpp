#include "presets/banks/SpaceSynthsBank.h"
#include "presets/banks/BankKeywords.h"
#include "presets/factory/FactoryStepSupport.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <initializer_list>
#include <utility>

namespace VynDSP
{
namespace
{
using BankStep::textHasAny;
using FactoryStep::isUnset;
using FactoryStep::setRackSlot;

// The deep-field preset belongs to the airy groups by name as well as by its tag.
bool isDeepField(const PresetData& p)
{
    return p.name == "SYN 39: Space Telescope Deep Field";
}

bool airyForWaves(const PresetData& p)
{
    return textHasAny(p, {"Nebula", "Ghost", "Atmospheric", "Ethereal", "DeepField", "Pleiades"}) || isDeepField(p);
}

bool glassy(const PresetData& p)
{
    return textHasAny(p, {"Bell", "Ice", "Crystal", "Enceladus", "Diamond"});
}

// A third oscillator joins only where the preset has none of its own.
void addThirdOscillator(SynthParams& s, int32_t scale, int32_t wave, float detune)
{
    s.vco3On = true;
    s.vco3Scale = scale;
    s.vco3Wave = wave;
    s.vco3Detune = detune;
}

// Groups are tried in order and only the first that matches acts.
void applyWaves(PresetData& p)
{
    auto& s = p.synth;
    if (textHasAny(p, {"Colossal", "Pulsar", "Sirius", "Horizon"}))
    {
        if (s.vco1Wave == 0)
            s.vco1Wave = 6; // SuperSaw
        if (s.vco2Wave == 0)
            s.vco2Wave = 8; // Alpha Juno Saw
        if (!s.vco3On)
            addThirdOscillator(s, 0, 35, -0.05f); // Warm Octaves, 16'
    }
    else if (airyForWaves(p))
    {
        if (s.vco1Wave == 0)
            s.vco1Wave = 35; // Warm Octaves
        if (s.vco2Wave == 0 || s.vco2Wave == 4)
            s.vco2Wave = 42; // Choir Ensemble
        if (!s.vco3On)
        {
            addThirdOscillator(s, 2, 34, 0.08f); // Shimmer Partials, 4'
            s.vco3EgAttack = s.egAttack * 1.5f;
            s.vco3EgRelease = s.egRelease * 1.2f;
        }
    }
    else if (glassy(p))
    {
        s.vco1Wave = 16; // Digital Glass
        s.vco2Wave = 12; // FM Metal Bell
        if (!s.vco3On)
        {
            addThirdOscillator(s, 2, 22, 0.02f); // Glass Chime, 4'
            s.vco3EgAttack = 0.001f;
            s.vco3EgDecay = 1.6f;
            s.vco3EgSustain = 0.0f;
            s.vco3EgRelease = 1.0f;
        }
    }
    else if (textHasAny(p, {"Hymn", "Voyager", "Cathedral", "Pillars"}))
    {
        if (s.vco1Wave == 0)
            s.vco1Wave = 35; // Warm Octaves
        if (s.vco2Wave == 0 || s.vco2Wave == 1)
            s.vco2Wave = 42; // Choir Ensemble
        if (!s.vco3On)
            addThirdOscillator(s, 1, 27, 0.04f); // Church Pipe, 8'
    }
    else if (textHasAny(p, {"Drive", "Growl", "Volcanic", "Io", "Magnetar"}))
    {
        s.vco1Wave = 9; // Moog Saturated
        if (s.vco2Wave == 0)
            s.vco2Wave = 10; // Analog Hard Sync
    }
    else if (textHasAny(p, {"Laser", "Quasar", "FastSync", "Solar"}))
    {
        s.vco1Wave = 10; // Analog Hard Sync
        if (s.vco2Wave == 0)
            s.vco2Wave = 6; // SuperSaw
    }
}

// Only a preset left on the plain 24 dB low-pass gets a mode from its keywords.
void applyFilterMode(PresetData& p)
{
    auto& s = p.synth;
    if (s.vcfMode != 0)
        return;
    if (textHasAny(p, {"Flanger", "Sweep", "Nebula", "Warp", "Gravitational"}))
    {
        s.vcfMode = 4; // notch, with enough resonance to be heard moving
        if (s.vcfReso < 2.5f)
            s.vcfReso = 3.6f;
    }
    else if (textHasAny(p, {"Pulsar", "Crab", "FastSync"}))
        s.vcfMode = 5; // 18 dB low-pass
    else if (textHasAny(p, {"Echo", "Microwave", "Tachyon", "Accretion"}))
        s.vcfMode = 2; // band-pass
    else if (textHasAny(p, {"Cyan", "Sedna", "Dawn"}))
        s.vcfMode = 1; // 12 dB low-pass
}

void applyWarp(PresetData& p)
{
    auto& s = p.synth;
    if (textHasAny(p, {"Bell", "Diamond", "Crystal"}))
    {
        s.warpMode = 1; // P.DIST
        if (isUnset(s.vco1Wavefold))
            s.vco1Wavefold = 2.4f;
    }
    else if (textHasAny(p, {"Drive", "Volcanic", "Crust"}))
    {
        s.warpMode = 2; // ASYM
        if (isUnset(s.vco1Wavefold))
            s.vco1Wavefold = 2.2f;
    }
}

// A slow filter drift on LFO 1 and delayed vibrato on LFO 2, where the preset brings none.
void applyModulation(PresetData& p)
{
    auto& s = p.synth;
    if (!s.lfo1.on)
    {
        s.lfo1.on = true;
        s.lfo1.wave = 1;   // Triangle
        s.lfo1.target = 1; // Filter
        s.lfo1.speed = 0.28f;
        s.lfo1.depth = 1.6f;
    }
    if (!s.lfo2.on && s.vco2On)
    {
        s.lfo2.on = true;
        s.lfo2.wave = 0;   // Sine
        s.lfo2.target = 0; // Pitch
        s.lfo2.speed = 5.0f;
        s.lfo2.depth = 0.8f;
        s.lfo2.delay = 0.45f;
        s.lfo2.fadeTime = 0.4f;
    }
    s.vco1LfoOn = true;
    s.vco2LfoOn = true;
    if (s.vco1LfoRoute <= 0)
        s.vco1LfoRoute = 1; // LFO 1
    if (s.vco2LfoRoute <= 0 && s.vco2On)
        s.vco2LfoRoute = 2; // LFO 2
    if (s.vco3On)
    {
        s.vco3LfoOn = true;
        if (s.vco3LfoRoute <= 0)
            s.vco3LfoRoute = 2;
    }
}

// The record's 15 Hz means "no high-pass chosen"; only such a value is raised, except where the
// bank wants its deepest presets to reach down almost to the bottom.
void applyHighPass(PresetData& p)
{
    auto& hpf = p.synth.hpfCutoff;
    const bool unchosen = hpf <= 16.0f;
    if (textHasAny(p, {"Nebula", "Ghost", "Atmospheric", "Ethereal", "DeepField", "Hymn"}) || isDeepField(p))
    {
        if (unchosen)
            hpf = 185.0f;
    }
    else if (glassy(p))
    {
        if (unchosen)
            hpf = 135.0f;
    }
    else if (textHasAny(p, {"Flare", "Laser", "Jet"}))
    {
        if (unchosen)
            hpf = 110.0f;
    }
    else if (textHasAny(p, {"Dark Matter", "Crust"}))
        hpf = 18.0f;
    else if (unchosen)
        hpf = 80.0f;
}

// Slot 0 only; the other slots and an unmatched preset's rack stay as built.
void applyRackColour(PresetData& p)
{
    if (textHasAny(p,
                   {"Nebula", "Ghost", "Atmospheric", "Ethereal", "DeepField", "Pleiades", "Horizon", "Tarantula"}) ||
        isDeepField(p))
        setRackSlot(p, 0, 7, {7.5f, 6.0f, 7.0f, 8.0f, 3.8f}); // CLOUDS GRAIN
    else if (textHasAny(p, {"Bell", "Ice", "Crystal", "Enceladus", "Diamond", "Ring", "Cassini"}))
        setRackSlot(p, 0, 10, {5.0f, 6.8f, 2.2f, 6.2f, 3.5f}); // MI RINGS
    else if (textHasAny(p, {"Volcanic", "Quasar", "Magnetar", "Io", "Crust", "Solar Flare", "Corona"}))
        setRackSlot(p, 0, 20, {4.2f, 6.0f, 6.5f, 5.2f, 4.2f}); // CHOW CENTAUR
    else if (textHasAny(p, {"Voyager", "Microwave", "Echo"}))
        setRackSlot(p, 0, 32, {3.0f, 2.5f, 1.8f, 4.5f, 4.0f}); // CHOW CASSETTE
    else if (textHasAny(p, {"Colossal", "Pillars", "Hymn", "Jupiter"}))
        setRackSlot(p, 0, 0, {2.8f, 1.5f, 6.2f, 1.8f, 4.0f}); // CHOW TAPE
}
} // namespace

void finishSpaceSynthsPreset(std::vector<PresetData>& list, PresetData p)
{
    auto& s = p.synth;

    // Every preset of the bank plays on the synthesizer alone.
    p.category = "Synths";
    p.strings.output = false;
    p.brass.output = false;
    s.output = true;
    p.arp.on = false;

    if (isUnset(s.velToFilter))
        s.velToFilter = 3.5f;
    if (isUnset(s.vcfDrive))
        s.vcfDrive = 2.2f;
    if (isUnset(s.analogDrift))
        s.analogDrift = 1.8f;

    applyWaves(p);
    applyFilterMode(p);
    applyWarp(p);
    // Paths 2 and 3 follow path 1's filter and envelope where they have none of their own; this
    // runs before the high-pass rule, so they keep the high-pass the preset was built with.
    s.resolveVcoFilterEnvDefaults();
    applyModulation(p);
    applyHighPass(p);
    applyRackColour(p);

    list.push_back(std::move(p));
}

// Records: tools/data/factory/blocks/space_synths.txt. A few presets were voiced complete and
// are appended exactly as built.
void initSpaceSynthsBank(std::vector<PresetData>& list)
{
    buildSpaceSynthsRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            if (args.finish)
                finishSpaceSynthsPreset(list, std::move(record));
            else
                list.push_back(std::move(record));
        });
}

} // namespace VynDSP
