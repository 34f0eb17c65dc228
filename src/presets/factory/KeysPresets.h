#pragma once

#include "presets/PresetData.h"

namespace VynDSP
{

// The keys category's finishing step: a synthesizer-only keyboard sound with the minimums filled
// in, the settings of the instrument family its name names, and a reverb that leaves the room to
// the physical key models. Reads only the code-stage name; returns the finished record.
PresetData finishKeysPreset(PresetData preset);

} // namespace VynDSP
