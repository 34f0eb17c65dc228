#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The modular category's finishing step: a preset whose rack is still off gets one module in
// slot 0, a modal resonator when it was built as an arpeggio ("Arp" category) or is named after
// an arpeggio or a kalimba, a granular cloud otherwise; a preset that arrives with its rack on
// keeps it untouched. Appends the record to `list` exactly once.
void finishModularPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
