#pragma once

#include "ui/rack/chains/FXChainPreset.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <set>
#include <string>

namespace VynUI
{

inline constexpr const char* fxChainTag = "ORVELIN_FX_CHAIN";
inline constexpr const char* legacyFxChainTag = "VYN_FX_CHAIN";
inline constexpr const char* fxChainExtension = ".vynfx";

// The per-user "Orvelin" folder and the "VYN" folder older versions used.
juce::File getProductDataFolder();
juce::File getLegacyDataFolder();

// "FXChains" of the product folder when it exists, else the legacy one when that is a folder,
// else the first, created.
juce::File getFXChainsDirectory();

// The root attribute that carries the chain's slot order ("3,0,1,2,4,5"); readers that do not know
// it ignore it.
inline constexpr const char* fxChainOrderAttribute = "slotOrder";

// The chain's root element: the rack attributes, then one "SLOT" per entry of `slots`.
std::unique_ptr<juce::XmlElement> presetToXml(const FXChainPreset& chain);

// Writes the chain through a temporary file that then replaces `file`, so a failed write keeps
// what was there. Fails with the reason when the file could not be written.
juce::Result saveChainToFile(const juce::File& file, const FXChainPreset& chain);

// Reads a chain element into `chain`; false, with `chain` untouched, when the root is not a chain.
// Missing values take their defaults, non-finite ones too; knobs and the output are clamped to
// 0..10, and a type outside 0..44 reads as the empty slot. A slot order that is not a permutation of
// the six slots reads as none.
bool xmlToPreset(const juce::XmlElement& root, FXChainPreset& chain);

// Reads a chain file into `chain` (left untouched on failure). Returns an error message, empty on
// success: the file is missing, too large, not UTF-8 text, not XML, or not a chain.
juce::String readChainFile(const juce::File& file, FXChainPreset& chain);

// The file name (without extension) that a typed chain name is saved under: trimmed, without path
// separators, characters file systems refuse, or leading dots, so a name can never leave the chain
// folder. Empty when nothing usable is left.
juce::String chainFileBaseName(const juce::String& typedName);

// The favourite chains' display names, byte-wise sorted. Reading takes the product folder's
// "fx_favorites.xml", else the legacy folder's; a file that is missing or not a favourites list
// leaves `names` as it was (false). Writing goes to the product folder only; a file there that
// could not be read is first moved aside to "fx_favorites.xml.bak".
bool readChainFavorites(std::set<std::string>& names);
juce::Result writeChainFavorites(const std::set<std::string>& names);

} // namespace VynUI
