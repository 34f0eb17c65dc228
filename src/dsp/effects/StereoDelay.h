#pragma once

namespace VynDSP
{

// Stand-in for the master stereo delay: passes audio through.
class StereoDelay
{
public:
    void prepare(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void process(float&, float&) {}

    double sampleRate = 44100.0;
};

} // namespace VynDSP
