#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The astral category's finishing step: gives the record the "Astral" category, its
// keyword-driven cross modulation, filter FM and filter mode, a granular texture in rack slot 0,
// the category's high-pass, ratchet and reverb floors, a slow filter LFO and a delayed pitch
// vibrato, and appends it to `list` exactly once.
void finishAstralPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
