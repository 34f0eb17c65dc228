/*
 * Renders a chunk of samples for several voices at once, with oscillators, ladder filter and drive
 * running side by side in lanes. A call picks the voices that share one set of settings, gathers
 * their state into the lanes, then alternates control and audio sample by sample and scatters the
 * state back at the end. While the resident flag is set the lanes hold the live state. Once it is
 * cleared, the same steps work on the voices' own objects, so control changes and audio both
 * branch on it. The lane count sets the layout of the oscillator arrays, so pointers are rebuilt
 * whenever a voice leaves.
 */
#include "dsp/voices/synth/SynthVoiceGroup.h"

#include <algorithm>

namespace VynDSP
{

namespace
{
// Every filter mode but the two named here can run in the group.
inline bool ladderMode(LadderFilter::FilterMode mode) noexcept
{
    return mode != LadderFilter::FilterMode::LowPass12 && mode != LadderFilter::FilterMode::Notch;
}
} // namespace

// Writes only true into inGroup, so the entries of voices left out keep what the caller put there.
// Output and sounding flags are likewise written for group members alone. With gliding settings
// count must be at least 1, because the first entry is read before any loop.
void SynthVoiceGroup::render(SynthVoice* voices, int voiceCount, const SynthParams& settings,
                             const SynthGliding* gliding, const float* pitchMultiplier, const float* pitchBend,
                             int count, bool* inGroup, float (*voiceOut)[maxVoices],
                             bool (*sounding)[maxVoices]) noexcept
{
    // Gliding settings: the voices are taken as the chunk's first sample finds them, with the
    // fold the largest of the chunk (a fold anywhere keeps a voice out), and each sample's
    // control sees its own.
    SynthParams local;
    if (gliding != nullptr)
    {
        local = settings;
        gliding[0].applyTo(local);
        for (int i = 1; i < count; ++i)
            local.vco1Wavefold = std::max(local.vco1Wavefold, gliding[i].vco1Wavefold);
    }
    // A reference, not a copy: when the sample loop applies a gliding entry to local, the control
    // steps see the new values through params.
    const SynthParams& params = gliding != nullptr ? local : settings;
    // The members share the settings the lanes run with: sub-sample count, filter mode and
    // thermal amount, and which VCOs sound.
    lanes = 0;
    for (int v = 0; v < voiceCount && v < maxVoices; ++v)
    {
        SynthVoice& candidate = voices[v];
        if (!candidate.takesGroupPath(params))
            continue;
        const auto& plan = candidate.plan;
        const bool candidateLive[3] = {plan.vco1Renders, plan.vco2Sounds, plan.vco3Live};
        // The first candidate sets the shared settings. If its oscillators are then refused below,
        // lanes is still 0 and the next candidate sets them afresh. A mode the ladder lanes do not
        // run ends the call before any voice has joined.
        if (lanes == 0)
        {
            mode = candidate.inFlight.modes[0];
            if (!ladderMode(mode))
                return;
            subSamples = candidate.oversamplingFactor();
            thermal = plan.thermal;
            rate = candidate.internalRate();
            for (int k = 0; k < 3; ++k)
                live[k] = candidateLive[k];
        }
        else if (candidate.oversamplingFactor() != subSamples || candidate.inFlight.modes[0] != mode ||
                 !(plan.thermal == thermal) || candidateLive[0] != live[0] || candidateLive[1] != live[1] ||
                 candidateLive[2] != live[2])
        {
            continue;
        }
        PolyBLEPOscillator* own[3] = {&candidate.vco1, &candidate.vco2, &candidate.vco3};
        bool lanesTake = true;
        // Only oscillators that sound have to fit the lanes; a silent one cannot keep its voice
        // out.
        for (int k = 0; k < 3; ++k)
            lanesTake = lanesTake && (!live[k] || takesSawLanes(*own[k]));
        if (!lanesTake)
            continue;
        voice[lanes] = &candidate;
        voiceIndex[lanes++] = v;
        inGroup[v] = true;
    }
    if (lanes == 0)
        return;
    // Silence is written for the whole chunk first, so a voice that ends midway, or an early
    // return, leaves valid zeros in the samples that remain.
    for (int i = 0; i < count; ++i)
        for (int l = 0; l < lanes; ++l)
        {
            sounding[i][voiceIndex[l]] = false;
            voiceOut[i][voiceIndex[l]] = 0.0f;
        }

    add[0] = params.vco1On && live[0];
    add[1] = params.vco2On && live[1];
    add[2] = params.vco3On && live[2];
    // Packs the live VCOs into a short list. With VCOs 1 and 3 live, kind is {0, 2} and kinds is
    // 2; with 4 lanes, VCO 3 of lane 1 then sits at 1 * 4 + 1 = 5.
    kinds = 0;
    for (int k = 0; k < 3; ++k)
        if (live[k])
            kind[kinds++] = k;
    for (int l = 0; l < lanes; ++l)
    {
        voice[l]->inFlight.subSamples = subSamples;
        voice[l]->inFlight.startDeclick = false;
        voice[l]->beginGroupChunk();
    }
    // The pointers must be in place before gathering, which reads the state through them.
    buildLanes();
    gather();

    // Voices whose envelopes rest run their control ahead through the whole chunk; the others
    // sample by sample. A note that ends leaves the group before that sample's audio: the lanes
    // give their state back first, so that the voice is cleared for good.
    bool aheadAlive[maxVoices];
    for (int l = 0; l < lanes; ++l)
    {
        ahead[l] = voice[l]->groupControlAhead();
        // Events stay in the row where they were written, so row remembers a voice's first lane
        // after it moves to a lower one.
        row[l] = l;
        nextEvent[l] = 0;
        eventCount[l] = 0;
        aheadAlive[l] = !ahead[l] || voice[l]->controlGroupAhead(params, gliding, pitchMultiplier, pitchBend, count,
                                                                  aheadGain[l], events[l], eventCount[l]);
    }
    float out[maxVoices];
    SynthVoice::GroupStep steps[maxVoices];
    for (int i = 0; i < count; ++i)
    {
        bool alive[maxVoices];
        bool anyEnded = false;
        if (gliding != nullptr)
            gliding[i].applyTo(local);
        for (int l = 0; l < lanes; ++l)
        {
            // Set before the voice is known to be alive, so the sample on which a note ends still
            // counts as sounding, with an output of 0.
            sounding[i][voiceIndex[l]] = true;
            // The result of the run ahead is read at sample 0 alone. A voice that failed leaves
            // there, and aheadAlive is not moved along with the lanes, so its indices would no
            // longer fit later.
            alive[l] = ahead[l] ? (i > 0 || aheadAlive[l])
                                : voice[l]->controlGroup(params, pitchMultiplier[i], pitchBend[i], steps[l]);
            anyEnded = anyEnded || !alive[l];
        }
        if (anyEnded)
        {
            const bool wasResident = resident;
            scatter();
            int kept = 0;
            // Closes the gaps in place. kept never exceeds l, so no entry is overwritten before it
            // has been read.
            for (int l = 0; l < lanes; ++l)
            {
                if (!alive[l])
                {
                    // Must run while lanes still has its old value, since that value locates the
                    // voice in the oscillator buffer. At sample 0 nothing has been rendered in
                    // this chunk, so there is nothing to keep.
                    if (i > 0)
                        keepLastValues(l);
                    voice[l]->clearToSilence();
                    continue;
                }
                voice[kept] = voice[l];
                voiceIndex[kept] = voiceIndex[l];
                steps[kept] = steps[l];
                ahead[kept] = ahead[l];
                row[kept] = row[l];
                nextEvent[kept] = nextEvent[l];
                eventCount[kept] = eventCount[l];
                aheadGain[kept] = aheadGain[l];
                ++kept;
            }
            lanes = kept;
            // Fewer lanes shift every oscillator after the first kind: going from 4 lanes to 3,
            // lane 0 of the second kind moves from index 4 to 3. State is gathered again only if
            // the lanes held it before.
            buildLanes();
            if (wasResident && lanes > 0)
                gather();
        }
        if (lanes == 0)
            return;
        for (int l = 0; l < lanes; ++l)
        {
            if (!ahead[l])
            {
                applyControl(l, steps[l]);
                continue;
            }
            gain[l] = aheadGain[l];
            amp[l] = 1.0f;
            const SynthVoice::GroupEvent* e = events[row[l]];
            // The cursor relies on events in sample order. With events at samples 0, 0 and 16, the
            // first two are applied at i = 0 and the third waits until i = 16. A negative what
            // carries filter coefficients, any other value the index of the VCO to retune.
            for (; nextEvent[l] < eventCount[l] && e[nextEvent[l]].sample == i; ++nextEvent[l])
            {
                const auto& event = e[nextEvent[l]];
                if (event.what < 0)
                    setCoefficients(l, event.cutoff, event.resonance);
                else
                    retune(l, event.what, event.target);
            }
        }

        renderAudio(out);
        for (int l = 0; l < lanes; ++l)
            voiceOut[i][voiceIndex[l]] = out[l];
    }
    scatter();
    for (int l = 0; l < lanes; ++l)
        keepLastValues(l);
}

// Norm and velocity are copied here, so they hold still until the lanes are next rebuilt.
void SynthVoiceGroup::buildLanes() noexcept
{
    for (int l = 0; l < lanes; ++l)
    {
        SynthVoice& v = *voice[l];
        PolyBLEPOscillator* own[3] = {&v.vco1, &v.vco2, &v.vco3};
        for (int q = 0; q < kinds; ++q)
            vcos[q * lanes + l] = own[kind[q]];
        filters[l] = &v.filter1;
        norm[l] = v.oscillatorNorm;
        velocity[l] = v.velocity;
    }
}

void SynthVoiceGroup::gather() noexcept
{
    saw.gather(vcos, kinds * lanes);
    ladder.gather(filters, lanes);
    output.gather(voice, lanes);
    resident = true;
}

// Does nothing when the voices already hold their state, so a second call cannot overwrite them
// with old lane values.
void SynthVoiceGroup::scatter() noexcept
{
    if (!resident)
        return;
    saw.scatter();
    ladder.scatter(filters);
    output.scatter();
    resident = false;
}

// A retune here can end residency partway through the lanes; the lanes after it then get their
// changes directly on the voices' objects.
void SynthVoiceGroup::applyControl(int lane, const SynthVoice::GroupStep& step) noexcept
{
    if (step.coefficients)
        setCoefficients(lane, step.cutoff, step.resonance);
    gain[lane] = step.gain;
    amp[lane] = step.amp;
    for (int k = 0; k < 3; ++k)
        if (step.retune[k])
            retune(lane, k, step.target[k]);
}

void SynthVoiceGroup::setCoefficients(int lane, float cutoff, float resonance) noexcept
{
    if (resident)
        ladder.prepareCoefficients(lane, cutoff, resonance, thermal);
    else
        filters[lane]->prepareCoefficients(cutoff, resonance, thermal, 8);
}

// A VCO that is not live has no place in the lanes and its retune is dropped.
void SynthVoiceGroup::retune(int lane, int vco, double target) noexcept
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
    // Reached with the state in the voices' own objects, either from the start or after the
    // scatter above.
    SynthVoice::setOscillatorFrequency(*vcos[at], target, rate);
}

// Takes one sample through oscillators, mix, filter, VCA and drive. Each stage leaves its result
// in the same buffer layout whichever path computed it, so the next stage need not know.
void SynthVoiceGroup::renderAudio(float* out) noexcept
{
    const int vcoCount = kinds * lanes;
    constexpr int vcoStride = SawLanes::maxLanes;
    if (resident)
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

    // The shared filter's input straight from the VCOs (what does not sound adds nothing, and a
    // sum that starts at +0 is never -0, so leaving out an added zero changes nothing).
    for (int s = 0; s < subSamples; ++s)
    {
        // The starting pointers are placeholders for VCOs that are not live. They are never read,
        // as add is true only for a live VCO.
        const float* o[3] = {vcoOut, vcoOut, vcoOut};
        for (int q = 0; q < kinds; ++q)
            o[kind[q]] = vcoOut + s * vcoStride + q * lanes;
        float* x = filterIn + s * maxVoices;
        for (int l = 0; l < lanes; ++l)
            x[l] = 0.0f;
        if (add[0])
            for (int l = 0; l < lanes; ++l)
                x[l] += o[0][l];
        // VCOs 2 and 3 enter slightly lower than VCO 1: outputs of 0.5, 0.4 and -0.2 sum to 0.5 +
        // 0.38 - 0.19 = 0.69.
        if (add[1])
            for (int l = 0; l < lanes; ++l)
                x[l] += 0.95f * o[1][l];
        if (add[2])
            for (int l = 0; l < lanes; ++l)
                x[l] += 0.95f * o[2][l];
    }

    bool filtered = false;
    if (resident)
    {
        filtered = ladder.process(filterIn, filterOut, subSamples, mode, thermal);
    }
    if (!filtered)
    {
        // The filters here take one run of sub-samples per voice, while the shared buffers hold
        // one row of voices per sub-sample, so the data is turned around on the way in and out.
        float in[maxVoices][4], result[maxVoices][4];
        const float* from[maxVoices] {};
        float* to[maxVoices] {};
        for (int l = 0; l < lanes; ++l)
        {
            from[l] = in[l];
            to[l] = result[l];
            for (int s = 0; s < subSamples; ++s)
                in[l][s] = filterIn[s * maxVoices + l];
        }
        if (!LadderFilter::processLanes(filters, lanes, from, to, subSamples, mode, thermal))
            for (int l = 0; l < lanes; ++l)
                filters[l]->processSubSamples(from[l], to[l], subSamples, mode, thermal);
        for (int l = 0; l < lanes; ++l)
            for (int s = 0; s < subSamples; ++s)
                filterOut[s * maxVoices + l] = result[l][s];
    }

    // The VCA before the drive.
    for (int s = 0; s < subSamples; ++s)
    {
        const float* y = filterOut + s * maxVoices;
        float* x = driveIn + s * maxVoices;
        for (int l = 0; l < lanes; ++l)
            x[l] = y[l] * amp[l] * gain[l] * norm[l] * velocity[l];
    }

    if (resident)
    {
        output.process(driveIn, out);
        return;
    }
    // The voices' own drive reads its input from inFlight, which must be filled before shaping;
    // completing the sample comes last and writes out.
    for (int l = 0; l < lanes; ++l)
        for (int s = 0; s < subSamples; ++s)
            voice[l]->inFlight.driveIn[s] = driveIn[s * maxVoices + l];
    SynthVoice::shapeDriveLanes(voice, lanes);
    SynthVoice::completeSampleLanes(voice, lanes, out);
}

// What the voice keeps of its last sample for the steps that follow it on its own path.
void SynthVoiceGroup::keepLastValues(int lane) noexcept
{
    SynthVoice& v = *voice[lane];
    // The last sub-sample is the one kept, index 3 at four sub-samples. The lane count must still
    // be the one the buffers were rendered with, and a VCO that is not live leaves 0.
    const int s = subSamples - 1;
    float last[3] = {0.0f, 0.0f, 0.0f};
    for (int q = 0; q < kinds; ++q)
        last[kind[q]] = vcoOut[s * SawLanes::maxLanes + q * lanes + lane];
    v.lastVco1Output = last[0];
    v.lastVco2Output = last[1];
    v.lastVco3Output = last[2];
    v.filterInputLast = filterIn[s * maxVoices + lane];
    v.preDriveLast = driveIn[s * maxVoices + lane];
}

} // namespace VynDSP
