#pragma once

#include "dsp/StandInCallLog.h"
#include "dsp/voices/mod/AnalogADSR.h"
#include "dsp/voices/ParameterBlocks.h"

#include <array>

namespace VynDSP
{

// Stand-in for one string voice: its envelope is what says it is active.
struct StringVoice
{
    AnalogADSR envelope;
};

// What the stand-in records of the calls it receives.
enum class StringsCallKind
{
    noteOn,
    noteOff,
    allNotesOff,
    polyPressure,
    channelPressureForChannel,
    channelPressure,
    mpePitchBend
};

// Stand-in for the 16-voice strings engine: renders silence until the voices land, and keeps
// the latest calls it received (a fixed ring, nothing allocated) so the dispatch can be observed.
class StringsEngine : public StandInCallLog<StringsCallKind>
{
public:
    static constexpr int numVoices = 16;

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

    std::array<StringVoice, numVoices> voices {};
    double sampleRate = 44100.0;
};

} // namespace VynDSP
