#pragma once

#include "dsp/voices/ParameterBlocks.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Stand-in for the arpeggiator: accepts notes, emits no steps until the clock lands, and keeps
// the latest calls it received (a fixed ring, nothing allocated) so the dispatch can be observed.
class Arpeggiator
{
public:
    struct NoteEvent
    {
        int32_t type = 0; // 0 note-on, 1 note-off
        int32_t note = 0;
        float velocity = 0.0f;
    };

    enum class CallKind
    {
        noteOn,
        noteOff,
        allNotesOff,
        latchHeldNotes
    };

    struct Call
    {
        CallKind kind = CallKind::noteOn;
        int key = -1;
        float value = 0.0f;
    };

    static constexpr int callCapacity = 64;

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

    // The i-th of the calls still kept (0 = the oldest kept); callCount counts every call.
    const Call& call(int i) const noexcept
    {
        const int first = callCount > callCapacity ? callCount - callCapacity : 0;
        return calls[static_cast<size_t>((first + i) % callCapacity)];
    }
    int keptCalls() const noexcept { return callCount < callCapacity ? callCount : callCapacity; }
    void clearCalls() noexcept { callCount = 0; }

    // Read by the block loop's silence test; the stand-in never holds or sounds a note.
    std::vector<int32_t> heldNotes;
    std::vector<int32_t> latchedNotes;
    bool gateOpen = false;

    double sampleRate = 44100.0;
    std::array<Call, callCapacity> calls {};
    int callCount = 0;

private:
    void record(CallKind kind, int key, float value) noexcept
    {
        calls[static_cast<size_t>(callCount % callCapacity)] = { kind, key, value };
        ++callCount;
    }
};

} // namespace VynDSP
