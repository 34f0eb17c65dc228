// The control step of the synthesizer voice's sample: envelopes, modulation, pitch and the
// filters' coefficients (SynthVoiceChain.cpp runs the audio chain after it), and the group path's
// control over a chunk.

#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceMath.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace VynDSP
{

namespace
{

// The voice's two LFOs for one sample, in its control slot, their terms to the slot's paths that
// listen to them (GroupControlLanes::lfoTermsOf). A switched-off LFO only reads as silence.
void stepVoiceLfos(SynthVoice& v, const SynthParams& params) noexcept
{
    GroupControlLanes& control = *v.control.lanes;
    const int slot = v.control.slot;
    control.clearLfoTerms(slot);
    if (control.s.on[0][slot])
        control.stepLfo(slot, 0, params.lfo1, v.lfos.voiceLfo1.paceFor(params.lfo1, 120.0), v.lfos.voiceLfo1);
    else
        control.silenceLfo(slot, 0);
    if (control.s.on[1][slot])
        control.stepLfo(slot, 1, params.lfo2, v.lfos.voiceLfo2.paceFor(params.lfo2, 120.0), v.lfos.voiceLfo2);
    else
        control.silenceLfo(slot, 1);
}

inline double exp2Semitones(double semitones) noexcept
{
    return std::abs(semitones) <= 1e-5 ? 1.0 : std::exp2(semitones / 12.0);
}
} // namespace

// Helpers of the steps below. They keep outside linkage on purpose: in an anonymous namespace
// the compiler inlines them differently, and the control step then runs about 1 % more
// instructions.
namespace SynthVoiceSteps
{

// Every envelope finished in this sample, or the released note has decayed below hearing: the
// note is over and the voice frees itself.
bool noteEnds(const SynthVoice& v, const SynthVoice::Envelopes& env) noexcept
{
    const float loudest = std::max({env.e[0], env.e[1], env.e[2], env.g[0], env.g[1], env.g[2]});
    return !v.anyEnvelopeRunning() || (!v.note.keyHeld && loudest < endOfNoteLevel);
}

// Written into the caller's own value: returned by value, the caller's wide copy of the fields
// just stored one by one stalls on store forwarding, every voice and sample.
void stepEnvelopes(SynthVoice& v, SynthVoice::Envelopes& env) noexcept
{
    v.envelopes.lanes->stepSlot(v.envelopes.slot, env.e, env.g);
    env.ended = noteEnds(v, env);
}

void stepDrift(const SynthVoice& v, float pitchBend) noexcept
{
    GroupControlLanes::Lanes& c = v.control.lanes->s;
    const int l = v.control.slot;
    const float drift = c.drift[l];
    c.driftNoiseState[l] = SynthVoiceMath::xorshift32(c.driftNoiseState[l]);
    const float w = SynthVoiceMath::signedUnit(c.driftNoiseState[l]);
    c.driftNoise1[l] += (w - c.driftNoise1[l]) * c.driftSmoothing[l];
    c.driftNoise2[l] += (c.driftNoise1[l] - c.driftNoise2[l]) * c.driftSmoothing[l];
    const float cents = c.detuneCents[l] + v.note.ageFactor * v.calibration[0] * (0.4f + 1.6f * drift) +
                        c.driftNoise2[l] * (1.2f + 16.0f * drift);
    c.driftFactor[l] = std::exp2(static_cast<double>(cents) / 1200.0);
    const double bend = std::isfinite(pitchBend) ? static_cast<double>(pitchBend) : 0.0;
    const double octaves =
        (bend + static_cast<double>(c.temperamentOffset[l]) + static_cast<double>(v.note.key) - 69.0) / 12.0;
    if (!(octaves == c.noteOctaves[l])) // NaN at first: always taken then
    {
        c.noteOctaves[l] = octaves;
        c.noteRatio[l] = std::exp2(octaves);
    }
    c.base[l] = 440.0 * c.noteRatio[l] * c.driftFactor[l];
}

// Drift and glide for the sample; returns the frequency before the paths' own factors.
double stepPitch(SynthVoice& v, float pitchMultiplier, float pitchBend) noexcept
{
    GroupControlLanes::Lanes& c = v.control.lanes->s;
    const int l = v.control.slot;
    // Pitch target and drift, every 32 samples.
    if (c.counter[l] % 32 == 0)
        stepDrift(v, pitchBend);
    return stepGlide<int32_t, double>(c, l, true, true, true) * pitchFactor(pitchMultiplier);
}

float pathCutoff(const SynthVoice& v, int path, float exponent) noexcept
{
    return cutoffFromExponent(exponent, v.filters.cutoffHz[static_cast<size_t>(path)], v.filters.cutoffTolerance,
                              v.filters.cutoffScale);
}

float resonanceFor(const SynthVoice& v, float knob) noexcept
{
    return resonanceOf(knob, v.filters.resonanceScale);
}

// Path 1's cutoff exponent in octaves, before audio-rate filter FM, from the cutoff terms in the
// voice's control slot (setCutoffTerms).
float path1Exponent(const SynthVoice& v, const SynthParams& params, float e1, float lfoFilter) noexcept
{
    return path1ExponentAt<float, int32_t>(v.control.lanes->s, v.control.slot, params.vcfEgInt * e1, lfoFilter);
}

// Path 1's new cutoff for the sample: under audio-rate filter FM from VCO 2's last output
// `fmSource` every sample, else at control ticks. False when the coefficients stay. Inlined into
// both control steps: called on its own it costs the offline renderer about 1 % more instructions.
[[gnu::always_inline]] inline bool path1Cutoff(const SynthVoice& v, const SynthParams& params, float e1,
                                               float lfoFilter, float fmSource, bool controlTick,
                                               float& cutoff) noexcept
{
    const bool audioFm = v.control.lanes->s.filterFm[v.control.slot] != 0 && fmSource != 0.0f;
    if (!(audioFm || controlTick))
        return false;
    float exponent = path1Exponent(v, params, e1, lfoFilter);
    if (audioFm)
        exponent += filterFmOctaves(params.filterFm) * fmSource;
    cutoff = pathCutoff(v, 0, exponent);
    return true;
}

// The cutoff exponent in octaves of path 2 (`second`) or path 3 with its own filter, before
// audio-rate filter FM, from the cutoff terms in the voice's control slot; an envelope amount
// left at its sentinel takes path 1's.
float ownPathExponent(const SynthVoice& v, const SynthParams& params, bool second, float env, float lfoFilter) noexcept
{
    return pathExponentAt(
        v.control.lanes->s, second ? 1 : 2, v.control.slot,
        SynthParams::inheritedEgInt(second ? params.vco2VcfEgInt : params.vco3VcfEgInt, params.vcfEgInt) * env,
        lfoFilter);
}

float ownPathResonance(const SynthVoice& v, const SynthParams& params, bool second) noexcept
{
    return resonanceFor(v, SynthParams::inherited(second ? params.vco2VcfReso : params.vco3VcfReso, params.vcfReso));
}

// While the pitch inputs stand still (no glide, bend, vibrato or pitch LFO moving them), last
// sample's targets hold, and a VCO whose frequency was set from its target since needs no new
// setting.
[[gnu::always_inline]] inline void checkPitchTargets(GroupControlLanes::Lanes& c, int l, double f0,
                                                     double bendSemitones, const float* modPitch) noexcept
{
    if (!(c.targetsValid[l] && f0 == c.pitchF0[l] && bendSemitones == c.targetBend[l] &&
          modPitch[0] == c.modPitch[0][l] && modPitch[1] == c.modPitch[1][l] && modPitch[2] == c.modPitch[2][l]))
    {
        c.targetsValid[l] = true;
        c.pitchF0[l] = f0;
        c.targetBend[l] = bendSemitones;
        for (int k = 0; k < 3; ++k)
        {
            c.modPitch[k][l] = modPitch[k];
            c.known[k][l] = false;
            c.applied[k][l] = false;
        }
    }
}

// VCO k's frequency target; `due`: the VCO must be given it now.
[[gnu::always_inline]] inline double pitchTarget(GroupControlLanes::Lanes& c, int l, int k, bool crossModulated,
                                                 bool& due) noexcept
{
    if (!c.known[k][l])
    {
        c.target[k][l] = c.pitchF0[l] * exp2Semitones(c.modPitch[k][l] + c.targetBend[l]) * c.scaleMultiplier[k][l] *
                         c.detuneMultiplier[k][l];
        c.known[k][l] = true;
    }
    due = false;
    if (crossModulated)
    {
        c.applied[k][l] = false; // the cross modulation sets the frequency itself
    }
    else if (!c.applied[k][l])
    {
        due = true;
        c.applied[k][l] = true;
    }
    return c.target[k][l];
}

void pitchTargets(GroupControlLanes::Lanes& c, int l, const PitchInputs& in, bool* due, double* target) noexcept
{
    // Most samples find the pitch inputs as they were and every frequency set already (a
    // cross-modulated VCO's target known): the targets stand as they are.
    const bool live[3] = {true, in.vco2Live, in.vco3Live};
    bool stands = c.targetsValid[l] && in.f0 == c.pitchF0[l] && in.bend == c.targetBend[l] &&
                  c.modPitch[0][l] == in.modPitch[0] && c.modPitch[1][l] == in.modPitch[1] &&
                  c.modPitch[2][l] == in.modPitch[2];
    for (int k = 0; k < 3 && stands; ++k)
        stands = !live[k] || (in.crossModulated[k] ? c.known[k][l] : c.applied[k][l]);
    // (The caller's flags are written last: a store through a bool may be any row's.)
    bool dueNow[3] = {false, false, false};
    if (stands)
    {
        for (int k = 0; k < 3; ++k)
        {
            due[k] = false;
            target[k] = live[k] ? c.target[k][l] : 0.0;
            if (live[k] && in.crossModulated[k])
                c.applied[k][l] = false; // the cross modulation sets the frequency itself
        }
        return;
    }
    checkPitchTargets(c, l, in.f0, in.bend, in.modPitch);
    for (int k = 0; k < 3; ++k)
        target[k] = live[k] ? pitchTarget(c, l, k, in.crossModulated[k], dueNow[k]) : 0.0;
    for (int k = 0; k < 3; ++k)
        due[k] = dueNow[k];
}

// The stages of beginControl, inlined into it: it runs for every voice and sample.

// The high-pass stages were cleared for the new rate; they are rebuilt at once rather than at the
// next block so this block does not play with coefficients for the old rate.
void switchRate(SynthVoice& v, const SynthParams& params) noexcept
{
    v.filters.rateSwitched = true;
    v.updateOversamplingRate(v.plan.oversamplingIndex);
    const float hpf[3] = {params.hpfCutoff, SynthParams::inherited(params.vco2HpfCutoff, params.hpfCutoff),
                          SynthParams::inherited(params.vco3HpfCutoff, params.hpfCutoff)};
    SynthVoice::HighPassStage* stages[3] = {&v.filters.highPass1, &v.filters.highPass2, &v.filters.highPass3};
    for (int k = 0; k < 3; ++k)
        if (hpf[k] > 16.0f)
            stages[k]->setCutoff(hpf[k]);
}

// A rate switch the block's plan asks for, made at the note's first sample under it (or by the
// group just before it); true at that sample, whose filters take coefficients for the new rate.
[[gnu::always_inline]] inline bool switchRateIfPlanned(SynthVoice& v, const SynthParams& params) noexcept
{
    if (v.plan.oversamplingIndex != v.oversamplingIndex)
        switchRate(v, params);
    const bool switched = v.filters.rateSwitched;
    v.filters.rateSwitched = false;
    return switched;
}

float pressureVibrato(SynthVoice& v, const SynthParams& params) noexcept
{
    float& phase = v.control.lanes->s.vibratoPhase[v.control.slot];
    phase += static_cast<float>(5.5 / v.sampleRate);
    if (phase >= 1.0f)
        phase -= 1.0f;
    return static_cast<float>(std::sin(SynthVoiceMath::kRadiansPerCycle * phase)) * params.atVibrato / 10.0f * 1.5f *
           v.note.pressure;
}

// The per-note bend in semitones with the pressure vibrato on it.
[[gnu::always_inline]] inline double bendWithVibrato(SynthVoice& v, const SynthParams& params) noexcept
{
    float vibrato = 0.0f;
    if (vibrates(v))
        vibrato = pressureVibrato(v, params);
    return static_cast<double>(v.note.mpeBend) + vibrato;
}

// Which VCOs render this sample and which are cross-modulated, and by how much: VCO 2 -> 1,
// VCO 3 -> 2, VCO 1 -> 3.
struct OscillatorRouting
{
    float x1, x2, x3;
    bool crossMod1, crossMod2, crossMod3;
    bool vco1Renders, vco2Live, vco3Live;
};
[[gnu::always_inline]] inline OscillatorRouting routeOscillators(const SynthVoice& v,
                                                                 const SynthParams& params) noexcept
{
    const SynthVoice::BlockPlan& plan = v.plan;
    OscillatorRouting r;
    r.x1 = crossModInto1(v, params);
    r.x2 = plan.crossMod2;
    r.x3 = plan.crossMod3;
    r.crossMod1 = r.x1 > 0.001f;
    r.vco2Live = plan.vco2Sounds || r.crossMod1;
    r.vco3Live = plan.vco3Live;
    r.vco1Renders = plan.vco1Renders || (params.hardSync && r.vco2Live);
    r.crossMod2 = r.x2 > 0.001f && r.vco2Live;
    r.crossMod3 = plan.crossModulate3;
    return r;
}

// The pulse widths of the VCOs that render.
[[gnu::always_inline]] inline void setPulseWidths(SynthVoice& v, bool vco2Live, bool vco3Live) noexcept
{
    v.vcoWave(0).pulseWidth = SynthVoiceMath::clampToRange(v.oscillators.pulseWidth[0], 0.02f, 0.98f);
    if (vco2Live)
        v.vcoWave(1).pulseWidth = SynthVoiceMath::clampToRange(v.oscillators.pulseWidth[1], 0.02f, 0.98f);
    if (vco3Live)
        v.vcoWave(2).pulseWidth = SynthVoiceMath::clampToRange(v.oscillators.pulseWidth[2], 0.02f, 0.98f);
}

// Filter coefficients of the paths that run: every 8 samples (`controlTick`), or every sample
// under audio-rate filter FM. Paths 2 and 3 with their own filters: path 2 is frequency-modulated
// by VCO 3 and path 3 by VCO 1; a setting left at its sentinel takes path 1's.
[[gnu::always_inline]] inline void refreshFilters(SynthVoice& v, const SynthParams& params,
                                                  const CutoffTermSettings* cutoffTerms,
                                                  const SynthVoice::Envelopes& env, const LfoTerms* mods,
                                                  const OscillatorRouting& r, bool controlTick) noexcept
{
    const float thermal = v.plan.thermal;
    takeCutoffScale(v, params);
    // The terms every path's exponent reads, where some path may take new coefficients.
    if (controlTick || v.control.lanes->s.filterFm[v.control.slot] != 0 || params.vco2FilterFm > 0.001f ||
        params.vco3FilterFm > 0.001f)
    {
        if (cutoffTerms != nullptr)
            setCutoffTerms(v, *cutoffTerms);
        else
            setCutoffTerms(v, cutoffTermSettings(params));
    }
    float cutoff;
    if (path1Cutoff(v, params, env.e[0], mods[0].filter, v.lastVco(1), controlTick, cutoff))
        v.filters.lanes->set(0, v.filters.slot, cutoff, resonanceFor(v, params.vcfReso), thermal);
    if (v.filters.singleFilter)
        return;
    auto refreshPathFilter = [&](bool second)
    {
        const float fmAmount = second ? params.vco2FilterFm : params.vco3FilterFm;
        const float fmSource = second ? v.lastVco(2) : v.lastVco(0);
        const bool audioFm = fmAmount > 0.001f && fmSource != 0.0f;
        if (!(audioFm || ((second ? r.vco2Live : r.vco3Live) && controlTick)))
            return;
        float exponent =
            ownPathExponent(v, params, second, second ? env.e[1] : env.e[2], second ? mods[1].filter : mods[2].filter);
        if (audioFm)
            exponent += filterFmOctaves(fmAmount) * fmSource;
        v.filters.lanes->set(second ? 1 : 2, v.filters.slot, pathCutoff(v, second ? 1 : 2, exponent),
                             ownPathResonance(v, params, second), thermal);
    };
    refreshPathFilter(true);
    refreshPathFilter(false);
}

// Each path's VCA gain and LFO amplitude factor; paths 2 and 3 have their own VCAs only when they
// have their own filters.
[[gnu::always_inline]] inline void setPathLevels(SynthVoice& v, const SynthVoice::Envelopes& env,
                                                 const LfoTerms* mods) noexcept
{
    const GroupControlLanes::Lanes& c = v.control.lanes->s;
    const int l = v.control.slot;
    v.inFlight.pathGain[0] = vcaGainAt<float, int32_t>(c, 0, l, env.e[0], env.g[0]);
    if (!v.filters.singleFilter)
    {
        v.inFlight.pathGain[1] = vcaGainAt<float, int32_t>(c, 1, l, env.e[1], env.g[1]);
        v.inFlight.pathGain[2] = vcaGainAt<float, int32_t>(c, 2, l, env.e[2], env.g[2]);
    }
    v.inFlight.pathAmp[0] = mods[0].amp;
    v.inFlight.pathAmp[1] = mods[1].amp;
    v.inFlight.pathAmp[2] = mods[2].amp;
}

// The oscillators' part of the sample for renderOscillators or the lanes: each VCO's frequency
// target from f0, the LFO's pitch term, the per-note bend and the path's footage and detune (a
// new one handed on to be set when the oscillators render: nothing reads it before), and how the
// VCOs run.
[[gnu::always_inline]] inline void handOnOscillatorStep(SynthVoice& v, const SynthParams& params, double f0,
                                                        double bendSemitones, const LfoTerms* mods,
                                                        const OscillatorRouting& r) noexcept
{
    const double rate = v.internalRate();
    const PitchInputs pitch {f0,
                             bendSemitones,
                             {mods[0].pitch, mods[1].pitch, mods[2].pitch},
                             {r.crossMod1, r.crossMod2, r.crossMod3},
                             r.vco2Live,
                             r.vco3Live};
    bool retune[3];
    double target[3];
    pitchTargets(v.control.lanes->s, v.control.slot, pitch, retune, target);

    const int numSubSamples = v.oversamplingFactor();
    const bool startDeclick = takeRestart(v);

    SynthVoice::OscillatorStep& step = v.oscillatorStep;
    for (int k = 0; k < 3; ++k)
    {
        step.target[k] = target[k];
        step.retune[k] = retune[k];
    }
    step.crossMod[0] = r.crossMod1 ? r.x1 : 0.0f;
    step.crossMod[1] = r.crossMod2 ? r.x2 : 0.0f;
    step.crossMod[2] = r.crossMod3 ? r.x3 : 0.0f;
    step.rate = rate;
    step.vco1Renders = r.vco1Renders;
    step.vco2Live = r.vco2Live;
    step.vco3Live = r.vco3Live;
    step.sync = params.hardSync && r.vco2Live;
    step.fold = params.vco1Wavefold > 0.001f;
    step.free = !(r.crossMod1 || r.crossMod2 || r.crossMod3 || v.plan.subOn || step.sync);
    v.inFlight.subSamples = numSubSamples;
    v.inFlight.startDeclick = startDeclick;
}

} // namespace SynthVoiceSteps

bool SynthVoiceSteps::beginControl(SynthVoice& v, const SynthParams& params, const CutoffTermSettings* cutoffTerms,
                                   float pitchMultiplier, float pitchBend, float& out)
{
    out = 0.0f;
    if (!v.note.active)
        return false;
    if (!v.anyEnvelopeRunning())
        return false;

    v.output.sideOutput = 0.0f;
    const bool rateSwitched = switchRateIfPlanned(v, params);

    // Envelopes (host rate).
    SynthVoice::Envelopes env;
    stepEnvelopes(v, env);
    if (env.ended)
    {
        v.endPending = true;
        return false;
    }

    // LFOs and their terms on the three paths.
    stepVoiceLfos(v, params);
    const GroupControlLanes& control = *v.control.lanes;
    const int l = v.control.slot;
    const LfoTerms mods[3] = {control.lfoTermsOf(l, 0), control.lfoTermsOf(l, 1), control.lfoTermsOf(l, 2)};

    const double f0 = stepPitch(v, pitchMultiplier, pitchBend);
    const double bendSemitones = bendWithVibrato(v, params);
    const OscillatorRouting routing = routeOscillators(v, params);
    setPulseWidths(v, routing.vco2Live, routing.vco3Live);

    // The filters were cleared by a rate switch: give them coefficients for the new rate at once.
    const bool controlTick = v.sampleCounter() % 8 == 1 || rateSwitched;
    refreshFilters(v, params, cutoffTerms, env, mods, routing, controlTick);
    setPathLevels(v, env, mods);
    handOnOscillatorStep(v, params, f0, bendSemitones, mods, routing);
    return true;
}

bool SynthVoiceSteps::takeRestart(SynthVoice& v) noexcept
{
    const bool startDeclick = v.output.innerDeclickPending;
    v.output.innerDeclickPending = false;
    if (startDeclick)
    {
        const int numSubSamples = v.oversamplingFactor();
        const float coefficient = v.output.lanes->declickCoefficientOf(v.output.slot);
        v.output.subSampleDeclickCoefficient =
            numSubSamples == 1 ? coefficient : std::pow(coefficient, 1.0f / static_cast<float>(numSubSamples));
    }
    return startDeclick;
}

SynthVoiceSteps::CutoffTermSettings SynthVoiceSteps::cutoffTermSettings(const SynthParams& params) noexcept
{
    CutoffTermSettings s;
    s.keyTrack[0] = params.vcfKbdTrack;
    s.keyTrack[1] = SynthParams::inherited(params.vco2VcfKbdTrack, params.vcfKbdTrack);
    s.keyTrack[2] = SynthParams::inherited(params.vco3VcfKbdTrack, params.vcfKbdTrack);
    s.velocityAmount[0] = params.velToFilter;
    s.velocityAmount[1] = SynthParams::inherited(params.vco2VelToFilter, params.velToFilter);
    s.velocityAmount[2] = SynthParams::inherited(params.vco3VelToFilter, params.velToFilter);
    // The products setCutoffTerms makes of these are left to right: the settings' part first.
    for (int k = 0; k < 3; ++k)
        s.velocityScale[k] = s.velocityAmount[k] / 10.0f * 3.3f;
    s.pressureOn = params.atVcfCutoff > 0.001f;
    s.timbreOn = params.mpeTimbreCutoff > 0.001f;
    s.pressureScale = params.atVcfCutoff / 10.0f * 4.0f;
    s.timbreScale = params.mpeTimbreCutoff / 10.0f * 3.5f;
    return s;
}

void SynthVoiceSteps::setCutoffTerms(const SynthVoice& v, const CutoffTermSettings& settings) noexcept
{
    GroupControlLanes::Lanes& c = v.control.lanes->s;
    const int l = v.control.slot;
    c.driftOctaves[l] = driftOctavesOf(c.drift[l], c.driftNoise2[l]);
    c.pressureOn[l] = v.note.pressure > 0.001f && settings.pressureOn ? -1 : 0;
    c.pressureOctaves[l] = settings.pressureScale * v.note.pressure;
    c.timbreOn[l] = v.note.timbre > 0.001f && settings.timbreOn ? -1 : 0;
    c.timbreOctaves[l] = settings.timbreScale * v.note.timbre;
    // Half an octave or one per octave of keys from middle C, with one division for all paths.
    const float keyOctaves = static_cast<float>(v.note.key - 60) / 12.0f;
    for (int k = 0; k < 3; ++k)
    {
        const int32_t track = settings.keyTrack[k];
        c.keyOctaves[k][l] = track <= 0 ? 0.0f : keyOctaves * (track == 1 ? 0.5f : 1.0f);
        c.velocityOctaves[k][l] =
            settings.velocityAmount[k] > 0.001f ? settings.velocityScale[k] * v.note.velocity : 0.0f;
    }
}

SynthVoiceSteps::GroupChunkSettings SynthVoiceSteps::groupChunkSettings(const SynthParams& params,
                                                                        const CutoffTermSettings& cutoffTerms,
                                                                        const SynthVoice& first) noexcept
{
    GroupChunkSettings chunk;
    chunk.lfoDepth[0] = lfoDepth(params.lfo1);
    chunk.lfoDepth[1] = lfoDepth(params.lfo2);
    chunk.lfoPace[0] = first.lfos.voiceLfo1.paceFor(params.lfo1, 120.0);
    chunk.lfoPace[1] = first.lfos.voiceLfo2.paceFor(params.lfo2, 120.0);
    chunk.lfoPaceRate[0] = first.lfos.voiceLfo1.sampleRate;
    chunk.lfoPaceRate[1] = first.lfos.voiceLfo2.sampleRate;
    chunk.egInt1 = params.vcfEgInt;
    chunk.egInt2 = SynthParams::inheritedEgInt(params.vco2VcfEgInt, params.vcfEgInt);
    chunk.egInt3 = SynthParams::inheritedEgInt(params.vco3VcfEgInt, params.vcfEgInt);
    chunk.cutoff = cutoffTerms;
    chunk.fmOctaves = filterFmOctaves(params.filterFm);
    chunk.resonanceKnob[0] = params.vcfReso / 10.0f;
    chunk.resonanceKnob[1] = SynthParams::inherited(params.vco2VcfReso, params.vcfReso) / 10.0f;
    chunk.resonanceKnob[2] = SynthParams::inherited(params.vco3VcfReso, params.vcfReso) / 10.0f;
    return chunk;
}

float SynthVoiceSteps::beginGroupChunk(SynthVoice& v, const SynthParams& params,
                                       const GroupChunkSettings& chunk) noexcept
{
    // Nothing on the group path has a side signal.
    v.output.sideOutput = 0.0f;
    const float x1 = crossModInto1(v, params);
    const float crossMod = x1 > 0.001f ? x1 : 0.0f;
    // Nothing else sets these through the chunk (beginControl sets them every sample).
    setPulseWidths(v, v.plan.vco2Sounds || crossMod > 0.0f, v.plan.vco3Live);
    // The chunk's control terms, straight into the voice's control slot.
    GroupControlLanes::Lanes& c = v.control.lanes->s;
    const int l = v.control.slot;
    // The per-note bend; where the pressure vibrato moves it, the scheduler sets it every sample.
    // (+ 0.0 as the voice's own steps add their vibrato of 0: a bend of -0 reads as +0.)
    c.bend[l] = static_cast<double>(v.note.mpeBend) + 0.0;
    // (The block's terms are there already: SynthVoice::setControlTerms.)
    // Only an LFO that is on reads its pace.
    // A pace depends on the rate and the settings alone.
    const auto paceOf = [&](const LfoSource& lfo, const LFOParams& settings, int k)
    {
        return std::bit_cast<uint64_t>(lfo.sampleRate) == std::bit_cast<uint64_t>(chunk.lfoPaceRate[k])
                   ? chunk.lfoPace[k]
                   : lfo.paceFor(settings, 120.0);
    };
    if (c.on[0][l])
        v.control.lanes->setLfoPace(l, 0, paceOf(v.lfos.voiceLfo1, params.lfo1, 0), chunk.lfoDepth[0]);
    if (c.on[1][l])
        v.control.lanes->setLfoPace(l, 1, paceOf(v.lfos.voiceLfo2, params.lfo2, 1), chunk.lfoDepth[1]);
    setCutoffTerms(v, chunk.cutoff);
    c.egInt1[l] = chunk.egInt1;
    c.egInt2[l] = chunk.egInt2;
    c.egInt3[l] = chunk.egInt3;
    for (int k = 0; k < 2; ++k)
        c.resonance[k][l] = resonanceOfTenths(chunk.resonanceKnob[k], v.filters.resonanceScale);
    // Path 3's filter takes coefficients where it runs, and where VCO 3 renders or VCO 1 moves its cutoff.
    if (v.inFlight.runPath[2] || (!v.filters.singleFilter && (v.plan.vco3Live || params.vco3FilterFm > 0.001f)))
        c.resonance[2][l] = resonanceOfTenths(chunk.resonanceKnob[2], v.filters.resonanceScale);
    c.fmOctaves[l] = chunk.fmOctaves;
    takeCutoffScale(v, params);
    c.resonanceKnob = params.vcfReso; // the owner sets the group's own where the members' differ
    return crossMod;
}

} // namespace VynDSP
