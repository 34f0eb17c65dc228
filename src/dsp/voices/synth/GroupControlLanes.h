#pragma once

#include "dsp/voices/synth/SynthVoice.h"

#include <cstdint>

namespace VynDSP
{

// The per-sample control of the group path's voices (SynthVoiceScheduler) held side by side
// (structure of arrays) over a chunk: the voice LFOs, stepped for all lanes together through
// the steps GlobalLFO runs alone (lfoSteps), and what each lane's pitch, drift and cutoff
// control reads every sample, so that a sample's control touches the voices themselves only for
// what truly happens to one voice (a drift step every 32 samples, a new pitch target, a
// sample-and-hold draw). Each lane's control gives exactly what the voice's own beginControl
// gives.
//
// Working storage of the scheduler: gather after SynthVoiceSteps::beginGroupChunk, scatter
// after the chunk (or before a voice leaves).
class GroupControlLanes
{
public:
    static constexpr int maxLanes = 16;

    void gather(SynthVoice* const* voices, int count) noexcept;
    void scatter(SynthVoice* const* voices) const noexcept;

    // One sample of the voice LFOs that are on, for every lane but those whose note ended (bit l
    // of `ended`).
    void stepLfos(SynthVoice* const* voices, const SynthParams& params, unsigned ended) noexcept;

    // Lane l's control for the sample (voice v, after stepLfos), as SynthVoiceSteps::controlGroup
    // hands it on: `e` and `g` are the lane's path and gate envelope outputs of paths 1 and 2.
    void control(SynthVoice& v, int l, const SynthParams& params, const float* e, const float* g,
                 float pitchMultiplier, float pitchBend, float fmSource, SynthVoice::GroupStep& step) noexcept;

    struct Lfos
    {
        alignas(64) double elapsed[2][maxLanes] {};
        alignas(64) double phase[2][maxLanes] {};
        alignas(64) double holdPhase[2][maxLanes] {};
        alignas(64) double step[2][maxLanes] {};
        alignas(64) double delay[2][maxLanes] {};
        alignas(64) double fadeTime[2][maxLanes] {};
        alignas(64) double increment[2][maxLanes] {};
        alignas(64) double fade[maxLanes] {};  // one LFO's fade and wave of the sample, as doubles
        alignas(64) double shape[maxLanes] {};
        float heldValue[2][maxLanes] {};
        float fadeOut[2][maxLanes] {};
        float output[2][maxLanes] {};
        bool on[2][maxLanes] {};
        bool anyOn[2] {};
        int lanes = 0;
    };

private:
    Lfos lfos;
    int lanes = 0;
    // Each lane's LFO terms by route (row 0: no LFO, neutral).
    float lfoPitch[3][maxLanes] {};
    float lfoFilter[3][maxLanes] {};
    float lfoAmp[3][maxLanes] {};
    uint8_t route[3][maxLanes] {};
    // Pitch and drift.
    int32_t counter[maxLanes] {};
    double base[maxLanes] {};
    double glideFrequency[maxLanes] {};
    float glideCoefficient[maxLanes] {};
    bool glide[maxLanes] {};
    float drift[maxLanes] {};
    float driftOctaves[maxLanes] {};
    // The last pitch inputs the voice's targets were worked out for (see SynthVoiceSteps'
    // groupPitch): while they stand still, no VCO is due and a cross-modulated VCO 1 keeps its target.
    bool settled[maxLanes] {};
    double pitchF0[maxLanes] {};
    float modPitch[3][maxLanes] {};
    double target0[maxLanes] {};
    // Cutoff and VCA terms (SynthVoice::GroupChunk).
    float keyOctaves[2][maxLanes] {};
    float velocityOctaves[2][maxLanes] {};
    float pressureOctaves[maxLanes] {};
    float timbreOctaves[maxLanes] {};
    bool pressureOn[maxLanes] {};
    bool timbreOn[maxLanes] {};
    bool filterFm[maxLanes] {};
    float fmOctaves[maxLanes] {};
    float egInt2[maxLanes] {};
    float resonanceKnob[maxLanes] {};
    float resonance[2][maxLanes] {};
    float resonanceScale[maxLanes] {};
    bool vcaGate[2][maxLanes] {};
    bool ownSecondFilter[maxLanes] {};
    float lfoDepth[2][maxLanes] {};
};

} // namespace VynDSP
