#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The classic-sound category's finishing step: stores `category` ("Keys", "Strings", "Pad",
// "Bass", "Brass" or "Arp") as the preset's category and picks the rack and high-pass treatment
// by it (cassette or spring for keys, a bucket-brigade ensemble for pads and strings, tape for
// basses, nothing for brass and arpeggios), ages the named vintage instruments, ratchets an
// arpeggio, switches the Detroit bass to its 18 dB filter and fills an empty reverb. Works on its
// own copy and appends it to `list` exactly once.
void finishClassicPreset(std::vector<PresetData>& list, PresetData preset, const juce::String& category);

} // namespace VynDSP
