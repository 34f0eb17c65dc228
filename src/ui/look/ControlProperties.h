#pragma once

#include <juce_core/juce_core.h>

// Names of the component properties by which the control binding, the editor, the pages and the
// look-and-feel talk about a control. Every reader and writer uses these, never a literal.
namespace VynUI::ControlProperties
{
// String: ID of the parameter the control is attached to (controller learning, value readout).
inline const juce::Identifier paramID {"paramID"};
// Array of String: step names of a stepped selector, in step order.
inline const juce::Identifier labels {"labels"};
// bool: draw a horizontal selector as a row of LED cells.
inline const juce::Identifier diodeStyle {"diodeStyle"};
// double: live modulation offset of a knob in units of its normalised travel.
inline const juce::Identifier modOffset {"modOffset"};
// int (ARGB): colour of a knob's modulation ring.
inline const juce::Identifier modColor {"modColor"};
// int: step under the mouse, -1 for none.
inline const juce::Identifier hoveredStep {"hoveredStep"};

// Offsets of this size or smaller are rounding noise of the modulation follower, not modulation.
constexpr double modOffsetThreshold = 0.003;
constexpr juce::uint32 defaultModColour = 0xff00e5ff;
} // namespace VynUI::ControlProperties
