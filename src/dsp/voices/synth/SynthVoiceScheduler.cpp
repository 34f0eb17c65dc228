#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace VynDSP
{

namespace
{
inline bool ladderMode(LadderFilter::FilterMode mode) noexcept
{
    return mode != LadderFilter::FilterMode::LowPass12 && mode != LadderFilter::FilterMode::Notch;
}

#if defined(__SSE2__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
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

void cutoffLanesSse2(const float* exponent, const float* hz, const float* tolerance, const float* scale, float* cutoff,
                     int count) noexcept
{
    cutoffLanes<simd::Pack<float, 4>>(exponent, hz, tolerance, scale, cutoff, count);
}

// The same eight lanes to a register. Nothing from a shared header is defined in this region
// (what it uses is always inlined), so no AVX2 code can stand in for a baseline function.
#pragma GCC push_options
#pragma GCC target("avx2")
void cutoffLanesAvx2(const float* exponent, const float* hz, const float* tolerance, const float* scale, float* cutoff,
                     int count) noexcept
{
    cutoffLanes<simd::Pack<float, 8>>(exponent, hz, tolerance, scale, cutoff, count);
}
#pragma GCC pop_options

// And sixteen, where the processor has AVX-512: all lanes in one register.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq")
void cutoffLanesAvx512(const float* exponent, const float* hz, const float* tolerance, const float* scale,
                       float* cutoff, int count) noexcept
{
    cutoffLanes<simd::Pack<float, 16>>(exponent, hz, tolerance, scale, cutoff, count);
}
#pragma GCC pop_options
#pragma GCC diagnostic pop

using CutoffLanes = void (*)(const float*, const float*, const float*, const float*, float*, int) noexcept;

// The widest form this processor runs (the arrays hold maxVoices, so a register past the lanes
// in use is harmless).
CutoffLanes cutoffLanesFor(int lanes) noexcept
{
    if (voiceSimd() != VoiceSimd::avx2)
        return cutoffLanesSse2;
    return lanes > 8 && voiceSimdWide() ? cutoffLanesAvx512 : cutoffLanesAvx2;
}
#endif
} // namespace

void SynthVoiceScheduler::render(std::array<SynthVoice, maxVoices>& allVoices, const SynthParams& params,
                                 const SynthGliding* gliding, const float* pitchMultiplier, const float* pitchBend,
                                 int count, float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                                 bool (*sounding)[maxVoices]) noexcept
{
    this->voices = allVoices.data();
    SynthVoice* const voices = allVoices.data();
    // The plain voices run as a group through the whole piece; the others sample by sample.
    // The voices do not hear each other, so the two can run one after the other.
    bool inGroup[maxVoices] {};
    renderGroup(params, gliding, pitchMultiplier, pitchBend, count, inGroup, voiceOut, sounding);
    // A voice silent now stays silent through the piece (no note event falls inside it).
    bool skip[maxVoices];
    bool anyOther = false;
    std::memset(sideOut, 0, sizeof(float) * maxVoices * static_cast<size_t>(count));
    for (int v = 0; v < maxVoices; ++v)
    {
        skip[v] = inGroup[v] || !voices[v].isSounding();
        anyOther = anyOther || !skip[v];
        if (inGroup[v])
            continue;
        for (int i = 0; i < count; ++i)
        {
            sounding[i][v] = false;
            voiceOut[i][v] = 0.0f;
        }
    }
    if (anyOther)
    {
        SynthParams local;
        if (gliding != nullptr)
            local = params;
        holdOtherOutputs(skip);
        for (int i = 0; i < count; ++i)
        {
            if (gliding != nullptr)
                gliding[i].applyTo(local);
            renderSample(gliding != nullptr ? local : params, pitchMultiplier[i], pitchBend[i], skip, voiceOut[i],
                         sounding[i], sideOut[i]);
        }
        releaseOtherOutputs();
    }
}

// The plain voices (see SynthVoiceSteps::takesGroupPath) through the whole piece, their VCOs, shared
// filters and output stages held in lanes throughout.
void SynthVoiceScheduler::renderGroup(const SynthParams& settings, const SynthGliding* gliding,
                                      const float* pitchMultiplier, const float* pitchBend, int count, bool* inGroup,
                                      float (*voiceOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    lanesKept = handedBack;
    handedBack = false;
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
    // Lanes kept from the last piece: the choice below reads the voices' VCOs, which the lanes
    // hold newer, for what only the lanes can tell.
    if (carried && !keptSawsInRange())
        release();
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
            if (!ladderMode(mode) || (dual && !ladderMode(mode2)))
            {
                if (carried)
                    release();
                return;
            }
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
        PolyBLEPOscillator* own[3] = {&candidate.oscillators.vco1, &candidate.oscillators.vco2,
                                      &candidate.oscillators.vco3};
        bool lanesTake = true;
        for (int k = 0; k < 3; ++k)
            lanesTake = lanesTake && (!live[k] || takesSawLanes(*own[k]));
        if (!lanesTake)
            continue;
        voice[lanes] = &candidate;
        voiceIndex[lanes++] = v;
        inGroup[v] = true;
    }
    // Kept lanes go back before anything else reads or writes their voices, unless this piece
    // runs the same group on them.
    if (carried && !keptGroupMatches())
        release();
    if (lanes == 0)
        return;
    // Each member sounds through the piece, or up to the sample where its note ends (below). Its
    // samples reach voiceOut as the lanes hand them over; a note that ends leaves zeros from its
    // last sample on.
    const auto allVoices = [this] { return lanes == maxVoices && voiceIndex[maxVoices - 1] == maxVoices - 1; };
    if (allVoices())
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
    envelopes.gather(voice, lanes, true);

    // Voices whose envelopes rest run their control ahead through the whole chunk; the others
    // sample by sample, their envelopes side by side. A note that ends leaves the group before
    // that sample's audio: the lanes give their state back first, so that the voice is cleared
    // for good.
    bool anyStepped = false;
    unsigned aheadLanes = 0;
    unsigned aheadEnded = 0;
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
    // After the control run ahead, which the lanes then hold as it left the voices.
    control.gather(voice, lanes);
    // The lanes' samples, row i for sample i, go to voiceOut at the end (or as lanes leave): read
    // back at once, a row just written whole would wait on its stores.
    alignas(64) float out[maxChunk][maxVoices];
    // The lanes' samples of rows from..to - 1 to voiceOut.
    const auto handOver = [&](int from, int to)
    {
        if (allVoices())
        {
            for (int i = from; i < to; ++i)
                std::memcpy(voiceOut[i], out[i], sizeof(out[i]));
            return;
        }
        for (int i = from; i < to; ++i)
            for (int l = 0; l < lanes; ++l)
                voiceOut[i][voiceIndex[l]] = out[i][l];
    };
    int written = 0; // the samples already in voiceOut
    // A lane's pitch step writes every field its retunes read.
    SynthVoice::GroupStep step;
    for (int i = 0; i < count; ++i)
    {
        if (gliding != nullptr)
            gliding[i].applyTo(*glided);
        // The control of the lanes that step goes to the lanes as soon as it is worked out. A
        // note that ends leaves afterwards: what the lanes took for the others goes back to the
        // voices with them and is taken in again, so it counts as if set after the ended lanes left.
        const unsigned ended = anyStepped ? envelopes.step() : 0u;
        if (anyStepped)
        {
            const unsigned skip = ended | aheadLanes;
            control.stepLfos(voice, params, skip);
            GroupControlLanes::Step lanesStep;
            lanesStep.e[0] = envelopes.out[0];
            lanesStep.e[1] = envelopes.out[1];
            lanesStep.g[0] = envelopes.out[3];
            lanesStep.g[1] = envelopes.out[4];
            lanesStep.fmSource = lastVco2;
            lanesStep.gain[0] = gain;
            lanesStep.gain[1] = gain2;
            lanesStep.amp[0] = amp;
            lanesStep.amp[1] = amp2;
            control.step(voice, params, pitchMultiplier[i], pitchBend[i], dual, skip, lanesStep);
            queueRows(0, lanesStep.coefficients[0], control.exponent[0], control.resonance[0]);
            queueRows(1, lanesStep.coefficients[1], control.exponent[1], control.resonance[1]);
            for (unsigned bits = lanesStep.pitchDue; bits != 0u; bits &= bits - 1u)
            {
                const int l = __builtin_ctz(bits);
                control.pitch(*voice[l], l, step);
                applyPitch(l, step);
            }
        }
        // The lanes whose note ends before this sample's audio: those stepped whose envelopes
        // just ended, and at the first sample those whose control run ahead found the note over.
        const unsigned gone = (ended & ~aheadLanes) | (i == 0 ? aheadEnded : 0u);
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
        if (gone != 0u)
        {
            output.flush();
            handOver(written, i);
            written = i;
            const bool wasResident = resident;
            envelopes.scatter(voice);
            control.scatter(voice);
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
            envelopes.gather(voice, lanes);
            control.gather(voice, lanes);
        }
        if (lanes == 0)
            return;

        driveRow = i;
        renderAudio(out[i]);
    }
    output.flush();
    handOver(written, count);
    envelopes.scatter(voice);
    control.scatter(voice);
    // Lanes that ran to the end hold what they hand back; else the voices' objects ran on alone.
    handedBack = resident;
    if (keepAcross && resident && output.resumable())
    {
        // Kept for the next piece: what a scatter would write stays in the lanes.
        flushCoefficients();
        carried = true;
        held.lanes = lanes;
        std::copy_n(voice, lanes, held.voice);
        held.kinds = kinds;
        held.subSamples = subSamples;
        held.mode = mode;
        held.mode2 = mode2;
        held.dual = dual;
        held.thermal = thermal;
        held.rate = rate;
        std::copy_n(live, 3, held.live);
        held.subOn = subOn;
        held.subDivider = subDivider;
        held.simd = voiceSimdKernel();
    }
    else
    {
        scatter();
    }
    for (int l = 0; l < lanes; ++l)
        keepLastValues(l);
}

void SynthVoiceScheduler::buildLanes() noexcept
{
    for (int l = 0; l < lanes; ++l)
    {
        SynthVoice& v = *voice[l];
        PolyBLEPOscillator* own[3] = {&v.oscillators.vco1, &v.oscillators.vco2, &v.oscillators.vco3};
        for (int q = 0; q < kinds; ++q)
            vcos[q * lanes + l] = own[kind[q]];
        filters[l] = &v.filters.filter1;
        filters2[l] = &v.filters.filter2;
        norm[l] = v.oscillators.oscillatorNorm;
        velocity[l] = v.note.velocity;
        cutoffHz[0][l] = v.filters.cutoffHz[0];
        cutoffHz[1][l] = v.filters.cutoffHz[1];
        cutoffTolerance[l] = v.filters.cutoffTolerance;
        cutoffScale[l] = v.group.cutoffScale;
    }
}

void SynthVoiceScheduler::gather() noexcept
{
    // Lanes the last piece kept for this same group run on as they stand.
    if (carried)
    {
        if (saw.holds(vcos, kinds * lanes) && output.resume(voice, lanes))
        {
            carried = false;
            lanesKept = false;
            return;
        }
        release();
    }
    // Only the piece's first gather can find the lanes as the last piece left them.
    const bool kept = lanesKept;
    lanesKept = false;
    if (!(kept && saw.holds(vcos, kinds * lanes)))
        saw.gather(vcos, kinds * lanes);
    // The sub-oscillators follow VCO 1, which is then kind 0.
    subsHeld = subOn && kinds > 0 && kind[0] == 0 && stepwise.gather(voice, lanes, subDivider);
    ladder.gather(filters, lanes);
    if (dual)
        ladder2.gather(filters2, lanes);
    if (!(kept && output.resume(voice, lanes)))
        output.gather(voice, lanes);
    resident = true;
}

void SynthVoiceScheduler::scatter() noexcept
{
    if (!resident)
        return;
    flushCoefficients();
    saw.scatter();
    if (subsHeld)
        stepwise.scatter();
    subsHeld = false;
    ladder.scatter(filters);
    if (dual)
        ladder2.scatter(filters2);
    output.scatter();
    resident = false;
}

void SynthVoiceScheduler::release() noexcept
{
    carried = false;
    // What scatter writes, to the held group's voices (the members may describe another by now).
    saw.scatter();
    if (subsHeld)
        stepwise.scatter();
    subsHeld = false;
    LadderFilter* held1[maxVoices];
    LadderFilter* held2[maxVoices];
    for (int l = 0; l < held.lanes; ++l)
    {
        held1[l] = &held.voice[l]->filters.filter1;
        held2[l] = &held.voice[l]->filters.filter2;
    }
    ladder.scatter(held1);
    if (held.dual)
        ladder2.scatter(held2);
    output.scatter();
    resident = false;
}

bool SynthVoiceScheduler::keptGroupMatches() const noexcept
{
    if (lanes != held.lanes || subSamples != held.subSamples || mode != held.mode || dual != held.dual ||
        (dual && mode2 != held.mode2) || !(thermal == held.thermal) || !(rate == held.rate) || subOn != held.subOn ||
        (subOn && subDivider != held.subDivider) || voiceSimdKernel() != held.simd)
        return false;
    for (int k = 0; k < 3; ++k)
        if (live[k] != held.live[k])
            return false;
    for (int l = 0; l < lanes; ++l)
        if (voice[l] != held.voice[l])
            return false;
    return true;
}

bool SynthVoiceScheduler::keptSawsInRange() const noexcept
{
    // takesSawLanes's range tests on the bits, for the lanes' phase and increment.
    constexpr uint64_t oneBits = 0x3ff0000000000000u;
    constexpr uint64_t quarterBits = 0x3fd0000000000000u;
    bool inRange = true;
    for (int l = 0; l < held.kinds * held.lanes; ++l)
        inRange = inRange & (std::bit_cast<uint64_t>(saw.phase(l)) < oneBits) &
                  (std::bit_cast<uint64_t>(saw.increment(l)) - 1u < quarterBits - 1u);
    return inRange;
}

void SynthVoiceScheduler::applyPitch(int lane, const SynthVoice::GroupStep& step) noexcept
{
    if (crossMod[lane] > 0.0f)
        crossTarget[lane] = step.target[0];
    for (int k = 0; k < 3; ++k)
        if (step.retune[k])
            retune(lane, k, step.target[k]);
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
        queueCoefficients(path, path == 0 ? *filters[l] : *filters2[l], l, exponent[l], resonance[l]);
    }
}

void SynthVoiceScheduler::setCoefficients(int lane, float exponent, float resonance) noexcept
{
    queueCoefficients(0, *filters[lane], lane, exponent, resonance);
}

void SynthVoiceScheduler::setCoefficients2(int lane, float exponent, float resonance) noexcept
{
    queueCoefficients(1, *filters2[lane], lane, exponent, resonance);
}

// Held filters gather a sample's coefficients and work them out for all lanes at once; a filter
// that is not held works out its own at once.
void SynthVoiceScheduler::queueCoefficients(int path, LadderFilter& filter, int lane, float exponent,
                                            float resonance) noexcept
{
    if (!resident)
    {
        filter.prepareCoefficients(SynthVoiceSteps::cutoffFromExponent(exponent, cutoffHz[path][lane],
                                                                       cutoffTolerance[lane], cutoffScale[lane]),
                                   resonance, thermal, 8);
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
    LadderLanes* held[2] = {&ladder, &ladder2};
    for (int path = 0; path < 2; ++path)
        if (pending[path] != 0)
        {
#if defined(__SSE2__)
            cutoffLanesFor(lanes)(pendingExponent[path], cutoffHz[path], cutoffTolerance, cutoffScale,
                                  pendingCutoff[path], lanes);
#else
            for (int l = 0; l < lanes; ++l)
                pendingCutoff[path][l] = SynthVoiceSteps::cutoffFromExponent(
                    pendingExponent[path][l], cutoffHz[path][l], cutoffTolerance[l], cutoffScale[l]);
#endif
            held[path]->prepareCoefficients(pendingCutoff[path], pendingResonance[path], pending[path], thermal);
            pending[path] = 0;
        }
}

void SynthVoiceScheduler::retune(int lane, int vco, double target) noexcept
{
    int q = 0;
    while (q < kinds && kind[q] != vco)
        ++q;
    if (q == kinds)
        return;
    const int at = q * lanes + lane;
    if (resident)
    {
        if (setHeldFrequency(saw, at, target, rate))
            return;
        // Too high for the lanes: the rest of the chunk runs on the voices' own objects.
        scatter();
    }
    setOscillatorFrequency(*vcos[at], target, rate);
}

void SynthVoiceScheduler::renderAudio(float* out) noexcept
{
    flushCoefficients();
    const int vcoCount = kinds * lanes;
    constexpr int vcoStride = SawLanes::maxLanes;
    if (subOn || anyCrossMod)
    {
        renderOscillatorsStepwise();
    }
    else if (resident)
    {
        saw.render(vcoOut, subSamples);
    }
    else
    {
        float buffer[3 * maxVoices][4];
        float* to[3 * maxVoices] {};
        for (int k = 0; k < vcoCount; ++k)
            to[k] = buffer[k];
        renderOscillatorsFree(vcos, to, vcoCount, subSamples);
        for (int k = 0; k < vcoCount; ++k)
            for (int s = 0; s < subSamples; ++s)
                vcoOut[s * vcoStride + k] = buffer[k][s];
    }
    if (!(subOn || anyCrossMod) && vco2Kind >= 0)
        for (int l = 0; l < lanes; ++l)
            lastVco2[l] = vcoOut[(subSamples - 1) * vcoStride + vco2Kind * lanes + l];

    // The shared filter's input straight from the VCOs (what does not sound adds nothing, and a
    // sum that starts at +0 is never -0, so leaving out an added zero changes nothing). Each
    // lane's sum in one pass; with every lane in use the loops run a fixed count, straight in
    // registers rather than through calls that copy and clear rows.
    const auto mixInputs = [this](int n)
    {
        for (int s = 0; s < subSamples; ++s)
        {
            const float* o[3] = {vcoOut, vcoOut, vcoOut};
            for (int q = 0; q < kinds; ++q)
                o[kind[q]] = vcoOut + s * vcoStride + q * lanes;
            const float* sub = subOut + s * maxVoices;
            float* x = filterIn + s * maxVoices;
            for (int l = 0; l < n; ++l)
            {
                float sum = subOn ? sub[l] : 0.0f;
                if (add[0])
                    sum += o[0][l];
                if (add[1])
                    sum += 0.95f * o[1][l];
                if (add[2])
                    sum += 0.95f * o[2][l];
                x[l] = sum;
            }
            if (dual)
            {
                float* x2 = filterIn2 + s * maxVoices;
                int l = 0;
#if defined(__SSE2__)
                // Four at a time: the compiler cannot tell the row from VCO 2's and leaves this
                // loop a value at a time.
                for (; l + 4 <= n; l += 4)
                    _mm_storeu_ps(x2 + l, _mm_mul_ps(_mm_set1_ps(0.95f), _mm_loadu_ps(o[1] + l)));
#endif
                for (; l < n; ++l)
                    x2[l] = 0.95f * o[1][l];
            }
        }
    };
    if (lanes == maxVoices)
        mixInputs(maxVoices);
    else
        mixInputs(lanes);

    // Path 1's and path 2's filters in one pass where the lanes hold both: their chains overlap.
    if (!(dual && resident &&
          LadderLanes::processPair(ladder, ladder2, filterIn, filterIn2, filterOut, filterOut2, subSamples, mode, mode2,
                                   thermal)))
    {
        runLadders(ladder, filters, mode, filterIn, filterOut);
        if (dual)
            runLadders(ladder2, filters2, mode2, filterIn2, filterOut2);
    }

    // The VCA before the drive (in the voice's own order of operations for each form); the held
    // lanes work it out in their own registers and queue the sample: its row of driveIn and `out`
    // stay as they are until the lanes flush.
    float* const drive = driveIn[driveRow];
    if (resident)
    {
        const VoiceOutputLanes::Vca vca {drive, filterOut, dual ? filterOut2 : nullptr, gain, amp, gain2, amp2,
                                         norm,  velocity};
        output.queue(vca, out);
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
                x[l] = h * norm[l] * velocity[l];
            }
        }
        else
        {
            for (int l = 0; l < lanes; ++l)
                x[l] = y[l] * amp[l] * gain[l] * norm[l] * velocity[l];
        }
    }

    for (int l = 0; l < lanes; ++l)
        for (int s = 0; s < subSamples; ++s)
            voice[l]->inFlight.driveIn[s] = drive[s * maxVoices + l];
    shapeDriveLanes(voice, lanes);
    completeSampleLanes(voice, lanes, out);
}

// The filters of one path across the lanes: in their lanes while the lanes hold them, else on
// the voices' own filters.
void SynthVoiceScheduler::runLadders(LadderLanes& held, LadderFilter* const* own, LadderFilter::FilterMode filterMode,
                                     const float* in, float* out) noexcept
{
    if (resident && held.process(in, out, subSamples, filterMode, thermal))
        return;
    float from[maxVoices][4], result[maxVoices][4];
    const float* source[maxVoices] {};
    float* to[maxVoices] {};
    for (int l = 0; l < lanes; ++l)
    {
        source[l] = from[l];
        to[l] = result[l];
        for (int s = 0; s < subSamples; ++s)
            from[l][s] = in[s * maxVoices + l];
    }
    if (!LadderFilter::processLanes(own, lanes, source, to, subSamples, filterMode, thermal))
        for (int l = 0; l < lanes; ++l)
            own[l]->processSubSamples(source[l], to[l], subSamples, filterMode, thermal);
    for (int l = 0; l < lanes; ++l)
        for (int s = 0; s < subSamples; ++s)
            out[s * maxVoices + l] = result[l][s];
}

// The VCOs one sub-sample at a time: before each, VCO 1 takes the frequency that VCO 2's last
// output moves it to where it is cross-modulated; after each the sub-oscillators follow VCO 1's
// phase at the start of the sub-sample and whether it wrapped in it. VCO 1 is kind 0 here (it
// renders whenever the sub-oscillator or cross modulation runs), so VCO lane l is voice l's
// VCO 1.
void SynthVoiceScheduler::renderOscillatorsStepwise() noexcept
{
    const int vcoCount = kinds * lanes;
    constexpr int vcoStride = SawLanes::maxLanes;
    // The other VCOs neither hear the cross modulation nor clock the sub-oscillators: those in
    // registers of their own run the whole sample at once, and the steps below take the rest.
    int stepped = vcoCount;
    if (resident && kinds > 1 && kind[0] == 0)
    {
        const int ownRegisters = (lanes + 7) & ~7;
        if (ownRegisters < vcoCount)
        {
            saw.render(vcoOut, subSamples, ownRegisters, vcoCount);
            stepped = ownRegisters;
        }
    }
    // VCO 2 rendered ahead gives every sub-sample's cross modulation source now (the last
    // sample's last output, then this sample's), so their powers of two run side by side.
    alignas(32) double powers[4][StepwiseOscillatorLanes::maxLanes];
    const bool powersAhead = anyCrossMod && vco2Kind >= 0 && vco2Kind * lanes >= stepped && stepped < vcoCount;
    if (powersAhead)
    {
        const float* sources[4] = {lastVco2};
        for (int s = 1; s < subSamples; ++s)
            sources[s] = vcoOut + (s - 1) * vcoStride + vco2Kind * lanes;
        StepwiseOscillatorLanes::crossPowers(sources, crossMod, lanes, subSamples, powers);
    }
    // Every sub-sample at once, the lanes' state in registers through them, where the lanes hold
    // VCO 1 and its sub-oscillators and the cross modulation's sources are known ahead.
    const bool vco1Lanes = resident && kinds > 0 && kind[0] == 0;
    if (vco1Lanes && (subsHeld || !subOn) && (!anyCrossMod || powersAhead))
    {
        const StepwiseOscillatorLanes::Cross cross {crossTarget, crossMod, powers, lanes, rate};
        if (stepwise.renderRun(saw, vcoOut, subOut, stepped, subSamples, anyCrossMod ? &cross : nullptr))
        {
            // The control step reads the row whole at the next sample.
            if (vco2Kind >= 0)
                StepwiseOscillatorLanes::keepRow(lastVco2, vcoOut + (subSamples - 1) * vcoStride + vco2Kind * lanes,
                                                 lanes);
            return;
        }
    }
    for (int s = 0; s < subSamples; ++s)
    {
        double start[maxVoices];
        double increment[maxVoices];
        bool wrapped[maxVoices];
        float* out = vcoOut + s * vcoStride;
        // In the lanes all at once while they hold VCO 1; else (or where some lane's new
        // frequency is one the lanes cannot take) lane by lane.
        const bool vco1Held = resident && kinds > 0 && kind[0] == 0;
        if (anyCrossMod &&
            !(vco1Held && StepwiseOscillatorLanes::crossModulate(saw, crossTarget, lastVco2, crossMod, lanes, rate,
                                                                 powersAhead ? powers[s] : nullptr)))
            for (int l = 0; l < lanes; ++l)
                if (crossMod[l] > 0.0f)
                    retune(l, 0, SynthVoiceSteps::crossModulated(crossTarget[l], lastVco2[l], crossMod[l]));
        if (resident && kinds > 0 && kind[0] == 0 && (subsHeld || !subOn))
        {
            // The lanes write whole registers: a row of vcoOut has room for every lane.
            if (subsHeld)
                stepwise.render(saw, out, subOut + s * maxVoices, stepped);
            else
                saw.render(out, 1, 0, stepped);
        }
        else if (resident)
        {
            for (int l = 0; l < lanes; ++l)
            {
                start[l] = saw.phase(l);
                increment[l] = saw.increment(l);
            }
            // The lanes write whole registers: room for every lane up to the last one's register.
            alignas(64) float one[SawLanes::maxLanes];
            saw.render(one, 1, 0, stepped);
            for (int k = 0; k < stepped; ++k)
                out[k] = one[k];
            // A lane's increment stays below a quarter cycle, so its phase falls only by wrapping.
            for (int l = 0; l < lanes; ++l)
                wrapped[l] = saw.phase(l) < start[l];
        }
        else
        {
            for (int l = 0; l < lanes; ++l)
            {
                start[l] = vcos[l]->phase;
                out[l] = vcos[l]->render(false, 0.0, &wrapped[l], nullptr);
                increment[l] = vcos[l]->phaseIncrement;
            }
            // Those rendered ahead while the lanes held them are done for the sample.
            for (int k = lanes; k < stepped; ++k)
                out[k] = vcos[k]->render(false, 0.0, nullptr, nullptr);
        }
        if (subOn && !subsHeld)
            for (int l = 0; l < lanes; ++l)
                subOut[s * maxVoices + l] =
                    SynthVoiceSteps::renderSub(voice[l]->oscillators, subDivider, start[l], increment[l], wrapped[l]);
        if (vco2Kind >= 0)
            for (int l = 0; l < lanes; ++l)
                lastVco2[l] = out[vco2Kind * lanes + l];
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
        *last[kind[q]] = vcoOut[s * SawLanes::maxLanes + q * lanes + lane];
    v.output.filterInputLast = filterIn[s * maxVoices + lane];
    v.output.preDriveLast = driveIn[driveRow][s * maxVoices + lane];
}

// The oscillators of every voice that beginControl left pending: the VCOs of the voices whose
// VCOs run free (see SynthVoice::OscillatorStep) side by side, whichever VCO they are; the others
// voice by voice. A free VCO that the lanes do not take renders on its own as it is met.
void SynthVoiceScheduler::renderVoiceOscillators(const SynthParams& params, const bool* pending) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    // The held VCOs of the other voices (see holdOtherOutputs) first: their new frequencies go
    // to the lanes, and the lanes render them.
    bool heldVoice[maxVoices] {};
    if (otherSawState == SawHold::unset)
        holdOtherSaws(pending);
    if (otherSawState == SawHold::held)
    {
        for (int j = 0; j < otherSawCount; ++j)
        {
            SynthVoice& voice = voices[otherSawVoice[j]];
            const auto& step = voice.oscillatorStep;
            const int k = otherSawVco[j];
            if (!step.retune[k])
                continue;
            if (otherSawState == SawHold::held)
            {
                if (setHeldFrequency(otherSaw, j, step.target[k], step.rate))
                    continue;
                // Too high for the lanes: the VCOs go back to their voices for the piece.
                otherSaw.scatter();
                otherSawState = SawHold::off;
            }
            PolyBLEPOscillator* own[3] = {&voice.oscillators.vco1, &voice.oscillators.vco2, &voice.oscillators.vco3};
            setOscillatorFrequency(*own[k], step.target[k], step.rate);
        }
    }
    if (otherSawState == SawHold::held)
    {
        alignas(32) float out[4 * SawLanes::maxLanes];
        const int subSamples = voices[otherSawVoice[0]].inFlight.subSamples;
        otherSaw.render(out, subSamples);
        for (int j = 0; j < otherSawCount; ++j)
        {
            const int v = otherSawVoice[j];
            auto& step = voices[v].oscillatorStep;
            for (int i = 0; i < subSamples; ++i)
                step.vcoOut[otherSawVco[j]][i] = out[i * SawLanes::maxLanes + j];
            heldVoice[v] = true;
        }
    }

    PolyBLEPOscillator* vcos[3 * maxVoices];
    float* vcoOut[3 * maxVoices];
    int vcoCount = 0;
    SynthVoice* freeVoices[maxVoices];
    int freeCount = 0;
    int subSamples = 0;
    for (int v = 0; v < maxVoices; ++v)
    {
        if (!pending[v])
            continue;
        auto& voice = voices[v];
        auto& step = voice.oscillatorStep;
        if (heldVoice[v])
        {
            freeVoices[freeCount++] = &voice;
            continue;
        }
        const int voiceSubSamples = voice.inFlight.subSamples;
        if (!step.free || (vcoCount > 0 && voiceSubSamples != subSamples))
        {
            SynthVoiceSteps::renderOscillators(voice, params);
            continue;
        }
        SynthVoiceSteps::applyRetunes(voice);
        subSamples = voiceSubSamples;
        freeVoices[freeCount++] = &voice;
        auto add = [&](PolyBLEPOscillator& osc, float* out)
        {
            vcos[vcoCount] = &osc;
            vcoOut[vcoCount++] = out;
        };
        if (step.vco1Renders)
            add(voice.oscillators.vco1, step.vcoOut[0]);
        if (step.vco2Live)
            add(voice.oscillators.vco2, step.vcoOut[1]);
        if (step.vco3Live)
            add(voice.oscillators.vco3, step.vcoOut[2]);
    }
    if (vcoCount > 0)
        renderOscillatorsFree(vcos, vcoOut, vcoCount, subSamples);
    for (int j = 0; j < freeCount; ++j)
        SynthVoiceSteps::takeFreeOscillators(*freeVoices[j], params);
}

// The VCOs of the free-running voices among the held ones (holdOtherOutputs), as this sample
// finds them, in order: voice and VCO of each lane.
void SynthVoiceScheduler::otherSawList(const bool* pending, int* voiceOf, int* vcoOf, int& count) const noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    count = 0;
    for (int j = 0; j < otherCount; ++j)
    {
        const int v = otherIndex[j];
        const auto& voice = voices[v];
        const auto& step = voice.oscillatorStep;
        if (!pending[v] || !step.free)
            continue;
        const bool live[3] = {step.vco1Renders, step.vco2Live, step.vco3Live};
        for (int k = 0; k < 3; ++k)
            if (live[k])
            {
                voiceOf[count] = v;
                vcoOf[count++] = k;
            }
    }
}

void SynthVoiceScheduler::holdOtherSaws(const bool* pending) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    otherSawState = SawHold::off;
    if (otherCount == 0)
        return;
    otherSawList(pending, otherSawVoice, otherSawVco, otherSawCount);
    if (otherSawCount == 0)
        return;
    PolyBLEPOscillator* vcos[SawLanes::maxLanes];
    for (int j = 0; j < otherSawCount; ++j)
    {
        SynthVoice& voice = voices[otherSawVoice[j]];
        PolyBLEPOscillator* own[3] = {&voice.oscillators.vco1, &voice.oscillators.vco2, &voice.oscillators.vco3};
        vcos[j] = own[otherSawVco[j]];
    }
    // This sample's new frequencies first, on the VCOs themselves.
    for (int j = 0; j < otherSawCount; ++j)
        if (j == 0 || otherSawVoice[j] != otherSawVoice[j - 1])
            SynthVoiceSteps::applyRetunes(voices[otherSawVoice[j]]);
    for (int j = 0; j < otherSawCount; ++j)
        if (!takesSawLanes(*vcos[j]))
            return;
    // The retunes are done: the lanes must not set them again.
    for (int j = 0; j < otherSawCount; ++j)
        voices[otherSawVoice[j]].oscillatorStep.retune[otherSawVco[j]] = false;
    otherSaw.gather(vcos, otherSawCount);
    otherSawState = SawHold::held;
}

// Whether the held VCOs are still exactly the free-running ones of this sample.
bool SynthVoiceScheduler::otherSawsStillHeld(const bool* pending) const noexcept
{
    int voiceOf[SawLanes::maxLanes], vcoOf[SawLanes::maxLanes], count = 0;
    otherSawList(pending, voiceOf, vcoOf, count);
    if (count != otherSawCount)
        return false;
    for (int j = 0; j < count; ++j)
        if (voiceOf[j] != otherSawVoice[j] || vcoOf[j] != otherSawVco[j])
            return false;
    return true;
}

// The output stages of the analog voices outside the group that share the first one's
// sub-sample count go into lanes for the piece; each is taken out again as soon as the voices
// running stop being exactly those (a note ends, or stops running).
void SynthVoiceScheduler::holdOtherOutputs(const bool* skip) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    otherCount = 0;
    int subSamples = 0;
    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[v];
        // A voice whose rate switches at its next sample clears its decimators then: not held.
        if (skip[v] || voice.keyEngine != 0 || voice.plan.oversamplingIndex != voice.oversamplingIndex)
            continue;
        if (otherCount > 0 && voice.oversamplingFactor() != subSamples)
            continue;
        subSamples = voice.oversamplingFactor();
        otherVoice[otherCount] = &voice;
        otherIndex[otherCount++] = v;
    }
    otherSawState = SawHold::unset; // the VCOs are taken at the piece's first sample
    if (otherCount == 0)
        return;
    for (int j = 0; j < otherCount; ++j)
        otherVoice[j]->inFlight.subSamples = subSamples;
    otherOutput.gather(otherVoice, otherCount);
    otherHeld = true;
}

void SynthVoiceScheduler::releaseOtherOutputs() noexcept
{
    if (otherHeld)
        otherOutput.scatter();
    otherHeld = false;
    if (otherSawState == SawHold::held)
        otherSaw.scatter();
    otherSawState = SawHold::off;
    otherCount = 0;
}

// One sample of the voices outside the group (skip[v] marks the group's): the voices side by
// side in steps (see SynthVoiceSteps::beginSample): each voice's control and oscillators, then the
// filters and the drive shapers of all voices together in SIMD lanes, then each voice's
// decimation. Every voice's sample is bit for bit what its own process call would give.
void SynthVoiceScheduler::renderSample(const SynthParams& params, float pitchMultiplier, float pitchBend,
                                       const bool* skip, float* voiceOut, bool* sounding, float* sideOut) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    bool pending[maxVoices];
    bool anyPending = false;
    uint32_t pathsInUse = 0; // bit per filter path some pending voice runs
    for (int v = 0; v < maxVoices; ++v)
    {
        pending[v] = false;
        if (skip[v])
            continue;
        auto& voice = voices[v];
        sounding[v] = voice.isSounding();
        voiceOut[v] = 0.0f;
        pending[v] =
            sounding[v] && SynthVoiceSteps::beginControl(voice, params, pitchMultiplier, pitchBend, voiceOut[v]);
        sideOut[v] = voice.output.sideOutput;
        if (pending[v])
        {
            anyPending = true;
            pathsInUse |= voice.inFlight.pathMask;
        }
    }
    // The held lanes go back to their voices when the voices running are no longer the ones
    // they hold (a note that ended stops running), before the ended notes are cleared.
    bool held = otherHeld;
    for (int j = 0; j < otherCount && held; ++j)
        held = pending[otherIndex[j]];
    if (otherHeld && !held)
    {
        otherOutput.scatter();
        otherHeld = false;
    }
    if (otherSawState == SawHold::held && !otherSawsStillHeld(pending))
    {
        otherSaw.scatter();
        otherSawState = SawHold::off;
    }
    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[v];
        if (!skip[v] && voice.endPending)
        {
            voice.endPending = false;
            voice.clearToSilence();
        }
    }
    if (!anyPending)
        return;
    renderVoiceOscillators(params, pending);
    // Filters of each path, side by side in SIMD lanes where their settings agree.
    for (int path = 0; path < 3; ++path)
    {
        if ((pathsInUse & (1u << path)) == 0)
            continue;
        SynthVoice* members[LadderFilter::maxLanes];
        LadderFilter* filters[LadderFilter::maxLanes];
        const float* inputs[LadderFilter::maxLanes];
        float* outputs[LadderFilter::maxLanes];
        int count = 0;
        auto flush = [&]()
        {
            if (count == 0)
                return;
            const auto& lead = members[0]->inFlight;
            if (!LadderFilter::processLanes(filters, count, inputs, outputs, lead.subSamples, lead.modes[path],
                                            lead.thermal))
                for (int j = 0; j < count; ++j)
                    SynthVoiceSteps::runFilter(*members[j], path);
            count = 0;
        };
        for (int v = 0; v < maxVoices; ++v)
        {
            if (!pending[v])
                continue;
            auto& voice = voices[v];
            auto& work = voice.inFlight;
            if (!work.runPath[path])
                continue;
            if (count > 0)
            {
                const auto& lead = members[0]->inFlight;
                if (work.subSamples != lead.subSamples || work.modes[path] != lead.modes[path] ||
                    !(work.thermal == lead.thermal))
                {
                    SynthVoiceSteps::runFilter(voice, path);
                    continue;
                }
            }
            members[count] = &voice;
            filters[count] = &SynthVoiceSteps::pathFilter(voice, path);
            inputs[count] = work.filterIn[path];
            outputs[count] = work.filterOut[path];
            if (++count == LadderFilter::maxLanes)
                flush();
        }
        flush();
    }
    // Then the drive shapers, side by side for the voices that share a sub-sample count,
    // and the decimators likewise: in the held lanes while they hold the voices running.
    if (otherHeld)
    {
        alignas(32) float driveIn[4 * VoiceOutputLanes::maxLanes] {};
        float out[VoiceOutputLanes::maxLanes];
        const int subSamples = otherVoice[0]->inFlight.subSamples;
        for (int j = 0; j < otherCount; ++j)
        {
            SynthVoice& voice = *otherVoice[j];
            SynthVoiceSteps::prepareDrive(voice);
            for (int k = 0; k < subSamples; ++k)
                driveIn[k * VoiceOutputLanes::maxLanes + j] = voice.inFlight.driveIn[k];
        }
        otherOutput.process(driveIn, out);
        bool inLanes[maxVoices] {};
        for (int j = 0; j < otherCount; ++j)
        {
            voiceOut[otherIndex[j]] = out[j];
            inLanes[otherIndex[j]] = true;
        }
        for (int v = 0; v < maxVoices; ++v)
        {
            if (!pending[v] || inLanes[v])
                continue;
            auto& voice = voices[v];
            SynthVoiceSteps::prepareDrive(voice);
            SynthVoiceSteps::shapeDrive(voice);
            voiceOut[v] = SynthVoiceSteps::completeSample(voice);
        }
        return;
    }
    SynthVoice* driven[maxVoices];
    int drivenIndex[maxVoices];
    int drivenCount = 0;
    for (int v = 0; v < maxVoices; ++v)
    {
        if (!pending[v])
            continue;
        auto& voice = voices[v];
        SynthVoiceSteps::prepareDrive(voice);
        if (drivenCount == 0 || voice.inFlight.subSamples == driven[0]->inFlight.subSamples)
        {
            drivenIndex[drivenCount] = v;
            driven[drivenCount++] = &voice;
        }
        else
        {
            SynthVoiceSteps::shapeDrive(voice);
            voiceOut[v] = SynthVoiceSteps::completeSample(voice);
        }
    }
    shapeDriveLanes(driven, drivenCount);
    float drivenOut[maxVoices];
    completeSampleLanes(driven, drivenCount, drivenOut);
    for (int j = 0; j < drivenCount; ++j)
        voiceOut[drivenIndex[j]] = drivenOut[j];
}

} // namespace VynDSP
