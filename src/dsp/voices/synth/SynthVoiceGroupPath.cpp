#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/SynthVoiceMath.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

// The scheduler's group path: the plain voices as one group through a whole piece, their VCOs,
// filters and output stages in lanes.

namespace VynDSP
{

namespace
{
// The cutoffs of lanes 0..count - 1 (rounded up to whole registers; the arrays hold maxVoices)
// from their exponents and factors, F lanes a register.
template <typename F>
ORVELIN_SIMD_INLINE void cutoffLanes(const float* exponent, const float* hz, const float* tolerance, const float* scale,
                                     float* cutoff, int count) noexcept
{
    for (int l = 0; l < count; l += F::width)
        simd::store(cutoff + l,
                    SynthVoiceSteps::cutoffFromExponent(simd::load<F>(exponent + l), simd::load<F>(hz + l),
                                                        simd::load<F>(tolerance + l), simd::load<F>(scale + l)));
}

// What the VCA reads of a path whose filter does not run: silence, sub-sample by sub-sample.
alignas(64) constexpr float silentRow[4 * SynthVoiceScheduler::maxVoices] {};
} // namespace

// The forms of the oscillators that only the voices' own sub-sample steps render (see
// oscillatorForm) as the settings alone decide them: the fold, and the sync wherever VCO 2 renders.
unsigned SynthVoiceScheduler::oscillatorFormOf(const SynthParams& params) noexcept
{
    return (params.vco1Wavefold > 0.001f ? foldsVco1 : 0u) | (params.hardSync ? syncsVco2 : 0u);
}

// The same for the voice, from the settings' `form`, where its VCO 2 cross-modulates VCO 1
// (`crossMod1`) and renders (`vco2Live`).
unsigned SynthVoiceScheduler::oscillatorFormOf(const SynthVoice& v, unsigned form, bool crossMod1,
                                               bool vco2Live) noexcept
{
    const SynthVoice::BlockPlan& plan = v.plan;
    if (!vco2Live)
        form &= ~syncsVco2;
    if (crossMod1 && !plan.vco1Renders)
        form |= crossModsSilentVco1;
    if (plan.crossMod2 > 0.001f && vco2Live)
        form |= crossModsVco2;
    if (plan.crossModulate3)
        form |= crossModsVco3;
    return form;
}

// Whether a voice agrees with the first member on what the lanes run with. With settings of each
// voice's own (Each) and the one filter, members may differ in mode and (with no oscillator steps
// of their own) in whether VCO 2 renders; render's voices rarely differ there.
template <bool Each>
inline __attribute__((always_inline)) bool SynthVoiceScheduler::joinsGroup(const SynthVoice& candidate, unsigned form,
                                                                           const bool* candidateLive,
                                                                           bool& otherMode) noexcept
{
    const auto& plan = candidate.plan;
    const bool twoFilters = !candidate.filters.singleFilter;
    const bool threeFilters = twoFilters && candidate.inFlight.runPath[2];
    const FilterMode* own = candidate.inFlight.modes;
    if (candidate.oversamplingFactor() != subSamples || (own[0] != modes[0] && (!Each || dual)) || twoFilters != dual ||
        (dual && own[1] != modes[1]) || threeFilters != third || (third && own[2] != modes[2]) ||
        !(plan.thermal == thermal) || candidate.inFlight.pathMask != paths || candidateLive[0] != live[0] ||
        (candidateLive[1] != live[1] && (!Each || dual || form != 0u)) || candidateLive[2] != live[2] ||
        plan.subOn != subOn || (subOn && plan.subDivider != subDivider) || form != oscillatorForm)
        return false;
    if constexpr (Each)
    {
        live[1] = live[1] || candidateLive[1];
        otherMode = otherMode || own[0] != modes[0];
    }
    return true;
}

template <bool Each> bool SynthVoiceScheduler::chooseGroup(const SynthParams& params, unsigned& taken) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    members = 0;
    bool otherMode = false;
    outsideVcos = 0;
    pulseCrossed = 0;
    // (Gathered apart: the voices' stores could otherwise be taken to move them.)
    unsigned struckSlots = 0u, vibratingSlots = 0u, vco2Renders = 0u, vco2Heard = 0u;
    passedOver = 0;
    groupParams = &params;
    const unsigned sharedForm = oscillatorFormOf(params);
    for (int v = 0; v < maxVoices; ++v)
    {
        SynthVoice& candidate = voices[v];
        if (((taken >> v) & 1u) != 0u || !SynthVoiceSteps::takesGroupPath(candidate))
            continue;
        // With settings of each voice's own, those the whole group runs with agree with the first's.
        const SynthParams& own = Each ? *eachParams[v] : params;
        if (Each && members != 0u && &own != groupParams && !runsAlike(*groupParams, own))
        {
            passedOver |= 1u << v;
            continue;
        }
        // A planned rate switch is made now, ahead of the sample it was planned for (which then
        // refreshes the filters wherever the voice runs).
        if (candidate.plan.oversamplingIndex != candidate.oversamplingIndex)
            SynthVoiceSteps::switchRate(candidate, own);
        const auto& plan = candidate.plan;
        const bool crossMod1 = SynthVoiceSteps::crossModInto1(candidate, own) > 0.001f;
        const bool vco2Live = plan.vco2Sounds || crossMod1;
        const unsigned form =
            oscillatorFormOf(candidate, &own == &params ? sharedForm : oscillatorFormOf(own), crossMod1, vco2Live);
        // VCO 1 renders where VCO 2 follows its wraps.
        const bool candidateLive[3] = {plan.vco1Renders || (form & syncsVco2) != 0u, vco2Live, plan.vco3Live};
        const bool twoFilters = !candidate.filters.singleFilter;
        const bool threeFilters = twoFilters && candidate.inFlight.runPath[2];
        if (members == 0u)
        {
            groupParams = &own;
            oscillatorForm = form;
            std::copy_n(candidate.inFlight.modes, 3, modes);
            dual = twoFilters;
            third = threeFilters;
            paths = candidate.inFlight.pathMask;
            subSamples = candidate.oversamplingFactor();
            thermal = plan.thermal;
            rate = candidate.internalRate();
            subOn = plan.subOn;
            subDivider = plan.subDivider;
            std::copy_n(candidateLive, 3, live);
        }
        else if (!joinsGroup<Each>(candidate, form, candidateLive, otherMode))
        {
            passedOver |= 1u << v;
            continue;
        }
        // A VCO the saw lanes cannot take (another wave, state or range) steps its lane at width
        // one; a pulse VCO 1 among them moves its width where VCO 2 cross-modulates it.
        for (int k = 0; k < 3; ++k)
            if (candidateLive[k] && !candidate.vcoTakesSawLanes(k))
                outsideVcos |= uint64_t {1} << (SynthVoice::vcoRowStride * k + v);
        if ((outsideVcos >> v & 1u) != 0u && crossMod1 && plan.pulse[0])
            pulseCrossed |= 1u << v;
        members |= 1u << v;
        if constexpr (Each)
        {
            vco2Renders |= candidateLive[1] ? 1u << v : 0u;
            vco2Heard |= own.vco2On && candidateLive[1] ? 1u << v : 0u;
        }
        if (plan.hammerOn || plan.barkAmount > 0.0f)
            struckSlots |= 1u << v;
        if (SynthVoiceSteps::vibrates(candidate))
            vibratingSlots |= 1u << v;
    }
    struck = struckSlots;
    vibrating = vibratingSlots;
    vco2Slots = Each ? vco2Renders : (live[1] ? members : 0u);
    vco2Added = Each ? vco2Heard : (params.vco2On && live[1] ? members : 0u);
    modesMixed = otherMode;
    if (otherMode) [[unlikely]]
        sortModes();
    taken |= members;
    return members != 0u;
}

// The members in each mode of the one filter.
void SynthVoiceScheduler::sortModes() noexcept
{
    std::fill_n(modeSlots, modeCount, 0u);
    for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
    {
        const int s = std::countr_zero(bits);
        modeSlots[static_cast<int>(voices[s].inFlight.modes[0])] |= 1u << s;
    }
}

template <bool Each> void SynthVoiceScheduler::beginGroup(const SynthParams& params) noexcept
{
    // With two filters path 1 takes VCO 1 alone (and the sub-oscillator); VCO 2 goes to path 2.
    add[0] = params.vco1On && live[0];
    add[1] = vco2Added != 0u && !dual;
    // Some members' VCO 2 goes into the filter, others' not.
    vco2Mixed = add[1] && vco2Added != members;
    add[2] = params.vco3On && live[2] && !dual;
    kinds = 0;
    anyCrossMod = false;
    for (int k = 0; k < 3; ++k)
        if (live[k])
            kind[kinds++] = k;
    cutoff3 = dual && (third || live[2] || params.vco3FilterFm > 0.001f);
    if constexpr (Each)
        cutoffTerms = SynthVoiceSteps::cutoffTermSettings(params);
    // The chunk's terms of each member's own settings: worked out again only where a member's
    // settings are not the last one's.
    const SynthParams* chunkOf = &params;
    SynthVoiceSteps::GroupChunkSettings chunk =
        SynthVoiceSteps::groupChunkSettings(params, cutoffTerms, voices[std::countr_zero(members)]);
    // The slots of no member take no cross modulation (the rows run whole registers).
    std::fill_n(crossMod, maxVoices, 0.0f);
    capturing = carrying = switched = 0u;
    for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
    {
        const int s = std::countr_zero(bits);
        SynthVoice& v = voices[s];
        v.inFlight.subSamples = subSamples;
        v.inFlight.startDeclick = false;
        if (v.output.innerDeclickPending && SynthVoiceSteps::takeRestart(v))
            capturing |= 1u << s;
        // Path 1 takes nothing: no restart carries across its input (which stays 0).
        if ((paths & 1u) == 0u)
        {
            v.output.filterInputOffset = 0.0f;
            v.filterInputLast() = 0.0f;
        }
        if (v.filters.rateSwitched)
        {
            switched |= 1u << s;
            v.filters.rateSwitched = false;
        }
        if (v.output.filterInputOffset != 0.0f || v.output.preDriveOffset != 0.0f)
            carrying |= 1u << s;
        if (Each && eachParams[s] != chunkOf)
        {
            chunkOf = eachParams[s];
            chunk = SynthVoiceSteps::groupChunkSettings(*chunkOf, SynthVoiceSteps::cutoffTermSettings(*chunkOf), v);
        }
        crossMod[s] = SynthVoiceSteps::beginGroupChunk(v, Each ? *chunkOf : params, chunk);
        anyCrossMod = anyCrossMod || crossMod[s] > 0.0f;
        if (oscillatorForm == 0u)
            continue;
        // The member's oscillator step for the chunk, as the voice's own control sets it up (the
        // targets come with each pitch step, and the fold with each sample's settings).
        SynthVoice::OscillatorStep& step = v.oscillatorStep;
        step.crossMod[0] = crossMod[s];
        step.crossMod[1] = (oscillatorForm & crossModsVco2) != 0u ? v.plan.crossMod2 : 0.0f;
        step.crossMod[2] = (oscillatorForm & crossModsVco3) != 0u ? v.plan.crossMod3 : 0.0f;
        step.rate = v.internalRate();
        step.vco1Renders = live[0];
        step.vco2Live = live[1];
        step.vco3Live = live[2];
        step.sync = (oscillatorForm & syncsVco2) != 0u;
    }
    // The resonance knob the members' resonances were worked out for (it holds through the chunk
    // unless it glides, which only one shared setting does).
    control->s.resonanceKnob = params.vcfReso;
    crossModulatedVcos =
        ((oscillatorForm & crossModsVco2) != 0u ? 2u : 0u) | ((oscillatorForm & crossModsVco3) != 0u ? 4u : 0u);
    carrying |= capturing;
    buildLanes();
    wideVcos = outsideVcos;
    holdSubs();
    beginSteps(params);
    beginRun();
}

// What the control steps read and write, and the VCA's rows, the same through the piece.
void SynthVoiceScheduler::beginSteps(const SynthParams& params) noexcept
{
    GroupControlLanes::Step& step = controlStep;
    step.dual = dual;
    step.third = cutoff3;
    step.fm[1] = dual && params.vco2FilterFm > 0.001f;
    step.fm[2] = cutoff3 && params.vco3FilterFm > 0.001f;
    step.fmOctaves[1] = SynthVoiceSteps::filterFmOctaves(params.vco2FilterFm);
    step.fmOctaves[2] = SynthVoiceSteps::filterFmOctaves(params.vco3FilterFm);
    step.tick[1] = live[1];
    step.tick[2] = live[2];
    fmVcos = (step.fm[1] ? 4u : 0u) | (step.fm[2] ? 1u : 0u);
    for (int k = 0; k < 3; ++k)
    {
        step.e[k] = envelopes->out[k];
        step.g[k] = envelopes->out[EnvelopeLanes::gateRow + k];
        step.fmSource[k] = output->lastVco[(k + 1) % 3];
    }
    step.refreshed = switched;
    // A path that does not run adds silence: a zero and then the next path's sample give what the
    // voice's own sum of the paths that run gives.
    const float* const y1 = (paths & 1u) != 0u ? filterOut[0] : silentRow;
    const float* const y2 = dual ? ((paths & 2u) != 0u ? filterOut[1] : silentRow) : nullptr;
    const float* const y3 = third ? filterOut[2] : nullptr;
    const auto& gain = step.gain;
    const auto& amp = step.amp;
    vca = {driveIn[0], {y1, y2, y3}, {gain[0], gain[1], gain[2]}, {amp[0], amp[1], amp[2]}, norm, velocity};
}

// The members' output stages, envelopes and control (after their chunk's terms went to their
// slots), for the run that follows.
void SynthVoiceScheduler::beginRun() noexcept
{
    output->begin(kernels, members, subSamples);
    if (members == 0u)
        return;
    SynthVoice* member[maxVoices];
    int count = 0;
    for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
        member[count++] = &voices[std::countr_zero(bits)];
    envelopes->begin(kernels, member, count);
    // Path 3's coefficients read its LFO terms, whether its filter runs or not.
    control->begin(member, count, cutoff3);
}

// A sample's coefficients gather and are worked out for all slots at once.
// Inlined: it runs every sample.
inline __attribute__((always_inline)) void
SynthVoiceScheduler::queueRows(int path, unsigned slotsDue, const float* exponent, const float* resonance) noexcept
{
    // Whole rows when every member is due and none waits (the rows hold maxVoices; what lies in
    // the other slots goes unused).
    if ((pending[path] & slotsDue) == 0u && slotsDue == members)
    {
        std::memcpy(pendingExponent[path], exponent, sizeof(pendingExponent[path]));
        std::memcpy(pendingResonance[path], resonance, sizeof(pendingResonance[path]));
        pending[path] = slotsDue;
        return;
    }
    // Else slot by slot, the queue worked out first where the slot already waits in it.
    for (unsigned bits = slotsDue; bits != 0u; bits &= bits - 1u)
    {
        const int slot = __builtin_ctz(bits);
        if ((pending[path] >> slot) & 1u)
            flushCoefficients();
        pendingExponent[path][slot] = exponent[slot];
        pendingResonance[path][slot] = resonance[slot];
        pending[path] |= 1u << slot;
    }
}

// Inlined: it runs every sample.
inline __attribute__((always_inline)) void SynthVoiceScheduler::stepGroupControl(const SynthParams& params,
                                                                                 float pitchMultiplier, float pitchBend,
                                                                                 unsigned skip) noexcept
{
    GroupControlLanes::Step& step = controlStep;
    control->stepLfos(kernels, params, skip);
    if (vibrating != 0u) [[unlikely]]
        vibrate(params, vibrating & ~skip);
    control->step(kernels, params, pitchMultiplier, pitchBend, skip, step);
    step.refreshed = 0u; // a rate switch refreshes the first sample's filters only
    queueRows(0, step.coefficients[0], control->exponent[0], control->resonance[0]);
    queueRows(1, step.coefficients[1], control->exponent[1], control->resonance[1]);
    if (cutoff3)
        queueRows(2, step.coefficients[2], control->exponent[2], control->resonance[2]);
    // A slot's pitch step writes every field its retunes read.
    bool retunes[3];
    double targets[3];
    for (unsigned bits = step.pitchDue; bits != 0u; bits &= bits - 1u)
    {
        const int s = __builtin_ctz(bits);
        control->pitch(s, crossModulatedVcos | (crossMod[s] > 0.0f ? 1u : 0u), ((vco2Slots >> s) & 1u) != 0u, live[2],
                       retunes, targets);
        applyPitch(s, retunes, targets);
    }
}

// A vibrating member's bend moves every sample: each of `slots` takes its bend for the sample,
// and its pitch targets are checked at the control step (as though never checked).
void SynthVoiceScheduler::vibrate(const SynthParams& params, unsigned slots) noexcept
{
    for (unsigned bits = slots; bits != 0u; bits &= bits - 1u)
    {
        const int slot = std::countr_zero(bits);
        SynthVoice& v = voices[slot];
        control->s.bend[v.control.slot] =
            static_cast<double>(v.note.mpeBend) + SynthVoiceSteps::pressureVibrato(v, settingsOf(slot, params));
    }
    control->s.settled &= ~slots;
}

unsigned SynthVoiceScheduler::renderGroup(const SynthParams& settings, unsigned& taken,
                                          float (*voiceOut)[maxVoices]) noexcept
{
    const auto [gliding, pitchMultiplier, pitchBend, count, outputs, sideOut, sounding] = piece;
    // Gliding: the group is chosen by the first sample's settings with the chunk's largest fold (a
    // fold anywhere takes the oscillators' own steps). Made only where needed: copies are dear.
    std::optional<SynthParams> glided;
    if (gliding != nullptr)
    {
        glided.emplace(settings);
        gliding[0].applyTo(*glided);
        for (int i = 1; i < count; ++i)
            glided->vco1Wavefold = std::max(glided->vco1Wavefold, gliding[i].vco1Wavefold);
    }
    const SynthParams& chosenBy = gliding != nullptr ? *glided : settings;
    // Shared settings and settings of each voice's own each take a choice and set-up of their own.
    const bool each = eachParams != nullptr;
    if (!(each ? chooseGroup<true>(chosenBy, taken) : chooseGroup<false>(chosenBy, taken)))
        return 0u;
    const unsigned chosen = members;
    // The first member's settings, which the others' agree with where the group runs with one.
    const SynthParams& params = *groupParams;
    // Each member sounds through the piece, or up to the sample where its note ends (below).
    if (members == allSlots)
    {
        // Whole rows, with no member's place to look up.
        for (int i = 0; i < count; ++i)
            std::fill_n(sounding[i], maxVoices, true);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
                sounding[i][std::countr_zero(bits)] = true;
    }
    each ? beginGroup<true>(params) : beginGroup<false>(params);
    left = 0;
    for (int i = 0; i < count; ++i)
    {
        if (gliding != nullptr)
            gliding[i].applyTo(*glided);
        // A note that ends leaves after the sample's control, which the others keep.
        const unsigned gone = envelopes->step(kernels);
        stepGroupControl(params, pitchMultiplier[i], pitchBend[i], gone);
        if (gone != 0u)
            dropEndedLanes(gone, i);
        if (members == 0u)
            break;

        driveRow = i;
        renderAudio(params, voiceOut[i]);
    }
    finishGroup(voiceOut);
    return chosen;
}

void SynthVoiceScheduler::dropEndedLanes(unsigned gone, int i) noexcept
{
    output->flush();
    envelopes->end();
    flushCoefficients();
    for (unsigned bits = gone; bits != 0u; bits &= bits - 1u)
    {
        const int s = std::countr_zero(bits);
        if (i > 0)
            keepLastValues(1u << s);
        voices[s].clearToSilence();
        crossMod[s] = 0.0f;
        // It sounded up to this sample (its output 0); from the next on it is silent. The lanes
        // write whole registers of the rows, so its zeros go in once the last of them is written.
        leftAt[s] = i;
        for (int j = i + 1; j < piece.count; ++j)
            piece.sounding[j][s] = false;
    }
    left |= gone;
    members &= ~gone;
    carrying &= ~gone;
    capturing &= ~gone;
    pulseCrossed &= ~gone;
    buildLanes();
    wideVcos &= ~stillVcos;
    if (members != 0u)
        holdSubs();
    beginRun();
}

void SynthVoiceScheduler::finishGroup(float (*voiceOut)[maxVoices]) noexcept
{
    output->flush();
    for (unsigned bits = left; bits != 0u; bits &= bits - 1u)
    {
        const int s = std::countr_zero(bits);
        for (int j = leftAt[s]; j < piece.count; ++j)
            voiceOut[j][s] = 0.0f;
    }
    if (members != 0u)
        envelopes->end();
    flushCoefficients();
    keepLastValues(members);
}

void SynthVoiceScheduler::buildLanes() noexcept
{
    slotEnd = std::bit_width(members);
    // VCO k of the voice in slot s is VCO lane 16 k + s (SynthVoice::bind).
    stillVcos = ~uint64_t {0};
    highPassed[0] = highPassed[1] = highPassed[2] = 0u;
    struck &= members;
    vibrating &= members;
    for (int q = 0; q < kinds; ++q)
        stillVcos &= ~(uint64_t {kind[q] == 1 ? members & vco2Slots : members} << (SynthVoice::vcoRowStride * kind[q]));
    const bool runs[3] = {(paths & 1u) != 0u, (paths & 2u) != 0u, third};
    for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
    {
        const int s = std::countr_zero(bits);
        const SynthVoice& v = voices[s];
        norm[s] = v.oscillators.oscillatorNorm;
        velocity[s] = v.note.velocity;
        cutoffTolerance[s] = v.filters.cutoffTolerance;
        cutoffScale[s] = v.filters.cutoffScale;
        for (int k = 0; k < 3; ++k)
        {
            cutoffHz[k][s] = v.filters.cutoffHz[k];
            if (runs[k] && v.inFlight.highPass[k])
                highPassed[k] |= 1u << s;
        }
    }
    anyHighPass = (highPassed[0] | highPassed[1] | highPassed[2]) != 0u;
}

void SynthVoiceScheduler::holdSubs() noexcept
{
    // The sub-oscillators follow VCO 1, which is then kind 0, sub lane s beside VCO lane s, where
    // every member's lives in its lane.
    subsHeld = subOn && kinds > 0 && kind[0] == 0 && oscillatorForm == 0u;
    for (unsigned bits = members; bits != 0u && subsHeld; bits &= bits - 1u)
        subsHeld = subLanes->sine(std::countr_zero(bits));
    if (subsHeld)
        for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
            subLanes->fitCycle(std::countr_zero(bits), subDivider);
}

// The voice's own oscillator steps take the targets, as the voice's own control hands them on.
[[gnu::noinline]] void SynthVoiceScheduler::handOnPitch(int slot, const bool* retunes, const double* targets) noexcept
{
    SynthVoice::OscillatorStep& step = voices[slot].oscillatorStep;
    for (int k = 0; k < 3; ++k)
    {
        step.target[k] = targets[k];
        step.retune[k] = retunes[k];
    }
    SynthVoiceSteps::applyRetunes(voices[slot]);
}

void SynthVoiceScheduler::applyPitch(int slot, const bool* retunes, const double* targets) noexcept
{
    if (oscillatorForm != 0u)
    {
        handOnPitch(slot, retunes, targets);
        return;
    }
    if (crossMod[slot] > 0.0f)
        crossTarget[slot] = targets[0];
    for (int k = 0; k < 3; ++k)
        if (retunes[k])
            retune(slot, k, targets[k]);
}

void SynthVoiceScheduler::flushCoefficients() noexcept
{
    for (int path = 0; path < (cutoff3 ? 3 : 2); ++path)
        if (pending[path] != 0)
        {
            // All slots in one register where the set takes sixteen (the arrays hold maxVoices, so
            // a register past the last member's slot is harmless).
            runKernel(kernels,
                      [&](auto target)
                      {
                          cutoffLanes<simd::Pack<float, decltype(target)::floats>>(
                              pendingExponent[path], cutoffHz[path], cutoffTolerance, cutoffScale, pendingCutoff[path],
                              slotEnd);
                      });
            filterLanes->set(kernels, path, pendingCutoff[path], pendingResonance[path], pending[path], thermal);
            pending[path] = 0;
        }
}

void SynthVoiceScheduler::retune(int slot, int vco, double target) noexcept
{
    // A VCO that does not render takes its frequency all the same, as the voice's own steps set
    // it: it starts from there once it renders.
    voices[slot].retuneVco(vco, target, rate);
    if (!live[vco])
        return;
    // An increment too large for the registers (a quarter cycle or more): the lane takes its own
    // steps through the rest of the piece. (A lane that stands still, as a VCO 2 that renders for
    // other members only, stays so.)
    const int lane = SynthVoice::vcoRowStride * vco + slot;
    if (!(vcoLanes->increment(lane) < 0.25) && ((stillVcos >> lane) & 1u) == 0u)
        wideVcos |= uint64_t {1} << lane;
}

// The members' filters in place; paths 1 and 2 in one pass where both have their own.
inline __attribute__((always_inline)) void SynthVoiceScheduler::runLadders() noexcept
{
    if (dual)
    {
        const int p = (paths & 1u) != 0u ? 0 : 1; // the one of paths 1 and 2 that runs, if one
        if ((paths & 3u) == 3u)
            filterLanes->processFirstTwo(kernels, members, filterIn[0], filterIn[1], filterOut[0], filterOut[1],
                                         subSamples, modes[0], modes[1], thermal);
        else if ((paths & 3u) != 0u)
            filterLanes->process(kernels, p, members, filterIn[p], filterOut[p], subSamples, modes[p], thermal);
        if (third)
            filterLanes->process(kernels, 2, members, filterIn[2], filterOut[2], subSamples, modes[2], thermal);
    }
    else if (!modesMixed) [[likely]]
        filterLanes->process(kernels, 0, members, filterIn[0], filterOut[0], subSamples, modes[0], thermal);
    else
        runModes();
}

// The one filter of members in several modes: the first mode into the filter's row, each other
// into a row of its own whose members' columns it then takes (a run writes whole registers).
[[gnu::noinline]] void SynthVoiceScheduler::runModes() noexcept
{
    bool first = true;
    for (int m = 0; m < modeCount; ++m)
    {
        const unsigned slots = modeSlots[m] & members;
        if (slots == 0u)
            continue;
        filterLanes->process(kernels, 0, slots, filterIn[0], first ? filterOut[0] : modeOut, subSamples,
                             static_cast<FilterMode>(m), thermal);
        for (unsigned bits = first ? 0u : slots; bits != 0u; bits &= bits - 1u)
        {
            const int slot = std::countr_zero(bits);
            for (int s = 0; s < subSamples; ++s)
                filterOut[0][s * maxVoices + slot] = modeOut[s * maxVoices + slot];
        }
        first = false;
    }
}

// VCO 2's outputs in `row` (a sub-sample's row of vcoOut) as its last, where the members' VCO 2
// renders.
inline __attribute__((always_inline)) void SynthVoiceScheduler::keepVco2(const float* row) noexcept
{
    for (unsigned bits = live[1] ? members & vco2Slots : 0u; bits != 0u; bits &= bits - 1u)
    {
        const int slot = std::countr_zero(bits);
        lastVco2[slot] = row[SynthVoice::vcoRowStride + slot];
    }
}

void SynthVoiceScheduler::renderAudio(const SynthParams& params, float* out) noexcept
{
    flushCoefficients();
    constexpr int vcoStride = SawLanes::maxLanes;
    constexpr int row = SynthVoice::vcoRowStride;
    const bool ownSteps = oscillatorForm != 0u;
    if (ownSteps)
        renderOscillatorsAlone(params);
    else if (subOn || anyCrossMod)
        renderOscillatorsStepwise();
    else if (kinds > 0)
    {
        renderVcoRows(row * kind[0], row * (kind[kinds - 1] + 1));
        keepVco2(vcoOut + (subSamples - 1) * vcoStride);
    }

    if (fmVcos != 0u)
        keepFmSources();

    // The shared filter's input straight from the VCOs (a sum that starts at +0 is never -0, so
    // leaving out an added zero changes nothing), every slot up to the last member's in one pass;
    // with every slot a member's the loops run a fixed count, straight in registers.
    const auto mixInputs = [this](int n, auto vco2Apart)
    {
        for (int s = 0; s < subSamples; ++s)
        {
            const float* o[3] = {vcoOut, vcoOut, vcoOut};
            for (int q = 0; q < kinds; ++q)
                o[kind[q]] = vcoOut + s * vcoStride + row * kind[q];
            const float* sub = subOut + s * maxVoices;
            float* x = filterIn[0] + s * maxVoices;
            for (int l = 0; l < n; ++l)
            {
                float sum = subOn ? sub[l] : 0.0f;
                if (add[0])
                    sum += o[0][l];
                if (add[1])
                    sum = !vco2Apart || ((vco2Added >> l) & 1u) != 0u ? sum + 0.95f * o[1][l] : sum;
                if (add[2])
                    sum += 0.95f * o[2][l];
                x[l] = sum;
            }
            if (dual)
            {
                float* x2 = filterIn[1] + s * maxVoices;
                int l = 0;
                // Four at a time: the compiler cannot tell the row from VCO 2's and leaves this
                // loop a value at a time.
                for (; l + 4 <= n; l += 4)
                    simd::storeUnaligned(x2 + l, 0.95f * simd::loadUnaligned<simd::Pack<float, 4>>(o[1] + l));
                for (; l < n; ++l)
                    x2[l] = 0.95f * o[1][l];
                if (third)
                {
                    float* x3 = filterIn[2] + s * maxVoices;
                    for (l = 0; l < n; ++l)
                        x3[l] = 0.95f * o[2][l];
                }
            }
        }
    };
    if (vco2Mixed) [[unlikely]]
        mixInputs(slotEnd, std::true_type {});
    else if (members == allSlots)
        mixInputs(maxVoices, std::false_type {});
    else
        mixInputs(slotEnd, std::false_type {});
    if (carrying != 0u)
        carryRestarts(filterIn[0], &SynthVoice::OutputStage::filterInputOffset, output->lastFilterInput);

    runLadders();
    if (anyHighPass)
        runHighPasses();

    // The VCA into the slots' row of driveIn, at once; the rest of the output stage is queued:
    // the row and `out` stay as they are until the lanes flush.
    vca.to = driveIn[driveRow];
    output->queue(vca, out);
    if ((carrying | struck) != 0u) [[unlikely]]
    {
        if (carrying != 0u)
        {
            carryRestarts(driveIn[driveRow], &SynthVoice::OutputStage::preDriveOffset, output->lastDriveInput);
            endCarries();
        }
        if (struck != 0u)
            strikeMembers();
    }
}

// The members' hammer transients and barks, in place on the drive's row; the drive's last input
// (kept for a restart's carry) is the value ahead of them, as the voice's own steps keep it.
void SynthVoiceScheduler::strikeMembers() noexcept
{
    float* const row = driveIn[driveRow];
    for (unsigned bits = struck; bits != 0u; bits &= bits - 1u)
    {
        const int slot = std::countr_zero(bits);
        SynthVoice& v = voices[slot];
        beforeStrike[slot] = row[(subSamples - 1) * maxVoices + slot];
        for (int s = 0; s < subSamples; ++s)
        {
            float& x = row[s * maxVoices + slot];
            x = SynthVoiceSteps::strikeAndBark(v, x);
        }
    }
}

// A restarted member's steps carried across a point of its chain (path 1's filter input, the
// drive's input: row, the offset there and its last values), as its own steps carry them: the
// offset taken on the first sub-sample after the restart, then decaying.
void SynthVoiceScheduler::carryRestarts(float* row, float SynthVoice::OutputStage::*offset, float* last) noexcept
{
    for (unsigned bits = carrying; bits != 0u; bits &= bits - 1u)
    {
        const int slot = std::countr_zero(bits);
        SynthVoice::OutputStage& stage = voices[slot].output;
        const bool capture = ((capturing >> slot) & 1u) != 0u;
        for (int s = 0; s < subSamples; ++s)
        {
            float& x = row[s * maxVoices + slot];
            x = SynthVoiceMath::carryStep(x, last[slot], stage.*offset, capture && s == 0,
                                          stage.subSampleDeclickCoefficient);
        }
    }
}

// After a sample: the restarts are captured, and the members whose offsets died away carry no more.
void SynthVoiceScheduler::endCarries() noexcept
{
    capturing = 0u;
    for (unsigned bits = carrying; bits != 0u; bits &= bits - 1u)
    {
        const int slot = std::countr_zero(bits);
        const SynthVoice::OutputStage& stage = voices[slot].output;
        if (stage.filterInputOffset == 0.0f && stage.preDriveOffset == 0.0f)
            carrying &= ~(1u << slot);
    }
}

// The members' high-pass stages, in place on the filters' rows (ahead of the VCA, as the voice's
// own steps run them).
void SynthVoiceScheduler::runHighPasses() noexcept
{
    for (int path = 0; path < 3; ++path)
        for (unsigned bits = highPassed[path]; bits != 0u; bits &= bits - 1u)
        {
            const int slot = std::countr_zero(bits);
            SynthVoice::HighPassStage& stage = voices[slot].filters.highPass[path];
            for (int s = 0; s < subSamples; ++s)
            {
                float& y = filterOut[path][s * maxVoices + slot];
                y = stage.process(y);
            }
        }
}

// The VCO lanes from `from` to `to` (multiples of 16) through the sample, the others standing
// still; the wide ones then each at width one.
void SynthVoiceScheduler::renderVcoRows(int from, int to) noexcept
{
    const uint64_t range = (to >= 64 ? ~uint64_t {0} : (uint64_t {1} << to) - 1u) & ~((uint64_t {1} << from) - 1u);
    const uint64_t still = stillVcos | wideVcos;
    vcoLanes->renderHeld(kernels, vcoOut, subSamples, from, to, (still & range) == 0u ? 0u : still);
    for (uint64_t bits = wideVcos & range; bits != 0u; bits &= bits - 1u)
    {
        const int l = std::countr_zero(bits);
        float samples[4];
        vcoLanes->renderRun(l, samples, subSamples);
        for (int s = 0; s < subSamples; ++s)
            vcoOut[s * SawLanes::maxLanes + l] = samples[s];
    }
}

// The VCOs one sub-sample at a time: before each, VCO 2's last output moves a cross-modulated
// VCO 1's frequency; after each the sub-oscillators follow VCO 1's phase and wraps.
void SynthVoiceScheduler::renderOscillatorsStepwise() noexcept
{
    constexpr int row = SynthVoice::vcoRowStride;
    // The other VCOs neither hear the cross modulation nor clock the sub-oscillators: their rows
    // run the whole sample at once.
    const bool vco1First = kinds > 0 && kind[0] == 0;
    const int firstAhead = vco1First ? 1 : 0;
    if (kinds > firstAhead)
        renderVcoRows(row * kind[firstAhead], row * (kind[kinds - 1] + 1));
    // VCO 1's row runs in whole registers up to the last member's slot, the others standing still.
    const bool inPlace = vco1First;
    const int stepped = (slotEnd + 7) & ~7;
    // VCO 2 rendered ahead gives every sub-sample's cross modulation source now (the last
    // sample's last output, then this sample's), so their powers of two run side by side.
    alignas(32) double powers[4][StepwiseOscillatorLanes::maxLanes];
    const bool powersAhead = inPlace && anyCrossMod && live[1];
    if (powersAhead)
    {
        const float* sources[4] = {lastVco2};
        for (int s = 1; s < subSamples; ++s)
            sources[s] = vcoOut + (s - 1) * SawLanes::maxLanes + row;
        StepwiseOscillatorLanes::crossPowers(kernels, sources, crossMod, slotEnd, subSamples, powers);
    }
    // Every sub-sample at once, the lanes' state in registers, where the registers take every
    // member's VCO 1 and the cross modulation's sources are known ahead (renderRun: false, with
    // nothing done, where some lane's frequency grew too large for them).
    if (inPlace && (subsHeld || !subOn) && (wideVcos & allSlots) == 0u && (!anyCrossMod || powersAhead))
    {
        const StepwiseOscillatorLanes::Cross cross {crossTarget, crossMod, powers, slotEnd, rate};
        if (subLanes->renderRun(kernels, *vcoLanes, vcoOut, subOut, stepped, subsHeld ? stepped : 0, subDivider,
                                subSamples, anyCrossMod ? &cross : nullptr, allSlots & ~members))
        {
            // The control step reads the row whole at the next sample; the slots of no member
            // among the members' hold other voices' values.
            const float* last = vcoOut + (subSamples - 1) * SawLanes::maxLanes;
            if (live[1] && (members & vco2Slots) == (1u << slotEnd) - 1u)
                StepwiseOscillatorLanes::keepRow(kernels, lastVco2, last + row, slotEnd);
            else
                keepVco2(last);
            return;
        }
    }
    // Else each sub-sample's VCO 1 and sub-oscillators.
    for (int s = 0; s < subSamples; ++s)
        stepOscillators(s, powersAhead ? powers[s] : nullptr, stepped);
}

// Sub-sample s of VCO 1 and of the sub-oscillators; power: the cross modulation's powers, where
// worked out ahead.
inline __attribute__((always_inline)) void SynthVoiceScheduler::stepOscillators(int s, const double* power,
                                                                                int stepped) noexcept
{
    SawLanes& saw = *vcoLanes;
    const bool inPlace = kinds > 0 && kind[0] == 0;
    double start[maxVoices];
    double increment[maxVoices];
    bool wrapped[maxVoices];
    float* out = vcoOut + s * SawLanes::maxLanes;
    // In place all at once; else (or where some member's new frequency is one the registers
    // cannot take) member by member.
    if (anyCrossMod && !(inPlace && StepwiseOscillatorLanes::crossModulate(kernels, saw, crossTarget, lastVco2,
                                                                           crossMod, slotEnd, rate, power)))
        for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
        {
            const int l = std::countr_zero(bits);
            if (crossMod[l] > 0.0f)
                retune(l, 0, SynthVoiceSteps::crossModulated(crossTarget[l], lastVco2[l], crossMod[l]));
        }
    // A pulse VCO 1's width moves with its frequency.
    for (unsigned bits = pulseCrossed; bits != 0u; bits &= bits - 1u)
    {
        const int l = std::countr_zero(bits);
        SynthVoice& v = voices[l];
        v.vcoWave(0).pulseWidth =
            SynthVoiceSteps::crossModulatedWidth(v.oscillators.pulseWidth[0], lastVco2[l], crossMod[l]);
    }
    // VCO 1's lanes (its row is the first) that the registers cannot take.
    const unsigned wide = static_cast<unsigned>(wideVcos) & allSlots;
    const bool subsInRegisters = subsHeld && wide == 0u;
    if (inPlace && wide == 0u && (subsHeld || !subOn))
    {
        // The lanes write whole registers: a row of vcoOut has room for every lane.
        if (subsHeld)
            subLanes->renderRun(kernels, saw, out, subOut + s * maxVoices, stepped, stepped, subDivider, 1, nullptr,
                                allSlots & ~members);
        else
            saw.renderHeld(kernels, out, 1, 0, stepped, stillVcos);
    }
    else if (inPlace)
    {
        const unsigned held = members & ~wide;
        for (unsigned bits = held; bits != 0u; bits &= bits - 1u)
        {
            const int l = std::countr_zero(bits);
            start[l] = saw.phase(l);
            increment[l] = saw.increment(l);
        }
        // The members' VCO 1 in place, the other slots of the row standing still (the
        // registers write whole: a row of vcoOut has room for every lane).
        saw.renderHeld(kernels, out, 1, 0, SynthVoice::vcoRowStride, stillVcos | wideVcos);
        // A lane's increment stays below a quarter cycle, so its phase falls only by wrapping.
        for (unsigned bits = held; bits != 0u; bits &= bits - 1u)
        {
            const int l = std::countr_zero(bits);
            wrapped[l] = saw.phase(l) < start[l];
        }
        // The wide ones each at width one.
        for (unsigned bits = wide; bits != 0u; bits &= bits - 1u)
        {
            const int l = std::countr_zero(bits);
            start[l] = saw.phase(l);
            out[l] = saw.renderOscillator(l, false, 0.0, &wrapped[l], nullptr);
            increment[l] = saw.increment(l);
        }
    }
    if (subOn && !subsInRegisters)
        for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
        {
            const int l = std::countr_zero(bits);
            subOut[s * maxVoices + l] = voices[l].renderSub(subDivider, start[l], increment[l], wrapped[l]);
        }
    keepVco2(out);
}

void SynthVoiceScheduler::renderOscillatorsAlone(const SynthParams& params) noexcept
{
    constexpr int row = SynthVoice::vcoRowStride;
    const bool fold = params.vco1Wavefold > 0.001f;
    for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
    {
        const int slot = std::countr_zero(bits);
        SynthVoice& v = voices[slot];
        v.oscillatorStep.fold = fold;
        for (int s = 0; s < subSamples; ++s)
        {
            const SynthVoiceSteps::OscillatorSamples x =
                SynthVoiceSteps::oscillatorSubSample(v, settingsOf(slot, params));
            float* o = vcoOut + s * SawLanes::maxLanes + slot;
            for (int k = 0; k < 3; ++k)
                o[row * k] = x.vco[k];
            subOut[s * maxVoices + slot] = x.sub;
        }
    }
}

// The sample's last outputs of the VCOs that move path 2's and path 3's cutoffs at audio rate, to
// the members' slots of the output lanes' rows, where the next sample's control reads them.
void SynthVoiceScheduler::keepFmSources() noexcept
{
    const float* last = vcoOut + (subSamples - 1) * SawLanes::maxLanes;
    for (int k = 0; k < 3; k += 2)
        if (((fmVcos >> k) & 1u) != 0u)
            for (unsigned bits = members; bits != 0u; bits &= bits - 1u)
            {
                const int slot = std::countr_zero(bits);
                output->lastVco[k][slot] = last[SynthVoice::vcoRowStride * k + slot];
            }
}

// The last sample's values of the voices in `slots` to the output lanes, where their own steps
// read them (VCO 2's are kept there as they come). A VCO that did not render reads as silence.
void SynthVoiceScheduler::keepLastValues(unsigned slots) noexcept
{
    const int s = subSamples - 1;
    // The voice's own oscillator steps leave every VCO's output in its row, rendered or not.
    const bool ownSteps = oscillatorForm != 0u;
    const bool rows[3] = {live[0] || ownSteps, live[1] || ownSteps, live[2] || ownSteps};
    for (unsigned bits = slots; bits != 0u; bits &= bits - 1u)
    {
        const int slot = std::countr_zero(bits);
        for (int k = 0; k < 3; ++k)
            if (k != 1 || !rows[1])
                output->lastVco[k][slot] =
                    rows[k] ? vcoOut[s * SawLanes::maxLanes + SynthVoice::vcoRowStride * k + slot] : 0.0f;
        output->lastFilterInput[slot] = filterIn[0][s * maxVoices + slot];
        output->lastDriveInput[slot] = driveIn[driveRow][s * maxVoices + slot];
    }
    // Nor did VCO 2 of the members whose VCO 2 renders for other members only.
    if (rows[1] && !ownSteps)
        for (unsigned bits = slots & ~vco2Slots; bits != 0u; bits &= bits - 1u)
            output->lastVco[1][std::countr_zero(bits)] = 0.0f;
    // The struck members' last drive input is the one ahead of the transient and bark.
    for (unsigned bits = slots & struck; bits != 0u; bits &= bits - 1u)
        output->lastDriveInput[std::countr_zero(bits)] = beforeStrike[std::countr_zero(bits)];
}

} // namespace VynDSP
