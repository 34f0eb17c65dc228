#pragma once

namespace VynDSP
{

// Stand-in for the master stereo delay: holds the settings and the damping coefficients
// the processor writes each block, passes audio through until the delay lands.
class StereoDelay
{
public:
    void prepare(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void process(float&, float&) {}

    double sampleRate = 44100.0;
    float time = 0.35f;     // seconds, 0.02..2.4
    float feedback = 0.35f; // 0..0.92
    float damp = -1.0f;     // damping 0..0.95 for which dampCoefficient was made; -1: none yet
    float mix = 0.0f;       // wet amount 0..1
    float smoothedMix = 0.0f;
    bool pingPong = true;
    double coefficientRate = 0.0; // rate for which the coefficients were made
    float dampCoefficient = 1.0f;
    float highPassCoefficient = 0.0f;
    float mixSmoothing = 1.0f;
};

} // namespace VynDSP
