#pragma once

#include "dsp/voices/ParameterBlocks.h"

namespace VynDSP
{

// Stand-in for the 16-voice synthesizer engine: keeps the engine's operations so the block
// loop is complete, renders silence until the voices land.
class SynthEngine
{
public:
    static constexpr int numVoices = 16;

    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void allNotesOff() {}
    void noteOn(int, float, const SynthParams&, int) {}
    void noteOff(int, const SynthParams&, int) {}
    void handleMPEPitchBendForChannel(int, float) {}
    void handleMPETimbreForChannel(int, float) {}
    void process(const SynthParams&, float, float, float& outLeft, float& outRight, double, double, bool)
    {
        outLeft = outRight = 0.0f;
    }

    double sampleRate = 44100.0;
};

} // namespace VynDSP
