#pragma once

namespace VynDSP
{

// Stand-in for the master stereo reverb: passes audio through.
class StereoReverb
{
public:
    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void process(float&, float&) {}

    double sampleRate = 44100.0;
};

} // namespace VynDSP
