/*
 * Supplies the reference record that the preset tests write, read back and compare. Two counters
 * hand out rising integers and floats, flags are mostly flipped from their defaults, and the
 * remaining fields get literals. The counters run on through all sections, from the synth to the
 * FX slots, so the order of the lines decides which value a field gets. A line with i() or f()
 * added in the middle shifts the later values of that counter, which is harmless as long as tests
 * compare against the record and not against copied numbers.
 */
#pragma once

#include "presets/PresetData.h"

#include <juce_core/juce_core.h>

namespace orvelin::test
{

// A record whose every carried field differs from its default and from the other fields of
// its type, so a field read into or written from the wrong attribute shows. Paths 2 and 3
// hold their own values (no inherit sentinels), so reading it back changes nothing.
inline VynDSP::PresetData makeFullyPopulatedPreset()
{
    VynDSP::PresetData p;
    p.name = juce::String::fromUTF8("Golden Pad \xc3\xa9t\xc3\xa9"); // UTF-8 survives
    p.category = "Pads";
    // The ampersand and the quotes have to be escaped in an XML attribute and must come back as
    // plain characters.
    p.tags = "Warm, Wide & \"Quoted\"";

    // The first call of i() returns 2, the next 3, so 0 and 1 do not come from this counter.
    int n = 2;
    // f() adds before it returns, so the first value is 0.1 and not 0. The sum is kept in float
    // and its rounding carries over, so later values are not exact tenths.
    float x = 0.0f;
    auto i = [&n] { return n++; };
    // Steps of 0.1 give floats whose decimal forms need all their digits.
    auto f = [&x] { return x += 0.1f; };

    auto& s = p.synth;
    s.vco1Scale = i();
    s.vco1Wave = i();
    s.vco1Pw = f();
    s.vco1PwmSpeed = f();
    s.vco1NoiseColor = f();
    s.vco2Scale = i();
    s.vco2Wave = i();
    // The counters give positive values, so negative ones have to be written by hand.
    s.vco2Detune = -0.33f;
    // Flipping makes the field differ from its default without this code having to know that
    // default.
    s.detuneMemory = !s.detuneMemory;
    s.vcfCutoff = f();
    s.vcfReso = f();
    s.vcfKbdTrack = i();
    s.vcfEgInt = -2.75f;
    // Small enough to need an exponent in decimal text, so a writer with a fixed number of
    // decimals would turn it into 0.
    s.cutoffFine = -1.117587089538574e-7f;
    s.velToFilter = f();
    s.vcfDrive = f();
    s.vcaEgMode = i();
    s.egAttack = 0.0015f;
    s.egDecay = f();
    s.egSustain = f();
    s.egRelease = f();
    s.soloRelease = !s.soloRelease;
    s.assignMode = i();
    s.legato = !s.legato;
    s.split = i();
    s.portaTime = f();
    s.volume = f();
    s.output = !s.output;
    s.lfo1.on = !s.lfo1.on;
    s.lfo1.wave = i();
    s.lfo1.target = i();
    s.lfo1.speed = f();
    s.lfo1.depth = f();
    s.lfo1.delay = f();
    s.lfo1.fadeTime = f();
    s.subWave = i();
    s.analogDrift = f();
    s.circuitAge = i();
    s.temperament = i();
    s.unisonMode = i();
    s.unisonDetune = f();
    s.unisonSpread = f();
    s.vcfMode = i();
    s.subLevel = f();
    s.subOct = i();
    s.hardSync = !s.hardSync;
    s.lfo1.retrigger = !s.lfo1.retrigger;
    s.lfo2.on = !s.lfo2.on;
    s.lfo2.wave = i();
    s.lfo2.target = i();
    s.lfo2.speed = f();
    s.lfo2.depth = f();
    s.lfo2.delay = f();
    s.lfo2.fadeTime = f();
    s.lfo2.retrigger = !s.lfo2.retrigger;
    s.vco1LfoRoute = 2;
    s.vco2LfoRoute = 0;
    s.vco3LfoRoute = 2;
    s.crossMod = f();
    s.filterFm = f();
    s.vco1Wavefold = f();
    s.warpMode = i();
    s.junoChorus = i();
    s.voiceOversampling = i();
    s.vcaCrossover = f();
    s.vcfThermal = f();
    s.vco2VcfCutoff = f();
    s.vco2VcfReso = f();
    s.vco2HpfCutoff = 123.25f;
    s.vco2VcfMode = i();
    s.vco2VcfKbdTrack = i();
    s.vco2VcfEgInt = -4.5f;
    s.vco2VelToFilter = f();
    s.vco2VcaEgMode = i();
    s.vco2EgAttack = f();
    s.vco2EgDecay = f();
    s.vco2EgSustain = f();
    s.vco2EgRelease = f();
    // Set outright instead of flipped, because the flags of paths 2 and 3 need a definite value of
    // their own here and not one derived from the default.
    s.vco2SoloRelease = true;
    s.vco2LfoOn = false;
    s.vco2CrossMod = f();
    s.vco2FilterFm = f();
    s.vco3On = !s.vco3On;
    s.vco3Scale = i();
    s.vco3Wave = i();
    s.vco3Detune = f();
    s.vco3Pw = f();
    s.vco3PwmSpeed = f();
    s.vco3CrossMod = f();
    s.vco3FilterFm = f();
    s.vco3VcfCutoff = f();
    s.vco3VcfReso = f();
    s.vco3HpfCutoff = 1499.5f;
    s.vco3VcfMode = i();
    s.vco3VcfKbdTrack = i();
    s.vco3VcfEgInt = 3.25f;
    s.vco3VelToFilter = f();
    s.vco3VcaEgMode = i();
    s.vco3EgAttack = f();
    s.vco3EgDecay = f();
    s.vco3EgSustain = f();
    s.vco3EgRelease = f();
    s.vco3SoloRelease = false;
    s.vco3LfoOn = true;
    s.vco1LfoOn = false;
    s.hpfCutoff = 87.5f;

    auto& b = p.brass;
    b.scale16 = !b.scale16;
    b.scale8 = !b.scale8;
    b.vcfCutoff = f();
    b.vcfReso = f();
    b.vcfEgInt = f();
    b.egAttack = f();
    b.egDecay = f();
    b.egSustain = f();
    b.egRelease = f();
    b.multiTrigger = !b.multiTrigger;
    b.trigSelect = !b.trigSelect;
    b.silenceNote = 6;
    b.split = i();
    b.volume = f();
    b.output = !b.output;

    auto& t = p.strings;
    t.scale16 = !t.scale16;
    t.scale8 = !t.scale8;
    t.scale4 = !t.scale4;
    t.attack = f();
    t.release = f();
    t.eqHigh = -3.5f;
    t.eqLow = f();
    // The reserved fields are filled like the others, so a reader or writer that drops them is
    // noticed too.
    t.reservedSwitch = !t.reservedSwitch;
    t.reservedValueA = f();
    t.reservedValueB = f();
    t.vibratoOff = !t.vibratoOff;
    t.vibDelay = f();
    t.vibSpeed = f();
    t.vibInt = f();
    t.ensembleOff = !t.ensembleOff;
    t.kbdBalance = f();
    t.split = i();
    t.volume = f();
    t.output = !t.output;

    p.flangerSpeed = f();
    p.flangerIntensity = f();
    p.flangerFeedback = f();
    p.flangerManual = f();
    p.flangerRouteSynth = true;
    p.flangerRouteBrass = true;
    p.flangerRouteStrings = true;

    auto& a = p.arp;
    a.on = !a.on;
    a.latch = !a.latch;
    a.sync = !a.sync;
    a.rateSync = i();
    a.rateFree = f();
    a.mode = i();
    a.octave = i();
    a.gate = 62.5f;
    a.swing = 57.0f;
    a.ratchet = f();
    a.routeSynthe = !a.routeSynthe;
    a.routeBrass = !a.routeBrass;
    a.routeStrings = !a.routeStrings;

    p.delayTimeMs = 437.5f;
    p.delayFeedback = f();
    p.delayDamp = f();
    p.delayMix = f();
    p.delayPingPong = !p.delayPingPong;
    p.reverbSize = f();
    p.reverbDamp = f();
    p.reverbMix = f();
    p.transposeIndex = 4;
    p.totalVolume = f();
    p.totalTune = -37.5f;
    p.outputTrimDb = -6.0f;
    p.delayVibratoOn = true;
    p.delayVibratoIntensity = f();
    p.joystickIntensity = f();
    p.joystickSpeed = f();
    p.joystickBounce = true;
    p.atVcfCutoff = f();
    p.atVibrato = f();
    p.atCrossMod = f();
    p.atBowing = f();
    p.mpeTimbreCutoff = f();
    p.mpeEnabled = false;
    p.seqOn = true;
    p.seqPattern = 17;
    p.fxRackOn = true;
    p.fxRackOutVol = f();
    p.fxRackSoftClip = false;

    // Types run 1, 4, 7, 10, 13 for slots 0 to 4. The flags take all four combinations within the
    // first four slots: slot 0 is on and parallel, slot 1 neither, slot 2 on alone and slot 3
    // parallel alone.
    for (int slot = 0; slot < VynDSP::PresetData::numFXSlots; ++slot)
    {
        auto& fx = p.fxSlots[slot];
        fx.type = 3 * slot + 1;
        fx.on = slot % 2 == 0;
        fx.parallel = slot % 3 == 0;
        // The reference matters: with a copy the counter would advance but the knobs would keep
        // their defaults.
        for (float& knob : fx.params)
            knob = f();
    }
    // Returned by value, so a test may rename its copy. isFavorite is not set here, and a test
    // that needs a favourite sets it itself.
    return p;
}

} // namespace orvelin::test
