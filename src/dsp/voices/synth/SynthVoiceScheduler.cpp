#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <cstring>

namespace VynDSP
{

void SynthVoiceScheduler::attach(KernelSet set, std::array<SynthVoice, maxVoices>& allVoices,
                                 SynthVoiceLanes& lanes) noexcept
{
    kernels = set;
    voices = allVoices.data();
    output = &lanes.outputs;
    lastVco2 = lanes.outputs.lastVco[1];
    filterLanes = &lanes.filters;
    vcoLanes = &lanes.vcos;
    subLanes = &lanes.subs;
    envelopes = &lanes.envelopes;
    control = &lanes.control;
}

void SynthVoiceScheduler::render(KernelSet set, std::array<SynthVoice, maxVoices>& allVoices, SynthVoiceLanes& lanes,
                                 const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                                 const float* pitchBend, int count, float (*voiceOut)[maxVoices],
                                 float (*sideOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept
{
    attach(set, allVoices, lanes);
    cutoffTerms = SynthVoiceSteps::cutoffTermSettings(params);
    stepCutoffTerms = &cutoffTerms;
    // The plain voices run as a group through the whole piece; the others sample by sample.
    // The voices do not hear each other, so the two can run one after the other.
    bool inGroup[maxVoices] {};
    renderGroup(params, gliding, pitchMultiplier, pitchBend, count, inGroup, voiceOut, sounding);
    const SynthParams* each[maxVoices];
    std::fill_n(each, maxVoices, &params);
    renderOthers(inGroup, each, gliding, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding);
}

void SynthVoiceScheduler::renderEach(KernelSet set, std::array<SynthVoice, maxVoices>& allVoices,
                                     SynthVoiceLanes& lanes, const SynthParams* const* params,
                                     const float* pitchMultiplier, const float* pitchBend, int count,
                                     float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                                     bool (*sounding)[maxVoices]) noexcept
{
    attach(set, allVoices, lanes);
    // Each voice's own settings: each works out its cutoff terms itself.
    stepCutoffTerms = nullptr;
    const bool inGroup[maxVoices] {};
    renderOthers(inGroup, params, nullptr, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding);
}

void SynthVoiceScheduler::renderOthers(const bool* inGroup, const SynthParams* const* params,
                                       const SynthGliding* gliding, const float* pitchMultiplier,
                                       const float* pitchBend, int count, float (*voiceOut)[maxVoices],
                                       float (*sideOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept
{
    SynthVoice* const voices = this->voices;
    // A voice silent now stays silent through the piece (no note event falls inside it).
    bool skip[maxVoices];
    bool anyOther = false;
    std::memset(sideOut, 0, sizeof(float) * maxVoices * static_cast<size_t>(count));
    for (int v = 0; v < maxVoices; ++v)
    {
        skip[v] = inGroup[v] || params[v] == nullptr || !voices[v].isSounding();
        anyOther = anyOther || !skip[v];
        // The group wrote its members' outputs; renderSample writes those of the voices it runs.
        if (inGroup[v] || !skip[v])
            continue;
        for (int i = 0; i < count; ++i)
        {
            sounding[i][v] = false;
            voiceOut[i][v] = 0.0f;
        }
    }
    if (!anyOther)
        return;
    // Gliding moves the engine's settings, which every voice shares, sample by sample.
    SynthParams local;
    const SynthParams* glided[maxVoices];
    if (gliding != nullptr)
    {
        local = *params[0];
        std::fill_n(glided, maxVoices, &local);
    }
    listOtherVoices(skip);
    for (int i = 0; i < count; ++i)
    {
        if (gliding != nullptr)
            gliding[i].applyTo(local);
        renderSample(gliding != nullptr ? glided : params, pitchMultiplier[i], pitchBend[i], skip, voiceOut[i],
                     sounding[i], sideOut[i]);
    }
}

} // namespace VynDSP
