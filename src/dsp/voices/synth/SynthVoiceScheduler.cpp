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
    // The plain voices run in groups through the whole piece (those that disagree with the first
    // group's settings in groups of their own), and the key models each straight through the
    // piece. The voices do not hear each other, so the groups and the rest can run one after the
    // other.
    bool inGroup[maxVoices] {};
    renderGroups(params, gliding, pitchMultiplier, pitchBend, count, true, inGroup, inGroup, voiceOut, sounding);
    const unsigned keys = silenceOthers(inGroup, count, voiceOut, sideOut, sounding);
    if (keys != 0u)
    {
        const SynthParams* each[maxVoices];
        std::fill_n(each, maxVoices, &params);
        renderKeys(keys, each, gliding, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding);
    }
}

void SynthVoiceScheduler::renderEach(KernelSet set, std::array<SynthVoice, maxVoices>& allVoices,
                                     SynthVoiceLanes& lanes, const SynthParams* const* params,
                                     const float* pitchMultiplier, const float* pitchBend, int count,
                                     float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                                     bool (*sounding)[maxVoices]) noexcept
{
    attach(set, allVoices, lanes);
    bool inGroup[maxVoices] {};
    eachParams = params;
    renderEachGroups(params, pitchMultiplier, pitchBend, count, inGroup, voiceOut, sounding);
    eachParams = nullptr;
    const unsigned keys = silenceOthers(inGroup, count, voiceOut, sideOut, sounding);
    if (keys != 0u)
        renderKeys(keys, params, nullptr, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding);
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

unsigned SynthVoiceScheduler::silenceOthers(const bool* inGroup, int count, float (*voiceOut)[maxVoices],
                                            float (*sideOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept
{
    unsigned keys = 0u;
    std::memset(sideOut, 0, sizeof(float) * maxVoices * static_cast<size_t>(count));
    for (int v = 0; v < maxVoices; ++v)
    {
        // The groups wrote their members' outputs; the key models take a route of their own.
        if (inGroup[v])
            continue;
        if (voices[v].keyEngine != 0)
        {
            keys |= 1u << v;
            continue;
        }
        // Every analog voice that sounds is a plain voice (SynthVoiceSteps::takesGroupPath), and
        // the groups take every plain voice with settings: what is left has none, or no note, and
        // stays silent through the piece (no note event falls inside it).
        for (int i = 0; i < count; ++i)
        {
            sounding[i][v] = false;
            voiceOut[i][v] = 0.0f;
        }
    }
    return keys;
}

void SynthVoiceScheduler::renderKeys(unsigned keys, const SynthParams* const* params, const SynthGliding* gliding,
                                     const float* pitchMultiplier, const float* pitchBend, int count,
                                     float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                                     bool (*sounding)[maxVoices]) noexcept
{
    for (unsigned bits = keys; bits != 0u; bits &= bits - 1u)
    {
        const int v = std::countr_zero(bits);
        // A voice silent now stays silent through the piece (no note event falls inside it).
        if (params[v] != nullptr && voices[v].isSounding())
        {
            renderKey(v, *params[v], gliding, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding);
            continue;
        }
        for (int i = 0; i < count; ++i)
        {
            voiceOut[i][v] = 0.0f;
            sideOut[i][v] = 0.0f;
            sounding[i][v] = false;
        }
    }
}

void SynthVoiceScheduler::renderKey(int v, const SynthParams& params, const SynthGliding* gliding,
                                    const float* pitchMultiplier, const float* pitchBend, int count,
                                    float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                                    bool (*sounding)[maxVoices]) noexcept
{
    SynthVoice& voice = voices[v];
    const KernelSet set = kernels;
    // The LFOs' paces hold through the piece: its settings do, and gliding moves none of theirs.
    const SynthVoice::PhysicalPaces paces = voice.physicalPaces(params);
    int i = 0;
    const auto play = [&](const SynthParams& settings)
    {
        voiceOut[i][v] = voice.processPhysical(set, settings, paces, pitchMultiplier[i], pitchBend[i]);
        sideOut[i][v] = voice.output.sideOutput;
        sounding[i][v] = true;
    };
    if (gliding == nullptr)
        for (; i < count && voice.isSounding(); ++i)
            play(params);
    else
    {
        // Gliding moves the engine's settings sample by sample.
        SynthParams glided = params;
        for (; i < count && voice.isSounding(); ++i)
        {
            gliding[i].applyTo(glided);
            play(glided);
        }
    }
    // Once the model falls silent the voice stays so, its last side signal standing.
    for (; i < count; ++i)
    {
        voiceOut[i][v] = 0.0f;
        sideOut[i][v] = voice.output.sideOutput;
        sounding[i][v] = false;
    }
}

} // namespace VynDSP
