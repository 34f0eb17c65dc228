#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The split category's finishing step: sets the category and loads one tape module into rack
// slot 0 (the zones, sections and effects stay exactly as the preset was built), then appends
// the finished record to `list` exactly once.
void finishSplitPreset(std::vector<PresetData>& list, PresetData preset);

} // namespace VynDSP
