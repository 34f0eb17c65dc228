#pragma once

#include "dsp/voices/ParameterBlocks.h"

#include <random>

namespace VynDSP
{

// Number of tempo-sync divisions, "4/1" (index 0) to "1/32" (index 16).
constexpr int numLfoSyncDivisions = 17;

// Beats (quarter notes) per LFO cycle for a sync division; 1 beat for an index out of range.
double getLfoSyncBeats(int index);

// Display name of a sync division ("4/1" .. "1/32"); "1/4" (what it plays) for an index out of range.
const char* getLfoSyncDivisionName(int index);

// Low-frequency oscillator of the synthesizer: six shapes, onset delay with a linear fade-in,
// free rate or tempo sync (following the host position while it plays), and a sample-and-hold
// whose values come from a seeded Mersenne Twister so renders are repeatable.
//
// Depth, target and note-on retrigger belong to the caller: at note-on a voice sets elapsed
// and fade to 0, and phase to 0 when retrigger is on.
class GlobalLFO
{
public:
    double sampleRate = 44100.0;
    double phase = 0.0;     // cycles, 0..1
    double elapsed = 0.0;   // seconds since the LFO was last (re)started
    double holdPhase = 0.0; // sample-and-hold clock, 0..1
    float fade = 0.0f;      // 0..1
    float output = 0.0f;    // last result, -1..1 times fade
    float heldValue = 0.0f; // current sample-and-hold value
    std::mt19937 random;    // seeded by the owner
    std::uniform_real_distribution<float> randomRange { -1.0f, 1.0f };

    // Sets the rate; 44100 when not a positive finite value.
    void setSampleRate(double newSampleRate);

    // Clears the running state (phase, elapsed time, hold clock, fade, output, held value);
    // the rate and the random generator's position are kept.
    void reset()
    {
        phase = 0.0;
        elapsed = 0.0;
        holdPhase = 0.0;
        fade = 0.0f;
        output = 0.0f;
        heldValue = 0.0f;
    }

    // Advances one sample and leaves the value in output. ppq is the host position in quarter
    // notes, negative when there is none; it is followed only while playing and synced.
    void tick(const LFOParams& params, double bpm, double ppq, bool playing);
};

} // namespace VynDSP
