#pragma once

#include "dsp/voices/filters/LadderFilter.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include <cstdint>

namespace VynDSP
{

// The plain voices of the synthesizer engine run as one group through a chunk of host samples
// (see SynthVoice::takesGroupPath): free sawtooth VCOs into the one shared ladder filter and
// on through the VCA to the drive, the decimators and the declick. Their VCOs, filters and
// output stages are held side by side in SIMD lanes for the whole chunk (SawLanes,
// LadderLanes, VoiceOutputLanes), so each sample moves no state in or out of the voices;
// each voice's control (SynthVoice::controlGroup) runs sample by sample and hands its new
// frequencies and filter coefficients to the lanes. Every voice sounds exactly as its own
// process calls would make it sound.
//
// A frequency the lanes cannot take (an increment of a quarter cycle or more) sends the rest
// of the chunk through the same steps on the voices' own objects. A note that ends leaves the
// group at once.
// Gives a VCO held in sawtooth lanes its frequency for `target`, as SynthVoice::
// setOscillatorFrequency would give it the VCO itself; false, with nothing set, when the new
// increment is one the lanes cannot take (a quarter cycle or more).
inline bool setHeldFrequency(SawLanes& lanes, int lane, double target, double rate) noexcept
{
    double f;
    if (!SynthVoice::movedFrequency(lanes.frequency(lane), target, rate, f))
        return true;
    const double increment = f / rate;
    if (!(increment > 0.0 && increment < 0.25))
        return false;
    lanes.setFrequency(lane, f, increment);
    return true;
}

class SynthVoiceGroup
{
public:
    static constexpr int maxVoices = 16;
    static constexpr int maxChunk = SynthVoice::maxChunk;

    // Takes the plain voices among voices[0 .. voiceCount - 1] (marking them in inGroup) and
    // renders `count` (1..maxChunk) samples of them: voiceOut[i][v] and sounding[i][v] for
    // every voice v taken. The others are left alone.
    // With `gliding`, sample i has gliding[i] in place of params' own gliding settings.
    void render(SynthVoice* voices, int voiceCount, const SynthParams& params, const SynthGliding* gliding,
                const float* pitchMultiplier, const float* pitchBend, int count, bool* inGroup,
                float (*voiceOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept;

private:
    void buildLanes() noexcept;
    void gather() noexcept;
    void scatter() noexcept;
    void applyControl(int lane, const SynthVoice::GroupStep& step) noexcept;
    void setCoefficients(int lane, float cutoff, float resonance) noexcept;
    void retune(int lane, int vco, double target) noexcept;
    void renderAudio(float* out) noexcept;
    void keepLastValues(int lane) noexcept;

    SawLanes saw;
    LadderLanes ladder;
    VoiceOutputLanes output;
    bool resident = false; // the lanes hold the state; else the voices' own objects do

    // The voices in lane order (alive ones only) and their VCOs: VCO kind q of lane l sits in
    // VCO lane q * lanes + l.
    int lanes = 0;
    SynthVoice* voice[maxVoices] {};
    int voiceIndex[maxVoices] {};
    int kinds = 0;
    int kind[3] {};
    PolyBLEPOscillator* vcos[3 * maxVoices] {};
    LadderFilter* filters[maxVoices] {};

    // Settings fixed for the chunk.
    int subSamples = 1;
    LadderFilter::FilterMode mode = LadderFilter::FilterMode::LowPass24;
    float thermal = 0.0f;
    double rate = 44100.0;
    bool add[3] {};
    bool live[3] {};

    // One sample's signals, sub-sample by sub-sample across the lanes.
    alignas(64) float vcoOut[4 * SawLanes::maxLanes] {};
    alignas(64) float filterIn[4 * maxVoices] {};
    alignas(64) float filterOut[4 * maxVoices] {};
    alignas(64) float driveIn[4 * maxVoices] {};
    // Control run ahead (SynthVoice::controlGroupAhead): per lane, whether it did, the gain it
    // holds, and its events (row `row[l]` of `events`, the next one to apply at nextEvent).
    bool ahead[maxVoices] {};
    float aheadGain[maxVoices] {};
    int row[maxVoices] {};
    int nextEvent[maxVoices] {};
    int eventCount[maxVoices] {};
    SynthVoice::GroupEvent events[maxVoices][SynthVoice::maxGroupEvents];

    float gain[maxVoices] {};     // VCA gain of the sample
    float amp[maxVoices] {};      // and the LFO's amplitude factor
    float norm[maxVoices] {};     // the voices' oscillator level norm and velocity
    float velocity[maxVoices] {};
};

} // namespace VynDSP
