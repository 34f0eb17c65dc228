// Files a user can meet (a damaged download, a file from another program) nested far deeper than
// any file of ours: every reader refuses them with its usual outcome for a malformed file, the
// program keeps running, and the user's other files stay byte for byte as they were.

#include "FuzzSupport.h"
#include "TestText.h"

#include "dsp/sequencing/ShaperStepEngine.h"
#include "presets/PresetManager.h"
#include "ui/rack/chains/FXChainFiles.h"

#include <gtest/gtest.h>

#include <string>

#include <cstdio>
#include <functional>

using namespace orvelin::fuzz;
using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
using orvelin::test::repeatedText;

struct Hostile
{
    const char* what;
    juce::String text;
};

// Each nests far past what the parsers' recursion survives on an 8 MB stack.
const std::vector<Hostile>& hostileTexts()
{
    static const std::vector<Hostile> texts {
        {"XML nested 50,000 deep", repeatedText("<a>", 50000)},
        {"user-preset XML nested 50,000 deep",
         "<?xml version=\"1.0\"?>\n<ORVELIN_USER_PRESETS>" + repeatedText("<ORVELIN_PRESET name=\"x\">", 50000)},
        {"XML nested inside an entity name",
         "<ORVELIN_FAVORITES>&" + repeatedText("<FAV>", 50000) + ";</ORVELIN_FAVORITES>"},
        {"JSON nested 200,000 deep", repeatedText("[", 200000)},
        {"JSON bank with a preset nested 100,000 deep",
         "{\"bankName\": \"B\", \"presets\": [{\"name\": \"P\", \"s1\": " + repeatedText("{\"a\":", 100000) + "1"},
    };
    return texts;
}

// The user's files, written by the program itself, that no refused input may change.
void writeUserFiles(juce::File dataFolder)
{
    writeKeptUserFiles();
    ASSERT_TRUE(dataFolder.getChildFile("user_presets.xml").existsAsFile());
}

class OutsideFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeUserFiles(folder());
        inputs.createDirectory();
    }

    static juce::File folder() { return PresetManager::productFolder(); }

    orvelin::test::ScopedTemporaryHome home;
    juce::File inputs = home.folder().getChildFile("inputs");
};

void writeText(const juce::File& file, const juce::String& text)
{
    juce::MemoryBlock bytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    writeBytes(file, bytes);
}
} // namespace

// One row per reader: it is given each hostile text in the file it reads, and must refuse it.
TEST_F(OutsideFiles, EveryReaderRefusesNestingItCannotParse)
{
    struct Reader
    {
        const char* name;
        juce::File file;                // where the text goes
        std::function<bool()> accepted; // runs the reader as the program does
    };
    auto processor = orvelin::test::createPreparedProcessor(48000.0, 128);
    const auto userPresets = folder().getChildFile("user_presets.xml");
    const auto favourites = folder().getChildFile("favorites.xml");
    const auto sequencerFavourites = folder().getChildFile("sequencer_favorites.xml");
    const auto chainFavourites = folder().getChildFile("fx_favorites.xml");
    const Reader readers[] = {
        {"user presets at start-up", userPresets,
         []
         {
             // The index is not read: the user's preset comes back from its own file, and
             // nothing of the hostile text joins it.
             PresetManager manager;
             const auto count = manager.getNumPresets() - manager.firstUserIndex;
             return count != 1 || manager.getPreset(manager.firstUserIndex)->name != "Kept Lead";
         }},
        {"preset favourites at start-up", favourites, [] { return !PresetManager().favoriteNames.empty(); }},
        {"sequencer favourites at start-up", sequencerFavourites,
         []
         {
             VynDSP::ShaperStepEngine shaper;
             shaper.initPresets();
             shaper.favoriteNames.clear();
             shaper.loadFavoritesFromDisk();
             return !shaper.favoriteNames.empty();
         }},
        {"chain favourites", chainFavourites,
         []
         {
             std::set<std::string> names;
             return VynUI::readChainFavorites(names) && !names.empty();
         }},
        {"dropped chain file", inputs.getChildFile("dropped.vynfx"),
         [&]
         {
             VynUI::FXChainPreset chain;
             return VynUI::readChainFile(inputs.getChildFile("dropped.vynfx"), chain).isEmpty();
         }},
        {"XML bank import", inputs.getChildFile("bank.vynbank"),
         [&]
         {
             std::vector<PresetData> read;
             juce::String name;
             return PresetManager::importBankFromFile(inputs.getChildFile("bank.vynbank"), read, name);
         }},
        {"JSON bank drop", inputs.getChildFile("bank.orvelin"),
         [&]
         {
             std::vector<PresetData> read;
             juce::String name;
             return PresetManager::importBankFromOrvelinFile(inputs.getChildFile("bank.orvelin"), read, name);
         }},
        {"JSON preset drop", inputs.getChildFile("preset.json"),
         [&]
         {
             PresetData preset;
             return PresetManager::importPresetFromFile(inputs.getChildFile("preset.json"), preset);
         }},
        {"XML preset drop", inputs.getChildFile("preset.xml"),
         [&]
         {
             PresetData preset;
             return PresetManager::importPresetFromFile(inputs.getChildFile("preset.xml"), preset);
         }},
        {"folder import", inputs.getChildFile("folder.json"),
         [&] { return processor->getPresetManager().importBankFromDirectory(inputs) > 0; }},
        {"saved plug-in state", inputs.getChildFile("state.bin"),
         [&]
         {
             juce::MemoryBlock blob;
             inputs.getChildFile("state.bin").loadFileAsData(blob);
             juce::MemoryBlock before, after;
             processor->getStateInformation(before);
             processor->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
             processor->getStateInformation(after);
             return !sameBytes(before, after);
         }},
    };

    for (const auto& reader : readers)
        for (const auto& hostile : hostileTexts())
        {
            for (const auto& f : inputs.findChildFiles(juce::File::findFiles, false))
                f.deleteFile();
            juce::MemoryBlock bytes(hostile.text.toRawUTF8(), hostile.text.getNumBytesAsUTF8());
            if (juce::String(reader.name) == "saved plug-in state")
            {
                // Wrapped as the host hands the state over (copyXmlToBinary's layout).
                juce::MemoryOutputStream out;
                out.writeInt(0x21324356);
                out.writeInt(static_cast<int>(bytes.getSize()) + 1);
                out.write(bytes.getData(), bytes.getSize());
                out.writeByte(0);
                bytes = out.getMemoryBlock();
            }
            juce::MemoryBlock original;
            const bool hadFile = reader.file.loadFileAsData(original);
            writeBytes(reader.file, bytes);
            const auto filesBefore = snapshotUserFiles(folder());

            const bool accepted = reader.accepted();

            EXPECT_FALSE(accepted) << reader.name << ", " << hostile.what;
            EXPECT_TRUE(sameFiles(snapshotUserFiles(folder()), filesBefore)) << reader.name << ", " << hostile.what;
            std::printf("  %-34s %-46s %s, user files unchanged\n", reader.name, hostile.what,
                        accepted ? "ACCEPTED" : "refused");
            // The user's own file back as it was, for the next text.
            if (hadFile)
                reader.file.replaceWithData(original.getData(), original.getSize());
            else
                reader.file.deleteFile();
        }
    std::fflush(stdout);
}

// A damaged user-preset file (and favourites) at start-up: the processor is built as the
// application builds it, with the factory presets and what else it can read; the damaged files
// stay as they were until the next save sets them aside whole beside the new ones.
TEST_F(OutsideFiles, StartUpWithDeeplyNestedUserFilesKeepsThemAside)
{
    const auto userPresets = folder().getChildFile("user_presets.xml");
    const auto favourites = folder().getChildFile("favorites.xml");
    const auto deepPresets = "<?xml version=\"1.0\"?>\n<ORVELIN_USER_PRESETS>" +
                             repeatedText("<ORVELIN_PRESET name=\"Deep\">", 50000) + "</ORVELIN_USER_PRESETS>";
    const auto deepFavourites = "<ORVELIN_FAVORITES>" + repeatedText("<FAV name=\"Deep\">", 50000);
    writeText(userPresets, deepPresets);
    writeText(favourites, deepFavourites);
    juce::MemoryBlock presetBytes, favouriteBytes;
    userPresets.loadFileAsData(presetBytes);
    favourites.loadFileAsData(favouriteBytes);

    auto processor = orvelin::test::createPreparedProcessor(48000.0, 128);
    auto& manager = processor->getPresetManager();
    // The user's preset is read back from its own file in place of the damaged index.
    ASSERT_EQ(manager.getNumPresets(), manager.firstUserIndex + 1);
    EXPECT_EQ(manager.getPreset(manager.firstUserIndex)->name, "Kept Lead");
    EXPECT_EQ(processor->getProgramName(0), "Default");
    EXPECT_TRUE(processorStillSound(*processor).isEmpty());
    juce::MemoryBlock now;
    ASSERT_TRUE(userPresets.loadFileAsData(now));
    EXPECT_TRUE(sameBytes(now, presetBytes));

    PresetData saved;
    saved.name = "After Start";
    ASSERT_TRUE(manager.addCustomPreset(saved));
    EXPECT_TRUE(setAsideCopyHolds(userPresets, presetBytes));
    EXPECT_TRUE(setAsideCopyHolds(favourites, favouriteBytes));
    const auto names = namesInFile(userPresets, {"ORVELIN_USER_PRESETS"}, "ORVELIN_PRESET");
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->count("After Start"), 1u);
    EXPECT_EQ(names->count("Kept Lead"), 1u);
}
