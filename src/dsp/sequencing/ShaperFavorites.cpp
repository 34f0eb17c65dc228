// The step shaper's favourite patterns and the file that keeps them between sessions:
// "sequencer_favorites.xml" in the per-user "Orvelin" folder, read from the older "VYN"
// folder while no file of ours exists yet. Message thread only.

#include "dsp/sequencing/ShaperStepEngine.h"
#include "files/AtomicFile.h"
#include "presets/NestingGuard.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <memory>
#include <string>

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

// The bytes with every one that does not belong to a whole UTF-8 sequence replaced by U+FFFD.
// JUCE's parser steps over a lead byte's continuation bytes without looking at them, can run
// past the end of the text and then spends minutes on what it finds there.
std::string repairedUtf8(const char* data, size_t size)
{
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size;)
    {
        const auto lead = static_cast<unsigned char>(data[i]);
        const size_t length = lead < 0x80                    ? 1
                              : lead >= 0xc2 && lead <= 0xdf ? 2
                              : lead >= 0xe0 && lead <= 0xef ? 3
                              : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                             : 0;
        if (length == 1 || (length > 1 && length <= size - i &&
                            juce::CharPointer_UTF8::isValidString(data + i, static_cast<int>(length))))
        {
            out.append(data + i, length);
            i += length;
        }
        else
        {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

struct ReadFavorites
{
    std::unique_ptr<juce::XmlElement> xml; // null when the file is not a favourites list
    bool repaired = false;                 // bytes that were not UTF-8 were replaced to read it
};

ReadFavorites readFavorites(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return {};
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto size = bytes.getSize();
    const auto byte = [&](size_t i) { return i < size ? static_cast<unsigned char>(data[i]) : 0; };
    juce::String text;
    bool repaired = false;
    if ((byte(0) == 0xff && byte(1) == 0xfe) || (byte(0) == 0xfe && byte(1) == 0xff))
        text = juce::String::createStringFromData(data, static_cast<int>(size)); // UTF-16, decoded by JUCE
    else
    {
        const auto utf8 = repairedUtf8(data, size);
        repaired = utf8.size() != size || (size > 0 && std::memcmp(utf8.data(), data, size) != 0);
        text = juce::String::createStringFromData(utf8.data(), static_cast<int>(utf8.size()));
    }
    auto xml = NestingGuard::parseXml(text);
    if (xml == nullptr || !xml->hasTagName(favoritesTag))
        return {};
    return {std::move(xml), repaired};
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
    const auto xml = readFavorites(file).xml;
    if (xml == nullptr)
        return;

    favoriteNames.clear();
    for (auto* child : xml->getChildWithTagNameIterator(favoriteTag))
        favoriteNames.insert(child->getStringAttribute("name").toStdString());
}

juce::Result ShaperStepEngine::saveFavoritesToDisk() const
{
    const auto file = favoritesFile();

    // A file that does not hold a favourites list we can read, or held bytes that had to be
    // replaced to read it, may hold something the user wants: it goes aside, beside the new
    // one, rather than being replaced.
    const auto existing = file.existsAsFile() ? readFavorites(file) : ReadFavorites {};
    if (file.existsAsFile() && (existing.xml == nullptr || existing.repaired))
    {
        if (const auto moved = NestingGuard::moveAside(file); moved.failed())
            return moved;
    }

    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return created;

    juce::XmlElement root(favoritesTag);
    for (const auto& name : favoriteNames)
        // With its length: a name read from a file may hold bytes that are not UTF-8, and JUCE
        // sizes a string made from a bare pointer by decoding it (an "\xc0" decodes as the end)
        // but then copies every byte up to the terminator.
        root.createNewChildElement(favoriteTag)
            ->setAttribute("name", juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    // A failed write leaves the previous list whole.
    return writeXmlAtomically(file, root);
}

bool ShaperStepEngine::isPresetFavorite(int index) const
{
    if (index < 0 || index >= static_cast<int>(patterns.size()))
        return false;
    return favoriteNames.count(patterns[static_cast<size_t>(index)].name) > 0;
}

juce::Result ShaperStepEngine::toggleFavorite(int index)
{
    if (index < 0 || index >= static_cast<int>(patterns.size()))
        return juce::Result::ok();
    const std::string name = patterns[static_cast<size_t>(index)].name;
    const auto flip = [&]
    {
        if (favoriteNames.erase(name) == 0)
            favoriteNames.insert(name);
    };
    flip();
    const auto written = saveFavoritesToDisk();
    // A mark the file does not keep would be gone at the next start: it is taken back.
    if (written.failed())
        flip();
    return written;
}

} // namespace VynDSP
