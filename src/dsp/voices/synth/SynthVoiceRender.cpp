// The synthesizer voice's control steps the group path shares: drift, pitch targets, rate switch,
// restart and pressure vibrato, and the group path's control over a chunk.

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
    const bool sameInputs = c.targetsValid[l] && in.f0 == c.pitchF0[l] && in.bend == c.targetBend[l] &&
                            c.modPitch[0][l] == in.modPitch[0] && c.modPitch[1][l] == in.modPitch[1] &&
                            c.modPitch[2][l] == in.modPitch[2];
    bool stands = sameInputs;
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
    // New pitch inputs (a glide, bend, vibrato or pitch LFO moved them): every target is worked
    // out afresh and set again.
    if (!sameInputs)
    {
        c.targetsValid[l] = true;
        c.pitchF0[l] = in.f0;
        c.targetBend[l] = in.bend;
        for (int k = 0; k < 3; ++k)
        {
            c.modPitch[k][l] = in.modPitch[k];
            c.known[k][l] = false;
            c.applied[k][l] = false;
        }
    }
    for (int k = 0; k < 3; ++k)
        target[k] = live[k] ? pitchTarget(c, l, k, in.crossModulated[k], dueNow[k]) : 0.0;
    for (int k = 0; k < 3; ++k)
        due[k] = dueNow[k];
}

// The high-pass stages were cleared for the new rate; they are rebuilt at once rather than at the
// next block so this block does not play with coefficients for the old rate.
void switchRate(SynthVoice& v, const SynthParams& params) noexcept
{
    v.filters.rateSwitched = true;
    v.updateOversamplingRate(v.plan.oversamplingIndex);
    const float hpf[3] = {params.hpfCutoff, SynthParams::inherited(params.vco2HpfCutoff, params.hpfCutoff),
                          SynthParams::inherited(params.vco3HpfCutoff, params.hpfCutoff)};
    for (int k = 0; k < 3; ++k)
        if (hpf[k] > 16.0f)
            v.filters.highPass[k].setCutoff(hpf[k]);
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

} // namespace SynthVoiceSteps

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
    using namespace synthPaths;
    // The products setCutoffTerms makes of these are left to right: the settings' part first.
    for (int k = 0; k < 3; ++k)
    {
        s.keyTrack[k] = SynthParams::inherited(params.*inheritedInts[k][1], params.vcfKbdTrack);
        s.velocityAmount[k] = SynthParams::inherited(params.*inheritedFloats[k][2], params.velToFilter);
        s.velocityScale[k] = s.velocityAmount[k] / 10.0f * 3.3f;
    }
    s.pressureOn = params.atVcfCutoff > 0.001f;
    s.timbreOn = params.mpeTimbreCutoff > 0.001f;
    s.pressureScale = params.atVcfCutoff / 10.0f * 4.0f;
    s.timbreScale = params.mpeTimbreCutoff / 10.0f * 3.5f;
    return s;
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
    using namespace synthPaths;
    for (int k = 0; k < 3; ++k)
    {
        chunk.egInt[k] = SynthParams::inheritedEgInt(params.*egInts[k], params.vcfEgInt);
        chunk.resonanceKnob[k] = SynthParams::inherited(params.*inheritedFloats[k][1], params.vcfReso) / 10.0f;
    }
    chunk.cutoff = cutoffTerms;
    chunk.fmOctaves = filterFmOctaves(params.filterFm);
    return chunk;
}

float SynthVoiceSteps::beginGroupChunk(SynthVoice& v, const SynthParams& params,
                                       const GroupChunkSettings& chunk) noexcept
{
    // Nothing on the group path has a side signal.
    v.output.sideOutput = 0.0f;
    const float x1 = crossModInto1(v, params);
    const float crossMod = x1 > 0.001f ? x1 : 0.0f;
    // Nothing else sets these through the chunk (a voice alone sets them every sample).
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
    c.egInt1[l] = chunk.egInt[0];
    c.egInt2[l] = chunk.egInt[1];
    c.egInt3[l] = chunk.egInt[2];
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
