#pragma once

#include "presets/PresetData.h"
#include "processor/ParameterIds.h"

namespace VynDSP::PresetApplyTable
{

// How a record field becomes its parameter's plain value. Capturing uses the inverse of each.
enum class Law
{
    Unchanged,
    Index,        // an integer field as a choice index or integer value
    Scaled,       // the field times `a` (fractions to knobs 0..10, detune -1..1 to -5..5)
    Flag,         // a boolean field
    FlagInverted, // the record holds an off flag
    EnvelopeTime, // seconds to knob: 10 x (max(t - a, 0) / b)^0.4
    Oversampling, // voice oversampling factor code to the choice order of the parameter
    SilenceNote,  // held-key count 2/4/6/8 to its choice index
    DelayTime     // above 2 taken as milliseconds, else as seconds
};

struct Conversion
{
    Law law;
    float a = 0.0f;
    float b = 1.0f;
};

inline constexpr Conversion unchanged {Law::Unchanged};
inline constexpr Conversion index {Law::Index};
inline constexpr Conversion flag {Law::Flag};
inline constexpr Conversion flagInverted {Law::FlagInverted};
inline constexpr Conversion oversampling {Law::Oversampling};
inline constexpr Conversion silenceNote {Law::SilenceNote};
inline constexpr Conversion delayTime {Law::DelayTime};
constexpr Conversion times(float n)
{
    return {Law::Scaled, n};
}
// The offset is the shortest time the envelope makes; the span is what the knob adds at 10.
constexpr Conversion envelope(float offsetSeconds, float spanSeconds)
{
    return {Law::EnvelopeTime, offsetSeconds, spanSeconds};
}

inline constexpr Conversion attackTime = envelope(0.001f, 4.5f);
inline constexpr Conversion decayTime = envelope(0.02f, 6.0f);
inline constexpr Conversion brassAttackTime = envelope(0.004f, 4.0f);
inline constexpr Conversion brassDecayTime = envelope(0.02f, 5.0f);

// Every parameter a preset carries outside the rack and the sequencer, in the order applying
// sets them: row(parameter, record field, conversion). Applying walks it over a const
// record, capturing over a writable one, so the two directions cannot drift apart.
template <typename Record, typename Row> void forEachParameterRow(Record& p, Row&& row)
{
    auto& s = p.synth;
    row(pid("SYNTH_VCO1_ON"), s.vco1On, flag);
    row(pid("SYNTH_VCO1_SCALE"), s.vco1Scale, index);
    row(pid("SYNTH_VCO1_WAVE"), s.vco1Wave, index);
    row(pid("SYNTH_VCO1_PW"), s.vco1Pw, times(10.0f));
    row(pid("SYNTH_VCO1_PWM_SPEED"), s.vco1PwmSpeed, unchanged);
    row(pid("SYNTH_VCO1_DETUNE"), s.vco1Detune, times(5.0f));
    row(pid("SYNTH_VCO1_NOISE_COLOR"), s.vco1NoiseColor, times(10.0f));
    row(pid("SYNTH_VCO2_ON"), s.vco2On, flag);
    row(pid("SYNTH_VCO2_SCALE"), s.vco2Scale, index);
    row(pid("SYNTH_VCO2_WAVE"), s.vco2Wave, index);
    row(pid("SYNTH_VCO2_PW"), s.vco2Pw, times(10.0f));
    row(pid("SYNTH_VCO2_PWM_SPEED"), s.vco2PwmSpeed, unchanged);
    row(pid("SYNTH_VCO2_DETUNE"), s.vco2Detune, times(5.0f));
    row(pid("SYNTH_VCO2_CROSS_MOD"), s.vco2CrossMod, unchanged);
    row(pid("SYNTH_VCO2_FILTER_FM"), s.vco2FilterFm, unchanged);
    row(pid("SYNTH_DETUNE_MEMORY"), s.detuneMemory, flag);
    row(pid("SYNTH_HARD_SYNC"), s.hardSync, flag);
    row(pid("SYNTH_VCO2_VCF_CUTOFF"), s.vco2VcfCutoff, unchanged);
    row(pid("SYNTH_VCO2_VCF_RESO"), s.vco2VcfReso, unchanged);
    row(pid("SYNTH_VCO2_HPF_CUTOFF"), s.vco2HpfCutoff, unchanged);
    row(pid("SYNTH_VCO2_VCF_MODE"), s.vco2VcfMode, index);
    row(pid("SYNTH_VCO2_VCF_KBD_TRACK"), s.vco2VcfKbdTrack, index);
    row(pid("SYNTH_VCO2_VCF_EG_INT"), s.vco2VcfEgInt, unchanged);
    row(pid("SYNTH_VCO2_VEL_TO_FILTER"), s.vco2VelToFilter, unchanged);
    row(pid("SYNTH_VCO2_VCA_EG_MODE"), s.vco2VcaEgMode, index);
    row(pid("SYNTH_VCO2_EG_ATTACK"), s.vco2EgAttack, attackTime);
    row(pid("SYNTH_VCO2_EG_DECAY"), s.vco2EgDecay, decayTime);
    row(pid("SYNTH_VCO2_EG_SUSTAIN"), s.vco2EgSustain, times(10.0f));
    row(pid("SYNTH_VCO2_EG_RELEASE"), s.vco2EgRelease, decayTime);
    row(pid("SYNTH_VCO2_SOLO_RELEASE"), s.vco2SoloRelease, flag);
    row(pid("SYNTH_VCO2_LFO_ON"), s.vco2LfoOn, flag);
    row(pid("SYNTH_VCO3_ON"), s.vco3On, flag);
    row(pid("SYNTH_VCO3_SCALE"), s.vco3Scale, index);
    row(pid("SYNTH_VCO3_WAVE"), s.vco3Wave, index);
    row(pid("SYNTH_VCO3_PW"), s.vco3Pw, times(10.0f));
    row(pid("SYNTH_VCO3_PWM_SPEED"), s.vco3PwmSpeed, unchanged);
    row(pid("SYNTH_VCO3_DETUNE"), s.vco3Detune, times(5.0f));
    row(pid("SYNTH_VCO3_CROSS_MOD"), s.vco3CrossMod, unchanged);
    row(pid("SYNTH_VCO3_FILTER_FM"), s.vco3FilterFm, unchanged);
    row(pid("SYNTH_VCO3_VCF_CUTOFF"), s.vco3VcfCutoff, unchanged);
    row(pid("SYNTH_VCO3_VCF_RESO"), s.vco3VcfReso, unchanged);
    row(pid("SYNTH_VCO3_HPF_CUTOFF"), s.vco3HpfCutoff, unchanged);
    row(pid("SYNTH_VCO3_VCF_MODE"), s.vco3VcfMode, index);
    row(pid("SYNTH_VCO3_VCF_KBD_TRACK"), s.vco3VcfKbdTrack, index);
    row(pid("SYNTH_VCO3_VCF_EG_INT"), s.vco3VcfEgInt, unchanged);
    row(pid("SYNTH_VCO3_VEL_TO_FILTER"), s.vco3VelToFilter, unchanged);
    row(pid("SYNTH_VCO3_VCA_EG_MODE"), s.vco3VcaEgMode, index);
    row(pid("SYNTH_VCO3_EG_ATTACK"), s.vco3EgAttack, attackTime);
    row(pid("SYNTH_VCO3_EG_DECAY"), s.vco3EgDecay, decayTime);
    row(pid("SYNTH_VCO3_EG_SUSTAIN"), s.vco3EgSustain, times(10.0f));
    row(pid("SYNTH_VCO3_EG_RELEASE"), s.vco3EgRelease, decayTime);
    row(pid("SYNTH_VCO3_SOLO_RELEASE"), s.vco3SoloRelease, flag);
    row(pid("SYNTH_VCO3_LFO_ON"), s.vco3LfoOn, flag);
    row(pid("SYNTH_SUB_LEVEL"), s.subLevel, unchanged);
    row(pid("SYNTH_SUB_OCT"), s.subOct, index);
    row(pid("SYNTH_SUB_WAVE"), s.subWave, index);
    row(pid("SYNTH_ANALOG_DRIFT"), s.analogDrift, unchanged);
    row(pid("CIRCUIT_AGE"), s.circuitAge, index);
    row(pid("TEMPERAMENT"), s.temperament, index);
    row(pid("SYNTH_UNISON_MODE"), s.unisonMode, index);
    row(pid("SYNTH_UNISON_DETUNE"), s.unisonDetune, unchanged);
    row(pid("SYNTH_UNISON_SPREAD"), s.unisonSpread, unchanged);
    row(pid("SYNTH_PORTA_TIME"), s.portaTime, unchanged);
    row(pid("SYNTH_VEL_TO_FILTER"), s.velToFilter, unchanged);
    row(pid("SYNTH_CROSS_MOD"), s.crossMod, unchanged);
    row(pid("SYNTH_FILTER_FM"), s.filterFm, unchanged);
    row(pid("SYNTH_VCO1_WAVEFOLD"), s.vco1Wavefold, unchanged);
    row(pid("SYNTH_WARP_MODE"), s.warpMode, index);
    row(pid("SYNTH_JUNO_CHORUS"), s.junoChorus, index);
    row(pid("SYNTH_HAMMER_STRIKE"), s.hammerStrike, unchanged);
    row(pid("SYNTH_TINE_BARK"), s.tineBark, unchanged);
    row(pid("SYNTH_KEY_ENGINE"), s.keyEngine, index);
    row(pid("SYNTH_KEY_TONE"), s.keyTone, unchanged);
    row(pid("SYNTH_KEY_DECAY"), s.keyDecay, unchanged);
    row(pid("SYNTH_KEY_UNISON"), s.keyUnison, unchanged);
    row(pid("SYNTH_VCF_CUTOFF"), s.vcfCutoff, unchanged);
    row(pid("SYNTH_VCF_RESO"), s.vcfReso, unchanged);
    // The path 1 high-pass is part of the patch's sound like the others, so it follows the
    // preset (and is saved with it) instead of staying wherever the last preset left it.
    row(pid("SYNTH_HPF_CUTOFF"), s.hpfCutoff, unchanged);
    row(pid("SYNTH_VCF_MODE"), s.vcfMode, index);
    row(pid("SYNTH_VCF_KBD_TRACK"), s.vcfKbdTrack, index);
    row(pid("SYNTH_VCF_EG_INT"), s.vcfEgInt, unchanged);
    row(pid("SYNTH_CUTOFF_FINE"), s.cutoffFine, unchanged);
    row(pid("SYNTH_VCF_DRIVE"), s.vcfDrive, unchanged);
    row(pid("SYNTH_VOICE_OVERSAMPLING"), s.voiceOversampling, oversampling);
    row(pid("SYNTH_VCA_CROSSOVER"), s.vcaCrossover, unchanged);
    row(pid("SYNTH_VCF_THERMAL"), s.vcfThermal, unchanged);
    row(pid("SYNTH_VCA_EG_MODE"), s.vcaEgMode, index);
    row(pid("SYNTH_EG_ATTACK"), s.egAttack, attackTime);
    row(pid("SYNTH_EG_DECAY"), s.egDecay, decayTime);
    row(pid("SYNTH_EG_SUSTAIN"), s.egSustain, times(10.0f));
    row(pid("SYNTH_EG_RELEASE"), s.egRelease, decayTime);
    row(pid("SYNTH_SOLO_RELEASE"), s.soloRelease, flag);
    row(pid("SYNTH_VCO1_LFO_ON"), s.vco1LfoOn, flag);
    row(pid("SYNTH_ASSIGN_MODE"), s.assignMode, index);
    row(pid("SYNTH_SPLIT"), s.split, index);
    row(pid("SYNTH_VOLUME"), s.volume, unchanged);
    row(pid("SYNTH_LEGATO"), s.legato, flag);
    row(pid("SYNTH_OUTPUT"), s.output, flag);
    row(pid("LFO_ON"), s.lfo1.on, flag);
    row(pid("LFO_RETRIGGER"), s.lfo1.retrigger, flag);
    row(pid("LFO_WAVE"), s.lfo1.wave, index);
    row(pid("LFO_TARGET"), s.lfo1.target, index);
    row(pid("LFO_SPEED"), s.lfo1.speed, unchanged);
    row(pid("LFO_SYNC"), s.lfo1.sync, flag);
    row(pid("LFO_SYNC_RATE"), s.lfo1.syncRate, index);
    row(pid("LFO_DEPTH"), s.lfo1.depth, unchanged);
    row(pid("LFO_DELAY"), s.lfo1.delay, unchanged);
    row(pid("LFO_FADE_TIME"), s.lfo1.fadeTime, unchanged);
    row(pid("LFO2_ON"), s.lfo2.on, flag);
    row(pid("LFO2_RETRIGGER"), s.lfo2.retrigger, flag);
    row(pid("LFO2_WAVE"), s.lfo2.wave, index);
    row(pid("LFO2_TARGET"), s.lfo2.target, index);
    row(pid("LFO2_SPEED"), s.lfo2.speed, unchanged);
    row(pid("LFO2_SYNC"), s.lfo2.sync, flag);
    row(pid("LFO2_SYNC_RATE"), s.lfo2.syncRate, index);
    row(pid("LFO2_DEPTH"), s.lfo2.depth, unchanged);
    row(pid("LFO2_DELAY"), s.lfo2.delay, unchanged);
    row(pid("LFO2_FADE_TIME"), s.lfo2.fadeTime, unchanged);
    row(pid("SYNTH_VCO1_LFO_ROUTE"), s.vco1LfoRoute, index);
    row(pid("SYNTH_VCO2_LFO_ROUTE"), s.vco2LfoRoute, index);
    row(pid("SYNTH_VCO3_LFO_ROUTE"), s.vco3LfoRoute, index);

    row(pid("DELAY_VIBRATO_ON"), p.delayVibratoOn, flag);
    row(pid("DELAY_VIBRATO_INT"), p.delayVibratoIntensity, unchanged);
    row(pid("JOYSTICK_INTENSITY"), p.joystickIntensity, unchanged);
    row(pid("JOYSTICK_SPEED"), p.joystickSpeed, unchanged);
    row(pid("JOYSTICK_BOUNCE"), p.joystickBounce, flag);
    row(pid("TOTAL_TUNE"), p.totalTune, unchanged);
    row(pid("TOTAL_VOLUME"), p.totalVolume, unchanged);

    auto& b = p.brass;
    row(pid("BRASS_SCALE_16"), b.scale16, flag);
    row(pid("BRASS_SCALE_8"), b.scale8, flag);
    row(pid("BRASS_VCF_CUTOFF"), b.vcfCutoff, unchanged);
    row(pid("BRASS_VCF_RESO"), b.vcfReso, unchanged);
    row(pid("BRASS_VCF_EG_INT"), b.vcfEgInt, unchanged);
    row(pid("BRASS_EG_ATTACK"), b.egAttack, brassAttackTime);
    row(pid("BRASS_EG_DECAY"), b.egDecay, brassDecayTime);
    row(pid("BRASS_EG_SUSTAIN"), b.egSustain, times(10.0f));
    row(pid("BRASS_EG_RELEASE"), b.egRelease, brassDecayTime);
    row(pid("BRASS_MULTI_TRIGGER"), b.multiTrigger, flag);
    row(pid("BRASS_TRIG_SELECT"), b.trigSelect, flag);
    row(pid("BRASS_SILENCE_NOTE"), b.silenceNote, silenceNote);
    row(pid("BRASS_SPLIT"), b.split, index);
    row(pid("BRASS_VOLUME"), b.volume, unchanged);
    row(pid("BRASS_CROSS_MOD"), b.crossMod, unchanged);
    row(pid("BRASS_FILTER_FM"), b.filterFm, unchanged);
    row(pid("BRASS_CHORUS"), b.chorus, index);
    row(pid("BRASS_OUTPUT"), b.output, flag);

    auto& t = p.strings;
    row(pid("STRINGS_SCALE_16"), t.scale16, flag);
    row(pid("STRINGS_SCALE_8"), t.scale8, flag);
    row(pid("STRINGS_SCALE_4"), t.scale4, flag);
    row(pid("STRINGS_ATTACK"), t.attack, unchanged);
    row(pid("STRINGS_DECAY"), t.decay, unchanged);
    row(pid("STRINGS_SUSTAIN"), t.sustain, unchanged);
    row(pid("STRINGS_RELEASE"), t.release, unchanged);
    row(pid("STRINGS_EQ_HIGH"), t.eqHigh, unchanged);
    row(pid("STRINGS_EQ_LOW"), t.eqLow, unchanged);
    row(pid("STRINGS_VIBRATO_ON"), t.vibratoOff, flagInverted);
    row(pid("STRINGS_VIB_DELAY"), t.vibDelay, unchanged);
    row(pid("STRINGS_VIB_SPEED"), t.vibSpeed, unchanged);
    row(pid("STRINGS_VIB_INT"), t.vibInt, unchanged);
    row(pid("STRINGS_ENSEMBLE_ON"), t.ensembleOff, flagInverted);
    row(pid("STRINGS_KBD_BALANCE"), t.kbdBalance, unchanged);
    row(pid("STRINGS_SPLIT"), t.split, index);
    row(pid("STRINGS_VOLUME"), t.volume, unchanged);
    row(pid("STRINGS_OUTPUT"), t.output, flag);

    row(pid("FLANGER_SPEED"), p.flangerSpeed, unchanged);
    row(pid("FLANGER_INTENSITY"), p.flangerIntensity, unchanged);
    row(pid("FLANGER_FEEDBACK"), p.flangerFeedback, unchanged);
    row(pid("FLANGER_MANUAL"), p.flangerManual, unchanged);
    row(pid("FLANGER_ROUTE_SYNTHE"), p.flangerRouteSynth, flag);
    row(pid("FLANGER_ROUTE_BRASS"), p.flangerRouteBrass, flag);
    row(pid("FLANGER_ROUTE_STRINGS"), p.flangerRouteStrings, flag);

    auto& a = p.arp;
    row(pid("ARP_ON"), a.on, flag);
    row(pid("ARP_LATCH"), a.latch, flag);
    row(pid("ARP_SYNC"), a.sync, flag);
    row(pid("ARP_RATE_SYNC"), a.rateSync, index);
    row(pid("ARP_RATE_FREE"), a.rateFree, unchanged);
    row(pid("ARP_MODE"), a.mode, index);
    row(pid("ARP_OCTAVE"), a.octave, index);
    row(pid("ARP_GATE"), a.gate, unchanged);
    row(pid("ARP_SWING"), a.swing, unchanged);
    row(pid("ARP_RATCHET"), a.ratchet, unchanged);
    row(pid("ARP_ROUTE_SYNTHE"), a.routeSynthe, flag);
    row(pid("ARP_ROUTE_BRASS"), a.routeBrass, flag);
    row(pid("ARP_ROUTE_STRINGS"), a.routeStrings, flag);

    row(pid("DELAY_TIME"), p.delayTimeMs, delayTime);
    row(pid("DELAY_FEEDBACK"), p.delayFeedback, unchanged);
    row(pid("DELAY_DAMP"), p.delayDamp, unchanged);
    row(pid("DELAY_MIX"), p.delayMix, unchanged);
    row(pid("DELAY_PINGPONG"), p.delayPingPong, flag);
    row(pid("REVERB_SIZE"), p.reverbSize, unchanged);
    row(pid("REVERB_DAMP"), p.reverbDamp, unchanged);
    row(pid("REVERB_MIX"), p.reverbMix, unchanged);
    row(pid("MASTER_TRANSPOSE"), p.transposeIndex, index);
    row(pid("AT_VCF_CUTOFF"), p.atVcfCutoff, unchanged);
    row(pid("AT_VIBRATO"), p.atVibrato, unchanged);
    row(pid("AT_CROSS_MOD"), p.atCrossMod, unchanged);
    row(pid("AT_BOWING"), p.atBowing, unchanged);
    row(pid("MPE_TIMBRE_CUTOFF"), p.mpeTimbreCutoff, unchanged);
    row(pid("MPE_ENABLED"), p.mpeEnabled, flag);
}

// The rack slot parameters, slot n = 0..5 (and knob k = 1..5).
inline constexpr ParamFamily slotOn = paramFamily("FX_SLOT_{n}_ON");
inline constexpr ParamFamily slotType = paramFamily("FX_SLOT_{n}_TYPE");
inline constexpr ParamFamily slotParallel = paramFamily("FX_SLOT_{n}_PARALLEL");
inline constexpr ParamFamily slotKnob = paramFamily("FX_SLOT_{n}_P{k}");

} // namespace VynDSP::PresetApplyTable
