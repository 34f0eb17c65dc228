#pragma once

#include "presets/PresetData.h"

#include <juce_core/juce_core.h>

namespace VynDSP
{
class PresetManager;

// What the preset and bank file readers share: the bank tags and the test that tells a preset
// from any other XML element or JSON object. The readers themselves are static members of
// PresetManager (PresetFiles.cpp).
namespace PresetFiles
{
inline constexpr const char* bankTag = "ORVELIN_SOUND_BANK";
inline constexpr const char* legacyBankTag = "VYN_SOUND_BANK";
inline constexpr const char* defaultExportBankName = "Orvelin Sound Pack";
inline constexpr const char* importedBankName = "Imported Bank";
inline constexpr const char* singlePresetBankName = "Single Preset";

// A preset element's tag, or a "name" together with at least one of the element's coded sound
// attributes ("s10", "fx_0_t", ...). Anything else - an SVG, a settings file, an empty object -
// is not a preset, so it never replaces the user's sound with an all-default one.
bool hasPresetSignature(const juce::XmlElement& element);
bool hasPresetSignature(const juce::var& object);

// Whether `attribute` is one of the attributes the preset element writes.
bool isPresetAttribute(const juce::String& attribute);

// The list entry that addCustomPreset stored a preset of this name in: entry 0 for "Default",
// the first user entry of that name, else -1.
int entryHoldingStoredPreset(const PresetManager& manager, const juce::String& name);

// The XML document a file holds, or null. JUCE's own file parser hands the bytes to the parser as
// UTF-8 unchecked, and on bytes that are not it steps past the end of the text or loops forever;
// here they are decoded as JUCE decodes any other text file (UTF-8, else Windows-1252), so a bank
// written by an older tool keeps its accented names.
std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file);
// The same; when there is no document, `error` says why.
std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file, juce::String& error);
} // namespace PresetFiles

} // namespace VynDSP
