#pragma once

#include "presets/PresetData.h"

#include <juce_core/juce_core.h>

#include <array>

namespace VynUI
{

// What auto-map reads of a preset: its trimmed, lower-case category, its lower-case name and
// which sections it plays through.
struct XYPresetTraits
{
    juce::String category;
    juce::String name;
    bool synthActive = false;
    bool brassActive = false;
    bool stringsActive = false;
    bool arpOn = false;
    bool sequencer = false; // the sequencer switch, or a category that mentions "seq"

    static XYPresetTraits of(const VynDSP::PresetData& preset);
};

struct XYTargetPair
{
    const char* xParamID;
    const char* yParamID;
};

// One class of preset: how it is recognised and the X / Y targets of pads 1 to 4.
struct XYAutoMapClass
{
    const char* name;
    bool (*matches)(const XYPresetTraits&);
    std::array<XYTargetPair, 4> pads;
};

inline constexpr int numXYAutoMapClasses = 10;

// Tested in table order; the first class that matches wins and the last matches every preset.
extern const std::array<XYAutoMapClass, numXYAutoMapClasses> xyAutoMapClasses;

const XYAutoMapClass& classifyForXYPads(const VynDSP::PresetData& preset);

} // namespace VynUI
