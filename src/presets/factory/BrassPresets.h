#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The brass category's finishing step: sets the category, switches strings and arpeggiator off,
// applies the filter-velocity, drift and high-pass minimums, thickens a sounding synthesizer layer
// with unison and a delayed pitch vibrato, puts a tape stage on a few named presets and gives every
// dry preset a room. It never switches an engine on or off. Works on its own copy and appends it
// to `list` exactly once.
void finishBrassPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
