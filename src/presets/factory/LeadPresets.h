#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The lead category's finishing step: gives the record the lead category and tags, its
// keyword-driven oscillator, filter, warp and rack colour, the category's minimums, delay and
// reverb, legato and the two default LFO set-ups, and appends it to `list` exactly once.
void finishLeadPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
