/*
 * Copies parameter values out of atomics into the plain structs the engines work from, then
 * derives the glide targets. updateDSPParameters runs one reader per section; helpers such as
 * readRaw and readClamped test a parameter pointer for null, convert the value and store it in the
 * field. The three synth paths are driven by a table of IDs and member pointers instead of
 * spelt-out calls. advanceSmoothers writes glided values back into the same fields, so a new
 * update has to refresh them before setSmootherTargets copies them. snapSmoothers ends the glides
 * and invalidates the cached envelope knobs.
 */
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The per-block parameter snapshot: every parameter the engines and effects use is read once
// per block through the parameter cache (every ID is checked against the catalogue when this
// file compiles) and written, converted where the engines want other units, into the parameter
// blocks and the effect settings. Nothing here allocates or locks.
//
// A parameter the cache does not hold leaves its field as it was (or takes the stated fallback),
// and a non-finite value never reaches a field: numeric fields keep their value instead.

namespace
{
using Param = const std::atomic<float>*;

// Writes v only when it returns true. Callers leave v uninitialised, so they must test the result
// before they use it.
bool load(Param p, float& v) noexcept
{
    if (p == nullptr)
        return false;
    // Relaxed order suffices for one independent float, but two parameters read in turn need not
    // belong to the same change.
    v = p->load(std::memory_order_relaxed);
    return true;
}

// v rounded to the nearest integer, halves away from zero; non-finite values give 0.
int32_t nearest(float v) noexcept
{
    // Tested before the clamp, because std::clamp lets a NaN through and converting a NaN to an
    // integer is undefined.
    if (!std::isfinite(v))
        return 0;
    // The limit of one billion lies inside the int32_t range of about 2.147 billion, so the cast
    // below stays defined for huge values.
    const float limited = std::clamp(v, -1.0e9f, 1.0e9f);
    // The offset is the largest float below 0.5. With 0.5 itself, an input of 0.49999997 would add
    // up to 1.0 and round to 1; this way it gives 0, while 2.5 still gives 3 and -2.5 gives -3.
    return static_cast<int32_t>(limited + std::copysign(0.49999997f, limited));
}

// v truncated toward zero; non-finite values give 0.
int32_t truncated(float v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    // 2.9 gives 2 and -2.9 gives -2. The limits keep the cast in range, as in nearest.
    return static_cast<int32_t>(std::clamp(v, -1.0e9f, 1.0e9f));
}

// Stores the value in the knob's own units, without a range check; a missing or non-finite value
// leaves the field alone.
void readRaw(Param p, float& field) noexcept
{
    float v;
    if (load(p, v) && std::isfinite(v))
        field = v;
}

// Divides without limiting, so a knob beyond its range carries over: with divisor 10, a 7.5 gives
// 0.75 and a 12 gives 1.2.
void readScaled(Param p, float& field, float divisor) noexcept
{
    float v;
    if (load(p, v) && std::isfinite(v))
        field = v / divisor;
}

// The division comes first, so lo and hi are in the field's units and not the knob's. With divisor
// 10 and hi 0.94, a knob at 10 gives 1.0 and is stored as 0.94.
void readClamped(Param p, float& field, float divisor, float lo, float hi) noexcept
{
    float v;
    if (load(p, v) && std::isfinite(v))
        field = std::clamp(v / divisor, lo, hi);
}

// Exactly 0.5 counts as off. A NaN compares false, so it switches the field off instead of keeping
// it.
void readBool(Param p, bool& field) noexcept
{
    float v;
    if (load(p, v))
        field = v > 0.5f;
}

// Truncates, so 1.99 gives 1. Unlike the float helpers, a non-finite value overwrites the field
// with 0; only a missing parameter keeps it.
void readInt(Param p, int32_t& field) noexcept
{
    float v;
    if (load(p, v))
        field = truncated(v);
}

// Rounds before it clamps. A non-finite value becomes 0 first and then the nearest allowed value,
// for example 2 when lo is 2.
void readNearestClamped(Param p, int& field, int lo, int hi) noexcept
{
    float v;
    if (load(p, v))
        field = std::clamp(static_cast<int>(nearest(v)), lo, hi);
}

// Envelope time laws: seconds = (knob / 10)^2.5 x span + floor.
float envelopeSeconds(float knob, float span, float floorSeconds) noexcept
{
    // A negative knob is raised to 0 because a negative base with the exponent 2.5 gives NaN.
    const float x = std::max(knob, 0.0f) / 10.0f;
    // A knob at 5 with span 4.5 and floor 0.001 gives 0.1768 x 4.5 + 0.001, about 0.797 seconds; a
    // knob at 10 gives 4.501.
    return std::pow(x, 2.5f) * span + floorSeconds;
}

// An envelope time that is recomputed only when its knob moved since the last computation
// (the power function is the expensive part). A NaN on either side counts as moved; a
// non-finite knob leaves the time as it was.
void readCachedTime(Param p, float& cacheEntry, float& field, float span, float floorSeconds) noexcept
{
    float v;
    if (!load(p, v))
        return;
    // An unchanged knob returns before the field is touched, so anything else that writes the
    // field is not corrected until the knob moves or snapSmoothers resets the cache.
    if (v == cacheEntry)
        return;
    // Stored even when non-finite. The next finite value then differs from the entry and is
    // computed afresh.
    cacheEntry = v;
    if (std::isfinite(v))
        field = envelopeSeconds(v, span, floorSeconds);
}

// Eight of the pointers follow the usual rule that a missing parameter keeps its field; only sync
// and syncRate have fallbacks.
void readLfo(Param on, Param retrigger, Param wave, Param target, Param speed, Param depth, Param delay, Param fade,
             Param sync, Param syncRate, VynDSP::LFOParams& lfo) noexcept
{
    readBool(on, lfo.on);
    readBool(retrigger, lfo.retrigger);
    readInt(wave, lfo.wave);
    readInt(target, lfo.target);
    readRaw(speed, lfo.speed);
    readRaw(depth, lfo.depth);
    readRaw(delay, lfo.delay);
    readRaw(fade, lfo.fadeTime);
    // Without a sync parameter the LFO is forced to run unsynced on each call, whatever the field
    // held before.
    if (sync != nullptr)
        readBool(sync, lfo.sync);
    else
        lfo.sync = false;
    // The fallback is written as the truncated choice index would be, not as a rate.
    if (syncRate != nullptr)
        readInt(syncRate, lfo.syncRate);
    else
        lfo.syncRate = 8;
}

// The oscillator's LFO route: the route choice decides, and the on switch follows it; without
// a route parameter the switch decides the route.
void readLfoRoute(Param onSwitch, Param route, bool& lfoOn, int32_t& lfoRoute) noexcept
{
    // Read first because the switch value is needed when there is no route; a route that loads
    // overwrites it below.
    readBool(onSwitch, lfoOn);
    float v;
    if (load(route, v))
    {
        // Route 2 turns the LFO on even with the switch off, and route 0 turns it off even with
        // the switch on. A non-finite route counts as 0.
        lfoRoute = truncated(v);
        lfoOn = lfoRoute > 0;
    }
    else
    {
        // An on switch stands for route 1. If the switch is missing too, the route follows the
        // value lfoOn already had.
        lfoRoute = lfoOn ? 1 : 0;
    }
}

// One parameter and the synth parameter field it is read into.
template <typename T>
struct SynthRead
{
    // Resolved to a row index at compile time, so reading through the table involves no text
    // search.
    VynDSP::ParamId id;
    T VynDSP::SynthParams::*field;
};

// A synthesizer path: an oscillator with its own filter, amplifier and envelope. Path 1's filter
// and envelope IDs carry no oscillator number, and only path 1 has drive, fine cutoff, warp and
// noise colour (read apart).
struct SynthPathReads
{
    // The members are filled by position from synthPaths. Their order must match the table, since
    // swapping two entries of the same type still compiles and reads the wrong parameter.
    SynthRead<bool> on;
    SynthRead<int32_t> scale, wave;
    SynthRead<float> pw, pwmSpeed, detune, crossMod, filterFm;
    SynthRead<bool> lfoOn;
    SynthRead<int32_t> lfoRoute;
    SynthRead<float> cutoff, reso, hpfCutoff, egInt, velToFilter;
    SynthRead<int32_t> mode, kbdTrack, vcaEgMode;
    SynthRead<float> attack, decay, release, sustain;
    SynthRead<bool> soloRelease;
};

using VynDSP::pid;
using S = VynDSP::SynthParams;

// Element n describes path n + 1 and also selects that path's three slots in egKnobCache. Each
// entry pairs a checked ID with its destination, so a new per-path parameter needs a member in
// SynthPathReads, an entry in all three rows and a read in the loop of readSynthParameters.
constexpr SynthPathReads synthPaths[3] = {
    { { pid("SYNTH_VCO1_ON"), &S::vco1On },
      { pid("SYNTH_VCO1_SCALE"), &S::vco1Scale },
      { pid("SYNTH_VCO1_WAVE"), &S::vco1Wave },
      { pid("SYNTH_VCO1_PW"), &S::vco1Pw },
      { pid("SYNTH_VCO1_PWM_SPEED"), &S::vco1PwmSpeed },
      { pid("SYNTH_VCO1_DETUNE"), &S::vco1Detune },
      { pid("SYNTH_CROSS_MOD"), &S::crossMod },
      { pid("SYNTH_FILTER_FM"), &S::filterFm },
      { pid("SYNTH_VCO1_LFO_ON"), &S::vco1LfoOn },
      { pid("SYNTH_VCO1_LFO_ROUTE"), &S::vco1LfoRoute },
      { pid("SYNTH_VCF_CUTOFF"), &S::vcfCutoff },
      { pid("SYNTH_VCF_RESO"), &S::vcfReso },
      { pid("SYNTH_HPF_CUTOFF"), &S::hpfCutoff },
      { pid("SYNTH_VCF_EG_INT"), &S::vcfEgInt },
      { pid("SYNTH_VEL_TO_FILTER"), &S::velToFilter },
      { pid("SYNTH_VCF_MODE"), &S::vcfMode },
      { pid("SYNTH_VCF_KBD_TRACK"), &S::vcfKbdTrack },
      { pid("SYNTH_VCA_EG_MODE"), &S::vcaEgMode },
      { pid("SYNTH_EG_ATTACK"), &S::egAttack },
      { pid("SYNTH_EG_DECAY"), &S::egDecay },
      { pid("SYNTH_EG_RELEASE"), &S::egRelease },
      { pid("SYNTH_EG_SUSTAIN"), &S::egSustain },
      { pid("SYNTH_SOLO_RELEASE"), &S::soloRelease } },
    { { pid("SYNTH_VCO2_ON"), &S::vco2On },
      { pid("SYNTH_VCO2_SCALE"), &S::vco2Scale },
      { pid("SYNTH_VCO2_WAVE"), &S::vco2Wave },
      { pid("SYNTH_VCO2_PW"), &S::vco2Pw },
      { pid("SYNTH_VCO2_PWM_SPEED"), &S::vco2PwmSpeed },
      { pid("SYNTH_VCO2_DETUNE"), &S::vco2Detune },
      { pid("SYNTH_VCO2_CROSS_MOD"), &S::vco2CrossMod },
      { pid("SYNTH_VCO2_FILTER_FM"), &S::vco2FilterFm },
      { pid("SYNTH_VCO2_LFO_ON"), &S::vco2LfoOn },
      { pid("SYNTH_VCO2_LFO_ROUTE"), &S::vco2LfoRoute },
      { pid("SYNTH_VCO2_VCF_CUTOFF"), &S::vco2VcfCutoff },
      { pid("SYNTH_VCO2_VCF_RESO"), &S::vco2VcfReso },
      { pid("SYNTH_VCO2_HPF_CUTOFF"), &S::vco2HpfCutoff },
      { pid("SYNTH_VCO2_VCF_EG_INT"), &S::vco2VcfEgInt },
      { pid("SYNTH_VCO2_VEL_TO_FILTER"), &S::vco2VelToFilter },
      { pid("SYNTH_VCO2_VCF_MODE"), &S::vco2VcfMode },
      { pid("SYNTH_VCO2_VCF_KBD_TRACK"), &S::vco2VcfKbdTrack },
      { pid("SYNTH_VCO2_VCA_EG_MODE"), &S::vco2VcaEgMode },
      { pid("SYNTH_VCO2_EG_ATTACK"), &S::vco2EgAttack },
      { pid("SYNTH_VCO2_EG_DECAY"), &S::vco2EgDecay },
      { pid("SYNTH_VCO2_EG_RELEASE"), &S::vco2EgRelease },
      { pid("SYNTH_VCO2_EG_SUSTAIN"), &S::vco2EgSustain },
      { pid("SYNTH_VCO2_SOLO_RELEASE"), &S::vco2SoloRelease } },
    { { pid("SYNTH_VCO3_ON"), &S::vco3On },
      { pid("SYNTH_VCO3_SCALE"), &S::vco3Scale },
      { pid("SYNTH_VCO3_WAVE"), &S::vco3Wave },
      { pid("SYNTH_VCO3_PW"), &S::vco3Pw },
      { pid("SYNTH_VCO3_PWM_SPEED"), &S::vco3PwmSpeed },
      { pid("SYNTH_VCO3_DETUNE"), &S::vco3Detune },
      { pid("SYNTH_VCO3_CROSS_MOD"), &S::vco3CrossMod },
      { pid("SYNTH_VCO3_FILTER_FM"), &S::vco3FilterFm },
      { pid("SYNTH_VCO3_LFO_ON"), &S::vco3LfoOn },
      { pid("SYNTH_VCO3_LFO_ROUTE"), &S::vco3LfoRoute },
      { pid("SYNTH_VCO3_VCF_CUTOFF"), &S::vco3VcfCutoff },
      { pid("SYNTH_VCO3_VCF_RESO"), &S::vco3VcfReso },
      { pid("SYNTH_VCO3_HPF_CUTOFF"), &S::vco3HpfCutoff },
      { pid("SYNTH_VCO3_VCF_EG_INT"), &S::vco3VcfEgInt },
      { pid("SYNTH_VCO3_VEL_TO_FILTER"), &S::vco3VelToFilter },
      { pid("SYNTH_VCO3_VCF_MODE"), &S::vco3VcfMode },
      { pid("SYNTH_VCO3_VCF_KBD_TRACK"), &S::vco3VcfKbdTrack },
      { pid("SYNTH_VCO3_VCA_EG_MODE"), &S::vco3VcaEgMode },
      { pid("SYNTH_VCO3_EG_ATTACK"), &S::vco3EgAttack },
      { pid("SYNTH_VCO3_EG_DECAY"), &S::vco3EgDecay },
      { pid("SYNTH_VCO3_EG_RELEASE"), &S::vco3EgRelease },
      { pid("SYNTH_VCO3_EG_SUSTAIN"), &S::vco3EgSustain },
      { pid("SYNTH_VCO3_SOLO_RELEASE"), &S::vco3SoloRelease } },
};

} // namespace

// The argument must be a string literal or another constant, because pid runs only at compile
// time. The result may be null, which the read helpers accept. The macro is undefined again after
// the last reader.
#define P(id) paramCache.get(VynDSP::pid(id))

// The readers fill separate fields, so their order among themselves is free, but
// setSmootherTargets has to come last. Run earlier, it would take the values advanceSmoothers left
// behind and a moved knob would reach its target one update late.
void VynAudioProcessor::updateDSPParameters()
{
    readSynthParameters();
    readBrassParameters();
    readStringsParameters();
    readFlangerParameters();
    readArpeggiatorParameters();
    readDelayAndReverbParameters();
    readSharedEngineParameters();
    readRackParameters();
    readShaperParameters();

    // The glided fields' targets follow the fresh values (the block loop sets the cutoff's again
    // after the joystick has moved it); a snap after this starts every glide at its target.
    setSmootherTargets();
}

void VynAudioProcessor::readSynthParameters()
{
    auto& s = synthParams;

    // The three paths: oscillator, filter, amplifier and envelope.
    for (int n = 0; n < 3; ++n)
    {
        const auto& path = synthPaths[n];
        // P cannot be used here, as the ID comes from a loop variable; the table's IDs were
        // already checked when it was built.
        auto get = [this](const auto& read) { return paramCache.get(read.id); };
        readBool(get(path.on), s.*path.on.field);
        readInt(get(path.scale), s.*path.scale.field);
        readInt(get(path.wave), s.*path.wave.field);
        readScaled(get(path.pw), s.*path.pw.field, 10.0f);
        readRaw(get(path.pwmSpeed), s.*path.pwmSpeed.field);
        // Detune is divided by 5 where the other scaled knobs of the path use 10, so a knob at 5
        // gives 1.0.
        readScaled(get(path.detune), s.*path.detune.field, 5.0f);
        readRaw(get(path.crossMod), s.*path.crossMod.field);
        readRaw(get(path.filterFm), s.*path.filterFm.field);
        // Switch and route go together because each can decide the other; reading them separately
        // would let the fields disagree.
        readLfoRoute(get(path.lfoOn), get(path.lfoRoute), s.*path.lfoOn.field, s.*path.lfoRoute.field);
        readRaw(get(path.cutoff), s.*path.cutoff.field);
        readRaw(get(path.reso), s.*path.reso.field);
        readRaw(get(path.hpfCutoff), s.*path.hpfCutoff.field);
        readRaw(get(path.egInt), s.*path.egInt.field);
        readRaw(get(path.velToFilter), s.*path.velToFilter.field);
        readInt(get(path.mode), s.*path.mode.field);
        readInt(get(path.kbdTrack), s.*path.kbdTrack.field);
        readInt(get(path.vcaEgMode), s.*path.vcaEgMode.field);
        // Each path owns three consecutive entries for attack, decay and release: path 1 uses 0 to
        // 2, path 2 uses 3 to 5 and path 3 uses 6 to 8. The cache needs at least nine entries, and
        // sharing one would make two knobs invalidate each other.
        float* knobs = &egKnobCache[3 * n];
        // The floors keep a time above zero with the knob at 0: 1 ms for attack, 10 ms for decay
        // and 15 ms for release. At 10 the times are 4.501, 6.01 and 6.015 seconds.
        readCachedTime(get(path.attack), knobs[0], s.*path.attack.field, 4.5f, 0.001f);
        readCachedTime(get(path.decay), knobs[1], s.*path.decay.field, 6.0f, 0.01f);
        readCachedTime(get(path.release), knobs[2], s.*path.release.field, 6.0f, 0.015f);
        readScaled(get(path.sustain), s.*path.sustain.field, 10.0f);
        readBool(get(path.soloRelease), s.*path.soloRelease.field);
    }

    // Path 1 alone, and the oscillator section's shared settings.
    readRaw(P("SYNTH_VCO1_WAVEFOLD"), s.vco1Wavefold);
    readScaled(P("SYNTH_VCO1_NOISE_COLOR"), s.vco1NoiseColor, 10.0f);
    readRaw(P("SYNTH_VCF_DRIVE"), s.vcfDrive);
    readRaw(P("SYNTH_CUTOFF_FINE"), s.cutoffFine);
    readBool(P("SYNTH_DETUNE_MEMORY"), s.detuneMemory);
    readBool(P("SYNTH_HARD_SYNC"), s.hardSync);
    readRaw(P("SYNTH_SUB_LEVEL"), s.subLevel);
    readInt(P("SYNTH_SUB_OCT"), s.subOct);
    readInt(P("SYNTH_SUB_WAVE"), s.subWave);
    readRaw(P("SYNTH_ANALOG_DRIFT"), s.analogDrift);
    readInt(P("SYNTH_WARP_MODE"), s.warpMode);
    readInt(P("SYNTH_DRIVE_MODE"), s.driveMode);
    readInt(P("SYNTH_JUNO_CHORUS"), s.junoChorus);

    // LFOs (the paths read their routes). Without LFO2_ON none of the second LFO's parameters is
    // read.
    readLfo(P("LFO_ON"), P("LFO_RETRIGGER"), P("LFO_WAVE"), P("LFO_TARGET"), P("LFO_SPEED"), P("LFO_DEPTH"),
            P("LFO_DELAY"), P("LFO_FADE_TIME"), P("LFO_SYNC"), P("LFO_SYNC_RATE"), s.lfo1);
    // The test also skips the sync fallbacks inside readLfo, so without this parameter lfo2 keeps
    // every value it had.
    if (P("LFO2_ON") != nullptr)
        readLfo(P("LFO2_ON"), P("LFO2_RETRIGGER"), P("LFO2_WAVE"), P("LFO2_TARGET"), P("LFO2_SPEED"), P("LFO2_DEPTH"),
                P("LFO2_DELAY"), P("LFO2_FADE_TIME"), P("LFO2_SYNC"), P("LFO2_SYNC_RATE"), s.lfo2);

    // Voice allocation, performance and key model.
    readInt(P("SYNTH_UNISON_MODE"), s.unisonMode);
    readInt(P("SYNTH_ASSIGN_MODE"), s.assignMode);
    readInt(P("SYNTH_SPLIT"), s.split);
    readRaw(P("SYNTH_UNISON_DETUNE"), s.unisonDetune);
    readRaw(P("SYNTH_UNISON_SPREAD"), s.unisonSpread);
    readRaw(P("SYNTH_PORTA_TIME"), s.portaTime);
    readRaw(P("SYNTH_VOLUME"), s.volume);
    readBool(P("SYNTH_OUTPUT"), s.output);
    // A missing parameter sets a fixed fallback here instead of keeping the field, as it also does
    // for legato below.
    if (auto* p = P("SYNTH_VEL_CURVE"))
        readInt(p, s.velCurve);
    else
        s.velCurve = 0;
    if (auto* p = P("SYNTH_LEGATO"))
        readBool(p, s.legato);
    else
        s.legato = true;
    {
        // The choice list reads "2x", "4x", "1x" while the engine's index counts 1x, 2x, 4x.
        float v;
        if (load(P("SYNTH_VOICE_OVERSAMPLING"), v))
        {
            const int32_t choice = nearest(v);
            // Choice 0 gives index 1, choice 1 gives index 2 and choice 2 or more gives index 0. A
            // negative or non-finite value is treated as choice 0, which is 2x.
            s.voiceOversampling = choice <= 0 ? 1 : (choice == 1 ? 2 : 0);
        }
    }
    readRaw(P("SYNTH_VCA_CROSSOVER"), s.vcaCrossover);
    readRaw(P("SYNTH_VCF_THERMAL"), s.vcfThermal);
    readRaw(P("SYNTH_HAMMER_STRIKE"), s.hammerStrike);
    readRaw(P("SYNTH_TINE_BARK"), s.tineBark);
    readRaw(P("SYNTH_KEY_TONE"), s.keyTone);
    readRaw(P("SYNTH_KEY_DECAY"), s.keyDecay);
    readRaw(P("SYNTH_KEY_UNISON"), s.keyUnison);
    // Bounded here, unlike the other choices of this section, which are stored as truncated
    // without a range check.
    readNearestClamped(P("SYNTH_KEY_ENGINE"), s.keyEngine, 0, 2);
}

void VynAudioProcessor::readBrassParameters()
{
    // Brass.
    auto& b = brassParams;
    readBool(P("BRASS_SCALE_16"), b.scale16);
    readBool(P("BRASS_SCALE_8"), b.scale8);
    readBool(P("BRASS_MULTI_TRIGGER"), b.multiTrigger);
    readBool(P("BRASS_TRIG_SELECT"), b.trigSelect);
    readBool(P("BRASS_OUTPUT"), b.output);
    readRaw(P("BRASS_VCF_CUTOFF"), b.vcfCutoff);
    readRaw(P("BRASS_VCF_RESO"), b.vcfReso);
    readRaw(P("BRASS_VCF_EG_INT"), b.vcfEgInt);
    readRaw(P("BRASS_CROSS_MOD"), b.crossMod);
    readRaw(P("BRASS_FILTER_FM"), b.filterFm);
    readRaw(P("BRASS_VOLUME"), b.volume);
    readInt(P("BRASS_CHORUS"), b.chorus);
    readInt(P("BRASS_SPLIT"), b.split);
    {
        // One v serves all four reads. That works because each condition stops at a failed load
        // before it looks at v, so an earlier knob's value is never taken for the next.
        float v;
        // These times have no knob cache, so the power function runs on each call. A knob at 10
        // gives 4.004 seconds here and 5.02 for decay and release.
        if (load(P("BRASS_EG_ATTACK"), v) && std::isfinite(v))
            b.egAttack = envelopeSeconds(v, 4.0f, 0.004f);
        if (load(P("BRASS_EG_DECAY"), v) && std::isfinite(v))
            b.egDecay = envelopeSeconds(v, 5.0f, 0.02f);
        if (load(P("BRASS_EG_RELEASE"), v) && std::isfinite(v))
            b.egRelease = envelopeSeconds(v, 5.0f, 0.02f);
        if (load(P("BRASS_SILENCE_NOTE"), v))
        {
            // The choice index names a held-key count: 2, 4, 6 or 8.
            const int32_t choice = truncated(v);
            // Index 3 gives 8, and so does any index outside 0 to 2, negative ones included. A
            // non-finite value truncates to 0 and gives 2.
            b.silenceNote = choice == 0 ? 2 : (choice == 1 ? 4 : (choice == 2 ? 6 : 8));
        }
    }
    readScaled(P("BRASS_EG_SUSTAIN"), b.egSustain, 10.0f);
}

void VynAudioProcessor::readStringsParameters()
{
    // Strings. The vibrato and ensemble switches are stored inverted.
    auto& t = stringsParams;
    readBool(P("STRINGS_SCALE_16"), t.scale16);
    readBool(P("STRINGS_SCALE_8"), t.scale8);
    readBool(P("STRINGS_SCALE_4"), t.scale4);
    readBool(P("STRINGS_OUTPUT"), t.output);
    // The four envelope values are passed on in knob units; unlike the brass ones they are neither
    // scaled nor turned into seconds here.
    readRaw(P("STRINGS_ATTACK"), t.attack);
    readRaw(P("STRINGS_DECAY"), t.decay);
    readRaw(P("STRINGS_SUSTAIN"), t.sustain);
    readRaw(P("STRINGS_RELEASE"), t.release);
    readRaw(P("STRINGS_EQ_HIGH"), t.eqHigh);
    readRaw(P("STRINGS_EQ_LOW"), t.eqLow);
    readRaw(P("STRINGS_VIB_DELAY"), t.vibDelay);
    readRaw(P("STRINGS_VIB_SPEED"), t.vibSpeed);
    readRaw(P("STRINGS_VIB_INT"), t.vibInt);
    readRaw(P("STRINGS_KBD_BALANCE"), t.kbdBalance);
    readRaw(P("STRINGS_VOLUME"), t.volume);
    {
        // Seeded from the stored state so that a missing parameter changes nothing: with
        // vibratoOff true, on starts false and is inverted back to true. Starting from a constant
        // would overwrite the field.
        bool on = !t.vibratoOff;
        readBool(P("STRINGS_VIBRATO_ON"), on);
        t.vibratoOff = !on;
        // Seeded again for the ensemble; otherwise a missing ensemble parameter would take over
        // the vibrato state.
        on = !t.ensembleOff;
        readBool(P("STRINGS_ENSEMBLE_ON"), on);
        t.ensembleOff = !on;
    }
    readInt(P("STRINGS_SPLIT"), t.split);
}

void VynAudioProcessor::readFlangerParameters()
{
    // Flanger.
    readClamped(P("FLANGER_SPEED"), flanger.speed, 1.0f, 0.02f, 15.0f);
    readClamped(P("FLANGER_INTENSITY"), flanger.intensity, 10.0f, 0.0f, 1.0f);
    // A knob at 10 stops at 0.94, below the gain of 1 at which a plain feedback loop no longer
    // dies away.
    readClamped(P("FLANGER_FEEDBACK"), flanger.feedback, 10.0f, 0.0f, 0.94f);
    readClamped(P("FLANGER_MANUAL"), flanger.manual, 10.0f, 0.0f, 1.0f);
    readBool(P("FLANGER_ROUTE_SYNTHE"), flanger.routeSynth);
    readBool(P("FLANGER_ROUTE_BRASS"), flanger.routeBrass);
    readBool(P("FLANGER_ROUTE_STRINGS"), flanger.routeStrings);
}

void VynAudioProcessor::readArpeggiatorParameters()
{
    // Arpeggiator. Key hold and a held sustain pedal latch it like its own latch switch.
    auto& a = arpParams;
    readBool(P("ARP_ON"), a.on);
    readBool(P("ARP_SYNC"), a.sync);
    readBool(P("ARP_ROUTE_SYNTHE"), a.routeSynthe);
    readBool(P("ARP_ROUTE_BRASS"), a.routeBrass);
    readBool(P("ARP_ROUTE_STRINGS"), a.routeStrings);
    {
        // Both start false instead of from a.latch, which is a combined result. Seeded from it, a
        // latch caused by the pedal could hold itself on after the pedal is released if a
        // parameter were missing.
        bool latch = false, hold = false;
        readBool(P("ARP_LATCH"), latch);
        readBool(P("KEY_HOLD"), hold);
        a.latch = latch || hold || sustainPedalDown;
    }
    readInt(P("ARP_RATE_SYNC"), a.rateSync);
    readInt(P("ARP_MODE"), a.mode);
    readRaw(P("ARP_RATE_FREE"), a.rateFree);
    readRaw(P("ARP_RATCHET"), a.ratchet);
    {
        float v;
        // The choice index counts from 0 and the field from 1, so index 0 gives 1 and index 2
        // gives 3. A non-finite value also gives 1.
        if (load(P("ARP_OCTAVE"), v))
            a.octave = truncated(v) + 1;
    }
    // Percent to fraction: 50 gives 0.5. Neither gate nor swing is limited here.
    readScaled(P("ARP_GATE"), a.gate, 100.0f);
    readScaled(P("ARP_SWING"), a.swing, 100.0f);
}

void VynAudioProcessor::readDelayAndReverbParameters()
{
    // Stereo delay. Its damping coefficients follow the knob or the rate only when they moved.
    readClamped(P("DELAY_TIME"), stereoDelay.time, 1.0f, 0.02f, 2.4f);
    // The knob reaches the limit at 9.2, and higher settings all give 0.92.
    readClamped(P("DELAY_FEEDBACK"), stereoDelay.feedback, 10.0f, 0.0f, 0.92f);
    readClamped(P("DELAY_MIX"), stereoDelay.mix, 10.0f, 0.0f, 1.0f);
    readBool(P("DELAY_PINGPONG"), stereoDelay.pingPong);
    {
        float v;
        // Goes through setDamp instead of writing a field, because the coefficients have to follow
        // the new value. The argument is the knob divided by 10, not limited here.
        if (load(P("DELAY_DAMP"), v) && std::isfinite(v))
            stereoDelay.setDamp(v / 10.0f);
    }

    // Stereo reverb.
    {
        float v;
        // Size 0 gives 0.4, size 5 gives 0.675 and size 10 gives 0.95. The limits therefore act
        // only on knob values outside 0 to 10.
        if (load(P("REVERB_SIZE"), v) && std::isfinite(v))
            stereoReverb.decay = std::clamp(v / 10.0f * 0.55f + 0.4f, 0.3f, 0.96f);
        // The knob works in reverse: 0 gives 0.54, 5 gives 0.30 and 10 gives 0.06, so a higher
        // setting stores a smaller number.
        if (load(P("REVERB_DAMP"), v) && std::isfinite(v))
            stereoReverb.damping = std::clamp((1.0f - v / 10.0f) * 0.48f + 0.06f, 0.05f, 0.65f);
    }
    readClamped(P("REVERB_MIX"), stereoReverb.mix, 10.0f, 0.0f, 1.0f);
}

void VynAudioProcessor::readSharedEngineParameters()
{
    auto& s = synthParams;
    auto& b = brassParams;
    auto& t = stringsParams;

    // Settings shared by the engines.
    {
        float v;
        // One load feeds all three engines, so they cannot end up with different values when the
        // parameter changes during the update.
        if (load(P("CIRCUIT_AGE"), v))
            s.circuitAge = b.circuitAge = t.circuitAge = truncated(v);
        if (load(P("TEMPERAMENT"), v))
            s.temperament = b.temperament = t.temperament = truncated(v);
        // Goes to synth and brass only; the vibrato amount below goes to synth and strings only.
        if (load(P("AT_VCF_CUTOFF"), v) && std::isfinite(v))
            s.atVcfCutoff = b.atVcfCutoff = v;
        if (load(P("AT_VIBRATO"), v) && std::isfinite(v))
            s.atVibrato = t.atVibrato = v;
    }
    readRaw(P("AT_CROSS_MOD"), s.atCrossMod);
    readRaw(P("MPE_TIMBRE_CUTOFF"), s.mpeTimbreCutoff);
    readRaw(P("AT_BOWING"), t.atBowing);
}

void VynAudioProcessor::readRackParameters()
{
    // Effect rack: the header from its parameters, the slots through the pointers resolved
    // when the processor was built.
    readBool(P("FX_RACK_ON"), fxRackEngine.rackOn);
    {
        // 7 is unity; below it the gain falls linearly to 0, above it rises to 2.0 at 10.
        float v;
        // 3.5 gives 0.5, 7 gives 1.0 and 8.5 gives 1.5. Both branches meet at 1.0, so there is no
        // jump at 7, and the outer max stops a negative knob from inverting the signal.
        if (load(P("FX_RACK_OUT_VOL"), v) && std::isfinite(v))
            fxRackEngine.outputGain = std::max(v <= 7.0f ? v / 7.0f : 1.0f + (v - 7.0f) / 3.0f, 0.0f);
    }
    readBool(P("FX_RACK_SOFTCLIP"), fxRackEngine.softClipOn);
    for (int n = 0; n < VynDSP::FXRackEngine::numSlots; ++n)
    {
        auto& slot = fxRackEngine.slots[n];
        // Each row holds eight pointers in a fixed order: enable, type, five effect parameters and
        // parallel. The indices below depend on that order.
        const auto* const* row = fxSlotParams[n];
        float v;
        // Unlike readBool, a missing parameter switches the slot off instead of keeping its state;
        // parallel below works the same way.
        slot.enabled = load(row[0], v) && v > 0.5f;
        // A missing type parameter selects FX_EMPTY. The clamp keeps the result between 0 and the
        // last effect type; a non-finite value becomes 0.
        slot.type = std::clamp(static_cast<int>(nearest(load(row[1], v) ? v : static_cast<float>(VynDSP::FX_EMPTY))), 0,
                               VynDSP::FX_NUM_TYPES - 1);
        // A missing or non-finite parameter is set to 5.0 rather than left at the value from the
        // previous update.
        for (int k = 0; k < 5; ++k)
            slot.params[k] = load(row[2 + k], v) && std::isfinite(v) ? v : 5.0f;
        slot.parallel = load(row[7], v) && v > 0.5f;
    }
}

void VynAudioProcessor::readShaperParameters()
{
    // Step shaper: every read guarded, a missing ID leaves its member as it was.
    auto& q = shaperStepEngine;
    readBool(P("SEQ_ON"), q.enabled);
    // Limited on every read, so the engine gets 2 to 32 steps from any loaded value; a non-finite
    // one gives 2.
    readNearestClamped(P("SEQ_LENGTH"), q.steps, 2, 32);
    readNearestClamped(P("SEQ_RATE"), q.rateIndex, 0, 11);
    {
        // The helper needs an int reference, so the mode passes through a local seeded with the
        // current mode. It is limited to 0 to 2 before the cast back to the enum.
        int mode = static_cast<int>(q.triggerMode);
        readNearestClamped(P("SEQ_TRIG"), mode, 0, 2);
        q.triggerMode = static_cast<VynDSP::TriggerMode>(mode);
    }
    // A setting of 100 gives 1.0 and is held at 0.85.
    readClamped(P("SEQ_SWING"), q.swing, 100.0f, 0.0f, 0.85f);
    readClamped(P("SEQ_SMOOTH"), q.smooth, 100.0f, 0.0f, 1.0f);
    readClamped(P("SEQ_VOL_DEPTH"), q.volDepth, 100.0f, 0.0f, 1.0f);
    // Filter, pan and pitch depth are signed: -50 gives -0.5 here, while the volume depth above
    // stops at 0.
    readClamped(P("SEQ_FILTER_DEPTH"), q.filterDepth, 100.0f, -1.0f, 1.0f);
    // Divisor 1 keeps the value in hertz, limited to 20 to 20000.
    readClamped(P("SEQ_FILTER_CUTOFF"), q.filterCutoffHz, 1.0f, 20.0f, 20000.0f);
    readClamped(P("SEQ_FILTER_RESO"), q.filterReso, 100.0f, 0.0f, 0.95f);
    readClamped(P("SEQ_PAN_DEPTH"), q.panDepth, 100.0f, -1.0f, 1.0f);
    readClamped(P("SEQ_PITCH_DEPTH"), q.pitchDepth, 1.0f, -24.0f, 24.0f);
    readClamped(P("SEQ_MIX"), q.mix, 100.0f, 0.0f, 1.0f);
}

#undef P

// Copies knob values only; no field moves until advanceSmoothers runs. The pairs of smoother and
// field must match those in advanceSmoothers, or one knob would glide into another's field.
// masterGainSmoother has no target set here.
void VynAudioProcessor::setSmootherTargets() noexcept
{
    vcfCutoffSmoother.target = synthParams.vcfCutoff;
    cutoffFineSmoother.target = synthParams.cutoffFine;
    vcfResoSmoother.target = synthParams.vcfReso;
    vcfDriveSmoother.target = synthParams.vcfDrive;
    wavefoldSmoother.target = synthParams.vco1Wavefold;
    synthVolumeSmoother.target = synthParams.volume;
    vco2CutoffSmoother.target = synthParams.vco2VcfCutoff;
    vco3CutoffSmoother.target = synthParams.vco3VcfCutoff;
    brassCutoffSmoother.target = brassParams.vcfCutoff;
    brassResoSmoother.target = brassParams.vcfReso;
    brassVolumeSmoother.target = brassParams.volume;
    stringsVolumeSmoother.target = stringsParams.volume;
}

// Takes one step of each glide and overwrites the field the target came from, so the engines see
// the glided value. Calling setSmootherTargets after this without reading the parameters again
// would turn the half-way value into the new target.
void VynAudioProcessor::advanceSmoothers() noexcept
{
    synthParams.vcfCutoff = vcfCutoffSmoother.next();
    synthParams.cutoffFine = cutoffFineSmoother.next();
    synthParams.vcfReso = vcfResoSmoother.next();
    synthParams.vcfDrive = vcfDriveSmoother.next();
    synthParams.vco1Wavefold = wavefoldSmoother.next();
    synthParams.volume = synthVolumeSmoother.next();
    synthParams.vco2VcfCutoff = vco2CutoffSmoother.next();
    synthParams.vco3VcfCutoff = vco3CutoffSmoother.next();
    brassParams.vcfCutoff = brassCutoffSmoother.next();
    brassParams.vcfReso = brassResoSmoother.next();
    brassParams.volume = brassVolumeSmoother.next();
    stringsParams.volume = stringsVolumeSmoother.next();
}

// Call it after the targets are set, since snapping to an old target would leave a glide still to
// run.
void VynAudioProcessor::snapSmoothers()
{
    // No knob at 0 or above equals -1, so the next update recomputes all the cached envelope
    // times.
    std::fill(std::begin(egKnobCache), std::end(egKnobCache), -1.0f);
    sleeping = false;
    // Covers the twelve smoothers set in setSmootherTargets plus the master gain. A new smoother
    // has to be added here too, or it would still glide after a snap.
    for (auto* sm : {&vcfCutoffSmoother, &cutoffFineSmoother, &vcfResoSmoother, &vcfDriveSmoother, &wavefoldSmoother,
                     &synthVolumeSmoother, &vco2CutoffSmoother, &vco3CutoffSmoother, &brassCutoffSmoother,
                     &brassResoSmoother, &brassVolumeSmoother, &stringsVolumeSmoother, &masterGainSmoother})
        sm->snap();
}
