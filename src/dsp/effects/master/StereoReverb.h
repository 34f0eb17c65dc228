#pragma once

namespace VynDSP
{

// Stand-in for the master stereo reverb: holds the settings the processor writes each
// block, passes audio through until the reverb lands.
class StereoReverb
{
public:
    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void process(float&, float&) {}

    double sampleRate = 44100.0;
    float decay = 0.675f;  // 0.3..0.96
    float damping = 0.42f; // damping low-pass coefficient 0.05..0.65
    float mix = 0.0f;      // 0..1
    float smoothedMix = 0.0f;
};

} // namespace VynDSP
