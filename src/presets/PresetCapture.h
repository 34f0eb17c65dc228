#pragma once

#include "presets/PresetData.h"
#include "processor/ParamCache.h"

namespace VynDSP::PresetCapture
{

// The trim in decibels of a linear output trim, floored at -80 dB; unity for a gain that is
// not a number.
float outputTrimDb(float gain) noexcept;

// A record of the current parameter values, each converted back to the record's unit by the
// inverse of the law that applying uses; the rack and the sequencer switch are captured
// whatever the locks say, the pattern as none (-1). An empty name becomes "My Custom Patch",
// an empty category "Keys"; the record is marked favourite, so a saved preset starts as one.
// Reads the live values lock-free and changes nothing.
PresetData capture(const ParamCache& cache, float presetGainTrim, const juce::String& name,
                   const juce::String& category);

} // namespace VynDSP::PresetCapture
