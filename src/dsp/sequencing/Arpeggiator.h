#pragma once

#include "dsp/sequencing/FixedList.h"
#include "dsp/voices/ParameterBlocks.h"

#include <cstdint>
#include <random>

namespace VynDSP
{

// Turns the held keys into a stream of single notes (or repeated chords) in time with the
// tempo. The MIDI dispatch hands it every key press and release; while it is on, the block
// loop clocks it once per sample and delivers the note events it appends to the engines it is
// routed to. The clock counts samples from the first step; it is not locked to the host's
// beat position.
//
// Every list has its room fixed at construction, so nothing allocates on the audio thread:
// one entry per MIDI note for the held and latched keys, and room for the longest pattern 128
// keys can give over four octaves (440 notes) in the pattern, the sounding notes and the notes
// of a step. An append past a list's room is dropped, never written out of bounds.
class Arpeggiator
{
public:
    enum Mode : int32_t
    {
        UP = 0,
        DOWN = 1,
        UP_DOWN = 2,
        RANDOM = 3,
        ORDER = 4,
        CHORD = 5
    };

    struct NoteEntry
    {
        int32_t note = 0;
        float velocity = 0.0f;
        uint64_t arrival = 0; // larger = pressed later
    };

    struct NoteEvent
    {
        int32_t type = 0; // 0 note-on, 1 note-off
        int32_t note = 0;
        float velocity = 0.0f;
    };

    static constexpr int maxKeys = 128;
    static constexpr int maxOctaves = 4;
    static constexpr int maxPatternNotes = 512;
    // One sample can release every sounding note and then start a full chord.
    static constexpr int maxEventsPerSample = 2 * maxPatternNotes;

    using NoteList = FixedList<NoteEntry, maxKeys>;
    using PatternList = FixedList<int32_t, maxPatternNotes>;
    using EventList = FixedList<NoteEvent, maxEventsPerSample>;

    // A key went down (velocity above 0) or up. Notes outside 0..127 are ignored.
    void handleNoteOn(int note, float velocity) noexcept;
    void handleNoteOff(int note) noexcept;

    // The block's settings, taken before any key of the block arrives, so that a key press
    // orders its pattern by the mode and octave count of its own block: also the first press
    // after start-up, after a restored state or after a pause in which the clock did not run.
    // The pattern itself is not rebuilt here. Latch stays the clock's to follow: switching it
    // moves keys between the lists and may release notes, which only the clock can deliver.
    void useSettings(const ArpParams& params) noexcept;

    // One sample of the clock; appends the events of this sample to `events`.
    void processSample(const ArpParams& params, double bpm, EventList& events) noexcept;

    // Forgets every note and the timing state without emitting events; the engines are
    // silenced by the caller. The step counter and the generator keep running, so swing and
    // ratchet phases continue.
    void allNotesOff() noexcept;
    void setSampleRate(double rate) noexcept;

    // Key hold switched on: the keys now down become the latched set.
    void latchHeldNotes() noexcept;

    double sampleRate = 44100.0;
    ArpParams currentParams;

    NoteList heldNotes;
    NoteList latchedNotes;
    PatternList pattern;
    PatternList soundingNotes;

    int32_t stepIndex = 0;
    uint64_t stepCount = 0;
    int32_t gateSamples = 3300;
    int32_t ratchetCount = 1;
    int32_t subStepIndex = 0;
    int32_t subStepSamples = 4410;
    int32_t sampleCounter = 0;
    PatternList stepNotes;
    float stepVelocity = 0.85f;
    bool goingUp = true;
    bool gateOpen = false;
    bool latchRestartPending = false;
    uint64_t nextArrival = 0;
    // A fixed seed, so a fresh instance plays the same random order every time.
    std::minstd_rand rng {4242u};

private:
    const NoteList& sourceNotes() const noexcept;
    void rebuildPattern() noexcept;
    void calculateStepTiming(const ArpParams& params, double bpm) noexcept;
    void triggerCurrentStep(const ArpParams& params, EventList& events) noexcept;
    void triggerSubStep(EventList& events, int subStep) noexcept;
    void playNote(int32_t note, float velocity, EventList& events) noexcept;
    void release(EventList& events) noexcept;

    NoteList ordered; // working copy of the source while the pattern is rebuilt
};

} // namespace VynDSP
