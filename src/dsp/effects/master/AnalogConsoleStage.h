#pragma once

#include <cmath>

namespace VynDSP
{

// Stand-in for the analog console stage: unity until the stage lands.
class AnalogConsoleStage
{
public:
    struct ChannelState
    {
        float z1 = 0.0f;
    };

    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 ? rate : 44100.0;
        mixSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
        consoleMix = 1.0f;
        left = right = {};
    }
    void reset() { left = right = {}; }
    float processChannel(float x, ChannelState&) { return x; }

    double sampleRate = 44100.0;
    float mixSmoothing = 0.0f;
    float consoleMix = 1.0f;
    ChannelState left, right;
};

} // namespace VynDSP
