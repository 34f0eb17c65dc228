#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// Appends the 100 presets of the French Riviera bank ("RIV 01" to "RIV 100") to `list`.
void initFrenchRivieraBank(std::vector<PresetData>& list);

} // namespace VynDSP
