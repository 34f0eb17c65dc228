#include "presets/PresetManager.h"

#include "files/AtomicFile.h"
#include "presets/NestingGuard.h"
#include "presets/PresetFiles.h"
#include "presets/PresetXml.h"
#include "presets/factory/LegacyPresetNames.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace VynDSP
{
namespace
{
constexpr const char* userPresetsFileName = "user_presets.xml";
constexpr const char* favoritesFileName = "favorites.xml";
constexpr const char* userPresetsFolderName = "UserPresets";
constexpr const char* presetFileExtension = ".vynpreset";
constexpr const char* defaultPresetName = "Default";
// Written on each per-preset file only (the index keeps its children's order itself): the file's
// place among the index's children, so a recovery from the files restores the list's order.
constexpr const char* indexPositionAttribute = "userPresetIndex";

bool isUserPresetsRoot(const juce::XmlElement& e)
{
    return e.hasTagName("ORVELIN_USER_PRESETS") || e.hasTagName("VYN_USER_PRESETS");
}

bool isFavoritesRoot(const juce::XmlElement& e)
{
    return e.hasTagName("ORVELIN_FAVORITES") || e.hasTagName("VYN_FAVORITES");
}

// The document of `file` when it parses and has one of the expected roots.
template <typename RootTest>
std::unique_ptr<juce::XmlElement> readDocument(const juce::File& file, RootTest isExpectedRoot)
{
    auto doc = PresetFiles::readXmlFile(file);
    if (doc == nullptr || !isExpectedRoot(*doc))
        return nullptr;
    return doc;
}

// A favourites file whose bytes are not UTF-8 text was not written by us: JUCE's parser would
// still pick a few names out of it, and the next save would overwrite the rest. It is refused,
// so it is set aside before that save.
std::unique_ptr<juce::XmlElement> readFavouritesDocument(const juce::File& file)
{
    constexpr juce::int64 largestFavouritesFile = 16 * 1024 * 1024;
    juce::MemoryBlock bytes;
    if (file.getSize() > largestFavouritesFile || !file.loadFileAsData(bytes) || bytes.isEmpty())
        return nullptr;
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto size = static_cast<int>(bytes.getSize());
    if (!juce::CharPointer_UTF8::isValidString(data, size))
        return nullptr;
    // The bytes just checked, not the file read a second time.
    auto doc = NestingGuard::parseXml(juce::String::createStringFromData(data, size));
    if (doc == nullptr || !isFavoritesRoot(*doc))
        return nullptr;
    return doc;
}

// The presets of a user-preset document, in document order; other children are skipped.
std::vector<PresetData> readPresetElements(const juce::XmlElement* doc)
{
    std::vector<PresetData> presets;
    if (doc == nullptr)
        return presets;
    for (auto* child : doc->getChildIterator())
        if (PresetXml::isPresetElement(*child))
            PresetXml::fromXml(*child, presets.emplace_back());
    return presets;
}

// The presets held by the per-preset files of `folder`, in the order the index listed them: files
// that carry their place first, by that place, then the others (written by older builds) by file
// name. Files that hold no preset element are counted in `unreadable`.
std::vector<PresetData> readPresetFiles(const juce::File& folder, int& unreadable)
{
    struct Found
    {
        int position;
        juce::String fileName;
        PresetData preset;
    };
    std::vector<Found> found;
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + presetFileExtension))
    {
        const auto doc = PresetFiles::readXmlFile(file);
        if (doc == nullptr || !PresetXml::isPresetElement(*doc))
        {
            ++unreadable;
            continue;
        }
        Found entry {
            doc->getIntAttribute(indexPositionAttribute, std::numeric_limits<int>::max()), file.getFileName(), {}};
        if (entry.position < 0)
            entry.position = std::numeric_limits<int>::max();
        PresetXml::fromXml(*doc, entry.preset);
        found.push_back(std::move(entry));
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b)
              { return a.position != b.position ? a.position < b.position : a.fileName < b.fileName; });

    std::vector<PresetData> presets;
    for (auto& entry : found)
        presets.push_back(std::move(entry.preset));
    return presets;
}

juce::String recoveryText(const char* what, size_t recovered, size_t unreadable)
{
    juce::String text = juce::String(userPresetsFileName) + " was " + what + ": " +
                        juce::String(static_cast<int>(recovered)) + (recovered == 1 ? " preset" : " presets") +
                        " recovered from " + userPresetsFolderName;
    if (unreadable > 0)
        text << " (" << static_cast<int>(unreadable) << (unreadable == 1 ? " file" : " files") << " could not be read)";
    return text;
}

// What a per-preset file holds, seen from the preset about to be written to it.
enum class PresetFileState
{
    missing,      // nothing there yet
    same,         // already these very bytes
    ownCopy,      // an earlier copy of a preset of the same name
    somethingElse // another preset, a file that cannot be read, a folder: never written over
};

PresetFileState presetFileState(const juce::File& file, const juce::String& presetName,
                                const juce::MemoryOutputStream& text)
{
    if (!file.exists())
        return PresetFileState::missing;
    if (file.isDirectory())
        return PresetFileState::somethingElse;
    juce::MemoryBlock existing;
    if (!file.loadFileAsData(existing))
        return PresetFileState::somethingElse;
    if (existing.matches(text.getData(), text.getDataSize()))
        return PresetFileState::same;
    const auto doc = NestingGuard::parseXml(
        juce::String::createStringFromData(existing.getData(), static_cast<int>(existing.getSize())));
    if (doc != nullptr && PresetXml::isPresetElement(*doc) && doc->getStringAttribute("name") == presetName)
        return PresetFileState::ownCopy;
    return PresetFileState::somethingElse;
}

// The single-preset files are copies for the user, and a bank import writes hundreds of them:
// they are still replaced atomically, but without waiting for each to reach the disk.
juce::Result writeCopy(const juce::MemoryOutputStream& text, const juce::File& file)
{
    return writeFileAtomically(file, text.getData(), text.getDataSize(), AtomicFileWriter::Durability::unsynced);
}

// Writes a preset's own file in `folder`: its legal file name `base`, or the first free variant
// "base 2", "base 3", ... A name is free when no earlier entry of this save took it (compared
// without case, as some file systems compare) and the file there is missing or holds an earlier
// copy of this preset; anything else there - another preset, a file that cannot be read - is kept.
// So every preset has a file of its own, and keeps it from one save to the next.
juce::Result writePresetFile(const juce::XmlElement& element, const juce::File& folder, const juce::String& base,
                             std::set<juce::String>& taken)
{
    juce::MemoryOutputStream text;
    element.writeTo(text);
    const auto presetName = element.getStringAttribute("name");
    constexpr int mostVariants = 10000;
    for (int n = 1; n <= mostVariants; ++n)
    {
        const auto fileName = (n == 1 ? base : base + " " + juce::String(n)) + presetFileExtension;
        if (taken.count(fileName.toLowerCase()) > 0)
            continue;
        const auto file = folder.getChildFile(fileName);
        const auto state = presetFileState(file, presetName, text);
        if (state == PresetFileState::somethingElse)
            continue;
        taken.insert(fileName.toLowerCase());
        return state == PresetFileState::same ? juce::Result::ok() : writeCopy(text, file);
    }
    return juce::Result::fail("no free file name for " + base);
}
} // namespace

PresetManager::PresetManager()
{
    initPresets();
}

juce::File PresetManager::productFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Orvelin");
}

juce::File PresetManager::legacyFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("VYN");
}

juce::String PresetManager::legalPresetFileName(const juce::String& presetName)
{
    auto name = juce::File::createLegalFileName(presetName);
    // No separators survive, so ".." could only name a hidden or odd file, not another
    // folder; fold it anyway, and keep the file visible.
    while (name.contains(".."))
        name = name.replace("..", ".");
    // File names are limited in bytes, not characters; leave room for the extension.
    while (name.getNumBytesAsUTF8() > 200)
        name = name.dropLastCharacters(1);
    name = name.trimCharactersAtStart(". ").trimCharactersAtEnd(". ");
    return name.isEmpty() ? juce::String("Untitled") : name;
}

juce::String PresetManager::userProgramName(int program)
{
    return "Program " + juce::String(program < 8 ? "A-" : "B-") + juce::String(program % 8 + 1);
}

const PresetData* PresetManager::getPreset(int index) const noexcept
{
    if (index < 0 || index >= getNumPresets())
        return nullptr;
    return &presetList[static_cast<size_t>(index)];
}

std::unique_ptr<juce::XmlElement> PresetManager::presetToXml(const PresetData& preset)
{
    return PresetXml::toXml(preset);
}

bool PresetManager::xmlToPreset(const juce::XmlElement& element, PresetData& preset)
{
    PresetXml::fromXml(element, preset);
    return true;
}

//==============================================================================
void PresetManager::loadUserPresetsFromDisk()
{
    loadNotice = {};
    const auto productFile = productFolder().getChildFile(userPresetsFileName);
    const auto presetsFolder = productFolder().getChildFile(userPresetsFolderName);
    std::vector<PresetData> stored;
    const char* recoveredBecause = nullptr;
    if (productFile.existsAsFile())
    {
        auto doc = readDocument(productFile, isUserPresetsRoot);
        setAsideUserPresetsFile = doc == nullptr;
        stored = readPresetElements(doc.get());
        if (doc == nullptr)
            recoveredBecause = "damaged";
    }
    else if (presetsFolder.isDirectory())
    {
        recoveredBecause = "missing";
    }

    // Without a readable index the per-preset files are the only copy of the user's presets left.
    if (recoveredBecause != nullptr)
    {
        // An unreadable file stays where it is: no save writes over a file it cannot read.
        int unreadable = 0;
        stored = readPresetFiles(presetsFolder, unreadable);
        const auto recovered = static_cast<size_t>(std::count_if(
            stored.begin(), stored.end(), [](const PresetData& p) { return p.name != defaultPresetName; }));
        // A missing index beside nothing but entry 0's file is no loss worth a word.
        if (setAsideUserPresetsFile || recovered > 0 || unreadable > 0)
            loadNotice = recoveryText(recoveredBecause, recovered, static_cast<size_t>(unreadable));
    }

    // The older folder's presets are taken over until the product file holds user presets of
    // its own, so presets saved before the move are never lost by a first save. They go
    // first, so the product file's "Default" wins.
    const bool productHoldsUserPresets =
        std::any_of(stored.begin(), stored.end(), [](const PresetData& p) { return p.name != defaultPresetName; });
    if (!productHoldsUserPresets)
    {
        auto legacyDoc = readDocument(legacyFolder().getChildFile(userPresetsFileName), isUserPresetsRoot);
        auto legacy = readPresetElements(legacyDoc.get());
        stored.insert(stored.begin(), legacy.begin(), legacy.end());
    }

    for (auto& preset : stored)
    {
        preset.isFavorite = favoriteNames.count(preset.name) > 0;
        if (preset.name == defaultPresetName && !presetList.empty())
        {
            preset.category = "";
            presetList.front() = preset;
        }
        else
        {
            presetList.push_back(preset);
        }
    }
}

void PresetManager::loadFavoritesFromDisk()
{
    const auto productFile = productFolder().getChildFile(favoritesFileName);
    std::unique_ptr<juce::XmlElement> doc;
    if (productFile.existsAsFile())
    {
        doc = readFavouritesDocument(productFile);
        setAsideFavoritesFile = doc == nullptr;
    }
    if (doc == nullptr)
        doc = readFavouritesDocument(legacyFolder().getChildFile(favoritesFileName));
    if (doc == nullptr)
        return;

    favoriteNames.clear();
    for (auto* fav : doc->getChildWithTagNameIterator("FAV"))
        favoriteNames.insert(currentPresetName(fav->getStringAttribute("name")));

    for (auto& entry : presetList)
        entry.isFavorite = favoriteNames.count(entry.name) > 0;
}

//==============================================================================
juce::Result PresetManager::saveFavoritesToDisk() const
{
    const auto folder = productFolder();
    if (const auto created = folder.createDirectory(); created.failed())
        return created;

    juce::XmlElement root("ORVELIN_FAVORITES");
    for (const auto& name : favoriteNames)
        root.createNewChildElement("FAV")->setAttribute("name", name);

    const auto file = folder.getChildFile(favoritesFileName);
    if (setAsideFavoritesFile)
    {
        if (const auto moved = NestingGuard::moveAside(file); moved.failed())
            return moved;
        setAsideFavoritesFile = false;
    }
    return writeXmlAtomically(file, root);
}

juce::Result PresetManager::saveUserPresetsToDisk() const
{
    const auto folder = productFolder();
    const auto presetsFolder = folder.getChildFile(userPresetsFolderName);
    if (const auto created = folder.createDirectory(); created.failed())
        return created;
    if (const auto created = presetsFolder.createDirectory(); created.failed())
        return created;

    auto allWritten = juce::Result::ok();
    juce::XmlElement root("ORVELIN_USER_PRESETS");
    std::set<juce::String> taken;
    // Each element goes to its own file with its place in the index, then into the index without it.
    auto store = [&](std::unique_ptr<juce::XmlElement> element, const juce::String& fileName)
    {
        element->setAttribute(indexPositionAttribute, root.getNumChildElements());
        if (const auto written = writePresetFile(*element, presetsFolder, fileName, taken); written.failed())
            allWritten = written;
        element->removeAttribute(indexPositionAttribute);
        root.addChildElement(element.release());
    };
    if (!presetList.empty())
    {
        auto element = presetToXml(presetList.front());
        element->setAttribute("category", "");
        store(std::move(element), defaultPresetName);
    }
    for (size_t i = static_cast<size_t>(std::max(firstUserIndex, 0)); i < presetList.size(); ++i)
        if (presetList[i].name != defaultPresetName)
            store(presetToXml(presetList[i]), legalPresetFileName(presetList[i].name));

    const auto file = folder.getChildFile(userPresetsFileName);
    if (setAsideUserPresetsFile)
    {
        if (const auto moved = NestingGuard::moveAside(file); moved.failed())
            return moved;
        setAsideUserPresetsFile = false;
    }
    const auto written = writeXmlAtomically(file, root);
    return written.failed() ? written : allWritten;
}

//==============================================================================
juce::Result PresetManager::toggleFavorite(int index)
{
    if (index < 0 || index >= getNumPresets())
        return juce::Result::ok();
    const auto flip = [this](PresetData& entry)
    {
        entry.isFavorite = !entry.isFavorite;
        if (entry.isFavorite)
            favoriteNames.insert(entry.name);
        else
            favoriteNames.erase(entry.name);
    };
    auto& entry = presetList[static_cast<size_t>(index)];
    flip(entry);
    // A mark the file does not keep would be gone at the next start: it is taken back.
    if (!saveAfterChange(false, true))
    {
        flip(entry);
        return lastWrite;
    }
    return juce::Result::ok();
}

std::vector<int> PresetManager::getFavoriteIndices() const
{
    std::vector<int> indices;
    for (size_t i = 0; i < presetList.size(); ++i)
        if (presetList[i].isFavorite)
            indices.push_back(static_cast<int>(i));
    return indices;
}

bool PresetManager::addCustomPreset(const PresetData& preset)
{
    if (preset.isFavorite)
        favoriteNames.insert(preset.name);

    PresetData stored = preset;
    // The flag follows the set, as it will when the files are read at the next start.
    stored.isFavorite = favoriteNames.count(stored.name) > 0;

    if (stored.name == defaultPresetName && !presetList.empty())
    {
        stored.category = "";
        presetList.front() = stored;
    }
    else
    {
        auto first = presetList.begin() + std::clamp(firstUserIndex, 0, getNumPresets());
        auto same = std::find_if(first, presetList.end(), [&](const PresetData& p) { return p.name == stored.name; });
        if (same != presetList.end())
            *same = stored;
        else
            presetList.push_back(stored);
    }
    return saveAfterChange(true, true);
}

void PresetManager::saveUserProgram(int bank, int slot, const PresetData& preset)
{
    if (bank < 0 || bank > 1 || slot < 0 || slot > 7)
        return;
    const int program = bank * 8 + slot;
    userPrograms[program] = preset;
    userPrograms[program].name = userProgramName(program);
}

//==============================================================================
// True when the files were written, or the writes wait for the end of a batch.
bool PresetManager::saveAfterChange(bool userPresets, bool favorites)
{
    userPresetsPending |= userPresets;
    favoritesPending |= favorites;
    if (batchDepth > 0)
        return true;
    if (!userPresetsPending && !favoritesPending)
        return true;
    lastWrite = juce::Result::ok();
    if (std::exchange(userPresetsPending, false))
        lastWrite = saveUserPresetsToDisk();
    if (std::exchange(favoritesPending, false))
        if (const auto written = saveFavoritesToDisk(); written.failed() && lastWrite.wasOk())
            lastWrite = written;
    return lastWrite.wasOk();
}

PresetManager::ScopedBatch::ScopedBatch(PresetManager& owner) : manager(owner)
{
    ++manager.batchDepth;
}

PresetManager::ScopedBatch::~ScopedBatch()
{
    if (--manager.batchDepth == 0)
        manager.saveAfterChange(false, false);
}

} // namespace VynDSP
