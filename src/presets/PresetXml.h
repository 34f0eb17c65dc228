#pragma once

#include "presets/PresetAttributes.generated.h"
#include "presets/PresetData.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace VynDSP
{

// The one stored form of a preset: an element whose attributes hold the record's fields in a
// fixed order. User-preset files, single preset files, banks and the user programs all carry it.
namespace PresetXml
{
inline constexpr const char* presetTag = "ORVELIN_PRESET";
inline constexpr const char* legacyPresetTag = "VYN_PRESET";

// 3 text attributes, the number attributes of the catalogue's data, then 8 for each rack slot.
inline constexpr int numAttributes = 3 + detail::numNumberAttributes + 8 * PresetData::numFXSlots;
// After them, only in a preset that records one: the rack's slot order, written as the plug-in
// state writes its own ("2,0,1,3,4,5"). Readers that do not know it ignore it.
inline constexpr const char* orderAttribute = "fxOrder";

bool isPresetElement(const juce::XmlElement& element);

// The element of `preset`, tagged presetTag, with every attribute in its fixed order, and the
// order attribute when the record holds an order.
std::unique_ptr<juce::XmlElement> toXml(const PresetData& preset);

// Overlays the attributes of `element` (whatever its tag) on `preset`. Attributes that are
// missing, empty, not a number or not finite take the attribute's missing-value rule, so no
// non-finite number ever reaches the record; unknown attributes are ignored. The record's order
// is the element's, and none when the element holds none or one that is no slot order.
void fromXml(const juce::XmlElement& element, PresetData& preset);

// A whole-text decimal number ("12", "-0.5", "1.5e-3", surrounding blanks allowed) that is
// finite; nothing for anything else, "nan" and "inf" included.
std::optional<double> parseFiniteNumber(const juce::String& text);
} // namespace PresetXml

} // namespace VynDSP
