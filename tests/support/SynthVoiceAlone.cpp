// One synthesizer voice's own steps, sample by sample (see SynthVoiceAlone.h): its control,
// oscillators and the chain up to the drive, over the voice's plain state and its slots of the
// engine's lanes. The engine's lanes are proved against these steps, so they keep the arithmetic
// of the voice's sample operation for operation.

#include "SynthVoiceAlone.h"

#include "dsp/voices/synth/SynthVoiceMath.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>

namespace VynTest::SynthVoiceAlone
{

using namespace VynDSP;
using namespace VynDSP::SynthVoiceSteps;
using namespace VynDSP::SynthVoiceMath;

namespace
{

float stepRow(EnvelopeLanes& d, int k, int slot) noexcept
{
    float l = d.level[k][slot];
    uint32_t s = static_cast<uint32_t>(d.stage[k][slot]);
    const float o = adsrShape::step(l, s, d.gateMode[k][slot] != 0, d.attack[k][slot], d.decay[k][slot],
                                    d.sustain[k][slot], d.attackCoefficient[k][slot], d.decayCoefficient[k][slot],
                                    d.releaseCoefficient[k][slot], d.gateCoefficient[k][slot]);
    d.level[k][slot] = l;
    d.stage[k][slot] = static_cast<int32_t>(s);
    return o;
}

float followRow(EnvelopeLanes& d, int k, int from, int slot, float fromOutput) noexcept
{
    d.level[k][slot] = d.level[from][slot];
    d.stage[k][slot] = d.stage[from][slot];
    return fromOutput;
}

// The voice's two LFOs for one sample, in its control slot, their terms to the slot's paths that
// listen to them (lfoTermsOf). A switched-off LFO only reads as silence.
void stepVoiceLfos(SynthVoice& v, const SynthParams& params) noexcept
{
    GroupControlLanes& control = *v.control.lanes;
    const int slot = v.control.slot;
    control.clearLfoTerms(slot);
    if (control.s.on[0][slot])
        control.stepLfo(slot, 0, params.lfo1, v.lfos.voiceLfo1.paceFor(params.lfo1, 120.0), v.lfos.voiceLfo1);
    else
        silenceLfo(control, slot, 0);
    if (control.s.on[1][slot])
        control.stepLfo(slot, 1, params.lfo2, v.lfos.voiceLfo2.paceFor(params.lfo2, 120.0), v.lfos.voiceLfo2);
    else
        silenceLfo(control, slot, 1);
}

// Every envelope finished in this sample, or the released note has decayed below hearing: the
// note is over and the voice frees itself.
bool noteEnds(const SynthVoice& v, const Envelopes& env) noexcept
{
    const float loudest = std::max({env.e[0], env.e[1], env.e[2], env.g[0], env.g[1], env.g[2]});
    return !v.anyEnvelopeRunning() || (!v.note.keyHeld && loudest < endOfNoteLevel);
}

// Written into the caller's own value: returned by value, the caller's wide copy of the fields
// just stored one by one stalls on store forwarding, every voice and sample.
void stepEnvelopes(SynthVoice& v, Envelopes& env) noexcept
{
    stepEnvelopeSlot(*v.envelopes.lanes, v.envelopes.slot, env.e, env.g);
    env.ended = noteEnds(v, env);
}

float pathCutoff(const SynthVoice& v, int path, float exponent) noexcept
{
    return cutoffFromExponent(exponent, v.filters.cutoffHz[static_cast<size_t>(path)], v.filters.cutoffTolerance,
                              v.filters.cutoffScale);
}

float resonanceFor(const SynthVoice& v, float knob) noexcept
{
    return resonanceOfTenths(knob / 10.0f, v.filters.resonanceScale);
}

// Path 1's cutoff exponent in octaves, before audio-rate filter FM, from the cutoff terms in the
// voice's control slot (setCutoffTerms).
float path1Exponent(const SynthVoice& v, const SynthParams& params, float e1, float lfoFilter) noexcept
{
    return path1ExponentAt<float, int32_t>(v.control.lanes->s, v.control.slot, params.vcfEgInt * e1, lfoFilter);
}

// Path 1's new cutoff for the sample: under audio-rate filter FM from VCO 2's last output
// `fmSource` every sample, else at control ticks. False when the coefficients stay.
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

// New coefficients for the voice's filter of `path`.
inline void setFilter(SynthVoice& v, int path, float cutoffHz, float resonance, float thermal) noexcept
{
    alignas(64) float cutoffs[VoiceFilterLanes::maxLanes] {};
    alignas(64) float resonances[VoiceFilterLanes::maxLanes] {};
    cutoffs[v.filters.slot] = cutoffHz;
    resonances[v.filters.slot] = resonance;
    v.filters.lanes->set(VynDSP::kernelSet(), path, cutoffs, resonances, 1u << v.filters.slot, thermal);
}

// Filter coefficients of the paths that run: every 8 samples (`controlTick`), or every sample
// under audio-rate filter FM. Paths 2 and 3 with their own filters: path 2 is frequency-modulated
// by VCO 3 and path 3 by VCO 1; a setting left at its sentinel takes path 1's.
[[gnu::always_inline]] inline void refreshFilters(SynthVoice& v, const SynthParams& params, const Envelopes& env,
                                                  const LfoTerms* mods, const OscillatorRouting& r,
                                                  bool controlTick) noexcept
{
    const float thermal = v.plan.thermal;
    takeCutoffScale(v, params);
    // The terms every path's exponent reads, where some path may take new coefficients.
    if (controlTick || v.control.lanes->s.filterFm[v.control.slot] != 0 || params.vco2FilterFm > 0.001f ||
        params.vco3FilterFm > 0.001f)
        setCutoffTerms(v, cutoffTermSettings(params));
    float cutoff;
    if (path1Cutoff(v, params, env.e[0], mods[0].filter, v.lastVco(1), controlTick, cutoff))
        setFilter(v, 0, cutoff, resonanceFor(v, params.vcfReso), thermal);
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
        setFilter(v, second ? 1 : 2, pathCutoff(v, second ? 1 : 2, exponent), ownPathResonance(v, params, second),
                  thermal);
    };
    refreshPathFilter(true);
    refreshPathFilter(false);
}

// Each path's VCA gain and LFO amplitude factor; paths 2 and 3 have their own VCAs only when they
// have their own filters.
[[gnu::always_inline]] inline void setPathLevels(SynthVoice& v, Sample& sample, const Envelopes& env,
                                                 const LfoTerms* mods) noexcept
{
    const GroupControlLanes::Lanes& c = v.control.lanes->s;
    const int l = v.control.slot;
    sample.pathGain[0] = vcaGainAt<float, int32_t>(c, 0, l, env.e[0], env.g[0]);
    if (!v.filters.singleFilter)
    {
        sample.pathGain[1] = vcaGainAt<float, int32_t>(c, 1, l, env.e[1], env.g[1]);
        sample.pathGain[2] = vcaGainAt<float, int32_t>(c, 2, l, env.e[2], env.g[2]);
    }
    sample.pathAmp[0] = mods[0].amp;
    sample.pathAmp[1] = mods[1].amp;
    sample.pathAmp[2] = mods[2].amp;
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
    v.inFlight.subSamples = numSubSamples;
    v.inFlight.startDeclick = startDeclick;
}

// g. Filter inputs of sub-sample i from the oscillators and the sub-oscillator. The filters
// themselves run later over all the sub-samples of this sample in one go: each sub-sample's
// saturating stages are a long chain of dependent steps, and taking the sub-samples together
// lets the processor overlap those chains.
void mixFilterInputs(SynthVoice& v, Sample& sample, const SynthParams& params, int i, float o, float m, float a,
                     float s) noexcept
{
    const bool capture = v.inFlight.startDeclick && i == 0;
    auto& filterIn = sample.filterIn;
    if (v.filters.singleFilter)
    {
        float x = s;
        if (params.vco1On)
            x += o;
        if (params.vco2On)
            x += 0.95f * m;
        if (params.vco3On)
            x += 0.95f * a;
        filterIn[0][i] = carryStep(x, v.filterInputLast(), v.output.filterInputOffset, capture,
                                   v.output.subSampleDeclickCoefficient);
    }
    else
    {
        if (params.vco1On || v.plan.subOn)
        {
            filterIn[0][i] = carryStep(params.vco1On ? s + o : s, v.filterInputLast(), v.output.filterInputOffset,
                                       capture, v.output.subSampleDeclickCoefficient);
        }
        else
        {
            v.filterInputLast() = 0.0f;
            v.output.filterInputOffset = 0.0f;
        }
        filterIn[1][i] = 0.95f * m;
        filterIn[2][i] = 0.95f * a;
    }
}

[[gnu::noinline]] void prepareDriveGeneral(SynthVoice& v, Sample& sample) noexcept
{
    const int numSubSamples = v.inFlight.subSamples;
    const bool startDeclick = v.inFlight.startDeclick;
    const auto& filterOut = sample.filterOut;
    const bool path1Filtered = v.inFlight.runPath[0];
    const bool hp1 = v.inFlight.highPass[0];
    const bool hp2 = v.inFlight.highPass[1];
    const bool hp3 = v.inFlight.highPass[2];
    const float gain1 = sample.pathGain[0];
    const float gain2 = sample.pathGain[1];
    const float gain3 = sample.pathGain[2];
    const float amp1 = sample.pathAmp[0];
    const float amp2 = sample.pathAmp[1];
    const float amp3 = sample.pathAmp[2];
    for (int i = 0; i < numSubSamples; ++i)
    {
        // High-pass and VCA.
        const bool capture = startDeclick && i == 0;
        float h;
        if (v.filters.singleFilter)
        {
            float y = filterOut[0][i];
            if (hp1)
                y = v.filters.highPass[0].process(y);
            h = y * amp1 * gain1;
        }
        else
        {
            h = 0.0f;
            if (path1Filtered)
            {
                float y = filterOut[0][i];
                if (hp1)
                    y = v.filters.highPass[0].process(y);
                h += y * gain1 * amp1;
            }
            if (v.inFlight.runPath[1])
            {
                float y = filterOut[1][i];
                if (hp2)
                    y = v.filters.highPass[1].process(y);
                h += y * gain2 * amp2;
            }
            if (v.inFlight.runPath[2])
            {
                float y = filterOut[2][i];
                if (hp3)
                    y = v.filters.highPass[2].process(y);
                h += y * gain3 * amp3;
            }
        }

        const float x = carryStep(h * v.oscillators.oscillatorNorm * v.note.velocity, v.preDriveLast(),
                                  v.output.preDriveOffset, capture, v.output.subSampleDeclickCoefficient);
        sample.driveIn[i] = strikeAndBark(v, x);
    }
}
} // namespace

void stepEnvelopeSlot(EnvelopeLanes& d, int slot, float* e, float* g) noexcept
{
    e[0] = stepRow(d, 0, slot);
    e[1] = d.twin[slot][0] ? followRow(d, 1, 0, slot, e[0]) : stepRow(d, 1, slot);
    e[2] = d.twin[slot][1] ? followRow(d, 2, 0, slot, e[0]) : stepRow(d, 2, slot);
    g[0] = stepRow(d, 3, slot);
    g[1] = d.twin[slot][2] ? followRow(d, 4, 3, slot, g[0]) : stepRow(d, 4, slot);
    g[2] = d.twin[slot][3] ? followRow(d, 5, 3, slot, g[0]) : stepRow(d, 5, slot);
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

bool beginControl(SynthVoice& v, Sample& sample, const SynthParams& params, float pitchMultiplier, float pitchBend,
                  float& out)
{
    out = 0.0f;
    if (!v.note.active)
        return false;
    if (!v.anyEnvelopeRunning())
        return false;

    v.output.sideOutput = 0.0f;
    const bool rateSwitched = switchRateIfPlanned(v, params);

    // Envelopes (host rate).
    Envelopes env;
    stepEnvelopes(v, env);
    if (env.ended)
    {
        sample.ended = true;
        return false;
    }

    // LFOs and their terms on the three paths.
    stepVoiceLfos(v, params);
    const GroupControlLanes& control = *v.control.lanes;
    const int l = v.control.slot;
    const LfoTerms mods[3] = {lfoTermsOf(control, l, 0), lfoTermsOf(control, l, 1), lfoTermsOf(control, l, 2)};

    const double f0 = stepPitch(v, pitchMultiplier, pitchBend);
    const double bendSemitones = bendWithVibrato(v, params);
    const OscillatorRouting routing = routeOscillators(v, params);
    setPulseWidths(v, routing.vco2Live, routing.vco3Live);

    // The filters were cleared by a rate switch: give them coefficients for the new rate at once.
    const bool controlTick = v.sampleCounter() % 8 == 1 || rateSwitched;
    refreshFilters(v, params, env, mods, routing, controlTick);
    setPathLevels(v, sample, env, mods);
    handOnOscillatorStep(v, params, f0, bendSemitones, mods, routing);
    return true;
}

void renderOscillators(SynthVoice& v, Sample& sample, const SynthParams& params) noexcept
{
    applyRetunes(v);
    for (int i = 0; i < v.inFlight.subSamples; ++i)
    {
        const OscillatorSamples x = oscillatorSubSample(v, params);
        mixFilterInputs(v, sample, params, i, x.vco[0], x.vco[1], x.vco[2], x.sub);
    }
}

void prepareDrive(SynthVoice& v, Sample& sample) noexcept
{
    if (v.filters.singleFilter && !v.inFlight.highPass[0] && !v.plan.hammerOn && v.plan.barkAmount <= 0.0f &&
        !v.inFlight.startDeclick && v.output.preDriveOffset == 0.0f)
    {
        // The common case: nothing but the shared path's VCA before the drive, and no step to
        // carry (prepareDriveGeneral gives the same, operation for operation).
        const float amp = sample.pathAmp[0];
        const float gain = sample.pathGain[0];
        float x = v.preDriveLast();
        for (int i = 0; i < v.inFlight.subSamples; ++i)
        {
            x = sample.filterOut[0][i] * amp * gain * v.oscillators.oscillatorNorm * v.note.velocity;
            sample.driveIn[i] = x;
        }
        v.preDriveLast() = x;
        return;
    }
    prepareDriveGeneral(v, sample);
}

} // namespace VynTest::SynthVoiceAlone
