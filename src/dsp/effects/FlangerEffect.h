#pragma once

namespace VynDSP
{

// Stand-in for the master flanger: leaves every engine pair untouched.
class FlangerEffect
{
public:
    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void process(float&, float&, float&, float&, float&, float&) {}

    double sampleRate = 44100.0;
};

} // namespace VynDSP
