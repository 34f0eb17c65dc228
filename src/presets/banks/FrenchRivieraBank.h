#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// Appends the 100 presets of the French Riviera bank ("RIV 01" to "RIV 100") to `list`.
void initFrenchRivieraBank(std::vector<PresetData>& list);

// The bank's finishing step: keeps the strings and brass engines only in the presets written for
// them, gives keyword families their waves, filter and warp modes, LFO character, high-pass floor
// and one rack effect, lets paths 2 and 3 inherit the path 1 filter and envelope, and appends its
// own copy to `list` exactly once. Reads only the code-stage name, category and tags it is given.
void finishFrenchRivieraPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
