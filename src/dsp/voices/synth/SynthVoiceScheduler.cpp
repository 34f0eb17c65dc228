#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include "dsp/simd/VoiceSimd.h"

#include <cstring>

namespace VynDSP
{

void SynthVoiceScheduler::render(KernelSet set, std::array<SynthVoice, maxVoices>& allVoices, SynthVoiceLanes& lanes,
                                 const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                                 const float* pitchBend, int count, float (*voiceOut)[maxVoices],
                                 float (*sideOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept
{
    kernels = set;
    this->voices = allVoices.data();
    output = &lanes.outputs;
    lastVco2 = lanes.outputs.lastVco[1];
    filterLanes = &lanes.filters;
    vcoLanes = &lanes.vcos;
    subLanes = &lanes.subs;
    envelopes = &lanes.envelopes;
    control = &lanes.control;
    cutoffTerms = SynthVoiceSteps::cutoffTermSettings(params);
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
        listOtherVoices(skip);
        for (int i = 0; i < count; ++i)
        {
            if (gliding != nullptr)
                gliding[i].applyTo(local);
            renderSample(gliding != nullptr ? local : params, pitchMultiplier[i], pitchBend[i], skip, voiceOut[i],
                         sounding[i], sideOut[i]);
        }
    }
}

} // namespace VynDSP
