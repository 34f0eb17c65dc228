// One fuzz target per reader of outside data (see FuzzHarness.h for the mutator and the run).
// Every target runs against a temporary HOME that holds the user's files; after each input the
// reader's result holds no non-finite number, the processor still sounds, and the user's files
// are byte-identical or were rewritten holding at least what they held.

#include "FuzzSupport.h"

#include "ProcessorProbe.h"
#include "dsp/sequencing/ShaperStepEngine.h"
#include "presets/NestingGuard.h"
#include "presets/PluginState.h"
#include "presets/PresetFiles.h"
#include "presets/PresetManager.h"
#include "presets/PresetXml.h"
#include "ui/rack/chains/FXChainFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The largest block asked of malloc while an input is read: JUCE's buffers come straight from
// malloc, so operator new alone would miss an allocation sized by a lying header.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace
{
inline void noteBlock(size_t size) noexcept
{
    auto& largest = orvelin::fuzz::detail::largestBlock;
    largest = size > largest ? size : largest;
}
} // namespace
extern "C" void* malloc(size_t size)
{
    noteBlock(size);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    noteBlock(count * size);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    noteBlock(size);
    return __libc_realloc(p, size);
}
#endif

using namespace orvelin::fuzz;
using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
// Processor seconds, so a loaded machine does not count; generous, as the sanitizers' builds read
// the megabyte-long values and deep texts the mutations make several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double readerCpuSecondsPerInput = 40.0;
#else
constexpr double readerCpuSecondsPerInput = 10.0;
#endif

// The input decoded as JUCE decodes a file (UTF-8, else Windows-1252): String::fromUTF8 would copy
// bytes that are not UTF-8 unchecked, and the XML parser then steps past the end of the text.
juce::String text(const juce::MemoryBlock& input)
{
    return juce::String::createStringFromData(input.getData(), static_cast<int>(input.getSize()));
}

juce::File dataFolder()
{
    return PresetManager::productFolder();
}

// A name that is not UTF-8 cannot be written into an XML document (JUCE's writer ends it at the
// first byte that does not decode), so only UTF-8 names are held to the nothing-lost rule.
bool isUtf8(const std::string& name)
{
    return juce::CharPointer_UTF8::isValidString(name.data(), static_cast<int>(name.size()));
}
bool isUtf8(const juce::String& name)
{
    return isUtf8(name.toStdString());
}

// Every number the record holds is finite: its element must read back as finite numbers.
juce::String presetIsFinite(const PresetData& preset)
{
    const auto xml = VynDSP::PresetXml::toXml(preset);
    for (int i = 3; i < xml->getNumAttributes(); ++i)
        if (!VynDSP::PresetXml::parseFiniteNumber(xml->getAttributeValue(i)))
            return "preset attribute " + xml->getAttributeName(i) + " = " + xml->getAttributeValue(i);
    return {};
}

// The fuzz fixture: a temporary HOME holding a user-preset file, favourites and sequencer
// favourites written by the program itself, and one processor.
class ReaderFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = std::make_unique<orvelin::test::ScopedTemporaryHome>();
        writeKeptUserFiles();
        userFiles = snapshotUserFiles(dataFolder());
        processor = orvelin::test::createPreparedProcessor(48000.0, 128);
    }

    void TearDown() override
    {
        processor.reset();
        home.reset();
    }

    // The user's files are as they were (readers that only read must write nothing).
    juce::String userFilesUntouched()
    {
        if (!sameFiles(snapshotUserFiles(dataFolder()), userFiles))
            return "a user file changed";
        return {};
    }

    juce::File inputFile(const juce::String& name)
    {
        auto folder = home->folder().getChildFile("inputs");
        folder.createDirectory();
        return folder.getChildFile(name);
    }

    juce::String afterPreset(const PresetData& preset)
    {
        auto failure = presetIsFinite(preset);
        if (failure.isEmpty())
        {
            processor->applyPresetDataToParameters(preset);
            failure = processorStillSound(*processor);
        }
        return failure;
    }

    // The run every favourites file shares: the input replaces the file (and any copy set aside
    // before), `readThenAddOne` has its owner read it and then legitimately save one more
    // favourite, returning the names it read. The saved file must read under `root` and hold every
    // UTF-8 name that was read; an input `readableAsIs` refuses must have been kept aside whole.
    void fuzzFavouritesFile(const char* target, int ciInputs, const juce::String& fileName, const char* root,
                            const std::function<std::set<std::string>()>& readThenAddOne,
                            const std::function<bool(const juce::MemoryBlock&)>& readableAsIs)
    {
        const auto file = dataFolder().getChildFile(fileName);
        std::set<std::string> readNames;
        fuzzTarget(
            target, ciInputs, readerCpuSecondsPerInput, 64.0,
            [&](const juce::MemoryBlock& input) -> Outcome
            {
                for (const auto& f : dataFolder().findChildFiles(juce::File::findFiles, false,
                                                                 file.getFileNameWithoutExtension() + "*"))
                    f.deleteFile();
                writeBytes(file, input);
                readNames = readThenAddOne();
                return {!readNames.empty(), juce::String(static_cast<int>(readNames.size())) + " favourites"};
            },
            [&](const juce::MemoryBlock& input, const Outcome&) -> juce::String
            {
                const auto namesAfter = namesInFile(file, {root}, "FAV");
                if (!namesAfter)
                    return "the saved " + fileName + " does not read";
                for (const auto& name : readNames)
                    if (isUtf8(name) &&
                        namesAfter->count(juce::String::fromUTF8(name.data(), static_cast<int>(name.size()))) == 0)
                        return "the saved " + fileName + " lost a name of " + juce::String(name.size()) + " bytes";
                if (!readableAsIs(input) && !setAsideCopyHolds(file, input))
                    return "an unreadable or repaired " + fileName + " was not kept";
                return {};
            });
    }

    std::unique_ptr<orvelin::test::ScopedTemporaryHome> home;
    std::map<juce::String, juce::MemoryBlock> userFiles;
    std::unique_ptr<VynAudioProcessor> processor;
};
} // namespace

TEST_F(ReaderFuzz, PresetElement)
{
    PresetData last;
    fuzzTarget(
        "preset_element", 300, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            const auto doc = VynDSP::NestingGuard::parseXml(text(input));
            if (doc == nullptr)
                return {false, "not XML"};
            last = PresetData();
            PresetManager::xmlToPreset(*doc, last);
            return {VynDSP::PresetXml::isPresetElement(*doc), last.name};
        },
        [&](const juce::MemoryBlock&, const Outcome& outcome) -> juce::String
        {
            auto failure = outcome.accepted ? afterPreset(last) : juce::String();
            return failure.isNotEmpty() ? failure : userFilesUntouched();
        });
}

TEST_F(ReaderFuzz, XmlBank)
{
    std::vector<PresetData> read;
    const auto file = inputFile("bank.vynbank");
    fuzzTarget(
        "xml_bank", 150, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            writeBytes(file, input);
            read.clear();
            juce::String bankName = "unchanged";
            const bool ok = PresetManager::importBankFromFile(file, read, bankName);
            if (!ok && !read.empty())
                return {false, "rejected but appended presets"};
            return {ok, bankName + " (" + juce::String(static_cast<int>(read.size())) + ")"};
        },
        [&](const juce::MemoryBlock&, const Outcome& outcome) -> juce::String
        {
            if (outcome.message == "rejected but appended presets")
                return outcome.message;
            for (const auto& preset : read)
                if (auto failure = presetIsFinite(preset); failure.isNotEmpty())
                    return failure;
            auto failure = read.empty() ? juce::String() : afterPreset(read.back());
            return failure.isNotEmpty() ? failure : userFilesUntouched();
        });
}

TEST_F(ReaderFuzz, JsonBank)
{
    std::vector<PresetData> read;
    const auto file = inputFile("bank.orvelin");
    fuzzTarget(
        "json_bank", 150, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            writeBytes(file, input);
            read.clear();
            juce::String bankName = "unchanged";
            const bool ok = PresetManager::importBankFromOrvelinFile(file, read, bankName);
            if (!ok && (!read.empty() || bankName != "unchanged"))
                return {false, "rejected but changed its output"};
            return {ok, bankName + " (" + juce::String(static_cast<int>(read.size())) + ")"};
        },
        [&](const juce::MemoryBlock&, const Outcome& outcome) -> juce::String
        {
            if (outcome.message == "rejected but changed its output")
                return outcome.message;
            for (const auto& preset : read)
                if (auto failure = presetIsFinite(preset); failure.isNotEmpty())
                    return failure;
            auto failure = read.empty() ? juce::String() : afterPreset(read.back());
            return failure.isNotEmpty() ? failure : userFilesUntouched();
        });
}

// The single-preset reader of a dropped ".orvelin" / ".json" file; every so often the input
// is also dropped as a folder, which stores what it reads as user presets: the user-preset
// file then must still hold every preset it held.
TEST_F(ReaderFuzz, PresetFile)
{
    PresetData last;
    int count = 0;
    std::set<juce::String> namesBefore;
    int added = 0;
    const auto userPresetsFile = dataFolder().getChildFile("user_presets.xml");
    fuzzTarget(
        "preset_file", 150, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            const auto file = inputFile(count % 2 == 0 ? "dropped.orvelin" : "dropped.json");
            file.getSiblingFile(count % 2 == 0 ? "dropped.json" : "dropped.orvelin").deleteFile();
            writeBytes(file, input);
            last = PresetData();
            const bool ok = PresetManager::importPresetFromFile(file, last);
            added = 0;
            if (++count % 20 == 0)
            {
                namesBefore = namesInFile(userPresetsFile, {"ORVELIN_USER_PRESETS"}, "ORVELIN_PRESET")
                                  .value_or(std::set<juce::String>());
                added = processor->getPresetManager().importBankFromDirectory(file.getParentDirectory());
            }
            return {ok, last.name};
        },
        [&](const juce::MemoryBlock&, const Outcome& outcome) -> juce::String
        {
            auto failure = outcome.accepted ? afterPreset(last) : juce::String();
            if (failure.isNotEmpty() || added == 0)
                return failure.isNotEmpty() ? failure : userFilesUntouched();
            const auto namesAfter = namesInFile(userPresetsFile, {"ORVELIN_USER_PRESETS"}, "ORVELIN_PRESET");
            if (!namesAfter)
                return "the user-preset file no longer reads";
            for (const auto& name : namesBefore)
                if (isUtf8(name) && namesAfter->count(name) == 0)
                    return "the user-preset file lost " + name;
            // A legitimate write: what the files hold now is what later inputs must leave alone.
            userFiles = snapshotUserFiles(dataFolder());
            return {};
        });
}

// The user-preset file itself, then a save: the saved file holds every preset that was read,
// and a file that could not be read was set aside whole.
TEST_F(ReaderFuzz, UserPresetFile)
{
    PresetManager manager;
    const auto base = static_cast<size_t>(manager.firstUserIndex);
    const auto file = dataFolder().getChildFile("user_presets.xml");
    std::set<juce::String> readNames;
    fuzzTarget(
        "user_presets", 120, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            for (const auto& f : dataFolder().findChildFiles(juce::File::findFiles, false, "user_presets*"))
                f.deleteFile();
            // Each input stands alone: a damaged index is recovered from the per-preset files, and
            // those the earlier inputs' saves left would pile up into every later reading.
            dataFolder().getChildFile("UserPresets").deleteRecursively();
            writeBytes(file, input);
            manager.presetList.resize(base);
            manager.loadUserPresetsFromDisk();
            readNames.clear();
            for (size_t i = base; i < manager.presetList.size(); ++i)
                readNames.insert(manager.presetList[i].name);
            PresetData added;
            added.name = "Fuzz Save";
            manager.addCustomPreset(added);
            return {!readNames.empty(), juce::String(static_cast<int>(readNames.size())) + " presets"};
        },
        [&](const juce::MemoryBlock& input, const Outcome&) -> juce::String
        {
            for (size_t i = base; i < manager.presetList.size(); ++i)
                if (auto failure = presetIsFinite(manager.presetList[i]); failure.isNotEmpty())
                    return failure;
            const auto namesAfter = namesInFile(file, {"ORVELIN_USER_PRESETS"}, "ORVELIN_PRESET");
            if (!namesAfter)
                return "the saved user-preset file does not read";
            for (const auto& name : readNames)
                if (name != "Default" && isUtf8(name) && namesAfter->count(name) == 0)
                    return "the saved file lost " + name;
            const auto doc = VynDSP::NestingGuard::parseXml(text(input));
            const bool readable =
                doc != nullptr && (doc->hasTagName("ORVELIN_USER_PRESETS") || doc->hasTagName("VYN_USER_PRESETS"));
            if (!readable && !setAsideCopyHolds(file, input))
                return "an unreadable user-preset file was not kept";
            return {};
        });
}

// Bytes that are not UTF-8 are never handed to JUCE's parser (it can stall on them): the readers
// refuse or repair them, so such a file counts as unreadable as it is.
std::unique_ptr<juce::XmlElement> parseUtf8(const juce::MemoryBlock& input)
{
    const std::string raw(static_cast<const char*>(input.getData()), input.getSize());
    return isUtf8(raw) ? VynDSP::NestingGuard::parseXml(text(input)) : nullptr;
}

TEST_F(ReaderFuzz, PresetFavorites)
{
    PresetManager manager;
    manager.presetList.emplace_back().name = "Fuzz Toggle";
    fuzzFavouritesFile(
        "preset_favorites", 200, "favorites.xml", "ORVELIN_FAVORITES",
        [&]
        {
            manager.favoriteNames.clear();
            manager.loadFavoritesFromDisk();
            std::set<std::string> read;
            for (const auto& name : manager.favoriteNames)
                read.insert(name.toStdString());
            // One more favourite (twice toggled when the input already names it).
            const auto toggled = manager.getNumPresets() - 1;
            manager.toggleFavorite(toggled);
            if (!manager.presetList.back().isFavorite)
                manager.toggleFavorite(toggled);
            return read;
        },
        [](const juce::MemoryBlock& input)
        {
            const auto doc = parseUtf8(input);
            return doc != nullptr && (doc->hasTagName("ORVELIN_FAVORITES") || doc->hasTagName("VYN_FAVORITES"));
        });
}

TEST_F(ReaderFuzz, SequencerFavorites)
{
    VynDSP::ShaperStepEngine shaper;
    shaper.initPresets();
    fuzzFavouritesFile(
        "sequencer_favorites", 200, "sequencer_favorites.xml", "SEQUENCER_FAVORITES",
        [&]
        {
            shaper.favoriteNames.clear();
            shaper.loadFavoritesFromDisk();
            auto read = shaper.favoriteNames;
            for (int i = 0; i < 50; ++i)
                if (!shaper.isPresetFavorite(i))
                {
                    shaper.toggleFavorite(i);
                    break;
                }
            return read;
        },
        [](const juce::MemoryBlock& input)
        {
            const auto doc = parseUtf8(input);
            return doc != nullptr && doc->hasTagName("SEQUENCER_FAVORITES");
        });
}

// The chain browser's favourites: read as the browser opens, then one more chain starred.
TEST_F(ReaderFuzz, ChainFavorites)
{
    fuzzFavouritesFile(
        "chain_favorites", 200, "fx_favorites.xml", "FX_FAVORITES",
        []
        {
            std::set<std::string> read;
            VynUI::readChainFavorites(read);
            auto starred = read;
            starred.insert("Fuzz Star");
            VynUI::writeChainFavorites(starred);
            return read;
        },
        [](const juce::MemoryBlock& input)
        {
            // The root is compared exactly, as the reader does.
            const auto doc = parseUtf8(input);
            return doc != nullptr && doc->getTagName() == "FX_FAVORITES";
        });
}

// Every value of a chain that was read is one the rack can take.
juce::String chainIsSound(const VynUI::FXChainPreset& chain)
{
    using VynUI::FXSlotSetting;
    const auto knobOk = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 10.0f; };
    if (chain.slots.size() != static_cast<size_t>(VynUI::FXChainPreset::numSlots))
        return "a chain of " + juce::String(static_cast<int>(chain.slots.size())) + " slots";
    if (!knobOk(chain.outVolume))
        return "chain output " + juce::String(chain.outVolume);
    for (const auto& slot : chain.slots)
    {
        if (slot.typeId < 0 || slot.typeId > FXSlotSetting::maxType)
            return "slot type " + juce::String(slot.typeId);
        for (float p : slot.p)
            if (!knobOk(p))
                return "slot knob " + juce::String(p);
    }
    return {};
}

// The chain saved under its own name, as the browser saves one: the file stays inside the chain
// folder, reads back as the same chain, and takes no user chain's place.
juce::String savedChainReadsBack(const VynUI::FXChainPreset& chain)
{
    const auto folder = VynUI::getFXChainsDirectory();
    auto base = VynUI::chainFileBaseName(chain.name);
    if (base.isEmpty())
        base = "Untitled";
    const auto file = folder.getChildFile(base + VynUI::fxChainExtension);
    if (file.getParentDirectory() != folder)
        return "the name " + chain.name.quoted() + " saves outside the chain folder";
    if (file.exists())
        return {}; // the browser asks before replacing a chain
    if (!VynUI::saveChainToFile(file, chain))
        return "the chain could not be saved as " + file.getFileName();
    VynUI::FXChainPreset back;
    const auto error = VynUI::readChainFile(file, back);
    file.deleteFile();
    if (error.isNotEmpty())
        return "the saved chain does not read: " + error;
    const auto near = [](float a, float b) { return std::abs(a - b) <= 1.0e-5f * std::max(1.0f, std::abs(a)); };
    bool same = back.name == chain.name && back.category == chain.category && back.masterOn == chain.masterOn &&
                back.softClip == chain.softClip && near(back.outVolume, chain.outVolume) &&
                back.slots.size() == chain.slots.size();
    for (size_t i = 0; same && i < chain.slots.size(); ++i)
    {
        const auto &a = chain.slots[i], &b = back.slots[i];
        same = a.typeId == b.typeId && a.enabled == b.enabled && a.parallel == b.parallel;
        for (int k = 0; same && k < VynUI::FXSlotSetting::numKnobs; ++k)
            same = near(a.p[k], b.p[k]);
    }
    return same ? juce::String() : "the saved chain reads back changed";
}

// A chain file as the browser or a drop reads it; every tenth accepted chain is also saved.
TEST_F(ReaderFuzz, ChainFile)
{
    const auto file = inputFile("dropped.vynfx");
    VynUI::FXChainPreset read;
    int accepted = 0;
    fuzzTarget(
        "chain_file", 200, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            writeBytes(file, input);
            read = VynUI::FXChainPreset();
            read.name = "unchanged";
            const auto error = VynUI::readChainFile(file, read);
            if (error.isNotEmpty() && (read.name != "unchanged" || !read.slots.empty()))
                return {false, "rejected but changed the chain"};
            return {error.isEmpty(), error.isEmpty() ? read.name : error};
        },
        [&](const juce::MemoryBlock&, const Outcome& outcome) -> juce::String
        {
            if (!outcome.accepted)
                return outcome.message == "rejected but changed the chain" ? outcome.message : userFilesUntouched();
            auto failure = chainIsSound(read);
            if (failure.isEmpty())
            {
                VynUI::applyFXChainToParameters(processor->getValueTreeState(), read);
                failure = processorStillSound(*processor);
            }
            if (failure.isEmpty() && ++accepted % 10 == 0)
                failure = savedChainReadsBack(read);
            return failure.isNotEmpty() ? failure : userFilesUntouched();
        });
}

// The state as the wrapper hands it over: seeds that start like XML are wrapped as
// copyXmlToBinary wraps them (so mutations reach the XML), anything else goes in as it is.
juce::MemoryBlock asStateBlob(const juce::MemoryBlock& input)
{
    if (input.getSize() == 0 || static_cast<const char*>(input.getData())[0] != '<')
        return input;
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out(blob, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(input.getSize()) + 1);
    out.write(input.getData(), input.getSize());
    out.writeByte(0);
    return blob;
}

TEST_F(ReaderFuzz, PluginState)
{
    fuzzTarget(
        "plugin_state", 80, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            const auto blob = asStateBlob(input);
            const auto size = static_cast<int>(blob.getSize());
            const bool readable =
                VynDSP::PluginState::read(blob.getData(), size, processor->getValueTreeState()).has_value();
            processor->setStateInformation(blob.getData(), size);
            return {readable, readable ? "restored" : "rejected whole"};
        },
        [&](const juce::MemoryBlock&, const Outcome&) -> juce::String
        {
            for (const auto& program : processor->getPresetManager().userPrograms)
                if (auto failure = presetIsFinite(program); failure.isNotEmpty())
                    return "user program: " + failure;
            auto failure = processorStillSound(*processor);
            return failure.isNotEmpty() ? failure : userFilesUntouched();
        });
}

TEST_F(ReaderFuzz, MidiLearnState)
{
    fuzzTarget(
        "midi_learn", 200, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            const auto doc = VynDSP::NestingGuard::parseXml(text(input));
            processor->getMidiLearn().loadFromXml(doc.get());
            const auto saved = processor->getMidiLearn().saveToXml();
            return {doc != nullptr && doc->hasTagName("MIDILearnState"),
                    juce::String(saved == nullptr ? 0 : saved->getNumChildElements()) + " mappings"};
        },
        [&](const juce::MemoryBlock&, const Outcome&) -> juce::String
        {
            // Every controller at its extremes moves whatever is learned.
            juce::MidiBuffer midi;
            for (int cc = 0; cc < 128; ++cc)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, cc, cc % 2 == 0 ? 127 : 0), 0);
            for (int cc = 0; cc < 128; ++cc)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, cc, 64), 1);
            orvelin::test::renderBlocks(*processor, 1, 128, midi);
            return processorStillSound(*processor);
        });
}

TEST_F(ReaderFuzz, MasterEqualizer)
{
    fuzzTarget(
        "master_equalizer", 200, readerCpuSecondsPerInput, 64.0,
        [&](const juce::MemoryBlock& input) -> Outcome
        {
            const auto doc = VynDSP::NestingGuard::parseXml(text(input));
            ProcessorProbe::masterEqualizer(*processor).loadFromXml(doc.get());
            return {doc != nullptr && doc->hasTagName("MasterEqualizer"), {}};
        },
        [&](const juce::MemoryBlock&, const Outcome&) -> juce::String
        {
            const auto saved = ProcessorProbe::masterEqualizer(*processor).saveToXml();
            for (auto* band : saved->getChildIterator())
                for (const auto* attribute : {"freq", "gain", "q"})
                    if (!std::isfinite(band->getDoubleAttribute(attribute)))
                        return "band " + band->getStringAttribute("index") + " " + attribute + " is not finite";
            return processorStillSound(*processor);
        });
}

// Writes the seeds the program itself produces into tests/fuzz/corpus (run by hand with
// ORVELIN_FUZZ_WRITE_CORPUS=1 when a format changes; the malformed seeds are written by hand).
TEST_F(ReaderFuzz, WriteProgramSeeds)
{
    if (std::getenv("ORVELIN_FUZZ_WRITE_CORPUS") == nullptr)
        GTEST_SKIP() << "set ORVELIN_FUZZ_WRITE_CORPUS=1 to rewrite the program-written seeds";
    const auto corpus = juce::File(ORVELIN_TEST_SOURCE_DIR).getChildFile("fuzz/corpus");
    const auto put = [&](const char* target, const char* name, const juce::String& content)
    {
        auto folder = corpus.getChildFile(target);
        folder.createDirectory();
        folder.getChildFile(name).replaceWithText(content, false, false, "\n");
    };

    PresetData lead;
    lead.name = "Fuzz Lead";
    lead.category = "Lead";
    put("preset_element", "written.xml", VynDSP::PresetXml::toXml(lead)->toString());
    const auto bankFile = inputFile("seed.vynbank");
    PresetData pad;
    pad.name = "Fuzz Pad";
    PresetManager::exportBankToFile(bankFile, {lead, pad}, "Seed Bank");
    put("xml_bank", "written.vynbank", bankFile.loadFileAsString());
    put("user_presets", "written.xml", dataFolder().getChildFile("user_presets.xml").loadFileAsString());
    put("preset_favorites", "written.xml", dataFolder().getChildFile("favorites.xml").loadFileAsString());
    put("sequencer_favorites", "written.xml", dataFolder().getChildFile("sequencer_favorites.xml").loadFileAsString());
    put("chain_favorites", "written.xml", dataFolder().getChildFile("fx_favorites.xml").loadFileAsString());
    const auto& factory = VynUI::getFactoryFXChains();
    put("chain_file", "written.vynfx", VynUI::presetToXml(factory.front())->toString());
    put("chain_file", "written_last.vynfx", VynUI::presetToXml(factory.back())->toString());
    put("master_equalizer", "written.xml", ProcessorProbe::masterEqualizer(*processor).saveToXml()->toString());

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    const auto stateXml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    put("plugin_state", "written.xml", stateXml->toString());
}
