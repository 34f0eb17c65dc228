#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// Fills the 16 user programs (A-1 to B-8) with copies of fixed factory entries, each renamed to
// its program name. A source entry the list does not hold falls back to entry (program modulo
// list size); an empty list leaves the programs as they are.
void fillFactoryUserPrograms(const std::vector<PresetData>& list, PresetData (&programs)[16]);

} // namespace VynDSP
