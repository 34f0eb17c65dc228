#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The scheduler's sample-by-sample path: the voices outside the group, side by side in steps.

namespace VynDSP
{

// The oscillators of every voice that beginControl left pending: the VCOs of the voices whose VCOs
// run free (see SynthVoice::OscillatorStep) each a run of its sub-samples in its lane; the other
// voices voice by voice.
inline __attribute__((always_inline)) void SynthVoiceScheduler::renderVoiceOscillators(const SynthParams* const* params,
                                                                                       const bool* pending) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    SynthVoice* freeVoices[maxVoices];
    const SynthParams* freeParams[maxVoices];
    int freeCount = 0;
    for (int v = 0; v < maxVoices; ++v)
    {
        if (!pending[v])
            continue;
        auto& voice = voices[v];
        auto& step = voice.oscillatorStep;
        const int voiceSubSamples = voice.inFlight.subSamples;
        // A run of a free VCO's sub-samples pays only where there are several.
        if (!step.free || voiceSubSamples == 1)
        {
            SynthVoiceSteps::renderOscillators(voice, *params[v]);
            continue;
        }
        SynthVoiceSteps::applyRetunes(voice);
        freeParams[freeCount] = params[v];
        freeVoices[freeCount++] = &voice;
        if (step.vco1Renders)
            voice.renderVcoRun(0, step.vcoOut[0], voiceSubSamples);
        if (step.vco2Live)
            voice.renderVcoRun(1, step.vcoOut[1], voiceSubSamples);
        if (step.vco3Live)
            voice.renderVcoRun(2, step.vcoOut[2], voiceSubSamples);
    }
    for (int j = 0; j < freeCount; ++j)
        SynthVoiceSteps::takeFreeOscillators(*freeVoices[j], *freeParams[j]);
}

// The analog voices outside the group that share the first one's sub-sample count and keep their
// rate through the piece run at that count.
void SynthVoiceScheduler::listOtherVoices(const bool* skip) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    otherCount = 0;
    int subSamples = 0;
    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[v];
        // A voice whose rate switches at its next sample moves its VCOs' increments then: not held.
        if (skip[v] || voice.plan.oversamplingIndex != voice.oversamplingIndex)
            continue;
        if (otherCount > 0 && voice.oversamplingFactor() != subSamples)
            continue;
        subSamples = voice.oversamplingFactor();
        otherVoice[otherCount++] = &voice;
    }
    if (otherCount == 0)
        return;
    for (int j = 0; j < otherCount; ++j)
        otherVoice[j]->inFlight.subSamples = subSamples;
}

// Each voice's control up to its oscillators (SynthVoiceSteps::beginControl): pending[v] where
// voice v's sample goes on through the oscillators, filters and drive; voiceOut[v] holds the
// sample of the others. Returns whether any voice is pending; pathsInUse gets the filter paths
// they run, as bits.
inline __attribute__((always_inline)) bool
SynthVoiceScheduler::beginSampleControl(const SynthParams* const* params, float pitchMultiplier, float pitchBend,
                                        const bool* skip, float* voiceOut, bool* sounding, float* sideOut,
                                        bool* pending, uint32_t& pathsInUse) noexcept
{
    // Held in a register through the loops (the voices' stores could otherwise be taken to move it).
    SynthVoice* const voices = this->voices;
    bool anyPending = false;
    pathsInUse = 0;
    for (int v = 0; v < maxVoices; ++v)
    {
        pending[v] = false;
        if (skip[v])
            continue;
        auto& voice = voices[v];
        sounding[v] = voice.isSounding();
        voiceOut[v] = 0.0f;
        pending[v] = sounding[v] && SynthVoiceSteps::beginControl(voice, *params[v], stepCutoffTerms, pitchMultiplier,
                                                                  pitchBend, voiceOut[v]);
        sideOut[v] = voice.output.sideOutput;
        if (pending[v])
        {
            anyPending = true;
            pathsInUse |= voice.inFlight.pathMask;
        }
    }
    return anyPending;
}

// The notes that ended are cleared.
inline __attribute__((always_inline)) void SynthVoiceScheduler::clearEndedNotes(const bool* skip) noexcept
{
    SynthVoice* const voices = this->voices;
    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[v];
        if (!skip[v] && voice.endPending)
        {
            voice.endPending = false;
            voice.clearToSilence();
        }
    }
}

// The filters of each path of the pending voices, side by side where their settings agree: each
// voice in its slot's column of the rows (voice v in slot v), each run of voices that agree in
// place over their slots.
inline __attribute__((always_inline)) void SynthVoiceScheduler::runSampleFilters(uint32_t pathsInUse,
                                                                                 const bool* pending) noexcept
{
    SynthVoice* const voices = this->voices;
    VoiceFilterLanes& lanes = *filterLanes;
    float* const in = sampleFilterRows[0];
    float* const out = sampleFilterRows[1];
    const auto agree = [](const SynthVoice::SampleInFlight& a, const SynthVoice::SampleInFlight& b, int path)
    { return a.subSamples == b.subSamples && a.modes[path] == b.modes[path] && a.thermal == b.thermal; };
    for (int path = 0; path < 3; ++path)
    {
        if ((pathsInUse & (1u << path)) == 0)
            continue;
        const SynthVoice::SampleInFlight* lead = nullptr;
        uint32_t run = 0;
        uint32_t waiting = 0; // the voices that differ from the first run's lead
        for (int v = 0; v < maxVoices; ++v)
        {
            if (!pending[v])
                continue;
            auto& work = voices[v].inFlight;
            if (!work.runPath[path])
                continue;
            for (int k = 0; k < work.subSamples; ++k)
                in[k * maxVoices + v] = work.filterIn[path][k];
            if (lead != nullptr && !agree(work, *lead, path))
            {
                waiting |= 1u << v;
                continue;
            }
            if (lead == nullptr)
                lead = &work;
            run |= 1u << v;
        }
        // Then runs of the others, each led by the first voice still waiting.
        while (run != 0u)
        {
            lanes.process(kernels, path, run, in, out, lead->subSamples, lead->modes[path], lead->thermal);
            for (uint32_t bits = run; bits != 0u; bits &= bits - 1u)
            {
                const int v = std::countr_zero(bits);
                for (int k = 0; k < lead->subSamples; ++k)
                    voices[v].inFlight.filterOut[path][k] = out[k * maxVoices + v];
            }
            if (waiting == 0u)
                break;
            lead = &voices[std::countr_zero(waiting)].inFlight;
            run = waiting & (0u - waiting);
            for (uint32_t bits = waiting & ~run; bits != 0u; bits &= bits - 1u)
                if (agree(voices[std::countr_zero(bits)].inFlight, *lead, path))
                    run |= bits & (0u - bits);
            waiting &= ~run;
        }
    }
}

// The output stages of the pending voices, side by side in their slots: one run for each
// sub-sample count among them.
inline __attribute__((always_inline)) void SynthVoiceScheduler::driveSample(const bool* pending,
                                                                            float* voiceOut) noexcept
{
    SynthVoice* const voices = this->voices;
    uint32_t members[3] {}; // 1, 2 and 4 sub-samples
    for (int v = 0; v < maxVoices; ++v)
    {
        if (!pending[v])
            continue;
        auto& voice = voices[v];
        SynthVoiceSteps::prepareDrive(voice);
        const int subSamples = voice.inFlight.subSamples;
        const int run = subSamples == 4 ? 2 : (subSamples == 2 ? 1 : 0);
        members[run] |= 1u << v;
        for (int k = 0; k < subSamples; ++k)
            sampleDriveIn[run][k * maxVoices + v] = voice.inFlight.driveIn[k];
    }
    for (int run = 0; run < 3; ++run)
    {
        if (members[run] == 0u)
            continue;
        alignas(64) float out[VoiceOutputLanes::maxLanes];
        output->begin(kernels, members[run], 1 << run);
        output->process(sampleDriveIn[run], out);
        for (uint32_t bits = members[run]; bits != 0u; bits &= bits - 1u)
        {
            const int v = std::countr_zero(bits);
            voiceOut[v] = out[v];
        }
    }
}

// One sample of the voices outside the group (skip[v] marks the group's): the voices side by
// side in steps (see SynthVoiceSteps::beginControl): each voice's control and oscillators, then the
// filters and the drive shapers of all voices together in SIMD lanes, then each voice's
// decimation. Every voice's sample is bit for bit what its own steps run alone would give.
void SynthVoiceScheduler::renderSample(const SynthParams* const* params, float pitchMultiplier, float pitchBend,
                                       const bool* skip, float* voiceOut, bool* sounding, float* sideOut) noexcept
{
    bool pending[maxVoices];
    uint32_t pathsInUse = 0; // bit per filter path some pending voice runs
    const bool anyPending =
        beginSampleControl(params, pitchMultiplier, pitchBend, skip, voiceOut, sounding, sideOut, pending, pathsInUse);
    clearEndedNotes(skip);
    if (!anyPending)
        return;
    renderVoiceOscillators(params, pending);
    runSampleFilters(pathsInUse, pending);
    driveSample(pending, voiceOut);
}

} // namespace VynDSP
