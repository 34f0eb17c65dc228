#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace VynDSP
{

struct HermitePosition;

// The built-in stereo flanger, switched into each voice engine's output on its own. One
// triangle LFO and one gliding centre delay are shared, so the routed engines sweep in step;
// every engine keeps its own pair of lines, tone filters and feedback, so they never mix here.
class FlangerEffect
{
public:
    enum Line
    {
        synthLeft,
        synthRight,
        brassLeft,
        brassRight,
        stringsLeft,
        stringsRight,
        numLines
    };

    // Sizes the lines for 35 ms plus the interpolator's reach (the only allocation), zeroes
    // everything and computes the tone filter for the rate.
    void setSampleRate(double rate);

    // The flush: lines, write position, feedback and tone states back to 0. The LFO and the
    // centre glide keep running where they were.
    void reset() noexcept;

    // One sample of every engine in place; a pair whose route is off is left untouched, and with
    // every route off nothing moves at all.
    void process(float& synthL, float& synthR, float& brassL, float& brassR, float& stringsL, float& stringsR) noexcept;

    // numSamples samples of every engine in place, exactly as as many calls of process.
    void processBlock(float* synthL, float* synthR, float* brassL, float* brassR, float* stringsL, float* stringsR,
                      int numSamples) noexcept;

    // The longest, in samples, that a sample taken in now can stay in the lines before it has
    // come out; 0 with every route off (nothing moves then).
    int32_t tailSamples() const noexcept { return routeSynth || routeBrass || routeStrings ? length : 0; }

    double sampleRate = 44100.0;
    std::array<std::vector<float>, numLines> lines;
    int32_t writeIndex = 0;
    int32_t length = 0;
    double lfoPhase = 0.0;
    double centreDelay = 0.0035; // seconds
    float feedbackState[3][2] {};
    float toneCoefficient = 0.0f; // one-pole 7.2 kHz low-pass on the delayed signal
    float toneState[3][2] {};

    float speed = 2.0f;     // LFO rate, hertz, 0.02..15
    float intensity = 0.5f; // modulation depth 0..1
    float feedback = 0.3f;  // 0..0.94
    float manual = 0.5f;    // centre delay setting 0..1
    bool routeSynth = false;
    bool routeBrass = false;
    bool routeStrings = false;

private:
    // One line through a run of samples read at the given positions, from writeIndex on.
    void processLine(int engine, int channel, float* io, const HermitePosition* positions, int numSamples) noexcept;
};

} // namespace VynDSP
