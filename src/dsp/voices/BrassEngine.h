#pragma once

#include "dsp/voices/ParameterBlocks.h"

namespace VynDSP
{

// Stand-in for the 8-voice brass engine: renders silence until the voices land.
class BrassEngine
{
public:
    static constexpr int numVoices = 8;

    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void allNotesOff() {}
    void noteOn(int, float, const BrassParams&, int) {}
    void noteOff(int, const BrassParams&, int) {}
    void handlePolyPressure(int, float) {}
    void handleChannelPressureForChannel(int, float) {}
    void handleMPEPitchBendForChannel(int, float) {}
    void process(const BrassParams&, float, float, float& left, float& right) { left = right = 0.0f; }

    double sampleRate = 44100.0;
};

} // namespace VynDSP
