#pragma once

#include "dsp/StandInCallLog.h"
#include "dsp/voices/ParameterBlocks.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// What the stand-in records of the calls it receives.
enum class ArpeggiatorCallKind
{
    noteOn,
    noteOff,
    allNotesOff,
    latchHeldNotes
};

// Stand-in for the arpeggiator: accepts notes, emits no steps until the clock lands, and keeps
// the latest calls it received (a fixed ring, nothing allocated) so the dispatch can be observed.
class Arpeggiator : public StandInCallLog<ArpeggiatorCallKind>
{
public:
    struct NoteEvent
    {
        int32_t type = 0; // 0 note-on, 1 note-off
        int32_t note = 0;
        float velocity = 0.0f;
    };

    void handleNoteOn(int note, float velocity) { record(CallKind::noteOn, note, velocity); }
    void handleNoteOff(int note) { record(CallKind::noteOff, note, 0.0f); }
    void processSample(const ArpParams&, double, std::vector<NoteEvent>&) {}
    void allNotesOff() { record(CallKind::allNotesOff, -1, 0.0f); }
    void setSampleRate(double rate)
    {
        sampleRate = rate > 0.0 ? rate : 44100.0;
        allNotesOff();
    }
    void latchHeldNotes() { record(CallKind::latchHeldNotes, -1, 0.0f); }

    // Read by the block loop's silence test; the stand-in never holds or sounds a note.
    std::vector<int32_t> heldNotes;
    std::vector<int32_t> latchedNotes;
    bool gateOpen = false;

    double sampleRate = 44100.0;
};

} // namespace VynDSP
