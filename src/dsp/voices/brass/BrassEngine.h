#pragma once

#include "dsp/voices/mod/AnalogADSR.h"
#include "dsp/StandInCallLog.h"
#include "dsp/voices/ParameterBlocks.h"

#include <array>

namespace VynDSP
{

// Stand-in for one brass voice: only what the MIDI dispatch touches directly.
struct BrassVoice
{
    void prepareBlock(const BrassParams&) {}

    AnalogADSR envelope;
    float pressure = 0.0f;
};

// What the stand-in records of the calls it receives.
enum class BrassCallKind
{
    noteOn,
    noteOff,
    allNotesOff,
    polyPressure,
    channelPressureForChannel,
    mpePitchBend
};

// Stand-in for the 8-voice brass engine: renders silence until the voices land, and keeps the
// latest calls it received (a fixed ring, nothing allocated) so the dispatch can be observed.
class BrassEngine : public StandInCallLog<BrassCallKind>
{
public:
    static constexpr int numVoices = 8;

    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void allNotesOff() { record(CallKind::allNotesOff, -1, 0.0f, 0); }
    void noteOn(int key, float velocity, const BrassParams&, int channel)
    {
        record(CallKind::noteOn, key, velocity, channel);
    }
    void noteOff(int key, const BrassParams&, int channel) { record(CallKind::noteOff, key, 0.0f, channel); }
    void handlePolyPressure(int key, float pressure) { record(CallKind::polyPressure, key, pressure, 0); }
    void handleChannelPressureForChannel(int channel, float pressure)
    {
        record(CallKind::channelPressureForChannel, -1, pressure, channel);
    }
    void handleMPEPitchBendForChannel(int channel, float semitones)
    {
        record(CallKind::mpePitchBend, -1, semitones, channel);
    }
    void process(const BrassParams&, float, float, float& left, float& right) { left = right = 0.0f; }

    std::array<BrassVoice, numVoices> voices {};
    double sampleRate = 44100.0;
};

} // namespace VynDSP
