// The step shaper's favourite patterns and the file that keeps them between sessions:
// "sequencer_favorites.xml" in the per-user "Orvelin" folder, read from the older "VYN"
// folder while no file of ours exists yet. Message thread only.

#include "dsp/sequencing/ShaperStepEngine.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace VynDSP
{

namespace
{
const char* const favoritesFileName = "sequencer_favorites.xml";
const char* const favoritesTag = "SEQUENCER_FAVORITES";
const char* const favoriteTag = "FAV";

juce::File userDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

juce::File favoritesFile()
{
    return userDataFolder().getChildFile("Orvelin").getChildFile(favoritesFileName);
}

juce::File olderFavoritesFile()
{
    return userDataFolder().getChildFile("VYN").getChildFile(favoritesFileName);
}

// The document when it parses and is a favourites list; null otherwise.
std::unique_ptr<juce::XmlElement> readFavorites(const juce::File& file)
{
    auto xml = juce::XmlDocument::parse(file);
    if (xml == nullptr || !xml->hasTagName(favoritesTag))
        return nullptr;
    return xml;
}
} // namespace

void ShaperStepEngine::loadFavoritesFromDisk()
{
    auto file = favoritesFile();
    if (!file.existsAsFile())
        file = olderFavoritesFile();
    if (!file.existsAsFile())
        return;

    // A file that cannot be read changes nothing; it is kept until the next write moves it aside.
    const auto xml = readFavorites(file);
    if (xml == nullptr)
        return;

    favoriteNames.clear();
    for (auto* child : xml->getChildWithTagNameIterator(favoriteTag))
        favoriteNames.insert(child->getStringAttribute("name").toStdString());
}

void ShaperStepEngine::saveFavoritesToDisk() const
{
    const auto file = favoritesFile();

    // A file that does not hold a favourites list we can read may hold something the user
    // wants: it goes aside, beside the new one, rather than being replaced.
    if (file.existsAsFile() && readFavorites(file) == nullptr)
    {
        auto aside = file.getSiblingFile(file.getFileName() + ".bak");
        if (aside.exists())
            aside = aside.getNonexistentSibling(false);
        if (!file.moveFileTo(aside))
            return;
    }

    if (!file.getParentDirectory().createDirectory())
        return;

    juce::XmlElement root(favoritesTag);
    for (const auto& name : favoriteNames)
        // With its length: a name read from a file may hold bytes that are not UTF-8, and JUCE
        // sizes a string made from a bare pointer by decoding it (an "\xc0" decodes as the end)
        // but then copies every byte up to the terminator.
        root.createNewChildElement(favoriteTag)
            ->setAttribute("name", juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    // Written to a temporary file that then replaces the old one, so a failed write leaves the
    // previous list whole.
    root.writeTo(file);
}

bool ShaperStepEngine::isPresetFavorite(int index) const
{
    if (index < 0 || index >= static_cast<int>(patterns.size()))
        return false;
    return favoriteNames.count(patterns[static_cast<size_t>(index)].name) > 0;
}

void ShaperStepEngine::toggleFavorite(int index)
{
    if (index < 0 || index >= static_cast<int>(patterns.size()))
        return;
    const std::string name = patterns[static_cast<size_t>(index)].name;
    if (favoriteNames.erase(name) == 0)
        favoriteNames.insert(name);
    saveFavoritesToDisk();
}

} // namespace VynDSP
