#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The experimental category's finishing step: stamps category and tags, tunes every preset in just
// intonation, puts a grain cloud and a crushed delay in the rack, gives voice, notch, cross-
// modulation and filter-FM character to presets named for it, fills an empty reverb and adds the
// slow filter LFO and the sample-and-hold LFO the textures move with. Works on its own copy and
// appends it to `list` exactly once.
void finishExperimentalPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
