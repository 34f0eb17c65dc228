#pragma once

#include "dsp/voices/ParameterBlocks.h"

#include <juce_core/juce_core.h>

namespace VynDSP
{

// One patch. Holds the engine blocks and the output trim; the remaining fields arrive with
// the preset store.
struct PresetData
{
    PresetData()
    {
        // The record keeps the arpeggiator's knob values, not the engine's converted ones.
        arp.octave = 0;
        arp.gate = 75.0f;
        arp.swing = 50.0f;
    }

    juce::String name { "Default" };
    juce::String category { "Init" };
    SynthParams synth;
    BrassParams brass;
    StringsParams strings;
    ArpParams arp;
    float outputTrimDb = 0.0f;
};

} // namespace VynDSP
