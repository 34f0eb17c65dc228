#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// Appends the 49 presets of the Space Synths bank ("SYN 01" to "SYN 49") to `list`.
void initSpaceSynthsBank(std::vector<PresetData>& list);

// The bank's finishing step: forces the settings the bank shares, derives waves, filter mode,
// warp, modulation, high-pass and the rack colour of slot 0 from keywords in the code-stage name
// and tags, and appends the finished record to `list` exactly once.
void finishSpaceSynthsPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
