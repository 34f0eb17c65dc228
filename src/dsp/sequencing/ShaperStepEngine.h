#pragma once

#include <atomic>

namespace VynDSP
{

// Stand-in for the step shaper: passes audio through until the sequencer lands.
class ShaperStepEngine
{
public:
    void setSampleRate(double rate) { sampleRate = rate > 1000.0 ? rate : 44100.0; }
    void reset() {}
    void advanceSample(double, double, bool) {}
    void processAudio(float&, float&) {}

    double sampleRate = 44100.0;
    bool enabled = false;
    float pitchOffset = 0.0f;
    std::atomic<int> pendingPatternIndex { -1 };
};

} // namespace VynDSP
