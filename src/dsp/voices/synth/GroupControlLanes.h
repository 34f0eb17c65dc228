#pragma once

#include "dsp/voices/synth/SynthVoice.h"

#include <cstdint>

namespace VynDSP
{

// The per-sample control of the group path's voices (SynthVoiceScheduler) held side by side
// (structure of arrays) over a chunk, and stepped for all lanes at once: the voice LFOs through
// the steps GlobalLFO runs alone (lfoSteps), then the pitch and glide, the paths' cutoff
// exponents and resonances and the VCA gains, in packs of lanes, each lane with the same
// operations in the same order as its voice's own control (SynthVoiceSteps::beginControl).
// What truly happens to one voice alone goes to that voice: a drift step every 32 samples, a
// sample-and-hold draw, new pitch targets (SynthVoiceSteps::groupPitch) when the pitch moved.
//
// Working storage of the scheduler: gather after SynthVoiceSteps::beginGroupChunk (and after the
// control run ahead), scatter after the chunk or before a voice leaves.
class GroupControlLanes
{
public:
    static constexpr int maxLanes = 16;

    void gather(SynthVoice* const* voices, int count) noexcept;
    void scatter(SynthVoice* const* voices) const noexcept;

    // One sample of the voice LFOs that are on, for every lane but those in `skip` (bit l: lane l
    // takes no step this sample, its note ended or its control ran ahead).
    void stepLfos(SynthVoice* const* voices, const SynthParams& params, unsigned skip) noexcept;

    // What one sample's control hands the scheduler, lane by lane.
    struct Step
    {
        // Rows of maxLanes, aligned to 64 bytes: the envelope outputs of paths 1 and 2 (path
        // and gate envelopes), and VCO 2's last output (audio-rate filter FM).
        const float* e[2] {};
        const float* g[2] {};
        const float* fmSource = nullptr;
        // Out: the VCA gains and LFO amplitude factors of paths 1 and 2 (rows as above).
        float* gain[2] {};
        float* amp[2] {};
        // Out: bit l of coefficients[p] where lane l's path p takes new coefficients for
        // exponent[p][l] (octaves) and resonance[p][l]; bit l of pitchDue where lane l's pitch
        // targets must be worked out (pitch).
        unsigned coefficients[2] {};
        unsigned pitchDue = 0;
    };
    // The sample's control after stepLfos, for every lane but those in `skip` (their gains and
    // amplitude factors are left to the caller). `dual`: path 2 has its own filter.
    void step(SynthVoice* const* voices, const SynthParams& params, float pitchMultiplier, float pitchBend, bool dual,
              unsigned skip, Step& out) noexcept;
    // Lane l's pitch step, for a lane step found due: which VCOs take new frequencies (the
    // retunes and targets of `to`; target[0] always where VCO 1 is cross-modulated).
    void pitch(SynthVoice& v, int l, SynthVoice::GroupStep& to) noexcept;

    alignas(64) float exponent[2][maxLanes] {};
    alignas(64) float resonance[2][maxLanes] {};

    // The lanes' state, row by row.
    struct Lanes
    {
        // The voice LFOs.
        alignas(64) double elapsed[2][maxLanes] {};
        alignas(64) double phase[2][maxLanes] {};
        alignas(64) double holdPhase[2][maxLanes] {};
        alignas(64) double step[2][maxLanes] {};
        alignas(64) double delay[2][maxLanes] {};
        alignas(64) double fadeTime[2][maxLanes] {};
        alignas(64) double increment[2][maxLanes] {};
        alignas(64) double fade[maxLanes] {}; // one LFO's fade and wave of the sample, as doubles
        alignas(64) double shape[maxLanes] {};
        alignas(64) float heldValue[2][maxLanes] {};
        alignas(64) float fadeOut[2][maxLanes] {};
        alignas(64) float output[2][maxLanes] {};
        alignas(64) float lfoDepth[2][maxLanes] {};
        alignas(64) float sine[maxLanes] {}; // the sine wave of the sample, where it runs
        // All bits set where LFO k steps this sample (it is on and the lane takes a step), as
        // float-sized and double-sized lanes; worked out again only when the lanes that step change.
        alignas(64) int32_t stepping[2][maxLanes] {};
        alignas(64) int64_t steppingWide[2][maxLanes] {};
        unsigned steppingBits[2] {};
        alignas(64) int32_t route[3][maxLanes] {};
        bool on[2][maxLanes] {};
        unsigned onBits[2] {};
        // Each path's LFO terms (neutral where no LFO that is on is routed).
        alignas(64) float pathPitch[3][maxLanes] {};
        alignas(64) float pathFilter[2][maxLanes] {};
        alignas(64) float pathAmp[2][maxLanes] {};

        // Pitch and drift.
        alignas(64) int32_t counter[maxLanes] {};
        alignas(64) double base[maxLanes] {};
        alignas(64) double glideFrequency[maxLanes] {};
        alignas(64) double glideCoefficient[maxLanes] {};
        alignas(64) int64_t glide[maxLanes] {}; // all bits set where the voice glides
        alignas(64) float driftOctaves[maxLanes] {};
        float drift[maxLanes] {};
        // The pitch inputs the voice's targets were last worked out for (groupPitch): while they
        // stand, no VCO is due and a cross-modulated VCO 1 keeps its target.
        alignas(64) double pitchF0[maxLanes] {};
        alignas(64) float modPitch[3][maxLanes] {};
        alignas(64) double f0[maxLanes] {}; // the sample's
        unsigned settled = 0;
        unsigned driftDue = 0; // the lanes whose counter stands at a drift step (every 32 samples)
        bool anyGlide = false;

        // Cutoff and VCA terms (SynthVoice::GroupChunk).
        alignas(64) float keyOctaves[2][maxLanes] {};
        alignas(64) float velocityOctaves[2][maxLanes] {};
        alignas(64) float pressureOctaves[maxLanes] {};
        alignas(64) float timbreOctaves[maxLanes] {};
        alignas(64) int32_t pressureOn[maxLanes] {}; // all bits set where on
        alignas(64) int32_t timbreOn[maxLanes] {};
        alignas(64) int32_t filterFm[maxLanes] {};
        alignas(64) float fmOctaves[maxLanes] {};
        alignas(64) float egInt2[maxLanes] {};
        alignas(64) float resonance[2][maxLanes] {};
        alignas(64) float resonanceScale[maxLanes] {};
        alignas(64) int32_t vcaGate[2][maxLanes] {};
        float resonanceKnob = 0.0f;
        int lanes = 0;
    };

private:
    // After gather: which lanes' LFOs are on.
    void prepareKernels() noexcept;

    Lanes s;
};

} // namespace VynDSP
