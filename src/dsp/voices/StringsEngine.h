/*
 * Logs the note, pressure and bend calls it receives and outputs zeros for both channels. Each
 * event method packs its arguments into one Call, with key -1 and value or channel 0 where the
 * event has none, and passes it to record, which writes at callCount modulo 64. The 65th call
 * therefore overwrites the first. call and keptCalls read the ring back in arrival order, while
 * reset and prepareBlock leave it untouched.
 */
#pragma once

#include "dsp/voices/ParameterBlocks.h"

#include <array>

namespace VynDSP
{

// Stand-in for the 16-voice strings engine: renders silence until the voices land, and keeps
// the latest calls it received (a fixed ring, nothing allocated) so the dispatch can be observed.
class StringsEngine
{
public:
    static constexpr int numVoices = 16;

    enum class CallKind
    {
        noteOn,
        noteOff,
        allNotesOff,
        polyPressure,
        channelPressureForChannel,
        channelPressure,
        mpePitchBend
    };

    struct Call
    {
        CallKind kind = CallKind::noteOn;
        int key = -1;
        float value = 0.0f;
        int channel = 0;
    };

    static constexpr int callCapacity = 64;

    // A zero, negative or NaN rate fails the comparison and falls back to 44100.
    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void allNotesOff() { record(CallKind::allNotesOff, -1, 0.0f, 0); }
    void noteOn(int key, float velocity, const StringsParams&, int channel)
    {
        record(CallKind::noteOn, key, velocity, channel);
    }
    void noteOff(int key, const StringsParams&, int channel) { record(CallKind::noteOff, key, 0.0f, channel); }
    void handlePolyPressure(int key, float pressure) { record(CallKind::polyPressure, key, pressure, 0); }
    void handleChannelPressureForChannel(int channel, float pressure)
    {
        record(CallKind::channelPressureForChannel, -1, pressure, channel);
    }
    void handleChannelPressure(float pressure) { record(CallKind::channelPressure, -1, pressure, 0); }
    void handleMPEPitchBendForChannel(int channel, float semitones)
    {
        record(CallKind::mpePitchBend, -1, semitones, channel);
    }
    void prepareBlock(const StringsParams&) {}
    void process(const StringsParams&, float, float, float& left, float& right) { left = right = 0.0f; }

    // The i-th of the calls still kept (0 = the oldest kept); callCount counts every call.
    const Call& call(int i) const noexcept
    {
        // After 70 calls the oldest kept one is number 6, so call(0) reads slot 6 and call(63)
        // wraps to slot 5. i must lie in 0 .. keptCalls() - 1.
        const int first = callCount > callCapacity ? callCount - callCapacity : 0;
        return calls[static_cast<size_t>((first + i) % callCapacity)];
    }
    int keptCalls() const noexcept { return callCount < callCapacity ? callCount : callCapacity; }
    // Only the count is reset; old entries stay in the array until record overwrites them.
    void clearCalls() noexcept { callCount = 0; }

    double sampleRate = 44100.0;
    std::array<Call, callCapacity> calls {};
    int callCount = 0;

private:
    void record(CallKind kind, int key, float value, int channel) noexcept
    {
        calls[static_cast<size_t>(callCount % callCapacity)] = { kind, key, value, channel };
        ++callCount;
    }
};

} // namespace VynDSP
