// Effect chain files (".vynfx", one chain each, in the chain folder) and the favourite chains'
// file "fx_favorites.xml". Message thread only, synchronous.

#include "ui/rack/chains/FXChainFiles.h"

#include "files/AtomicFile.h"
#include "presets/NestingGuard.h"
#include "presets/PluginState.h"

#include <cmath>

namespace VynUI
{
static_assert(FXChainPreset::numSlots == VynDSP::FXRackEngine::numSlots);

namespace
{
const char* const favoritesFileName = "fx_favorites.xml";
const char* const favoritesTag = "FX_FAVORITES";
const char* const favoriteTag = "FAV";
const char* const slotTag = "SLOT";

// A chain or favourites file is a few kilobytes; anything far larger is not one of ours.
constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

// Parses a small XML file. Bytes that are not UTF-8 are refused before JUCE's parser sees them:
// it trusts a lead byte's length and can read past the end of the text.
std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return nullptr;
    }
    if (file.getSize() > maxFileBytes)
    {
        error = "file too large: " + file.getFullPathName();
        return nullptr;
    }
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
    {
        error = "cannot read " + file.getFullPathName();
        return nullptr;
    }
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto size = static_cast<int>(bytes.getSize());
    if (size == 0 || !juce::CharPointer_UTF8::isValidString(data, size))
    {
        error = "not UTF-8 text: " + file.getFullPathName();
        return nullptr;
    }
    auto xml = VynDSP::NestingGuard::parseXml(juce::String::fromUTF8(data, size));
    if (xml == nullptr)
        error = "not an XML file: " + file.getFullPathName();
    return xml;
}

bool readSwitch(const juce::XmlElement& e, const char* name, bool fallback)
{
    // The leading integer of the text: "2" is on, "true" (no integer) is off.
    return e.getIntAttribute(name, fallback ? 1 : 0) != 0;
}

float readKnob(const juce::XmlElement& e, const char* name, float fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    return sanitisedKnob(e.getDoubleAttribute(name, fallback), fallback);
}

juce::File favoritesFile()
{
    return getProductDataFolder().getChildFile(favoritesFileName);
}
} // namespace

juce::File getProductDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Orvelin");
}

juce::File getLegacyDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("VYN");
}

juce::File getFXChainsDirectory()
{
    const auto ours = getProductDataFolder().getChildFile("FXChains");
    if (ours.isDirectory())
        return ours;
    const auto legacy = getLegacyDataFolder().getChildFile("FXChains");
    if (legacy.isDirectory())
        return legacy;
    ours.createDirectory(); // with the product folder; a failure shows when a save fails
    return ours;
}

std::unique_ptr<juce::XmlElement> presetToXml(const FXChainPreset& chain)
{
    auto root = std::make_unique<juce::XmlElement>(fxChainTag);
    root->setAttribute("name", chain.name);
    root->setAttribute("category", chain.category);
    root->setAttribute("masterOn", chain.masterOn ? 1 : 0);
    root->setAttribute("outVolume", static_cast<double>(chain.outVolume));
    root->setAttribute("softClip", chain.softClip ? 1 : 0);
    if (chain.slotOrder)
        root->setAttribute(fxChainOrderAttribute, VynDSP::PluginState::writeSlotOrder(chain.slotOrder->data()));
    for (size_t i = 0; i < chain.slots.size(); ++i)
    {
        const auto& slot = chain.slots[i];
        auto* e = root->createNewChildElement(slotTag);
        e->setAttribute("index", static_cast<int>(i));
        e->setAttribute("typeId", slot.typeId);
        const bool known = slot.typeId >= 0 && slot.typeId <= FXSlotSetting::maxType;
        e->setAttribute("typeName", known ? juce::String(fxTypeNames.text(slot.typeId)) : juce::String("EMPTY"));
        e->setAttribute("enabled", slot.enabled ? 1 : 0);
        e->setAttribute("parallel", slot.parallel ? 1 : 0);
        for (int k = 0; k < FXSlotSetting::numKnobs; ++k)
            e->setAttribute("p" + juce::String(k), static_cast<double>(slot.p[k]));
    }
    return root;
}

juce::Result saveChainToFile(const juce::File& file, const FXChainPreset& chain)
{
    return VynDSP::writeXmlAtomically(file, *presetToXml(chain));
}

bool xmlToPreset(const juce::XmlElement& root, FXChainPreset& chain)
{
    // Compared exactly: hasTagName ignores case.
    if (root.getTagName() != fxChainTag && root.getTagName() != legacyFxChainTag)
        return false;

    chain.name = root.getStringAttribute("name", "Untitled Chain");
    chain.category = root.getStringAttribute("category", "User");
    chain.masterOn = readSwitch(root, "masterOn", false);
    chain.outVolume = readKnob(root, "outVolume", FXChainPreset::defaultOutVolume);
    chain.softClip = readSwitch(root, "softClip", true);
    chain.slotOrder = std::nullopt;
    if (root.hasAttribute(fxChainOrderAttribute))
        chain.slotOrder = VynDSP::PluginState::readSlotOrder(root.getStringAttribute(fxChainOrderAttribute));

    chain.slots.assign(FXChainPreset::numSlots, FXSlotSetting {});
    for (auto* e : root.getChildWithTagNameIterator(slotTag))
    {
        const int index = e->getIntAttribute("index", -1);
        if (index < 0 || index >= FXChainPreset::numSlots)
            continue;
        FXSlotSetting slot;
        const int type = e->getIntAttribute("typeId", FXSlotSetting::emptyType);
        // A number the rack has no module for (the writer's own "EMPTY" 99, a future type) is
        // an empty slot, as the canvas draws it, not the nearest module switched on.
        slot.typeId = type >= 0 && type <= FXSlotSetting::maxType ? type : FXSlotSetting::emptyType;
        slot.enabled = readSwitch(*e, "enabled", true);
        slot.parallel = readSwitch(*e, "parallel", false);
        for (int k = 0; k < FXSlotSetting::numKnobs; ++k)
            slot.p[k] = readKnob(*e, ("p" + juce::String(k)).toRawUTF8(), 5.0f);
        chain.slots[static_cast<size_t>(index)] = slot;
    }
    return true;
}

juce::String readChainFile(const juce::File& file, FXChainPreset& chain)
{
    juce::String error;
    const auto xml = parseXmlFile(file, error);
    if (xml == nullptr)
        return error;
    FXChainPreset read;
    if (!xmlToPreset(*xml, read))
        return "not an effect chain file: " + file.getFullPathName();
    chain = std::move(read);
    return {};
}

juce::String chainFileBaseName(const juce::String& typedName)
{
    // Separators go first, so "../../x" keeps no path at all; createLegalFileName then drops the
    // characters file systems refuse.
    auto name = typedName.removeCharacters("/\\");
    name = juce::File::createLegalFileName(name).trim();
    // No hidden files and no "." or "..": leading dots go, and so do trailing dots and spaces,
    // which some file systems drop silently.
    while (name.startsWithChar('.') || name.startsWithChar(' '))
        name = name.substring(1);
    while (name.endsWithChar('.') || name.endsWithChar(' '))
        name = name.dropLastCharacters(1);
    return name;
}

bool readChainFavorites(std::set<std::string>& names)
{
    auto file = favoritesFile();
    if (!file.existsAsFile())
        file = getLegacyDataFolder().getChildFile(favoritesFileName);
    if (!file.existsAsFile())
        return false;
    juce::String error;
    const auto xml = parseXmlFile(file, error);
    if (xml == nullptr || xml->getTagName() != favoritesTag)
        return false;
    names.clear();
    for (auto* e : xml->getChildWithTagNameIterator(favoriteTag))
        names.insert(e->getStringAttribute("name").toStdString());
    return true;
}

juce::Result writeChainFavorites(const std::set<std::string>& names)
{
    const auto file = favoritesFile();
    if (file.existsAsFile())
    {
        // A file we cannot read may still hold something the user wants: it goes aside rather
        // than being replaced by a list that lacks it.
        juce::String error;
        const auto existing = parseXmlFile(file, error);
        if (existing == nullptr || existing->getTagName() != favoritesTag)
        {
            if (const auto moved = VynDSP::NestingGuard::moveAside(file); moved.failed())
                return moved;
        }
    }
    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return created;
    juce::XmlElement root(favoritesTag);
    for (const auto& name : names)
        root.createNewChildElement(favoriteTag)
            ->setAttribute("name", juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    return VynDSP::writeXmlAtomically(file, root);
}

} // namespace VynUI
