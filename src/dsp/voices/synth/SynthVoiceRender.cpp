// The per-sample path of the synthesizer voice: modulation, pitch, filters at control rate, then
// the oversampled oscillator, filter, VCA and drive chain, decimation and the declick.

#include "dsp/voices/synth/SynthVoice.h"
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
constexpr double kRadiansPerCycle = 6.283185307179586;
constexpr float kSignedToUnit = 4.656612873077393e-10f; // 2^-31

inline float clampToRange(float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

inline uint32_t xorshift32(uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

inline float signedUnit(uint32_t s) noexcept
{
    return static_cast<float>(static_cast<int32_t>(s)) * kSignedToUnit;
}

// Carries a restarted note's step across one point of the oversampled chain: on `capture` the
// jump from the last value is taken as the offset, which then decays by `coefficient` a sub-sample.
inline float carryStep(float value, float& last, float& offset, bool capture, float coefficient) noexcept
{
    if (capture)
        offset = last - value;
    if (std::abs(offset) > SynthVoice::declickFloor)
    {
        value += offset;
        offset *= coefficient;
    }
    else
    {
        offset = 0.0f;
    }
    last = value;
    return value;
}

// The voice's two LFOs for one sample: lfo[1] and lfo[2] get their terms (lfo[0], no LFO, stays
// neutral). A switched-off LFO only reads as silence.
void stepVoiceLfos(SynthVoice& v, const SynthParams& params, LfoTerms* lfo) noexcept
{
    if (v.plan.lfoOn[0])
    {
        v.lfos.voiceLfo1.tick(params.lfo1, 120.0, -1.0, false);
        lfo[1] = lfoTerms(params.lfo1, v.lfos.voiceLfo1.output);
    }
    else
    {
        v.lfos.voiceLfo1.output = 0.0f;
    }
    if (v.plan.lfoOn[1])
    {
        v.lfos.voiceLfo2.tick(params.lfo2, 120.0, -1.0, false);
        lfo[2] = lfoTerms(params.lfo2, v.lfos.voiceLfo2.output);
    }
    else
    {
        v.lfos.voiceLfo2.output = 0.0f;
    }
}

float keyboardTrackOctaves(int32_t track, int key) noexcept
{
    if (track <= 0)
        return 0.0f;
    return static_cast<float>(key - 60) / 12.0f * (track == 1 ? 0.5f : 1.0f);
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
    env.e[0] = v.envelopes.pathEnvelope1.getNextSample();
    env.e[1] = v.envelopes.envelopeTwin[0] ? v.envelopes.pathEnvelope2.followTwin(v.envelopes.pathEnvelope1, env.e[0])
                                           : v.envelopes.pathEnvelope2.getNextSample();
    env.e[2] = v.envelopes.envelopeTwin[1] ? v.envelopes.pathEnvelope3.followTwin(v.envelopes.pathEnvelope1, env.e[0])
                                           : v.envelopes.pathEnvelope3.getNextSample();
    env.g[0] = v.envelopes.gateEnvelope1.getNextSample();
    env.g[1] = v.envelopes.envelopeTwin[2] ? v.envelopes.gateEnvelope2.followTwin(v.envelopes.gateEnvelope1, env.g[0])
                                           : v.envelopes.gateEnvelope2.getNextSample();
    env.g[2] = v.envelopes.envelopeTwin[3] ? v.envelopes.gateEnvelope3.followTwin(v.envelopes.gateEnvelope1, env.g[0])
                                           : v.envelopes.gateEnvelope3.getNextSample();

    env.ended = noteEnds(v, env);
}

void stepDrift(SynthVoice& v, float drift, float pitchBend) noexcept
{
    v.pitch.driftNoiseState = xorshift32(v.pitch.driftNoiseState);
    const float w = signedUnit(v.pitch.driftNoiseState);
    v.pitch.driftNoise1 += (w - v.pitch.driftNoise1) * v.pitch.driftSmoothing;
    v.pitch.driftNoise2 += (v.pitch.driftNoise1 - v.pitch.driftNoise2) * v.pitch.driftSmoothing;
    const float cents = v.pitch.detuneCents + v.note.ageFactor * v.calibration[0] * (0.4f + 1.6f * drift) +
                        v.pitch.driftNoise2 * (1.2f + 16.0f * drift);
    v.pitch.driftFactor = std::exp2(static_cast<double>(cents) / 1200.0);
    const double bend = std::isfinite(pitchBend) ? static_cast<double>(pitchBend) : 0.0;
    const double octaves =
        (bend + static_cast<double>(v.pitch.temperamentOffset) + static_cast<double>(v.note.key) - 69.0) / 12.0;
    if (!(octaves == v.pitch.noteOctaves)) // NaN at first: always taken then
    {
        v.pitch.noteOctaves = octaves;
        v.pitch.noteRatio = std::exp2(octaves);
    }
    v.pitch.baseFrequency = 440.0 * v.pitch.noteRatio * v.pitch.driftFactor;
}

// Drift and glide for the sample; returns the frequency before the paths' own factors.
double stepPitch(SynthVoice& v, float drift, float pitchMultiplier, float pitchBend) noexcept
{
    // Pitch target and drift, every 32 samples.
    if (v.sampleCounter % 32 == 0)
        stepDrift(v, drift, pitchBend);
    ++v.sampleCounter;
    if (v.sampleCounter < 0) // wrapped after years of sustain: keep the pacing phases intact
        v.sampleCounter = 1;

    // Glide.
    double f = v.pitch.baseFrequency;
    if (v.plan.glide)
    {
        const double previous = v.pitch.glideFrequency > 0.0 ? v.pitch.glideFrequency : f;
        f = previous + (f - previous) * static_cast<double>(v.pitch.glideCoefficient);
    }
    v.pitch.glideFrequency = f;
    return f * (std::isfinite(pitchMultiplier) ? static_cast<double>(pitchMultiplier) : 1.0);
}

float pathCutoff(const SynthVoice& v, const SynthParams& params, int path, float exponent) noexcept
{
    const float cutoffScale = std::isfinite(params.cutoffScale) ? params.cutoffScale : 1.0f;
    return cutoffFromExponent(exponent, v.filters.cutoffHz[static_cast<size_t>(path)], v.filters.cutoffTolerance,
                              cutoffScale);
}

float velocityOctaves(const SynthVoice& v, float amount) noexcept
{
    return amount > 0.001f ? amount / 10.0f * 3.3f * v.note.velocity : 0.0f;
}

float resonanceFor(const SynthVoice& v, float knob) noexcept
{
    return resonanceOf(knob, v.filters.resonanceScale);
}

// Path 1's cutoff exponent in octaves, before audio-rate filter FM.
float path1Exponent(const SynthVoice& v, const SynthParams& params, float e1, float lfoFilter, float drift) noexcept
{
    const float driftOctaves = drift > 0.001f ? drift * 0.22f * v.pitch.driftNoise2 : 0.0f;
    float exponent = params.vcfEgInt * e1 + keyboardTrackOctaves(params.vcfKbdTrack, v.note.key) +
                     velocityOctaves(v, params.velToFilter) + lfoFilter + driftOctaves;
    if (v.note.pressure > 0.001f && params.atVcfCutoff > 0.001f)
        exponent += params.atVcfCutoff / 10.0f * 4.0f * v.note.pressure;
    if (v.note.timbre > 0.001f && params.mpeTimbreCutoff > 0.001f)
        exponent += params.mpeTimbreCutoff / 10.0f * 3.5f * v.note.timbre;
    return exponent;
}

// Path 1's new cutoff for the sample: under audio-rate filter FM from VCO 2's last output
// `fmSource` every sample, else at control ticks. False when the coefficients stay. Inlined into
// both control steps: called on its own it costs the offline renderer about 1 % more instructions.
[[gnu::always_inline]] inline bool path1Cutoff(const SynthVoice& v, const SynthParams& params, float e1,
                                               float lfoFilter, float drift, float fmSource, bool controlTick,
                                               float& cutoff) noexcept
{
    const bool audioFm = v.plan.filterFm && fmSource != 0.0f;
    if (!(audioFm || controlTick))
        return false;
    float exponent = path1Exponent(v, params, e1, lfoFilter, drift);
    if (audioFm)
        exponent += params.filterFm / 10.0f * 3.5f * fmSource;
    cutoff = pathCutoff(v, params, 0, exponent);
    return true;
}

// The cutoff exponent in octaves of path 2 (`second`) or path 3 with its own filter, before
// audio-rate filter FM; a setting left at its sentinel takes path 1's.
float ownPathExponent(const SynthVoice& v, const SynthParams& params, bool second, float env, float lfoFilter,
                      float drift) noexcept
{
    const float driftOctaves = drift > 0.001f ? drift * 0.22f * v.pitch.driftNoise2 : 0.0f;
    return SynthParams::inheritedEgInt(second ? params.vco2VcfEgInt : params.vco3VcfEgInt, params.vcfEgInt) * env +
           keyboardTrackOctaves(
               SynthParams::inherited(second ? params.vco2VcfKbdTrack : params.vco3VcfKbdTrack, params.vcfKbdTrack),
               v.note.key) +
           velocityOctaves(v, SynthParams::inherited(second ? params.vco2VelToFilter : params.vco3VelToFilter,
                                                     params.velToFilter)) +
           lfoFilter + driftOctaves;
}

float ownPathResonance(const SynthVoice& v, const SynthParams& params, bool second) noexcept
{
    return resonanceFor(v, SynthParams::inherited(second ? params.vco2VcfReso : params.vco3VcfReso, params.vcfReso));
}

// While the pitch inputs stand still (no glide, bend, vibrato or pitch LFO moving them), last
// sample's targets hold, and a VCO whose frequency was set from its target since needs no new
// setting.
void checkPitchTargets(SynthVoice& v, double f0, double bendSemitones, const float* modPitch) noexcept
{
    SynthVoice::PitchTargets& targets = v.pitchTargets;
    if (!(targets.valid && f0 == targets.f0 && bendSemitones == targets.bend && modPitch[0] == targets.modPitch[0] &&
          modPitch[1] == targets.modPitch[1] && modPitch[2] == targets.modPitch[2]))
    {
        targets.valid = true;
        targets.f0 = f0;
        targets.bend = bendSemitones;
        for (int k = 0; k < 3; ++k)
        {
            targets.modPitch[k] = modPitch[k];
            targets.known[k] = false;
            targets.applied[k] = false;
        }
    }
}

// VCO k's frequency target; `due`: the VCO must be given it now.
double pitchTarget(SynthVoice& v, int k, bool crossModulated, bool& due) noexcept
{
    SynthVoice::PitchTargets& targets = v.pitchTargets;
    if (!targets.known[k])
    {
        targets.target[k] = targets.f0 * exp2Semitones(targets.modPitch[k] + targets.bend) *
                            v.pitch.scaleMultiplier[static_cast<size_t>(k)] *
                            v.pitch.detuneMultiplier[static_cast<size_t>(k)];
        targets.known[k] = true;
    }
    due = false;
    if (crossModulated)
    {
        targets.applied[k] = false; // the cross modulation sets the frequency itself
    }
    else if (!targets.applied[k])
    {
        due = true;
        targets.applied[k] = true;
    }
    return targets.target[k];
}

// The pitch step of the group path: which VCOs take a new frequency for f0 and the LFOs' pitch
// terms of the three paths. target[0] is always set for a cross-modulated VCO 1.
void groupPitch(SynthVoice& v, double f0, const float* modPitch, bool* due, double* target) noexcept
{
    // Most samples find the pitch inputs as they were and every frequency set already; a
    // cross-modulated VCO 1 then takes the target it had.
    due[0] = due[1] = due[2] = false;
    SynthVoice::PitchTargets& targets = v.pitchTargets;
    if (targets.valid && f0 == targets.f0 && v.group.bend == targets.bend && targets.modPitch[0] == modPitch[0] &&
        targets.modPitch[1] == modPitch[1] && targets.modPitch[2] == modPitch[2] &&
        (targets.applied[1] || !v.group.vco2Live) && (targets.applied[2] || !v.plan.vco3Live))
    {
        if (v.group.crossMod == 0.0f)
        {
            if (targets.applied[0])
                return;
        }
        else if (targets.known[0])
        {
            targets.applied[0] = false; // the cross modulation sets the frequency itself
            target[0] = targets.target[0];
            return;
        }
    }
    checkPitchTargets(v, f0, v.group.bend, modPitch);
    // A cross-modulated VCO 1 is never due: the group sets its frequency from target[0] itself.
    target[0] = pitchTarget(v, 0, v.group.crossMod > 0.0f, due[0]);
    if (v.group.vco2Live)
        target[1] = pitchTarget(v, 1, false, due[1]);
    if (v.plan.vco3Live)
        target[2] = pitchTarget(v, 2, false, due[2]);
}

// g. Filter inputs of sub-sample i from the oscillators and the sub-oscillator. The filters
// themselves run later over all the sub-samples of this sample in one go: each sub-sample's
// saturating stages are a long chain of dependent steps, and taking the sub-samples together
// lets the processor overlap those chains.
void mixFilterInputs(SynthVoice& v, const SynthParams& params, int i, float o, float m, float a, float s) noexcept
{
    const bool capture = v.inFlight.startDeclick && i == 0;
    auto& filterIn = v.inFlight.filterIn;
    if (v.filters.singleFilter)
    {
        float x = s;
        if (params.vco1On)
            x += o;
        if (params.vco2On)
            x += 0.95f * m;
        if (params.vco3On)
            x += 0.95f * a;
        filterIn[0][i] = carryStep(x, v.output.filterInputLast, v.output.filterInputOffset, capture,
                                   v.output.subSampleDeclickCoefficient);
    }
    else
    {
        if (params.vco1On || v.plan.subOn)
        {
            filterIn[0][i] = carryStep(params.vco1On ? s + o : s, v.output.filterInputLast, v.output.filterInputOffset,
                                       capture, v.output.subSampleDeclickCoefficient);
        }
        else
        {
            v.output.filterInputLast = 0.0f;
            v.output.filterInputOffset = 0.0f;
        }
        filterIn[1][i] = 0.95f * m;
        filterIn[2][i] = 0.95f * a;
    }
}

[[gnu::noinline]] void prepareDriveGeneral(SynthVoice& v) noexcept
{
    const int numSubSamples = v.inFlight.subSamples;
    const bool startDeclick = v.inFlight.startDeclick;
    const auto& filterOut = v.inFlight.filterOut;
    const bool path1Filtered = v.inFlight.runPath[0];
    const bool hp1 = v.inFlight.highPass[0];
    const bool hp2 = v.inFlight.highPass[1];
    const bool hp3 = v.inFlight.highPass[2];
    const float gain1 = v.inFlight.pathGain[0];
    const float gain2 = v.inFlight.pathGain[1];
    const float gain3 = v.inFlight.pathGain[2];
    const float amp1 = v.inFlight.pathAmp[0];
    const float amp2 = v.inFlight.pathAmp[1];
    const float amp3 = v.inFlight.pathAmp[2];
    const float barkAmount = v.plan.barkAmount;
    const float barkGain = v.plan.barkGain;
    const float barkMakeup = v.plan.barkMakeup;
    const bool hammerOn = v.plan.hammerOn;
    for (int i = 0; i < numSubSamples; ++i)
    {
        // High-pass and VCA.
        const bool capture = startDeclick && i == 0;
        float h;
        if (v.filters.singleFilter)
        {
            float y = filterOut[0][i];
            if (hp1)
                y = v.filters.highPass1.process(y);
            h = y * amp1 * gain1;
        }
        else
        {
            h = 0.0f;
            if (path1Filtered)
            {
                float y = filterOut[0][i];
                if (hp1)
                    y = v.filters.highPass1.process(y);
                h += y * gain1 * amp1;
            }
            if (v.inFlight.runPath[1])
            {
                float y = filterOut[1][i];
                if (hp2)
                    y = v.filters.highPass2.process(y);
                h += y * gain2 * amp2;
            }
            if (v.inFlight.runPath[2])
            {
                float y = filterOut[2][i];
                if (hp3)
                    y = v.filters.highPass3.process(y);
                h += y * gain3 * amp3;
            }
        }

        float x = carryStep(h * v.oscillators.oscillatorNorm * v.note.velocity, v.output.preDriveLast,
                            v.output.preDriveOffset, capture, v.output.subSampleDeclickCoefficient);

        // i. Hammer transient.
        if (hammerOn && (v.hammer.hammerThumpLevel > 1e-5f || v.hammer.hammerBarkLevel > 1e-5f))
        {
            v.hammer.hammerBarkPhase += v.hammer.hammerBarkIncrement;
            if (v.hammer.hammerBarkPhase >= 1.0)
                v.hammer.hammerBarkPhase -= 1.0;
            v.hammer.hammerNoiseState = xorshift32(v.hammer.hammerNoiseState);
            const float noise = signedUnit(v.hammer.hammerNoiseState);
            const float oldCosine = v.hammer.hammerThumpCosine;
            v.hammer.hammerThumpSine += v.hammer.hammerThumpCosine * v.hammer.hammerThumpOmega;
            v.hammer.hammerThumpCosine =
                v.hammer.hammerThumpCosine - (v.hammer.hammerThumpOmega * v.hammer.hammerThumpSine + 0.16f * oldCosine);
            const float bark = 0.28f * noise + 0.72f * static_cast<float>(std::sin(kRadiansPerCycle * v.hammer.hammerBarkPhase));
            x += v.hammer.hammerThumpSine * v.hammer.hammerThumpLevel + bark * v.hammer.hammerBarkLevel;
            v.hammer.hammerThumpLevel *= v.hammer.hammerThumpDecay;
            v.hammer.hammerBarkLevel *= v.hammer.hammerBarkDecay;
        }

        // j. Bark.
        if (barkAmount > 0.0f)
        {
            float y = barkGain * x;
            y = y + std::abs(y) * 0.2f * barkAmount * y;
            x = fastTanh(y) * barkMakeup;
        }

        v.inFlight.driveIn[i] = x;
    }
}
} // namespace SynthVoiceSteps

float SynthVoice::process(const SynthParams& params, float pitchMultiplier, float pitchBend)
{
    float out = 0.0f;
    if (!SynthVoiceSteps::beginSample(*this, params, pitchMultiplier, pitchBend, out))
        return out;
    SynthVoiceSteps::runFilters(*this);
    return SynthVoiceSteps::finishSample(*this);
}

bool SynthVoiceSteps::beginSample(SynthVoice& v, const SynthParams& params, float pitchMultiplier, float pitchBend,
                                  float& out)
{
    if (!beginControl(v, params, pitchMultiplier, pitchBend, out))
    {
        if (v.endPending)
        {
            v.endPending = false;
            v.clearToSilence();
        }
        return false;
    }
    renderOscillators(v, params);
    return true;
}

bool SynthVoiceSteps::beginControl(SynthVoice& v, const SynthParams& params, float pitchMultiplier, float pitchBend,
                                   float& out)
{
    out = 0.0f;
    if (!v.note.active)
        return false;
    if (v.keyEngine != 0)
    {
        out = v.keyModel.active ? v.processPhysical(params, pitchMultiplier, pitchBend) : 0.0f;
        return false;
    }

    if (!v.anyEnvelopeRunning())
        return false;

    v.output.sideOutput = 0.0f;
    const SynthVoice::BlockPlan& plan = v.plan;
    const bool rateSwitched = plan.oversamplingIndex != v.oversamplingIndex;
    if (rateSwitched)
    {
        v.updateOversamplingRate(plan.oversamplingIndex);
        // The high-pass stages were cleared for the new rate; rebuild them now rather than at
        // the next block so this block does not play with coefficients for the old rate.
        const float hpf[3] = {params.hpfCutoff, SynthParams::inherited(params.vco2HpfCutoff, params.hpfCutoff),
                              SynthParams::inherited(params.vco3HpfCutoff, params.hpfCutoff)};
        SynthVoice::HighPassStage* stages[3] = {&v.filters.highPass1, &v.filters.highPass2, &v.filters.highPass3};
        for (int k = 0; k < 3; ++k)
            if (hpf[k] > 16.0f)
                stages[k]->setCutoff(hpf[k]);
    }

    // Envelopes (host rate).
    SynthVoice::Envelopes env;
    stepEnvelopes(v, env);
    if (env.ended)
    {
        v.endPending = true;
        return false;
    }
    const float e1 = env.e[0], e2 = env.e[1], e3 = env.e[2];
    const float g1 = env.g[0], g2 = env.g[1], g3 = env.g[2];

    // LFOs and their routing to the three paths. A switched-off LFO only reads as silence.
    LfoTerms lfo[3];
    stepVoiceLfos(v, params, lfo);
    const LfoTerms& mod1 = lfo[plan.lfoRoute[0]];
    const LfoTerms& mod2 = lfo[plan.lfoRoute[1]];
    const LfoTerms& mod3 = lfo[plan.lfoRoute[2]];

    const float drift = plan.drift;

    const double f0 = stepPitch(v, drift, pitchMultiplier, pitchBend);

    // Pressure vibrato and per-note bend.
    float vibrato = 0.0f;
    if (v.note.pressure > 0.001f && plan.pressureVibrato)
    {
        v.pitch.vibratoPhase += static_cast<float>(5.5 / v.sampleRate);
        if (v.pitch.vibratoPhase >= 1.0f)
            v.pitch.vibratoPhase -= 1.0f;
        vibrato = static_cast<float>(std::sin(kRadiansPerCycle * v.pitch.vibratoPhase)) * params.atVibrato / 10.0f * 1.5f *
                  v.note.pressure;
    }
    const double bendSemitones = static_cast<double>(v.note.mpeBend) + vibrato;

    // Cross modulation amounts: VCO 2 -> 1, VCO 3 -> 2, VCO 1 -> 3.
    const float x1 = crossModInto1(v, params);
    const float x2 = plan.crossMod2;
    const float x3 = plan.crossMod3;
    const bool crossMod1 = x1 > 0.001f;
    const bool subOn = plan.subOn;
    const bool vco2Live = plan.vco2Sounds || crossMod1;
    const bool vco3Live = plan.vco3Live;
    const bool vco1Renders = plan.vco1Renders || (params.hardSync && vco2Live);
    const bool crossMod2 = x2 > 0.001f && vco2Live;
    const bool crossMod3 = plan.crossModulate3;

    v.oscillators.vco1.pulseWidth = clampToRange(v.oscillators.pulseWidth[0], 0.02f, 0.98f);
    if (vco2Live)
        v.oscillators.vco2.pulseWidth = clampToRange(v.oscillators.pulseWidth[1], 0.02f, 0.98f);
    if (vco3Live)
        v.oscillators.vco3.pulseWidth = clampToRange(v.oscillators.pulseWidth[2], 0.02f, 0.98f);

    // Filter coefficients: every 8 samples, or every sample under audio-rate filter FM.
    const float thermal = plan.thermal;
    // The filters were cleared by a rate switch: give them coefficients for the new rate at once.
    const bool controlTick = v.sampleCounter % 8 == 1 || rateSwitched;
    auto pathCutoff = [&](int path, float exponent) { return SynthVoiceSteps::pathCutoff(v, params, path, exponent); };
    auto resonanceFor = [&](float knob) { return SynthVoiceSteps::resonanceFor(v, knob); };

    {
        float cutoff;
        if (path1Cutoff(v, params, e1, mod1.filter, drift, v.oscillators.lastVco2Output, controlTick, cutoff))
            v.filters.filter1.prepareCoefficients(cutoff, resonanceFor(params.vcfReso), thermal, 1);
    }
    if (!v.filters.singleFilter)
    {
        // Paths 2 and 3 with their own filters: path 2 is frequency-modulated by VCO 3 and
        // path 3 by VCO 1; a setting left at its sentinel takes path 1's.
        auto refreshPathFilter = [&](bool second)
        {
            const float fmAmount = second ? params.vco2FilterFm : params.vco3FilterFm;
            const float fmSource = second ? v.oscillators.lastVco3Output : v.oscillators.lastVco1Output;
            const bool audioFm = fmAmount > 0.001f && fmSource != 0.0f;
            if (!(audioFm || ((second ? vco2Live : vco3Live) && controlTick)))
                return;
            float exponent =
                ownPathExponent(v, params, second, second ? e2 : e3, second ? mod2.filter : mod3.filter, drift);
            if (audioFm)
                exponent += fmAmount / 10.0f * 3.5f * fmSource;
            (second ? v.filters.filter2 : v.filters.filter3)
                .prepareCoefficients(pathCutoff(second ? 1 : 2, exponent), ownPathResonance(v, params, second), thermal,
                                     audioFm ? 1 : 8);
        };
        refreshPathFilter(true);
        refreshPathFilter(false);
    }

    v.inFlight.pathGain[0] = vcaGain(plan.vcaGate[0], e1, g1);
    // Paths 2 and 3 have their own VCAs only when they have their own filters.
    if (!v.filters.singleFilter)
    {
        v.inFlight.pathGain[1] = vcaGain(plan.vcaGate[1], e2, g2);
        v.inFlight.pathGain[2] = vcaGain(plan.vcaGate[2], e3, g3);
    }
    v.inFlight.pathAmp[0] = mod1.amp;
    v.inFlight.pathAmp[1] = mod2.amp;
    v.inFlight.pathAmp[2] = mod3.amp;

    const double rate = v.internalRate();
    // Pitch of each path: the LFO's pitch term and the per-note bend, and the path's footage
    // and detune. While the pitch inputs stand still (no glide, bend, vibrato or pitch LFO
    // moving them), last sample's targets hold, and a VCO whose frequency was set from its
    // target since needs no new setting.
    const float modPitch[3] = {mod1.pitch, mod2.pitch, mod3.pitch};
    checkPitchTargets(v, f0, bendSemitones, modPitch);
    // A new frequency is handed on with the step and set when the oscillators render (on the
    // VCO, or on the lanes that hold it): nothing reads it before.
    bool retune[3] = {false, false, false};
    auto target = [&](int k, bool crossModulated) { return pitchTarget(v, k, crossModulated, retune[k]); };
    const double target1 = target(0, crossMod1);
    const double target2 = vco2Live ? target(1, crossMod2) : 0.0;
    const double target3 = vco3Live ? target(2, crossMod3) : 0.0;

    // A restarted note captures the steps it makes inside the chain on its first sub-sample.
    const int numSubSamples = v.oversamplingFactor();
    const bool startDeclick = v.output.innerDeclickPending;
    v.output.innerDeclickPending = false;
    if (startDeclick)
        v.output.subSampleDeclickCoefficient =
            numSubSamples == 1 ? v.output.declickCoefficient
                               : std::pow(v.output.declickCoefficient, 1.0f / static_cast<float>(numSubSamples));

    SynthVoice::OscillatorStep& step = v.oscillatorStep;
    step.target[0] = target1;
    step.target[1] = target2;
    step.target[2] = target3;
    for (int k = 0; k < 3; ++k)
        step.retune[k] = retune[k];
    step.crossMod[0] = crossMod1 ? x1 : 0.0f;
    step.crossMod[1] = crossMod2 ? x2 : 0.0f;
    step.crossMod[2] = crossMod3 ? x3 : 0.0f;
    step.rate = rate;
    step.vco1Renders = vco1Renders;
    step.vco2Live = vco2Live;
    step.vco3Live = vco3Live;
    step.sync = params.hardSync && vco2Live;
    step.fold = params.vco1Wavefold > 0.001f;
    step.free = !(crossMod1 || crossMod2 || crossMod3 || subOn || step.sync);
    v.inFlight.subSamples = numSubSamples;
    v.inFlight.startDeclick = startDeclick;
    return true;
}

bool SynthVoiceSteps::takesGroupPath(const SynthVoice& v, const SynthParams& params) noexcept
{
    if (!v.note.active || v.keyEngine != 0 || !v.anyEnvelopeRunning())
        return false;
    const SynthVoice::BlockPlan& p = v.plan;
    if (p.oversamplingIndex != v.oversamplingIndex || p.crossModulate3 || p.hammerOn || p.barkAmount > 0.0f ||
        (v.note.pressure > 0.001f && p.pressureVibrato))
        return false;
    // Cross modulation, sync and fold as beginControl decides them; pressure and the settings
    // hold still through a chunk.
    // VCO 2 -> VCO 1 cross modulation runs in the group when VCO 1 renders (it sets VCO 1's
    // frequency even where VCO 1 is not heard, and the lanes hold only VCOs that render).
    const bool crossMod1 = crossModInto1(v, params) > 0.001f;
    const bool vco2Live = p.vco2Sounds || crossMod1;
    if ((crossMod1 && !p.vco1Renders) || (p.crossMod2 > 0.001f && vco2Live) || (params.hardSync && vco2Live) ||
        params.vco1Wavefold > 0.001f)
        return false;
    if (!v.filters.singleFilter && !takesTwoFilters(v, params))
        return false;
    return !v.inFlight.highPass[0] && !v.output.innerDeclickPending && v.output.filterInputOffset == 0.0f &&
           v.output.preDriveOffset == 0.0f;
}

bool SynthVoiceSteps::takesTwoFilters(const SynthVoice& v, const SynthParams& params) noexcept
{
    // Path 1 (VCO 1 and the sub-oscillator) and path 2 (VCO 2) each through their own filter,
    // with no path 3, no high-pass on path 2 and no audio-rate filter FM but path 1's.
    return !v.filters.singleFilter && v.inFlight.runPath[0] && v.inFlight.runPath[1] && !v.inFlight.runPath[2] &&
           !v.plan.vco3Live && !v.inFlight.highPass[1] && !(params.vco2FilterFm > 0.001f) &&
           !(params.vco3FilterFm > 0.001f);
}

SynthVoiceSteps::GroupChunkSettings SynthVoiceSteps::groupChunkSettings(const SynthParams& params) noexcept
{
    GroupChunkSettings chunk;
    chunk.lfoDepth[0] = lfoDepth(params.lfo1);
    chunk.lfoDepth[1] = lfoDepth(params.lfo2);
    chunk.egInt2 = SynthParams::inheritedEgInt(params.vco2VcfEgInt, params.vcfEgInt);
    chunk.keyTrack[0] = params.vcfKbdTrack;
    chunk.keyTrack[1] = SynthParams::inherited(params.vco2VcfKbdTrack, params.vcfKbdTrack);
    chunk.velocityAmount[0] = params.velToFilter;
    chunk.velocityAmount[1] = SynthParams::inherited(params.vco2VelToFilter, params.velToFilter);
    // The products below are the voice's own left to right: the settings' part first.
    for (int k = 0; k < 2; ++k)
        chunk.velocityScale[k] = chunk.velocityAmount[k] / 10.0f * 3.3f;
    chunk.pressureScale = params.atVcfCutoff / 10.0f * 4.0f;
    chunk.timbreScale = params.mpeTimbreCutoff / 10.0f * 3.5f;
    chunk.fmOctaves = params.filterFm / 10.0f * 3.5f;
    chunk.cutoffScale = std::isfinite(params.cutoffScale) ? params.cutoffScale : 1.0f;
    chunk.resonanceKnob[0] = params.vcfReso / 10.0f;
    chunk.resonanceKnob[1] = SynthParams::inherited(params.vco2VcfReso, params.vcfReso) / 10.0f;
    return chunk;
}

void SynthVoiceSteps::beginGroupChunk(SynthVoice& v, const SynthParams& params,
                                      const GroupChunkSettings& chunk) noexcept
{
    // Nothing on the group path has a side signal.
    v.output.sideOutput = 0.0f;
    const float x1 = crossModInto1(v, params);
    v.group.crossMod = x1 > 0.001f ? x1 : 0.0f;
    v.group.vco2Live = v.plan.vco2Sounds || v.group.crossMod > 0.0f;
    // Nothing else sets these through the chunk (beginControl sets them every sample).
    v.oscillators.vco1.pulseWidth = clampToRange(v.oscillators.pulseWidth[0], 0.02f, 0.98f);
    if (v.group.vco2Live)
        v.oscillators.vco2.pulseWidth = clampToRange(v.oscillators.pulseWidth[1], 0.02f, 0.98f);
    if (v.plan.vco3Live)
        v.oscillators.vco3.pulseWidth = clampToRange(v.oscillators.pulseWidth[2], 0.02f, 0.98f);
    v.group.rate = v.internalRate();
    const float vibrato = 0.0f;
    v.group.bend = static_cast<double>(v.note.mpeBend) + vibrato;
    // Made in place (the call's result is the member itself): copied from a returned value,
    // the wide loads of the fields just stored one by one stall on store forwarding. Only an LFO
    // that is on reads its pace.
    if (v.plan.lfoOn[0])
        ::new (static_cast<void*>(&v.group.lfoPace[0])) GlobalLFO::Pace(v.lfos.voiceLfo1.paceFor(params.lfo1, 120.0));
    if (v.plan.lfoOn[1])
        ::new (static_cast<void*>(&v.group.lfoPace[1])) GlobalLFO::Pace(v.lfos.voiceLfo2.paceFor(params.lfo2, 120.0));
    v.group.lfoDepth[0] = chunk.lfoDepth[0];
    v.group.lfoDepth[1] = chunk.lfoDepth[1];
    v.group.pressureOn = v.note.pressure > 0.001f && params.atVcfCutoff > 0.001f;
    v.group.pressureOctaves = chunk.pressureScale * v.note.pressure;
    v.group.timbreOn = v.note.timbre > 0.001f && params.mpeTimbreCutoff > 0.001f;
    v.group.timbreOctaves = chunk.timbreScale * v.note.timbre;
    v.group.egInt2 = chunk.egInt2;
    // keyboardTrackOctaves for both paths with one division.
    const float keyOctaves = static_cast<float>(v.note.key - 60) / 12.0f;
    for (int k = 0; k < 2; ++k)
    {
        const int32_t track = chunk.keyTrack[k];
        v.group.keyOctaves[k] = track <= 0 ? 0.0f : keyOctaves * (track == 1 ? 0.5f : 1.0f);
        // As velocityOctaves.
        v.group.velocityOctaves[k] = chunk.velocityAmount[k] > 0.001f ? chunk.velocityScale[k] * v.note.velocity : 0.0f;
        v.group.resonance[k] = resonanceOfTenths(chunk.resonanceKnob[k], v.filters.resonanceScale);
    }
    v.group.fmOctaves = chunk.fmOctaves;
    v.group.cutoffScale = chunk.cutoffScale;
    v.group.resonanceKnob = params.vcfReso;
    // Envelopes that all stand still (a held note in its sustain, a settled gate) give the same
    // samples all through the chunk: step them once, here.
    // Each output straight into its place (an array stored value by value and then copied
    // whole stalls on store forwarding), the six written out: through arrays of pointers the
    // compiler builds both tables on the stack every call.
    SynthVoice::Envelopes& out = v.group.envelopes;
    const uint32_t restingSlots = (v.envelopes.pathEnvelope1.atRest(out.e[0]) ? 1u : 0u) |
                                  (v.envelopes.pathEnvelope2.atRest(out.e[1]) ? 2u : 0u) |
                                  (v.envelopes.pathEnvelope3.atRest(out.e[2]) ? 4u : 0u) |
                                  (v.envelopes.gateEnvelope1.atRest(out.g[0]) ? 8u : 0u) |
                                  (v.envelopes.gateEnvelope2.atRest(out.g[1]) ? 16u : 0u) |
                                  (v.envelopes.gateEnvelope3.atRest(out.g[2]) ? 32u : 0u);
    const bool rest = restingSlots == 63u;
    v.group.restingEnvelopes = rest;
    v.group.restingSlots = restingSlots;
    v.group.envelopes.ended = rest && noteEnds(v, v.group.envelopes);
}

bool SynthVoiceSteps::controlGroupAhead(SynthVoice& v, const SynthParams& params, const SynthGliding* gliding,
                                        const float* pitchMultiplier, const float* pitchBend, int count, float& gain,
                                        SynthVoice::GroupEvent* events, int& eventCount) noexcept
{
    eventCount = 0;
    const SynthVoice::Envelopes& env = v.group.envelopes;
    if (env.ended)
        return false;
    v.output.sideOutput = 0.0f;
    v.lfos.voiceLfo1.output = 0.0f;
    v.lfos.voiceLfo2.output = 0.0f;
    gain = vcaGain(v.plan.vcaGate[0], env.e[0], env.g[0]);
    const float drift = v.plan.drift;
    const float resonance = resonanceFor(v, params.vcfReso);
    for (int i = 0; i < count; ++i)
    {
        const double f0 = stepPitch(v, drift, pitchMultiplier[i], pitchBend[i]);
        if (v.sampleCounter % 8 == 1)
        {
            SynthVoice::GroupEvent& e = events[eventCount++];
            e.sample = i;
            e.what = -1;
            e.exponent = path1Exponent(v, params, env.e[0], 0.0f, drift);
            e.resonance = gliding != nullptr ? resonanceFor(v, gliding[i].vcfReso) : resonance;
        }
        bool due[3];
        double target[3];
        const float modPitch[3] = {0.0f, 0.0f, 0.0f};
        groupPitch(v, f0, modPitch, due, target);
        for (int k = 0; k < 3; ++k)
            if (due[k])
            {
                SynthVoice::GroupEvent& e = events[eventCount++];
                e.sample = i;
                e.what = k;
                e.target = target[k];
            }
    }
    return true;
}

void SynthVoiceSteps::applyRetunes(SynthVoice& v) noexcept
{
    const SynthVoice::OscillatorStep& step = v.oscillatorStep;
    PolyBLEPOscillator* vcos[3] = {&v.oscillators.vco1, &v.oscillators.vco2, &v.oscillators.vco3};
    for (int k = 0; k < 3; ++k)
        if (step.retune[k])
            setOscillatorFrequency(*vcos[k], step.target[k], step.rate);
}

void SynthVoiceSteps::renderOscillators(SynthVoice& v, const SynthParams& params) noexcept
{
    applyRetunes(v);
    const SynthVoice::OscillatorStep& step = v.oscillatorStep;
    const bool crossMod1 = step.crossMod[0] > 0.0f;
    const bool crossMod2 = step.crossMod[1] > 0.0f;
    const bool crossMod3 = step.crossMod[2] > 0.0f;
    const float x1 = step.crossMod[0];
    const float x2 = step.crossMod[1];
    const float x3 = step.crossMod[2];
    const double rate = step.rate;
    const bool subOn = v.plan.subOn;
    const int subDivider = v.plan.subDivider;
    for (int i = 0; i < v.inFlight.subSamples; ++i)
    {
        // a. Cross modulation from each source's previous output.
        if (crossMod1)
        {
            const float s = v.oscillators.lastVco2Output;
            setOscillatorFrequency(v.oscillators.vco1, crossModulated(step.target[0], s, x1), rate);
            if (v.plan.pulse[0])
                v.oscillators.vco1.pulseWidth =
                    clampToRange(s * x1 / 10.0f * 0.35f + v.oscillators.pulseWidth[0], 0.04f, 0.96f);
        }
        if (crossMod2)
        {
            const float s = v.oscillators.lastVco3Output;
            setOscillatorFrequency(v.oscillators.vco2, crossModulated(step.target[1], s, x2), rate);
            if (v.plan.pulse[1])
                v.oscillators.vco2.pulseWidth =
                    clampToRange(s * x2 / 10.0f * 0.35f + v.oscillators.pulseWidth[1], 0.04f, 0.96f);
        }
        if (crossMod3)
        {
            const float s = v.oscillators.lastVco1Output;
            setOscillatorFrequency(v.oscillators.vco3, crossModulated(step.target[2], s, x3), rate);
            if (v.plan.pulse[2])
                v.oscillators.vco3.pulseWidth =
                    clampToRange(s * x3 / 10.0f * 0.35f + v.oscillators.pulseWidth[2], 0.04f, 0.96f);
        }

        // b-e. Oscillators; VCO 1 is the sync master and the sub-oscillator's clock.
        const double vco1StartPhase = v.oscillators.vco1.phase;
        bool wrapped = false;
        double wrapFraction = 0.0;
        float o = 0.0f;
        if (step.vco1Renders)
            o = v.oscillators.vco1.render(false, 0.0, &wrapped, &wrapFraction);
        if (step.fold)
            o = v.oscillators.wavefolder.process(o, params.vco1Wavefold, v.plan.warpMode);

        float m = 0.0f;
        if (step.vco2Live)
        {
            const bool syncNow = step.sync && wrapped;
            m = v.oscillators.vco2.render(syncNow, syncNow ? wrapFraction : 0.0, nullptr, nullptr);
        }
        const float a = step.vco3Live ? v.oscillators.vco3.render(false, 0.0, nullptr, nullptr) : 0.0f;
        v.oscillators.lastVco1Output = o;
        v.oscillators.lastVco2Output = m;
        v.oscillators.lastVco3Output = a;

        // f. Sub-oscillator, phase-locked to VCO 1 through a cycle divider.
        float s = 0.0f;
        if (subOn)
            s = renderSub(v.oscillators, subDivider, vco1StartPhase, v.oscillators.vco1.phaseIncrement, wrapped);
        mixFilterInputs(v, params, i, o, m, a, s);
    }
}

void SynthVoiceSteps::takeFreeOscillators(SynthVoice& v, const SynthParams& params) noexcept
{
    const SynthVoice::OscillatorStep& step = v.oscillatorStep;
    const int numSubSamples = v.inFlight.subSamples;
    if (numSubSamples <= 0)
        return;
    if (v.filters.singleFilter && !step.fold && !v.inFlight.startDeclick && v.output.filterInputOffset == 0.0f)
    {
        // The common case: the shared filter's input straight from the VCOs, with no step to
        // carry; the same sums as below (what did not render adds nothing, and a sum that
        // starts at +0 is never -0, so leaving out an added zero changes nothing).
        const bool add1 = params.vco1On && step.vco1Renders;
        const bool add2 = params.vco2On && step.vco2Live;
        const bool add3 = params.vco3On && step.vco3Live;
        float x = 0.0f;
        for (int i = 0; i < numSubSamples; ++i)
        {
            x = 0.0f;
            if (add1)
                x += step.vcoOut[0][i];
            if (add2)
                x += 0.95f * step.vcoOut[1][i];
            if (add3)
                x += 0.95f * step.vcoOut[2][i];
            v.inFlight.filterIn[0][i] = x;
        }
        v.output.filterInputLast = x;
        const int last = numSubSamples - 1;
        v.oscillators.lastVco1Output = step.vco1Renders ? step.vcoOut[0][last] : 0.0f;
        v.oscillators.lastVco2Output = step.vco2Live ? step.vcoOut[1][last] : 0.0f;
        v.oscillators.lastVco3Output = step.vco3Live ? step.vcoOut[2][last] : 0.0f;
        return;
    }
    // What did not render reads as silence. All four slots are taken (the unused ones are never
    // read) so that the copies stay a few register moves.
    float o[4], m[4], a[4];
    for (int i = 0; i < 4; ++i)
    {
        o[i] = step.vco1Renders ? step.vcoOut[0][i] : 0.0f;
        m[i] = step.vco2Live ? step.vcoOut[1][i] : 0.0f;
        a[i] = step.vco3Live ? step.vcoOut[2][i] : 0.0f;
    }
    if (step.fold)
        for (int i = 0; i < numSubSamples; ++i)
            o[i] = v.oscillators.wavefolder.process(o[i], params.vco1Wavefold, v.plan.warpMode);
    v.oscillators.lastVco1Output = o[numSubSamples - 1];
    v.oscillators.lastVco2Output = m[numSubSamples - 1];
    v.oscillators.lastVco3Output = a[numSubSamples - 1];

    if (!v.filters.singleFilter)
    {
        for (int i = 0; i < numSubSamples; ++i)
            mixFilterInputs(v, params, i, o[i], m[i], a[i], 0.0f);
        return;
    }
    // The shared filter's input, as mixFilterInputs makes it without a sub-oscillator.
    const bool vco1On = params.vco1On;
    const bool vco2On = params.vco2On;
    const bool vco3On = params.vco3On;
    for (int i = 0; i < numSubSamples; ++i)
    {
        float x = 0.0f;
        if (vco1On)
            x += o[i];
        if (vco2On)
            x += 0.95f * m[i];
        if (vco3On)
            x += 0.95f * a[i];
        v.inFlight.filterIn[0][i] = carryStep(x, v.output.filterInputLast, v.output.filterInputOffset,
                                              v.inFlight.startDeclick && i == 0, v.output.subSampleDeclickCoefficient);
    }
}

void SynthVoiceSteps::runFilters(SynthVoice& v) noexcept
{
    for (int path = 0; path < 3; ++path)
        if (v.inFlight.runPath[path])
            runFilter(v, path);
}

void SynthVoiceSteps::runFilter(SynthVoice& v, int path) noexcept
{
    pathFilter(v, path).processSubSamples(v.inFlight.filterIn[path], v.inFlight.filterOut[path], v.inFlight.subSamples,
                                          v.inFlight.modes[path], v.inFlight.thermal);
}

float SynthVoiceSteps::finishSample(SynthVoice& v) noexcept
{
    prepareDrive(v);
    shapeDrive(v);
    return completeSample(v);
}

void SynthVoiceSteps::prepareDrive(SynthVoice& v) noexcept
{
    if (v.filters.singleFilter && !v.inFlight.highPass[0] && !v.plan.hammerOn && v.plan.barkAmount <= 0.0f &&
        !v.inFlight.startDeclick && v.output.preDriveOffset == 0.0f)
    {
        // The common case: nothing but the shared path's VCA before the drive, and no step to
        // carry (prepareDriveGeneral gives the same, operation for operation).
        const float amp = v.inFlight.pathAmp[0];
        const float gain = v.inFlight.pathGain[0];
        float x = v.output.preDriveLast;
        for (int i = 0; i < v.inFlight.subSamples; ++i)
        {
            x = v.inFlight.filterOut[0][i] * amp * gain * v.oscillators.oscillatorNorm * v.note.velocity;
            v.inFlight.driveIn[i] = x;
        }
        v.output.preDriveLast = x;
        return;
    }
    prepareDriveGeneral(v);
}

float SynthVoice::processPhysical(const SynthParams& params, float pitchMultiplier, float pitchBend)
{
    lfos.voiceLfo1.tick(params.lfo1, 120.0, -1.0, false);
    lfos.voiceLfo2.tick(params.lfo2, 120.0, -1.0, false);
    const int route = lfoRouteFor(params.vco1LfoRoute, params.vco1LfoOn);
    LfoTerms terms;
    if (route == 1)
        terms = lfoTerms(params.lfo1, lfos.voiceLfo1.output);
    else if (route == 2)
        terms = lfoTerms(params.lfo2, lfos.voiceLfo2.output);

    const double bend = std::isfinite(pitchBend) ? static_cast<double>(pitchBend) : 0.0;
    const double multiplier = std::isfinite(pitchMultiplier) ? static_cast<double>(pitchMultiplier) : 1.0;
    const double ratio =
        std::exp2((static_cast<double>(pitch.detuneCents) * 0.01 + bend + note.mpeBend + terms.pitch) / 12.0) *
        multiplier;
    const float m = keyModel.process(ratio);
    ++sampleCounter;
    if (sampleCounter < 0)
        sampleCounter = 1;

    float l = m * terms.amp;
    float side = terms.amp * keyModel.weightedOutput;
    if (!std::isfinite(l))
        l = 0.0f;
    if (!std::isfinite(side))
        side = 0.0f;

    float offset = output.declickOffset;
    if (output.declickPending)
    {
        output.declickPending = false;
        offset = output.lastOutput - l;
        output.sideDeclickOffset = output.sideOutput - side;
    }
    if (std::abs(offset) > declickFloor)
    {
        l += offset;
        offset *= output.declickCoefficient;
    }
    else
    {
        offset = 0.0f;
    }
    if (std::abs(output.sideDeclickOffset) > declickFloor)
    {
        side += output.sideDeclickOffset;
        output.sideDeclickOffset *= output.declickCoefficient;
    }
    else
    {
        output.sideDeclickOffset = 0.0f;
    }
    output.declickOffset = offset;
    output.lastOutput = l;
    output.sideOutput = side;
    return l;
}

} // namespace VynDSP
