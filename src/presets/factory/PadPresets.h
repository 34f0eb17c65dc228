#pragma once

#include "presets/PresetData.h"

namespace VynDSP
{

// The pad category's finishing step: "Pad" or "Strings", every synthesizer pad widened (unison,
// sub-oscillator, two LFOs), the timbre, string layer and motion its name asks for, and the
// category's room and echo. Reads only the code-stage name; returns the finished record.
PresetData finishPadPreset(PresetData preset);

} // namespace VynDSP
