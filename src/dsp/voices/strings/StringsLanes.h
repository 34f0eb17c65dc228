#pragma once

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/mod/AdsrLanes.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/strings/StringPitch.h"
#include "dsp/voices/strings/StringVoice.h"

#include <array>
#include <cstdint>

namespace VynDSP
{

// The running state of N string voices, voice v in lane v of every row (pitch, oscillators,
// envelopes, keyboard balance), and the one kernel that renders them before the section's level,
// tone control and ensemble. The section holds sixteen of them; a voice rendered alone
// (StringVoice) is the same kernel at width one. Beside the lanes each voice keeps its
// StringVoiceControl (note and the settings it takes from the knobs).
//
// Plain object: nothing here allocates; a voice is active exactly while its envelope is not idle.
template <int N> class StringsLanes
{
public:
    static constexpr int numVoices = N;

    // The longest run render takes.
    static constexpr int maxChunk = 64;

    StringsLanes();

    // The voices and their envelopes at `rate` (44100 where it is not a usable rate); the
    // oscillators keep their frequencies.
    void setSampleRate(double rate);
    double rate() const noexcept { return sampleRate; }

    // Every voice back to no note and silence, its balance at the centre; the oscillators start
    // again from phase 0.
    void reset();

    // Voice v silent at once, its key let go.
    void silence(int v) noexcept;

    // Voice v takes a note: its pitch, envelope and keyboard balance start.
    void start(int v, int key, float velocity, const StringsParams& params, int channel);
    // Voice v's key let go: a sounding voice releases.
    void releaseNote(int v) noexcept;

    // Once per block: the sounding voices take the block's envelope times and keyboard balance.
    void prepareBlock(const StringsParams& params);

    // Voice v's pressure (0..1) and own bend in semitones (finite).
    void setPressure(int v, float pressure) noexcept { pitch.pressure[v] = pressure; }
    void setOwnBend(int v, float semitones) noexcept { pitch.setNoteBend(v, semitones); }

    bool isActive(int v) const noexcept { return envelopes.isActive(v); }
    const StringVoiceControl& control(int v) const noexcept { return controls[static_cast<size_t>(v)]; }
    uint32_t stage(int v) const noexcept { return static_cast<uint32_t>(envelopes.stage[v]); }
    float level(int v) const noexcept { return envelopes.level[v]; }
    float pressure(int v) const noexcept { return pitch.pressure[v]; }
    float noteBendSemitones(int v) const noexcept { return pitch.noteBendSemitones[v]; }

    // The voices over a run of count samples (at most maxChunk, no note event inside): sample by
    // sample with their oscillators side by side in lanes, each voice's sample added into sum[i]
    // in voice order. vibrato[i] is the shared vibrato wave (-1..1). Returns how many samples
    // from the run's start had a voice active at their start (none with every footage off); sum
    // is left alone from there on.
    int render(const StringsParams& params, const float* pitchMultiplier, const float* pitchBend, const double* vibrato,
               int count, float* sum) noexcept;

private:
    // The rows hold whole registers of four at least; the lanes past the voices stay idle.
    static constexpr int rowLanes = N < 4 ? 4 : N;

    double sampleRate = 44100.0;
    // Each voice's note; its pitch and its sound's state are in the lanes below, voice v in lane v.
    std::array<StringVoiceControl, N> controls {};
    // The voices' pitch state, stepped where it lies.
    StringPitchLanes<rowLanes> pitch;
    // The voices' envelopes, kept here for good: the runs step them where they lie.
    AdsrLanes<rowLanes> envelopes;
    // The voices' finishing stage: the keyboard balance's settings and filter states, and the
    // velocity, a lane each.
    struct FinishLanes
    {
        alignas(64) float lowPassCoef[rowLanes] = {};
        alignas(64) float highPassCoef[rowLanes] = {};
        alignas(64) float gain[rowLanes] = {};
        alignas(64) float velocity[rowLanes] = {};
        alignas(64) float lowPassState[rowLanes] = {};
        alignas(64) float highPassState[rowLanes] = {};
        uint32_t lowPassVoices = 0, highPassVoices = 0; // the voices whose filter is on
    } finishLanes;

    // Voice v's keyboard balance into its lanes.
    void setBalance(int v, const KeyBalance& balance) noexcept;

    // render's stages over one run, compiled for Target (a KernelTarget, render's choice for the
    // voices sounding): the voices' lanes as many to a register as it holds, up to all of them.
    template <typename Target> struct LaneRun;

    // The voices' oscillators, kept here from one run to the next, a lane each: footage f (16',
    // 8', 4') of voice v in lane sawLane(v, f). A voice's lanes move only while it sounds.
    SawLanes saws;
    static constexpr int sawLanesUsed = 3 * rowLanes;
    // The lanes whose increment the lane kernels cannot take (a quarter cycle a sample or more,
    // past the top of the keyboard): they render alone, one by one.
    uint64_t lanesAlone = 0;
    static constexpr int sawLane(int v, int f) noexcept { return rowLanes * f + v; }
    // `subSamples` samples of the lanes of the footages `on` of the voices in voiceMask into
    // out[i * SawLanes::maxLanes + lane], on the kernels of `set`; the other lanes stand still
    // (renderSectionSaws).
    void renderSaws(KernelSet set, uint32_t voiceMask, const bool* on, float* out, int subSamples) noexcept;
    // How renderSaws last ran the saws, and for which voices, footages (bit f for footage f) and
    // lanes alone: the section asks every sample, mostly for the same ones.
    struct SawRun
    {
        uint32_t voices = 0;
        unsigned footages = 0;
        uint64_t alone = 0;
        SectionSaws run {0, 0, SawLanes::maxLanes, 0, false}; // nothing moves
    };
    SawRun sawRun;
};

// The section's sixteen voices.
constexpr int stringSectionVoices = 16;

// One string voice rendered alone: the section's lanes and kernel at width one.
using StringVoice = StringsLanes<1>;

extern template class StringsLanes<stringSectionVoices>;
extern template class StringsLanes<1>;

} // namespace VynDSP
