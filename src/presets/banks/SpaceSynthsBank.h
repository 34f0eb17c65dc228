#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// Appends the 49 presets of the Space Synths bank ("SYN 01" to "SYN 49") to `list`.
void initSpaceSynthsBank(std::vector<PresetData>& list);

} // namespace VynDSP
