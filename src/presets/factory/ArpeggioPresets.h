#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The arpeggio category's finishing step: switches the arpeggiator on, gives the record its
// keyword-driven oscillator, ratchet, modulation and rack colour, fills the category's minimums,
// delay and reverb, and appends the finished record to `list` exactly once.
void finishArpeggioPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
