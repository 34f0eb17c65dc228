#pragma once

#include "dsp/effects/master/JunoChorus.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/SectionVoices.h"
#include "dsp/voices/brass/BrassLanes.h"

#include <array>
#include <cstdint>

namespace VynDSP
{

// The eight-voice brass section: keyboard split, trigger select, voice choice and stealing,
// the pan-weighted sum, the section volume and the section's own chorus.
//
// Plain object, held by value by the processor. Everything but setSampleRate runs without
// allocating; the voices are active exactly while their envelope is not idle.
class BrassEngine : public SectionVoices<BrassLanes<brassSectionVoices>>
{
public:
    BrassEngine();

    // Prepares every voice and the chorus for the rate and loads each voice's calibration row.
    void setSampleRate(double sampleRate);

    // Everything back to its prepared state; the calibration rows stay.
    void reset();

    // Hard stop of every voice and the chorus, and the held keys forgotten.
    void allNotesOff();

    // channel is the note's MIDI channel 1..16 (1 for arpeggiator notes).
    void noteOn(int key, float velocity, const BrassParams& params, int channel);

    // A channel below 0 releases the key on every channel.
    void noteOff(int key, const BrassParams& params, int channel);

    // A voice seen from outside, by its index 0 .. numVoices - 1, with its filter and pan.
    struct VoiceInfo : SectionVoiceInfo
    {
        float cutoffHz = 0.0f; // its filter's latest cutoff
        float gainLeft = 0.0f; // its place in the stereo field
        float gainRight = 0.0f;
        float output = 0.0f; // its latest sample, before the pan
    };
    VoiceInfo voice(int v) const noexcept;

    // count samples (no note event among them) into left[0 .. count) and right[0 .. count), the
    // section volume of sample i volume[i], its global frequency factor pitchMultiplier[i] and
    // its global bend pitchBend[i] in semitones; bit for bit what the same samples give in runs of
    // any length. The voices run side by side, one per SIMD lane.
    void processChunk(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                      const float* pitchBend, int count, float* left, float* right);

    // The voice a new note should take: the first idle one, else the lowest steal score.
    int findBestVoiceToSteal(int key) const;

    bool heldKeys[128] = {};
    int heldCount = 0;
    unsigned long long noteCounter = 0;
    JunoChorus chorus;
};

} // namespace VynDSP
