#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include "dsp/simd/VoiceSimd.h"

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
} // namespace

bool SynthVoiceScheduler::chooseGroup(const SynthParams& params, bool* inGroup) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    // The members share the settings the lanes run with: sub-sample count, filter mode and
    // thermal amount, and which VCOs sound.
    lanes = 0;
    for (int v = 0; v < maxVoices; ++v)
    {
        SynthVoice& candidate = voices[v];
        if (!SynthVoiceSteps::takesGroupPath(candidate, params))
            continue;
        const auto& plan = candidate.plan;
        const bool candidateLive[3] = {plan.vco1Renders,
                                       plan.vco2Sounds || SynthVoiceSteps::crossModInto1(candidate, params) > 0.001f,
                                       plan.vco3Live};
        const bool twoFilters = !candidate.filters.singleFilter;
        if (lanes == 0)
        {
            mode = candidate.inFlight.modes[0];
            dual = twoFilters;
            mode2 = candidate.inFlight.modes[1];
            subSamples = candidate.oversamplingFactor();
            thermal = plan.thermal;
            rate = candidate.internalRate();
            subOn = plan.subOn;
            subDivider = plan.subDivider;
            for (int k = 0; k < 3; ++k)
                live[k] = candidateLive[k];
        }
        else if (candidate.oversamplingFactor() != subSamples || candidate.inFlight.modes[0] != mode ||
                 twoFilters != dual || (dual && candidate.inFlight.modes[1] != mode2) || !(plan.thermal == thermal) ||
                 candidateLive[0] != live[0] || candidateLive[1] != live[1] || candidateLive[2] != live[2] ||
                 plan.subOn != subOn || (subOn && plan.subDivider != subDivider))
        {
            continue;
        }
        // Every VCO that sounds is a sawtooth in its lane, in the registers' range.
        bool lanesTake = true;
        for (int k = 0; k < 3; ++k)
            lanesTake = lanesTake && (!live[k] || (candidate.vcoInLanes(k) && candidate.vcoTakesSawLanes(k)));
        if (!lanesTake)
            continue;
        voice[lanes] = &candidate;
        voiceIndex[lanes++] = v;
        inGroup[v] = true;
    }
    return lanes > 0;
}

void SynthVoiceScheduler::beginGroup(const SynthParams& params, const SynthGliding* gliding,
                                     const float* pitchMultiplier, const float* pitchBend, int count) noexcept
{
    // With two filters path 1 takes VCO 1 alone (and the sub-oscillator); VCO 2 goes to path 2.
    add[0] = params.vco1On && live[0];
    add[1] = params.vco2On && live[1] && !dual;
    add[2] = params.vco3On && live[2] && !dual;
    kinds = 0;
    vco2Kind = -1;
    anyCrossMod = false;
    for (int k = 0; k < 3; ++k)
        if (live[k])
        {
            if (k == 1)
                vco2Kind = kinds;
            kind[kinds++] = k;
        }
    const SynthVoiceSteps::GroupChunkSettings chunk = SynthVoiceSteps::groupChunkSettings(params);
    for (int l = 0; l < lanes; ++l)
    {
        voice[l]->inFlight.subSamples = subSamples;
        voice[l]->inFlight.startDeclick = false;
        SynthVoiceSteps::beginGroupChunk(*voice[l], params, chunk);
        crossMod[l] = voice[l]->group.crossMod;
        lastVco2[l] = voice[l]->oscillators.lastVco2Output;
        anyCrossMod = anyCrossMod || crossMod[l] > 0.0f;
    }
    buildLanes();
    gather();
    beginOutputs();
    beginEnvelopes(true);

    // Voices whose envelopes rest run their control ahead through the whole chunk; the others
    // sample by sample, their envelopes side by side. A note that ends leaves the group before
    // that sample's audio: the lanes give their state back first, so that the voice is cleared
    // for good.
    anyStepped = false;
    aheadLanes = 0;
    aheadEnded = 0;
    for (int l = 0; l < lanes; ++l)
    {
        ahead[l] = SynthVoiceSteps::groupControlAhead(*voice[l]);
        anyStepped = anyStepped || !ahead[l];
        aheadLanes |= ahead[l] ? 1u << l : 0u;
        row[l] = l;
        nextEvent[l] = 0;
        eventCount[l] = 0;
        const bool aheadAlive =
            !ahead[l] || SynthVoiceSteps::controlGroupAhead(*voice[l], params, gliding, pitchMultiplier, pitchBend,
                                                            count, aheadGain[l], events[l], eventCount[l]);
        aheadEnded |= aheadAlive ? 0u : 1u << l;
    }
    // After the control run ahead, which left the members' slots as the run takes them.
    beginControl();
}

// The members' control slots, for the run that follows.
void SynthVoiceScheduler::beginControl() noexcept
{
    if (lanes == 0)
        return;
    control = voice[0]->control.lanes;
    control->begin(voice, lanes);
    controlInSlots = control->inSlotOrder && envelopesInSlots;
    for (int l = 0; l < lanes; ++l)
    {
        controlSlot[l] = voice[l]->control.slot;
        laneOfSlot[controlSlot[l]] = l;
    }
}

void SynthVoiceScheduler::beginEnvelopes(bool fresh) noexcept
{
    if (lanes == 0)
        return;
    envelopes = voice[0]->envelopes.lanes;
    envelopes->begin(kernels, voice, lanes, fresh);
    envelopesInSlots = envelopes->inSlotOrder;
}

// Inlined: it runs every sample. Bit l of the result is set where lane l's note ends.
inline __attribute__((always_inline)) unsigned SynthVoiceScheduler::stepEnvelopes() noexcept
{
    const unsigned ended = envelopes->step();
    if (envelopesInSlots)
        return ended;
    unsigned laneEnded = 0;
    for (int l = 0; l < lanes; ++l)
        laneEnded |= ((ended >> voice[l]->envelopes.slot) & 1u) << l;
    return laneEnded;
}

// Lane `lane`'s inputs to the control run into its control slot's place, and the run's outputs
// back to the lane: for members that do not sit in slots 0, 1, 2, ... in order.
void SynthVoiceScheduler::controlInputsToSlots() noexcept
{
    constexpr int rowsRead[4] = {0, 1, EnvelopeLanes::gateRow, EnvelopeLanes::gateRow + 1};
    for (int l = 0; l < lanes; ++l)
    {
        const int s = controlSlot[l];
        const int e = voice[l]->envelopes.slot;
        for (int j = 0; j < 4; ++j)
            slotEnvelopes[j][s] = envelopes->out[rowsRead[j]][e];
        slotFmSource[s] = lastVco2[l];
    }
}

unsigned SynthVoiceScheduler::slotBitsToLanes(unsigned bits) const noexcept
{
    unsigned out = 0;
    for (; bits != 0u; bits &= bits - 1u)
        out |= 1u << laneOfSlot[__builtin_ctz(bits)];
    return out;
}

void SynthVoiceScheduler::controlOutputsToLanes() noexcept
{
    for (int l = 0; l < lanes; ++l)
    {
        const int s = controlSlot[l];
        gain[l] = slotGain[0][s];
        amp[l] = slotAmp[0][s];
        gain2[l] = slotGain[1][s];
        amp2[l] = slotAmp[1][s];
        for (int p = 0; p < 2; ++p)
        {
            laneExponent[p][l] = control->exponent[p][s];
            laneResonance[p][l] = control->resonance[p][s];
        }
    }
}

// Inlined: it runs every sample.
inline __attribute__((always_inline)) void SynthVoiceScheduler::stepGroupControl(const SynthParams& params,
                                                                                 float pitchMultiplier, float pitchBend,
                                                                                 unsigned ended) noexcept
{
    const unsigned skipLanes = ended | aheadLanes;
    GroupControlLanes::Step step;
    unsigned skip = skipLanes;
    if (controlInSlots)
    {
        // Lane l is slot l: the run reads and writes the lanes' own rows.
        step.e[0] = envelopes->out[0];
        step.e[1] = envelopes->out[1];
        step.g[0] = envelopes->out[EnvelopeLanes::gateRow];
        step.g[1] = envelopes->out[EnvelopeLanes::gateRow + 1];
        step.fmSource = lastVco2;
        step.gain[0] = gain;
        step.gain[1] = gain2;
        step.amp[0] = amp;
        step.amp[1] = amp2;
    }
    else
    {
        controlInputsToSlots();
        skip = 0;
        for (unsigned bits = skipLanes; bits != 0u; bits &= bits - 1u)
            skip |= 1u << controlSlot[__builtin_ctz(bits)];
        step.e[0] = slotEnvelopes[0];
        step.e[1] = slotEnvelopes[1];
        step.g[0] = slotEnvelopes[2];
        step.g[1] = slotEnvelopes[3];
        step.fmSource = slotFmSource;
        step.gain[0] = slotGain[0];
        step.gain[1] = slotGain[1];
        step.amp[0] = slotAmp[0];
        step.amp[1] = slotAmp[1];
    }
    control->stepLfos(kernels, params, skip);
    control->step(kernels, params, pitchMultiplier, pitchBend, dual, skip, step);
    if (controlInSlots)
    {
        queueRows(0, step.coefficients[0], control->exponent[0], control->resonance[0]);
        queueRows(1, step.coefficients[1], control->exponent[1], control->resonance[1]);
    }
    else
    {
        controlOutputsToLanes();
        queueRows(0, slotBitsToLanes(step.coefficients[0]), laneExponent[0], laneResonance[0]);
        queueRows(1, slotBitsToLanes(step.coefficients[1]), laneExponent[1], laneResonance[1]);
    }
    // A slot's pitch step writes every field its retunes read.
    bool retunes[3];
    double targets[3];
    for (unsigned bits = step.pitchDue; bits != 0u; bits &= bits - 1u)
    {
        const int s = __builtin_ctz(bits);
        control->pitch(s, retunes, targets);
        applyPitch(controlInSlots ? s : laneOfSlot[s], retunes, targets);
    }
}

// Inlined: it runs every sample.
inline __attribute__((always_inline)) void SynthVoiceScheduler::applyAheadEvents(int i, unsigned gone) noexcept
{
    for (unsigned bits = aheadLanes & ~gone; bits != 0u; bits &= bits - 1u)
    {
        const int l = __builtin_ctz(bits);
        gain[l] = aheadGain[l];
        amp[l] = 1.0f;
        const SynthVoice::GroupEvent* e = events[row[l]];
        for (; nextEvent[l] < eventCount[l] && e[nextEvent[l]].sample == i; ++nextEvent[l])
        {
            const auto& event = e[nextEvent[l]];
            if (event.what < 0)
                setCoefficients(l, event.exponent, event.resonance);
            else
                retune(l, event.what, event.target);
        }
    }
}

// The plain voices (see SynthVoiceSteps::takesGroupPath) through the whole piece, their VCOs, shared
// filters and output stages held in lanes throughout.
void SynthVoiceScheduler::renderGroup(const SynthParams& settings, const SynthGliding* gliding,
                                      const float* pitchMultiplier, const float* pitchBend, int count, bool* inGroup,
                                      float (*voiceOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept
{
    // Gliding settings: the voices are taken as the chunk's first sample finds them, with the
    // fold the largest of the chunk (a fold anywhere keeps a voice out), and each sample's
    // control sees its own.
    // (Made only where needed: a default-made copy costs as much as the group's set-up.)
    std::optional<SynthParams> glided;
    if (gliding != nullptr)
    {
        glided.emplace(settings);
        gliding[0].applyTo(*glided);
        for (int i = 1; i < count; ++i)
            glided->vco1Wavefold = std::max(glided->vco1Wavefold, gliding[i].vco1Wavefold);
    }
    const SynthParams& params = gliding != nullptr ? *glided : settings;
    if (!chooseGroup(params, inGroup))
        return;
    // Each member sounds through the piece, or up to the sample where its note ends (below). Its
    // samples reach voiceOut as the lanes hand them over; a note that ends leaves zeros from its
    // last sample on.
    if (allVoicesInLanes())
    {
        // Whole rows, with no lane's place to look up.
        for (int i = 0; i < count; ++i)
            std::fill_n(sounding[i], maxVoices, true);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            for (int l = 0; l < lanes; ++l)
                sounding[i][voiceIndex[l]] = true;
    }
    beginGroup(params, gliding, pitchMultiplier, pitchBend, count);
    written = 0;
    for (int i = 0; i < count; ++i)
    {
        if (gliding != nullptr)
            gliding[i].applyTo(*glided);
        // The control of the lanes that step goes to the lanes as soon as it is worked out. A
        // note that ends leaves afterwards: what the lanes took for the others goes back to the
        // voices with them and is taken in again, so it counts as if set after the ended lanes left.
        const unsigned ended = anyStepped ? stepEnvelopes() : 0u;
        if (anyStepped)
            stepGroupControl(params, pitchMultiplier[i], pitchBend[i], ended);
        // The lanes whose note ends before this sample's audio: those stepped whose envelopes
        // just ended, and at the first sample those whose control run ahead found the note over.
        const unsigned gone = (ended & ~aheadLanes) | (i == 0 ? aheadEnded : 0u);
        applyAheadEvents(i, gone);
        if (gone != 0u)
            dropEndedLanes(gone, i, count, voiceOut, sounding);
        if (lanes == 0)
            return;

        driveRow = i;
        renderAudio(laneOut[i]);
    }
    finishGroup(count, voiceOut);
}

void SynthVoiceScheduler::dropEndedLanes(unsigned gone, int i, int count, float (*voiceOut)[maxVoices],
                                         bool (*sounding)[maxVoices]) noexcept
{
    output->flush();
    handOver(written, i, voiceOut);
    written = i;
    const bool wasResident = resident;
    envelopes->end();
    scatter();
    int kept = 0;
    for (int l = 0; l < lanes; ++l)
    {
        if (((gone >> l) & 1u) != 0u)
        {
            if (i > 0)
                keepLastValues(l);
            voice[l]->clearToSilence();
            // It sounded up to this sample (its output 0); from the next on it is silent.
            voiceOut[i][voiceIndex[l]] = 0.0f;
            for (int j = i + 1; j < count; ++j)
            {
                sounding[j][voiceIndex[l]] = false;
                voiceOut[j][voiceIndex[l]] = 0.0f;
            }
            continue;
        }
        voice[kept] = voice[l];
        voiceIndex[kept] = voiceIndex[l];
        ahead[kept] = ahead[l];
        row[kept] = row[l];
        nextEvent[kept] = nextEvent[l];
        eventCount[kept] = eventCount[l];
        aheadGain[kept] = aheadGain[l];
        crossMod[kept] = crossMod[l];
        crossTarget[kept] = crossTarget[l];
        lastVco2[kept] = lastVco2[l];
        gain[kept] = gain[l];
        amp[kept] = amp[l];
        gain2[kept] = gain2[l];
        amp2[kept] = amp2[l];
        ++kept;
    }
    lanes = kept;
    aheadLanes = 0;
    for (int l = 0; l < lanes; ++l)
        aheadLanes |= ahead[l] ? 1u << l : 0u;
    buildLanes();
    if (wasResident && lanes > 0)
        gather();
    beginOutputs();
    beginEnvelopes(false);
    beginControl();
}

void SynthVoiceScheduler::handOver(int from, int to, float (*voiceOut)[maxVoices]) const noexcept
{
    if (allVoicesInLanes())
    {
        for (int i = from; i < to; ++i)
            std::memcpy(voiceOut[i], laneOut[i], sizeof(laneOut[i]));
        return;
    }
    for (int i = from; i < to; ++i)
        for (int l = 0; l < lanes; ++l)
            voiceOut[i][voiceIndex[l]] = laneOut[i][voiceIndex[l]];
}

void SynthVoiceScheduler::finishGroup(int count, float (*voiceOut)[maxVoices]) noexcept
{
    output->flush();
    handOver(written, count, voiceOut);
    if (lanes > 0)
        envelopes->end();
    scatter();
    for (int l = 0; l < lanes; ++l)
        keepLastValues(l);
}

void SynthVoiceScheduler::buildLanes() noexcept
{
    slotOrder = lanes == 0 || voiceIndex[lanes - 1] == lanes - 1;
    slotEnd = lanes == 0 ? 0 : voiceIndex[lanes - 1] + 1;
    // VCO k of the voice in slot s is VCO lane 16 k + s (SynthVoice::bindOscillators).
    uint64_t members = 0;
    for (int l = 0; l < lanes; ++l)
        members |= uint64_t {1} << voiceIndex[l];
    stillVcos = ~uint64_t {0};
    for (int q = 0; q < kinds; ++q)
    {
        stillVcos &= ~(members << (SynthVoice::vcoRowStride * kind[q]));
        for (int l = 0; l < lanes; ++l)
            vcoAt[q * lanes + l] = SynthVoice::vcoRowStride * kind[q] + voiceIndex[l];
    }
    standingCount = 0;
    for (uint64_t bits = ~members & ((uint64_t {1} << ((slotEnd + 7) & ~7)) - 1u); bits != 0u; bits &= bits - 1u)
        standing[standingCount++] = std::countr_zero(bits);
    for (int l = 0; l < lanes; ++l)
    {
        SynthVoice& v = *voice[l];
        norm[l] = v.oscillators.oscillatorNorm;
        velocity[l] = v.note.velocity;
        cutoffHz[0][l] = v.filters.cutoffHz[0];
        cutoffHz[1][l] = v.filters.cutoffHz[1];
        cutoffTolerance[l] = v.filters.cutoffTolerance;
        cutoffScale[l] = v.filters.cutoffScale;
    }
}

void SynthVoiceScheduler::gather() noexcept
{
    resident = true;
    // The sub-oscillators follow VCO 1, which is then kind 0, sub lane s beside VCO lane s, where
    // every member's lives in its lane.
    subsHeld = subOn && kinds > 0 && kind[0] == 0;
    for (int l = 0; l < lanes && subsHeld; ++l)
        subsHeld = voice[l]->subSlot.inLane;
    if (subsHeld)
        for (int l = 0; l < lanes; ++l)
            subLanes->fitCycle(voiceIndex[l], subDivider);
}

void SynthVoiceScheduler::scatter() noexcept
{
    if (!resident)
        return;
    flushCoefficients();
    subsHeld = false;
    resident = false;
}

void SynthVoiceScheduler::applyPitch(int lane, const bool* retunes, const double* targets) noexcept
{
    if (crossMod[lane] > 0.0f)
        crossTarget[lane] = targets[0];
    for (int k = 0; k < 3; ++k)
        if (retunes[k])
            retune(lane, k, targets[k]);
}

void SynthVoiceScheduler::queueRows(int path, unsigned lanesDue, const float* exponent, const float* resonance) noexcept
{
    if (resident && (pending[path] & lanesDue) == 0u)
    {
        // Straight into the held filters' queue: whole rows when every lane is due (the rows
        // hold maxVoices; what lies past the lanes goes unused).
        if (lanesDue == (1u << lanes) - 1u)
        {
            std::memcpy(pendingExponent[path], exponent, sizeof(pendingExponent[path]));
            std::memcpy(pendingResonance[path], resonance, sizeof(pendingResonance[path]));
            pending[path] = lanesDue;
            return;
        }
        for (unsigned bits = lanesDue; bits != 0u; bits &= bits - 1u)
        {
            const int l = __builtin_ctz(bits);
            pendingExponent[path][l] = exponent[l];
            pendingResonance[path][l] = resonance[l];
        }
        pending[path] |= lanesDue;
        return;
    }
    for (unsigned bits = lanesDue; bits != 0u; bits &= bits - 1u)
    {
        const int l = __builtin_ctz(bits);
        queueCoefficients(path, l, exponent[l], resonance[l]);
    }
}

void SynthVoiceScheduler::setCoefficients(int lane, float exponent, float resonance) noexcept
{
    queueCoefficients(0, lane, exponent, resonance);
}

// While the lanes are resident, a sample's coefficients gather and are worked out for all lanes
// at once; else each lane's at once.
void SynthVoiceScheduler::queueCoefficients(int path, int lane, float exponent, float resonance) noexcept
{
    if (!resident)
    {
        filterLanes->prepareCoefficients(path, voiceIndex[lane],
                                         SynthVoiceSteps::cutoffFromExponent(exponent, cutoffHz[path][lane],
                                                                             cutoffTolerance[lane], cutoffScale[lane]),
                                         resonance, thermal);
        return;
    }
    if ((pending[path] >> lane) & 1u)
        flushCoefficients();
    pendingExponent[path][lane] = exponent;
    pendingResonance[path][lane] = resonance;
    pending[path] |= 1u << lane;
}

void SynthVoiceScheduler::flushCoefficients() noexcept
{
    for (int path = 0; path < 2; ++path)
        if (pending[path] != 0)
        {
            // All lanes in one register where the set takes sixteen (the arrays hold maxVoices, so
            // a register past the lanes in use is harmless).
            runKernel(kernels,
                      [&](auto target)
                      {
                          cutoffLanes<simd::Pack<float, decltype(target)::floats>>(
                              pendingExponent[path], cutoffHz[path], cutoffTolerance, cutoffScale, pendingCutoff[path],
                              lanes);
                      });
            if (slotOrder)
                filterLanes->prepareCoefficients(kernels, path, pendingCutoff[path], pendingResonance[path],
                                                 pending[path], thermal);
            else
                prepareInSlots(path);
            pending[path] = 0;
        }
}

// flushCoefficients's rows of one path to slot order, where the lanes are not the slots (the
// arrays hold maxVoices, aligned as the lanes take them).
void SynthVoiceScheduler::prepareInSlots(int path) noexcept
{
    alignas(64) float cutoff[maxVoices] {};
    alignas(64) float resonance[maxVoices] {};
    uint32_t slots = 0;
    for (unsigned bits = pending[path]; bits != 0u; bits &= bits - 1u)
    {
        const int l = __builtin_ctz(bits);
        const int s = voiceIndex[l];
        cutoff[s] = pendingCutoff[path][l];
        resonance[s] = pendingResonance[path][l];
        slots |= 1u << s;
    }
    filterLanes->prepareCoefficients(kernels, path, cutoff, resonance, slots, thermal);
}

void SynthVoiceScheduler::retune(int lane, int vco, double target) noexcept
{
    int q = 0;
    while (q < kinds && kind[q] != vco)
        ++q;
    if (q == kinds)
        return;
    if (resident)
    {
        if (setHeldFrequency(*vcoLanes, vcoAt[q * lanes + lane], target, rate))
            return;
        // Too high for the registers: the rest of the chunk runs each VCO at width one.
        scatter();
    }
    voice[lane]->retuneVco(vco, target, rate);
}

// The lanes' filters in their slots of the engine's filter lanes (lane l in slot voiceIndex[l]);
// path 1's and path 2's in one pass with two filters, where their chains overlap.
inline __attribute__((always_inline)) void SynthVoiceScheduler::runLadders() noexcept
{
    if (dual)
        filterLanes->processFirstTwo(kernels, voiceIndex, lanes, filterIn, filterIn2, filterOut, filterOut2, subSamples,
                                     mode, mode2, thermal);
    else
        filterLanes->process(kernels, 0, voiceIndex, lanes, filterIn, filterOut, subSamples, mode, thermal);
}

void SynthVoiceScheduler::renderAudio(float* out) noexcept
{
    flushCoefficients();
    constexpr int vcoStride = SawLanes::maxLanes;
    constexpr int row = SynthVoice::vcoRowStride;
    if (subOn || anyCrossMod)
    {
        renderOscillatorsStepwise();
    }
    else if (resident)
    {
        if (kinds > 0)
            renderVcoRows(row * kind[0], row * (kind[kinds - 1] + 1));
    }
    else
    {
        for (int l = 0; l < lanes; ++l)
            for (int q = 0; q < kinds; ++q)
            {
                float samples[4];
                voice[l]->renderVcoRun(kind[q], samples, subSamples);
                for (int s = 0; s < subSamples; ++s)
                    vcoOut[s * vcoStride + vcoAt[q * lanes + l]] = samples[s];
            }
    }
    if (!(subOn || anyCrossMod) && vco2Kind >= 0)
        for (int l = 0; l < lanes; ++l)
            lastVco2[l] = vcoOut[(subSamples - 1) * vcoStride + vcoAt[vco2Kind * lanes + l]];

    // The shared filter's input straight from the VCOs (what does not sound adds nothing, and a
    // sum that starts at +0 is never -0, so leaving out an added zero changes nothing). Each
    // lane's sum in one pass; with every lane in use the loops run a fixed count, straight in
    // registers rather than through calls that copy and clear rows. Lane l's VCOs are slot l's
    // where the members fill the first slots (inOrder), else those of its own slot.
    const auto mixInputs = [this]<bool inOrder>(int n)
    {
        for (int s = 0; s < subSamples; ++s)
        {
            const float* o[3] = {vcoOut, vcoOut, vcoOut};
            for (int q = 0; q < kinds; ++q)
                o[kind[q]] = vcoOut + s * vcoStride + row * kind[q];
            const float* sub = subOut + s * maxVoices;
            float* x = filterIn + s * maxVoices;
            for (int l = 0; l < n; ++l)
            {
                const int at = inOrder ? l : voiceIndex[l];
                float sum = subOn ? sub[at] : 0.0f;
                if (add[0])
                    sum += o[0][at];
                if (add[1])
                    sum += 0.95f * o[1][at];
                if (add[2])
                    sum += 0.95f * o[2][at];
                x[l] = sum;
            }
            if (dual)
            {
                float* x2 = filterIn2 + s * maxVoices;
                int l = 0;
                // Four at a time: the compiler cannot tell the row from VCO 2's and leaves this
                // loop a value at a time.
                if (inOrder)
                    for (; l + 4 <= n; l += 4)
                        simd::storeUnaligned(x2 + l, 0.95f * simd::loadUnaligned<simd::Pack<float, 4>>(o[1] + l));
                for (; l < n; ++l)
                    x2[l] = 0.95f * o[1][inOrder ? l : voiceIndex[l]];
            }
        }
    };
    if (lanes == maxVoices)
        mixInputs.template operator()<true>(maxVoices);
    else if (slotOrder)
        mixInputs.template operator()<true>(lanes);
    else
        mixInputs.template operator()<false>(lanes);

    runLadders();

    // The VCA before the drive (in the voice's own order of operations for each form), into the
    // slots' row of driveIn; the output lanes queue the sample: the row and `out` stay as they
    // are until the lanes flush. Where the lanes are the slots, the output lanes work the VCA out
    // in their own registers.
    float* const drive = driveIn[driveRow];
    if (slotOrder)
    {
        const VoiceOutputLanes::Vca vca {drive, filterOut, dual ? filterOut2 : nullptr, gain, amp, gain2, amp2,
                                         norm,  velocity};
        output->queue(vca, out);
        return;
    }
    for (int s = 0; s < subSamples; ++s)
    {
        const float* y = filterOut + s * maxVoices;
        float* x = drive + s * maxVoices;
        if (dual)
        {
            const float* y2 = filterOut2 + s * maxVoices;
            for (int l = 0; l < lanes; ++l)
            {
                float h = 0.0f;
                h += y[l] * gain[l] * amp[l];
                h += y2[l] * gain2[l] * amp2[l];
                x[voiceIndex[l]] = h * norm[l] * velocity[l];
            }
        }
        else
        {
            for (int l = 0; l < lanes; ++l)
                x[voiceIndex[l]] = y[l] * amp[l] * gain[l] * norm[l] * velocity[l];
        }
    }
    output->queue(drive, out);
}

// The members' output stages, for the run that follows.
void SynthVoiceScheduler::beginOutputs() noexcept
{
    uint32_t members = 0;
    for (int l = 0; l < lanes; ++l)
        members |= 1u << voiceIndex[l];
    output->begin(kernels, members, subSamples);
}

// The VCO lanes from `from` to `to` (multiples of 16) through the sample: straight through the
// registers where every lane there is a member's VCO, else with the others standing still.
void SynthVoiceScheduler::renderVcoRows(int from, int to) noexcept
{
    const uint64_t range = (to >= 64 ? ~uint64_t {0} : (uint64_t {1} << to) - 1u) & ~((uint64_t {1} << from) - 1u);
    if ((stillVcos & range) == 0u)
        vcoLanes->render(kernels, vcoOut, subSamples, from, to);
    else
        vcoLanes->renderHeld(kernels, vcoOut, subSamples, from, to, stillVcos);
}

// The VCOs one sub-sample at a time: before each, VCO 1 takes the frequency that VCO 2's last
// output moves it to where it is cross-modulated; after each the sub-oscillators follow VCO 1's
// phase at the start of the sub-sample and whether it wrapped in it. VCO 1 is kind 0 here (it
// renders whenever the sub-oscillator or cross modulation runs), in the VCO lanes' first row.
void SynthVoiceScheduler::renderOscillatorsStepwise() noexcept
{
    SawLanes& saw = *vcoLanes;
    constexpr int row = SynthVoice::vcoRowStride;
    // The other VCOs neither hear the cross modulation nor clock the sub-oscillators: their rows
    // (every row where VCO 1 is silent) run the whole sample at once, and the steps below take
    // VCO 1's.
    const bool vco1First = kinds > 0 && kind[0] == 0;
    const int firstAhead = vco1First ? 1 : 0;
    const bool rowsAhead = resident && kinds > firstAhead;
    if (rowsAhead)
        renderVcoRows(row * kind[firstAhead], row * (kind[kinds - 1] + 1));
    // VCO 1's row runs in whole registers from slot 0 up to the last member's, slot s in lane s
    // (as the sub-oscillator lanes and the cross modulation's rows below): the slots there that
    // are not members' are kept and put back.
    const bool inPlace = resident && vco1First;
    const int stepped = (slotEnd + 7) & ~7;
    SawLanes::Lane kept[maxVoices];
    StepwiseOscillatorLanes::Lane keptSub[maxVoices];
    const int keptCount = inPlace ? standingCount : 0;
    const int keptSubs = subsHeld ? keptCount : 0;
    for (int j = 0; j < keptCount; ++j)
        kept[j] = saw.lane(standing[j]);
    for (int j = 0; j < keptSubs; ++j)
        keptSub[j] = subLanes->lane(standing[j]);
    const CrossRows cross = crossRowsBySlot();
    // VCO 2 rendered ahead gives every sub-sample's cross modulation source now (the last
    // sample's last output, then this sample's), so their powers of two run side by side.
    alignas(32) double powers[4][StepwiseOscillatorLanes::maxLanes];
    const bool powersAhead = inPlace && anyCrossMod && vco2Kind >= 0;
    if (powersAhead)
    {
        const float* sources[4] = {cross.last};
        for (int s = 1; s < subSamples; ++s)
            sources[s] = vcoOut + (s - 1) * SawLanes::maxLanes + row;
        StepwiseOscillatorLanes::crossPowers(sources, cross.amount, cross.count, subSamples, powers);
    }
    // Every sub-sample at once, the lanes' state in registers through them, where VCO 1 runs in
    // place beside its sub-oscillators and the cross modulation's sources are known ahead.
    const bool done =
        inPlace && (subsHeld || !subOn) && (!anyCrossMod || powersAhead) && renderStepwiseRun(cross, powers, stepped);
    // Else each sub-sample's VCO 1 (but those rendered ahead while the registers ran them) and
    // sub-oscillators.
    const int upTo = rowsAhead ? firstAhead * lanes : kinds * lanes;
    for (int s = 0; !done && s < subSamples; ++s)
        stepOscillators(s, cross, powersAhead ? powers[s] : nullptr, stepped, upTo);
    for (int j = 0; j < keptCount; ++j)
        saw.putLane(standing[j], kept[j]);
    for (int j = 0; j < keptSubs; ++j)
        subLanes->putLane(standing[j], keptSub[j]);
}

// The cross modulation's rows by slot: the lanes' own where lane l is slot l, else copies
// (amount 0 for the slots of no member).
inline __attribute__((always_inline)) SynthVoiceScheduler::CrossRows SynthVoiceScheduler::crossRowsBySlot() noexcept
{
    if (!anyCrossMod || slotOrder)
        return {crossTarget, crossMod, lastVco2, slotOrder ? lanes : slotEnd};
    std::fill_n(crossTargetOfSlot, maxVoices, 0.0);
    std::fill_n(crossModOfSlot, maxVoices, 0.0f);
    std::fill_n(lastVco2OfSlot, maxVoices, 0.0f);
    for (int l = 0; l < lanes; ++l)
    {
        crossTargetOfSlot[voiceIndex[l]] = crossTarget[l];
        crossModOfSlot[voiceIndex[l]] = crossMod[l];
        lastVco2OfSlot[voiceIndex[l]] = lastVco2[l];
    }
    return {crossTargetOfSlot, crossModOfSlot, lastVco2OfSlot, slotEnd};
}

// The sample's sub-samples at once through the registers, VCO 1 and its sub-oscillators in
// place; false, with nothing done, where the registers cannot take some lane's frequency.
inline __attribute__((always_inline)) bool
SynthVoiceScheduler::renderStepwiseRun(const CrossRows& rows, const double (*powers)[maxVoices], int stepped) noexcept
{
    const StepwiseOscillatorLanes::Cross cross {rows.target, rows.amount, powers, rows.count, rate};
    if (!subLanes->renderRun(kernels, *vcoLanes, vcoOut, subOut, stepped, subsHeld ? stepped : 0, subDivider,
                             subSamples, anyCrossMod ? &cross : nullptr))
        return false;
    // The control step reads the row whole at the next sample.
    if (vco2Kind >= 0)
    {
        const float* vco2 = vcoOut + (subSamples - 1) * SawLanes::maxLanes + SynthVoice::vcoRowStride;
        if (slotOrder)
            StepwiseOscillatorLanes::keepRow(lastVco2, vco2, lanes);
        else
            for (int l = 0; l < lanes; ++l)
                lastVco2[l] = vco2[voiceIndex[l]];
    }
    return true;
}

// Sub-sample s of VCO 1 (and, where the registers do not run, of the VCOs in lanes below `upTo`
// of vcoAt) and of the sub-oscillators; power: the cross modulation's powers, where worked out
// ahead.
inline __attribute__((always_inline)) void
SynthVoiceScheduler::stepOscillators(int s, const CrossRows& cross, const double* power, int stepped, int upTo) noexcept
{
    SawLanes& saw = *vcoLanes;
    const bool inPlace = resident && kinds > 0 && kind[0] == 0;
    double start[maxVoices];
    double increment[maxVoices];
    bool wrapped[maxVoices];
    float* out = vcoOut + s * SawLanes::maxLanes;
    // In place all at once; else (or where some lane's new frequency is one the registers
    // cannot take) lane by lane.
    if (anyCrossMod && !(inPlace && resident &&
                         StepwiseOscillatorLanes::crossModulate(kernels, saw, cross.target, cross.last, cross.amount,
                                                                cross.count, rate, power)))
        for (int l = 0; l < lanes; ++l)
            if (crossMod[l] > 0.0f)
                retune(l, 0, SynthVoiceSteps::crossModulated(crossTarget[l], lastVco2[l], crossMod[l]));
    if (inPlace && resident && (subsHeld || !subOn))
    {
        // The lanes write whole registers: a row of vcoOut has room for every lane.
        if (subsHeld)
            subLanes->render(kernels, saw, out, subOut + s * maxVoices, stepped, stepped, subDivider);
        else
            saw.render(kernels, out, 1, 0, stepped);
    }
    else if (inPlace)
    {
        for (int l = 0; l < lanes; ++l)
        {
            start[l] = saw.phase(vcoAt[l]);
            increment[l] = saw.increment(vcoAt[l]);
        }
        // The members' VCO 1 in place, the other slots of the row standing still (the
        // registers write whole: a row of vcoOut has room for every lane).
        saw.renderHeld(kernels, out, 1, 0, SynthVoice::vcoRowStride, stillVcos);
        // A lane's increment stays below a quarter cycle, so its phase falls only by wrapping.
        for (int l = 0; l < lanes; ++l)
            wrapped[l] = saw.phase(vcoAt[l]) < start[l];
    }
    else if (!resident)
    {
        // Each at width one.
        for (int l = 0; l < std::min(lanes, upTo); ++l)
        {
            start[l] = saw.phase(vcoAt[l]);
            out[vcoAt[l]] = voice[l]->renderVco(kind[0], false, 0.0, &wrapped[l], nullptr);
            increment[l] = saw.increment(vcoAt[l]);
        }
        for (int k = lanes; k < upTo; ++k)
            out[vcoAt[k]] = voice[k % lanes]->renderVco(kind[k / lanes], false, 0.0, nullptr, nullptr);
    }
    if (subOn && !subsHeld)
        for (int l = 0; l < lanes; ++l)
            subOut[s * maxVoices + voiceIndex[l]] = voice[l]->renderSub(subDivider, start[l], increment[l], wrapped[l]);
    if (vco2Kind >= 0)
        for (int l = 0; l < lanes; ++l)
        {
            lastVco2[l] = out[vcoAt[vco2Kind * lanes + l]];
            cross.last[voiceIndex[l]] = lastVco2[l];
        }
}

// What the voice keeps of its last sample for the steps that follow it on its own path.
void SynthVoiceScheduler::keepLastValues(int lane) noexcept
{
    SynthVoice& v = *voice[lane];
    const int s = subSamples - 1;
    // Straight to the voice's members: a small array written lane by lane and then read back
    // whole stalls on store forwarding, every lane of every run.
    float* last[3] = {&v.oscillators.lastVco1Output, &v.oscillators.lastVco2Output, &v.oscillators.lastVco3Output};
    for (int k = 0; k < 3; ++k)
        *last[k] = 0.0f;
    for (int q = 0; q < kinds; ++q)
        *last[kind[q]] = vcoOut[s * SawLanes::maxLanes + vcoAt[q * lanes + lane]];
    v.output.filterInputLast = filterIn[s * maxVoices + lane];
    v.output.preDriveLast = driveIn[driveRow][s * maxVoices + voiceIndex[lane]];
}

} // namespace VynDSP
