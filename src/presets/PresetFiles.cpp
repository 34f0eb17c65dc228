/*
 * Reads and writes banks and single presets as XML, and reads both from JSON as well. Writing goes
 * one way: each preset becomes an element under a bank root, which is saved atomically. Reading
 * picks a parser by file extension or by trying JSON before XML, checks that the root is a bank or
 * carries a preset signature, and fills PresetData through PresetXml::fromXml. JSON objects are
 * first turned into a preset element, so both formats share that one reader. Folder import
 * collects presets from the files first, then stores them through addCustomPreset inside one
 * ScopedBatch.
 */
#include "presets/PresetFiles.h"

#include "files/AtomicFile.h"
#include "presets/NestingGuard.h"
#include "presets/PresetManager.h"
#include "presets/PresetXml.h"

#include <algorithm>
#include <set>

namespace VynDSP
{
namespace PresetFiles
{
namespace
{
// The attributes the preset element writes, taken from the writer itself so the two never
// drift apart. The text attributes are plain words that unrelated files use too; only the
// coded sound attributes make a signature.
const std::set<juce::String>& attributeNames(bool codedOnly)
{
    // Built once, on the first call, and kept for the life of the program, so the references
    // returned below stay valid.
    static const auto sets = []
    {
        std::pair<std::set<juce::String>, std::set<juce::String>> all;
        // A default preset is enough only because the names are wanted, not the values. An
        // attribute that toXml wrote just for non-default values would be missing from both sets.
        const auto element = PresetXml::toXml(PresetData {});
        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto name = element->getAttributeName(i);
            all.first.insert(name);
            if (name != "name" && name != "category" && name != "tags")
                all.second.insert(name);
        }
        return all;
    }();
    return codedOnly ? sets.second : sets.first;
}

bool isCodedAttribute(const juce::String& attribute)
{
    return attributeNames(true).count(attribute) > 0;
}

bool isBankElement(const juce::XmlElement& element)
{
    return element.hasTagName(bankTag) || element.hasTagName(legacyBankTag);
}

bool hasExtension(const juce::File& file, std::initializer_list<const char*> extensions)
{
    // JUCE returns the extension with its dot, so the entries compared with it need the dot too.
    const auto extension = file.getFileExtension();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const char* e) { return extension.equalsIgnoreCase(e); });
}

// The text's JSON object has a "presets" property: a JSON bank rather than a single preset.
bool isJsonBankText(const juce::String& text)
{
    const auto parsed = NestingGuard::parseJson(text);
    return parsed.isObject() && parsed.hasProperty("presets");
}
} // namespace

bool isPresetAttribute(const juce::String& attribute)
{
    return attributeNames(false).count(attribute) > 0;
}

bool hasPresetSignature(const juce::XmlElement& element)
{
    // The tag alone settles it: a tagged element passes even without a name or any coded
    // attribute.
    if (PresetXml::isPresetElement(element))
        return true;
    if (!element.hasAttribute("name"))
        return false;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (isCodedAttribute(element.getAttributeName(i)))
            return true;
    return false;
}

bool hasPresetSignature(const juce::var& object)
{
    auto* dynamic = object.getDynamicObject();
    if (dynamic == nullptr || !dynamic->hasProperty("name"))
        return false;
    for (const auto& property : dynamic->getProperties())
        if (isCodedAttribute(property.name.toString()))
            return true;
    return false;
}

int entryHoldingStoredPreset(const PresetManager& manager, const juce::String& name)
{
    // Mirrors addCustomPreset, which puts "Default" in the front entry, so the user entries are
    // not searched for it while the list has any entry.
    if (name == "Default" && manager.getNumPresets() > 0)
        return 0;
    // Starting at firstUserIndex keeps an earlier entry of the same name from being taken for the
    // user's own. The max turns a negative index into 0 before it is used as a subscript.
    for (int i = std::max(0, manager.firstUserIndex); i < manager.getNumPresets(); ++i)
        if (manager.presetList[size_t(i)].name == name)
            return i;
    return -1;
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file)
{
    juce::String ignored;
    return readXmlFile(file, ignored);
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file, juce::String& error)
{
    // The parser takes an int-sized text; no preset file comes near this.
    constexpr juce::int64 largestXmlFile = 512 * 1024 * 1024;
    juce::MemoryBlock bytes;
    // The size is checked before loading, which also keeps the cast to int below in range. A
    // missing file has size 0 in JUCE, so it passes this test and is reported as one that could
    // not be opened.
    if (file.getSize() > largestXmlFile)
        error = "the file is too large";
    else if (!file.loadFileAsData(bytes))
        error = "the file could not be opened";
    else if (bytes.isEmpty())
        error = "the file is empty";
    else
        return NestingGuard::parseXml(
            juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize())), error);
    return nullptr;
}
} // namespace PresetFiles

//==============================================================================
juce::Result PresetManager::exportBankToFile(const juce::File& file, const std::vector<PresetData>& presets,
                                             const juce::String& bankName)
{
    juce::XmlElement bank(PresetFiles::bankTag);
    bank.setAttribute("name", bankName.isEmpty() ? juce::String(PresetFiles::defaultExportBankName) : bankName);
    bank.setAttribute("version", "1.0");
    // For information only: the import below counts the child elements it finds and does not read
    // this attribute.
    bank.setAttribute("count", static_cast<int>(presets.size()));
    // The bank element takes ownership of each released child and deletes it with itself.
    for (const auto& preset : presets)
        bank.addChildElement(PresetXml::toXml(preset).release());
    // A failed write never leaves half a bank where the user's file was.
    return writeXmlAtomically(file, bank);
}

bool PresetManager::importBankFromFile(const juce::File& file, std::vector<PresetData>& out, juce::String& bankName)
{
    juce::String ignored;
    return importBankFromFile(file, out, bankName, ignored);
}

bool PresetManager::importBankFromFile(const juce::File& file, std::vector<PresetData>& out, juce::String& bankName,
                                       juce::String& error)
{
    const auto doc = PresetFiles::readXmlFile(file, error);
    if (doc == nullptr)
        return false;

    if (PresetFiles::isBankElement(*doc))
    {
        bankName = doc->getStringAttribute("name", PresetFiles::importedBankName);
        // The caller's list may already hold presets, so success is measured by growth: with 5 on
        // entry and 3 read, 8 > 5 returns true, while a bank without preset elements leaves 5 and
        // returns false.
        const auto sizeBefore = out.size();
        for (auto* child : doc->getChildIterator())
            if (PresetXml::isPresetElement(*child))
                PresetXml::fromXml(*child, out.emplace_back());
        if (out.size() == sizeBefore)
            error = "the bank holds no preset";
        return out.size() > sizeBefore;
    }

    if (PresetXml::isPresetElement(*doc))
    {
        bankName = PresetFiles::singlePresetBankName;
        PresetXml::fromXml(*doc, out.emplace_back());
        return true;
    }
    error = "<" + doc->getTagName() + "> is neither a sound bank nor a preset";
    return false;
}

bool PresetManager::varToPreset(const juce::var& object, PresetData& preset)
{
    // Passing this test also proves that the object pointer used below is not null. On failure the
    // caller's preset is left untouched.
    if (!PresetFiles::hasPresetSignature(object))
        return false;

    // The object becomes a preset element, one attribute per known property in property order
    // (values as text, so numbers and booleans read like their strings), read as any element.
    juce::XmlElement element(PresetXml::presetTag);
    for (const auto& property : object.getDynamicObject()->getProperties())
    {
        const auto name = property.name.toString();
        if (PresetFiles::isPresetAttribute(name))
            element.setAttribute(property.name, property.value.toString());
    }
    PresetXml::fromXml(element, preset);
    return true;
}

bool PresetManager::jsonToBank(const juce::String& json, std::vector<PresetData>& out, juce::String& bankName)
{
    const auto parsed = NestingGuard::parseJson(json);
    if (!parsed.isObject())
        return false;

    // A missing "presets" property, or one that is not an array, gives a null pointer here, and
    // the whole object is then tried as a single preset.
    const auto* presets = parsed["presets"].getArray();
    std::vector<PresetData> read;
    if (presets != nullptr)
    {
        // Entries without a preset signature are skipped, so one bad entry does not reject the
        // rest of the bank.
        for (const auto& entry : *presets)
            if (PresetData preset; varToPreset(entry, preset))
                read.push_back(std::move(preset));
    }
    else if (PresetData preset; varToPreset(parsed, preset))
    {
        read.push_back(std::move(preset));
    }

    // Nothing usable: the caller's name and list stay as they were.
    if (read.empty())
        return false;
    bankName =
        parsed.hasProperty("bankName") ? parsed["bankName"].toString() : juce::String(PresetFiles::importedBankName);
    out.insert(out.end(), read.begin(), read.end());
    return true;
}

bool PresetManager::importPresetFromFile(const juce::File& file, PresetData& preset)
{
    // With these extensions, a file that parses as XML is decided here, whether accepted or
    // refused. Only when no document comes back does the file go on to the JSON attempt below.
    if (PresetFiles::hasExtension(file, {".vynbank", ".xml"}))
    {
        if (const auto doc = PresetFiles::readXmlFile(file))
        {
            if (!PresetFiles::hasPresetSignature(*doc))
                return false;
            PresetXml::fromXml(*doc, preset);
            return true;
        }
    }

    // A failed JSON attempt leaves the preset unchanged, so the XML attempt that follows starts
    // from the caller's values.
    if (varToPreset(NestingGuard::parseJson(file.loadFileAsString()), preset))
        return true;

    const auto doc = PresetFiles::readXmlFile(file);
    if (doc == nullptr || !PresetFiles::hasPresetSignature(*doc))
        return false;
    PresetXml::fromXml(*doc, preset);
    return true;
}

bool PresetManager::importBankFromOrvelinFile(const juce::File& file, std::vector<PresetData>& out,
                                              juce::String& bankName)
{
    if (PresetFiles::hasExtension(file, {".vynbank", ".xml"}))
        return importBankFromFile(file, out, bankName);
    // Falling through to XML relies on jsonToBank changing neither the list nor the bank name when
    // it fails.
    if (jsonToBank(file.loadFileAsString(), out, bankName))
        return true;
    return importBankFromFile(file, out, bankName);
}

int PresetManager::importBankFromDirectory(const juce::File& folder)
{
    if (!folder.isDirectory())
        return 0;

    // Sorted by name, so the same folder always adds its presets in the same order.
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.orvelin;*.json;*.vynbank");
    // The comparison is case-sensitive, so "Zed.json" comes before "alpha.json". Order matters
    // beyond display: when two files hold a user preset of the same name, the later one replaces
    // the earlier.
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    std::vector<PresetData> presets;
    for (const auto& file : files)
    {
        // The extension is tested first, so a .vynbank file is not parsed as JSON just to classify
        // it. Other files count as banks only if their JSON has "presets"; the rest are tried as
        // single presets, and those that fail are skipped.
        if (PresetFiles::hasExtension(file, {".vynbank"}) || PresetFiles::isJsonBankText(file.loadFileAsString()))
        {
            juce::String ignoredName;
            importBankFromOrvelinFile(file, presets, ignoredName);
        }
        else if (PresetData preset; importPresetFromFile(file, preset))
        {
            presets.push_back(std::move(preset));
        }
    }

    // One write of each file for the whole folder, with what the last single save would hold.
    const ScopedBatch batch(*this);
    // Inside the batch each call only changes the list and marks the files as pending; the write
    // happens when the batch is destroyed on return. With no presets nothing is marked, so nothing
    // is written.
    for (const auto& preset : presets)
        addCustomPreset(preset);
    // Counts the presets read, not the entries added: two named "Bass" give 2 but share one list
    // entry.
    return static_cast<int>(presets.size());
}

} // namespace VynDSP
