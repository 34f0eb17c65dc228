#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The bass category's finishing step: settles what every bass preset shares (category, engines,
// retrigger assignment, filter velocity, the high-pass), fills a missing sub-oscillator, and gives
// the presets named after a few sounds their sub, acid, timbre, cross-mod, filter-FM and unison
// treatment with the rack settings that go with them. Works on its own copy and appends it to
// `list` exactly once.
void finishBassPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
