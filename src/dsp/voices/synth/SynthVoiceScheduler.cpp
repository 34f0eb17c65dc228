#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace VynDSP
{

void SynthVoiceScheduler::render(KernelSet set, std::array<SynthVoice, maxVoices>& allVoices, SynthVoiceLanes& lanes,
                                 const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                                 const float* pitchBend, int count, float (*voiceOut)[maxVoices],
                                 float (*sideOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept
{
    cutoffTerms = SynthVoiceSteps::cutoffTermSettings(params);
    const SynthParams* each[maxVoices];
    std::fill_n(each, maxVoices, &params);
    renderVoices(set, allVoices, lanes, each, false,
                 {gliding, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding});
}

void SynthVoiceScheduler::renderEach(KernelSet set, std::array<SynthVoice, maxVoices>& allVoices,
                                     SynthVoiceLanes& lanes, const SynthParams* const* params,
                                     const float* pitchMultiplier, const float* pitchBend, int count,
                                     float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                                     bool (*sounding)[maxVoices]) noexcept
{
    renderVoices(set, allVoices, lanes, params, true,
                 {nullptr, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding});
}

void SynthVoiceScheduler::renderVoices(KernelSet set, std::array<SynthVoice, maxVoices>& allVoices,
                                       SynthVoiceLanes& lanes, const SynthParams* const* params, bool each,
                                       const Piece& of) noexcept
{
    piece = of;
    kernels = set;
    voices = allVoices.data();
    output = &lanes.outputs;
    lastVco2 = lanes.outputs.lastVco[1];
    filterLanes = &lanes.filters;
    vcoLanes = &lanes.vcos;
    subLanes = &lanes.subs;
    envelopes = &lanes.envelopes;
    control = &lanes.control;
    // The plain voices run in groups through the whole piece, the voices with no settings kept
    // out as if taken; the voices do not hear each other, so the groups and the rest can run one
    // after the other.
    unsigned taken = 0u;
    for (int v = 0; v < maxVoices && each; ++v)
        taken |= params[v] == nullptr ? 1u << v : 0u;
    unsigned grouped = 0u;
    eachParams = each ? params : nullptr;
    if (taken != allSlots)
        grouped = renderGroups(*params[std::countr_one(taken)], taken);
    eachParams = nullptr;
    renderOthers(grouped, params);
}

unsigned SynthVoiceScheduler::renderGroups(const SynthParams& params, unsigned taken) noexcept
{
    float(*const voiceOut)[maxVoices] = piece.voiceOut;
    // The first group writes voiceOut straight; every later one writes groupOut (the lanes write
    // whole registers, over other groups' slots too), whose members' columns go to voiceOut.
    unsigned grouped = 0u;
    do
    {
        const unsigned chosen = renderGroup(params, taken, grouped == 0u ? voiceOut : groupOut);
        if (chosen == 0u)
            break;
        for (unsigned bits = grouped != 0u ? chosen : 0u; bits != 0u; bits &= bits - 1u)
            for (int i = 0; i < piece.count; ++i)
                voiceOut[i][std::countr_zero(bits)] = groupOut[i][std::countr_zero(bits)];
        grouped |= chosen;
    } while (passedOver != 0u);
    return grouped;
}

bool SynthVoiceScheduler::runsAlike(const SynthParams& a, const SynthParams& b) noexcept
{
    const auto lfosAlike = [](const LFOParams& x, const LFOParams& y)
    { return x.on == y.on && x.wave == y.wave && x.target == y.target; };
    return a.vco1On == b.vco1On && a.vco3On == b.vco3On && a.vco2FilterFm == b.vco2FilterFm &&
           a.vco3FilterFm == b.vco3FilterFm && lfosAlike(a.lfo1, b.lfo1) && lfosAlike(a.lfo2, b.lfo2);
}

void SynthVoiceScheduler::renderOthers(unsigned grouped, const SynthParams* const* params) noexcept
{
    const auto [gliding, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding] = piece;
    std::memset(sideOut, 0, sizeof(float) * maxVoices * static_cast<size_t>(count));
    for (unsigned bits = allSlots & ~grouped; bits != 0u; bits &= bits - 1u)
    {
        const int v = std::countr_zero(bits);
        // Every analog voice that sounds is a plain voice (SynthVoiceSteps::takesGroupPath), and
        // the groups take every plain voice with settings: what is left but the key models has
        // none, or no note. A voice silent now stays silent through the piece (no note event
        // falls inside it).
        if (voices[v].keyEngine != 0 && params[v] != nullptr && voices[v].isSounding())
        {
            renderKey(v, *params[v]);
            continue;
        }
        for (int i = 0; i < count; ++i)
        {
            sounding[i][v] = false;
            voiceOut[i][v] = 0.0f;
        }
    }
}

void SynthVoiceScheduler::renderKey(int v, const SynthParams& params) noexcept
{
    const auto [gliding, pitchMultiplier, pitchBend, count, voiceOut, sideOut, sounding] = piece;
    SynthVoice& voice = voices[v];
    const KernelSet set = kernels;
    // The LFOs' paces hold through the piece: its settings do, and gliding moves none of theirs.
    const SynthVoice::PhysicalPaces paces = voice.physicalPaces(params);
    // Gliding moves the engine's settings sample by sample.
    std::optional<SynthParams> glided;
    if (gliding != nullptr)
        glided.emplace(params);
    int i = 0;
    for (; i < count && voice.isSounding(); ++i)
    {
        if (gliding != nullptr)
            gliding[i].applyTo(*glided);
        voiceOut[i][v] = voice.processPhysical(set, glided ? *glided : params, paces, pitchMultiplier[i], pitchBend[i]);
        sideOut[i][v] = voice.output.sideOutput;
        sounding[i][v] = true;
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
