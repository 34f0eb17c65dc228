#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <bit>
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
    eachParams = nullptr;
    cutoffTerms = SynthVoiceSteps::cutoffTermSettings(params);
    stepCutoffTerms = &cutoffTerms;
    // The plain voices run in groups through the whole piece (those that disagree with the first
    // group's settings in groups of their own); the others sample by sample. The voices do not
    // hear each other, so the groups and the rest can run one after the other.
    bool inGroup[maxVoices] {};
    renderGroups(params, gliding, pitchMultiplier, pitchBend, count, true, inGroup, inGroup, voiceOut, sounding);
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
    // Each voice's own settings: each voice outside the groups works out its cutoff terms itself.
    stepCutoffTerms = nullptr;
    bool inGroup[maxVoices] {};
    eachParams = params;
    renderEachGroups(params, pitchMultiplier, pitchBend, count, inGroup, voiceOut, sounding);
    eachParams = nullptr;
    renderOthers(inGroup, params, nullptr, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding);
}

bool SynthVoiceScheduler::renderGroups(const SynthParams& params, const SynthGliding* gliding,
                                       const float* pitchMultiplier, const float* pitchBend, int count, bool fresh,
                                       bool* taken, bool* inGroup, float (*voiceOut)[maxVoices],
                                       bool (*sounding)[maxVoices]) noexcept
{
    do
    {
        renderGroup(params, gliding, pitchMultiplier, pitchBend, count, taken, fresh ? voiceOut : groupOut, sounding);
        if (chosen == 0u)
            return fresh;
        for (unsigned bits = chosen; bits != 0u; bits &= bits - 1u)
        {
            const int v = std::countr_zero(bits);
            inGroup[v] = true;
            if (!fresh)
                for (int i = 0; i < count; ++i)
                    voiceOut[i][v] = groupOut[i][v];
        }
        fresh = false;
    } while (passedOver != 0u);
    return fresh;
}

bool SynthVoiceScheduler::runsAlike(const SynthParams& a, const SynthParams& b) noexcept
{
    const auto lfosAlike = [](const LFOParams& x, const LFOParams& y)
    { return x.on == y.on && x.wave == y.wave && x.target == y.target; };
    return a.vco1On == b.vco1On && a.vco3On == b.vco3On && a.vco2FilterFm == b.vco2FilterFm &&
           a.vco3FilterFm == b.vco3FilterFm && lfosAlike(a.lfo1, b.lfo1) && lfosAlike(a.lfo2, b.lfo2);
}

void SynthVoiceScheduler::renderEachGroups(const SynthParams* const* params, const float* pitchMultiplier,
                                           const float* pitchBend, int count, bool* inGroup,
                                           float (*voiceOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept
{
    // The voices with no settings stand still: kept out, as if taken.
    bool taken[maxVoices];
    int first = -1;
    for (int v = 0; v < maxVoices; ++v)
    {
        taken[v] = params[v] == nullptr;
        if (first < 0 && !taken[v])
            first = v;
    }
    if (first >= 0)
        renderGroups(*params[first], nullptr, pitchMultiplier, pitchBend, count, true, taken, inGroup, voiceOut,
                     sounding);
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
