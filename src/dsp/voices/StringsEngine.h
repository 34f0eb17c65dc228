#pragma once

#include "dsp/voices/ParameterBlocks.h"

namespace VynDSP
{

// Stand-in for the 16-voice strings engine: renders silence until the voices land.
class StringsEngine
{
public:
    static constexpr int numVoices = 16;

    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void allNotesOff() {}
    void noteOn(int, float, const StringsParams&, int) {}
    void noteOff(int, const StringsParams&, int) {}
    void handlePolyPressure(int, float) {}
    void handleChannelPressureForChannel(int, float) {}
    void handleChannelPressure(float) {}
    void handleMPEPitchBendForChannel(int, float) {}
    void prepareBlock(const StringsParams&) {}
    void process(const StringsParams&, float, float, float& left, float& right) { left = right = 0.0f; }

    double sampleRate = 44100.0;
};

} // namespace VynDSP
