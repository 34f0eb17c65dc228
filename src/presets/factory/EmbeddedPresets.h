#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// Re-reads a few entries of the factory list in place from preset texts held in the program.
// Fields the preset element does not carry keep their built values; a text that does not parse
// or an entry the list does not hold is skipped.
void applyUserPresetOverrides(std::vector<PresetData>& list);

// Appends the presets held as preset texts in the program, in table order; a text that does not
// parse is skipped.
void appendUserIntegratedPresets(std::vector<PresetData>& list);

} // namespace VynDSP
