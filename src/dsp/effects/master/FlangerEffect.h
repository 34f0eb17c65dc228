#pragma once

namespace VynDSP
{

// Stand-in for the master flanger: holds the settings the processor writes each block and
// leaves every engine pair untouched. Until the engines and the flanger land, a non-zero
// `testLevel` is added to every routed pair as a square wave at half the sample rate (its
// sign flips each sample), so the block loop's output stage has a signal to work on.
class FlangerEffect
{
public:
    void setSampleRate(double rate) { sampleRate = rate > 0.0 ? rate : 44100.0; }
    void reset() {}
    void process(float& synthL, float& synthR, float& brassL, float& brassR, float& stringsL, float& stringsR)
    {
        if (testLevel == 0.0f)
            return;
        const float x = testLevel * testSign;
        testSign = -testSign;
        if (routeSynth)
        {
            synthL += x;
            synthR += x;
        }
        if (routeBrass)
        {
            brassL += x;
            brassR += x;
        }
        if (routeStrings)
        {
            stringsL += x;
            stringsR += x;
        }
    }

    double sampleRate = 44100.0;
    float speed = 2.0f;     // LFO rate, hertz, 0.02..15
    float intensity = 0.5f; // modulation depth 0..1
    float feedback = 0.3f;  // 0..0.94
    float manual = 0.5f;    // centre delay setting 0..1
    bool routeSynth = false;
    bool routeBrass = false;
    bool routeStrings = false;

    float testLevel = 0.0f;
    float testSign = 1.0f;
};

} // namespace VynDSP
