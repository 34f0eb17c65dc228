#pragma once

#include "presets/PresetData.h"

#include <cstdint>
#include <vector>

namespace VynDSP
{

// The sequence category's finishing step: gives the record the "SEQ" category, switches the
// step shaper on with `pattern` (a factory pattern index, stored as passed), keeps the
// synthesizer audible, gives it a rack chain chosen by its name (an overdrive for acid, tape and
// compressor otherwise) and the category's high-pass, and appends it to `list` exactly once.
void finishSequencePreset(std::vector<PresetData>& list, PresetData preset, int32_t pattern);

} // namespace VynDSP
