#pragma once

#include <juce_core/juce_core.h>

namespace VynDSP
{

// Outcome of one sample-matching job. The full set of matched settings arrives with the
// matcher; the processor keeps the last one.
struct SampleAnalysisResult
{
    bool success = false;
    juce::String message;
    float detectedPitchHz = 0.0f;
    int detectedNote = -1;
    float loss = 0.0f;
    float accuracy = 0.0f;
    int testCount = 0;
};

} // namespace VynDSP
