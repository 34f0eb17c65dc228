#pragma once

#include <vector>

namespace VynDSP
{

// The shape of a step: the factor that multiplies the step's level across its phase x (0..1).
enum StepShape : int
{
    SHAPE_FLAT = 0,     // 1
    SHAPE_DECAY = 1,    // (1 - x)^1.75
    SHAPE_RISE = 2,     // x^1.75
    SHAPE_TRIANGLE = 3, // 1 - 2|x - 0.5|
    SHAPE_COSINE = 4    // 0.5 - 0.5 cos(2 pi x)
};

// The step rates, indexed like the choices of SEQ_RATE, and the beats each step lasts.
constexpr int numSequencerRates = 12;
constexpr const char* sequencerRateNames[numSequencerRates] = {"1/1 Bar", "1/2",  "1/4",   "1/4T",  "1/8",  "1/8T",
                                                               "1/8D",    "1/16", "1/16T", "1/16D", "1/32", "1/64"};
constexpr double sequencerBeatsPerStep[numSequencerRates] = {4.0,  2.0,  1.0,       2.0 / 3.0, 0.5,   1.0 / 3.0,
                                                             0.75, 0.25, 1.0 / 6.0, 0.375,     0.125, 0.0625};

// One sequence pattern: the settings and the 32 steps that installing it copies into the
// shaper's live data. It carries no trigger mode and no on/off switch.
struct SequencePreset
{
    const char* name = "";     // display name, and the key in the favourites file
    const char* category = ""; // one of the five category names
    int steps = 16;
    int rateIndex = 7;
    float swing = 0.0f;
    float smooth = 0.05f;
    float volDepth = 1.0f;
    float filterDepth = 0.0f;
    float filterCutoffHz = 19500.0f;
    float filterReso = 0.0f;
    float pitchDepth = 0.0f;
    float panDepth = 0.0f;
    float mix = 1.0f;
    float levels[32] {};
    int shapes[32] {};
    bool gates[32] {};
};

// The factory patterns, in list order. Presets refer to a pattern by its position and the
// favourites file by its name, so neither the order nor the names may change.
constexpr int numFactoryPatterns = 50;
void appendFactoryPatterns(std::vector<SequencePreset>& out);

} // namespace VynDSP
