#pragma once

#include "dsp/voices/ParameterBlocks.h"

#include <cstdint>
#include <vector>

namespace VynDSP
{

// Stand-in for the arpeggiator: accepts notes, emits no steps until the clock lands.
class Arpeggiator
{
public:
    struct NoteEvent
    {
        int32_t type = 0; // 0 note-on, 1 note-off
        int32_t note = 0;
        float velocity = 0.0f;
    };

    void handleNoteOn(int, float) {}
    void handleNoteOff(int) {}
    void processSample(const ArpParams&, double, std::vector<NoteEvent>&) {}
    void allNotesOff() {}
    void setSampleRate(double rate)
    {
        sampleRate = rate > 0.0 ? rate : 44100.0;
        allNotesOff();
    }
    void latchHeldNotes() {}

    double sampleRate = 44100.0;
};

} // namespace VynDSP
