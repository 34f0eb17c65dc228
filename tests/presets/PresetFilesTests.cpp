/*
 * Takes presets and banks through files and back: text in XML or JSON is written below a temporary
 * home folder, read by PresetManager or by the plugin processor, and the result is compared with
 * the record that went in. PresetManager's static readers fill a record or append to a vector the
 * caller owns, and touch nothing else. The processor's imports go further and change the preset
 * list, the stored user files and, for a single file, the current program. Tests therefore note
 * the list size and program first and check them again after the import.
 */
#include "presets/PresetFiles.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include "PresetFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
// The cutoff is the payload of these records. Tests that store two presets under one name give
// them different cutoffs, so a check can tell which of the two ended up in the list.
PresetData named(const juce::String& name, float cutoff = 5.0f)
{
    PresetData p;
    p.name = name;
    p.synth.vcfCutoff = cutoff;
    return p;
}

// The text starts with JUCE's XML declaration, so it can be written out as a complete preset file
// as well as compared.
juce::String xmlText(const PresetData& preset)
{
    return PresetManager::presetToXml(preset)->toString();
}

bool sameRecord(const PresetData& a, const PresetData& b)
{
    // With false as the second argument the order of attributes counts too. A field that
    // presetToXml does not write takes no part in this comparison.
    return PresetManager::presetToXml(a)->isEquivalentTo(PresetManager::presetToXml(b).get(), false);
}

// A record as any reader gives it back: inherit sentinels resolved.
PresetData reread(const PresetData& p)
{
    PresetData out;
    PresetManager::xmlToPreset(*PresetManager::presetToXml(p), out);
    return out;
}

// Order and duplicates are kept, so comparing this list also checks the order in which a reader
// delivered its presets.
juce::StringArray namesOf(const std::vector<PresetData>& presets)
{
    juce::StringArray names;
    for (const auto& p : presets)
        names.add(p.name);
    return names;
}

// Every test gets a HOME of its own, so no user files exist at the start.
class PresetFiles : public ::testing::Test
{
protected:
    // As a fixture member it is set up before the test body creates a manager or processor, and it
    // outlives them all.
    orvelin::test::ScopedTemporaryHome home;

    // Writes the text without a byte order mark and with its line endings unchanged. The name may
    // contain a subfolder, as in "sub/g.orvelin", because the parent folder is created first. The
    // checks are EXPECT, not ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns a file.
    juce::File file(const juce::String& name, const juce::String& text) const
    {
        auto f = home.folder().getChildFile("drop").getChildFile(name);
        EXPECT_TRUE(f.getParentDirectory().createDirectory());
        EXPECT_TRUE(f.replaceWithText(text, false, false, nullptr));
        return f;
    }

    juce::File userPresetsFile() const { return PresetManager::productFolder().getChildFile("user_presets.xml"); }
};

// Files that hold no preset: each must be refused by every reader and change nothing.
struct Unrelated
{
    const char* fileName;
    const char* text;
};

const Unrelated unrelatedFiles[] = {
    {"empty.json", "{}"},
    {"package.json", R"({"name": "left-pad", "version": "1.3.0", "tags": "x"})"},
    {"array.json", R"([{"name": "A", "s10": "3"}])"},
    {"drawing.xml", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" name="icon"><rect/></svg>)"},
    {"drawing.json", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10"><rect/></svg>)"},
    {"truncated.vynbank",
     R"(<ORVELIN_SOUND_BANK name="Cut" version="1.0" count="2"><ORVELIN_PRESET name="A" s10="3"/><ORVELIN_PRE)"},
    {"truncated.json", R"({"format": "orvelin_bank", "presets": [{"name": "A", "s10": "3"}, {"name": )"},
    {"strays.json", R"({"bankName": "Strays", "presets": [1, "two", {}, {"name": "no sound attributes"}]})"},
    {"empty.orvelin", ""},
};
} // namespace

TEST_F(PresetFiles, ExportWritesTheBankRootWithNameVersionAndCount)
{
    const auto target = home.folder().getChildFile("Mine.vynbank");
    ASSERT_TRUE(PresetManager::exportBankToFile(target, {named("One"), named("Two")}, "My Bank"));
    // Parsed with JUCE directly and not with the importer, so an error that writer and importer
    // share would still show.
    auto doc = juce::parseXML(target);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->hasTagName("ORVELIN_SOUND_BANK"));
    EXPECT_EQ(doc->getStringAttribute("name"), "My Bank");
    EXPECT_EQ(doc->getStringAttribute("version"), "1.0");
    EXPECT_EQ(doc->getStringAttribute("count"), "2");
    ASSERT_EQ(doc->getNumChildElements(), 2);
    // Compared as text, so the bank must hold the very element that presetToXml makes, attribute
    // order included.
    EXPECT_EQ(doc->getChildElement(0)->toString(), xmlText(named("One")));

    // An empty list without a name: a valid, empty bank whose import yields nothing.
    ASSERT_TRUE(PresetManager::exportBankToFile(target, {}, ""));
    // The target is the file of the first export, so a count of 0 also shows that the old contents
    // were replaced.
    doc = juce::parseXML(target);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->getStringAttribute("name"), "Orvelin Sound Pack");
    EXPECT_EQ(doc->getStringAttribute("count"), "0");
    EXPECT_EQ(doc->getNumChildElements(), 0);

    // The vector starts with an entry so that a reader that clears its output would be noticed.
    std::vector<PresetData> out {named("Kept")};
    juce::String bankName;
    // False means that no preset was read, yet the bank name is still delivered, because the root
    // itself was recognised. A file that is no bank leaves the name alone.
    EXPECT_FALSE(PresetManager::importBankFromFile(target, out, bankName));
    EXPECT_EQ(bankName, "Orvelin Sound Pack");
    EXPECT_EQ(namesOf(out), juce::StringArray("Kept"));

    // A folder that cannot be written reports failure.
    EXPECT_FALSE(PresetManager::exportBankToFile(home.folder().getChildFile("missing/x.vynbank"), {named("A")}, "B"));
}

TEST_F(PresetFiles, FiveHundredPresetBankRoundTripsInOrder)
{
    std::vector<PresetData> bank;
    for (int i = 0; i < 500; ++i)
    {
        // This record has values of its own for paths 2 and 3, so it reads back unchanged and can
        // be compared directly, without reread().
        auto p = orvelin::test::makeFullyPopulatedPreset();
        p.name = "Patch " + juce::String(i);
        // Cutoffs run from 0 to 4.99, so each record differs from its neighbours in sound as well
        // as in name.
        p.synth.vcfCutoff = 0.01f * float(i);
        bank.push_back(p);
    }
    const auto target = home.folder().getChildFile("Big.vynbank");
    ASSERT_TRUE(PresetManager::exportBankToFile(target, bank, "Big"));

    std::vector<PresetData> out {named("Before")};
    juce::String bankName;
    ASSERT_TRUE(PresetManager::importBankFromOrvelinFile(target, out, bankName));
    EXPECT_EQ(bankName, "Big");
    // The 500 imported presets plus the one that was there before.
    ASSERT_EQ(out.size(), 501u);
    EXPECT_EQ(out[0].name, "Before"); // appended, never cleared
    // Position 0 belongs to "Before", so bank[0] is found at out[1] and bank[499] at out[500].
    // ASSERT stops at the first mismatch instead of reporting up to 500 of them.
    for (size_t i = 0; i < bank.size(); ++i)
        ASSERT_TRUE(sameRecord(out[i + 1], bank[i])) << i;
}

TEST_F(PresetFiles, XmlBankReaderTakesPresetChildrenAndNamesTheBank)
{
    juce::String bankName;
    std::vector<PresetData> out;

    // A bank without a name, in the older tags, with a stray child.
    const auto legacy = file("old.vynbank", "<VYN_SOUND_BANK><VYN_PRESET name=\"Old\" s10=\"2\"/><NOTE/>" +
                                                xmlText(named("New")) + "</VYN_SOUND_BANK>");
    // The text of "New" brings its own XML declaration into the middle of the bank, which JUCE's
    // parser skips. Old and new preset tags are accepted side by side in one bank.
    ASSERT_TRUE(PresetManager::importBankFromFile(legacy, out, bankName));
    // The reader's fallback name differs from the one an export without a name writes, "Orvelin
    // Sound Pack".
    EXPECT_EQ(bankName, "Imported Bank");
    EXPECT_EQ(namesOf(out), juce::StringArray("Old", "New"));
    // The attribute s10 carries the filter cutoff, which the JSON texts below use under the same
    // key.
    EXPECT_FLOAT_EQ(out[0].synth.vcfCutoff, 2.0f);

    // One preset element as the whole file.
    out.clear();
    // The vector had to be cleared first, because the readers append. The bank name needs no
    // reset: it still holds "Imported Bank" here and is replaced.
    ASSERT_TRUE(PresetManager::importBankFromOrvelinFile(file("one.xml", xmlText(named("Solo", 7.0f))), out, bankName));
    EXPECT_EQ(bankName, "Single Preset");
    ASSERT_EQ(out.size(), 1u);
    // The expected record makes the round trip as well, since a freshly built one may hold inherit
    // sentinels that a record read from a file no longer has.
    EXPECT_TRUE(sameRecord(out[0], reread(named("Solo", 7.0f))));
}

TEST_F(PresetFiles, JsonPresetsReadNumbersAndStringsAlike)
{
    // Both files describe the same sound, one with quoted values and one with a JSON number and
    // boolean. "1" and true must give the same switch, and an unknown key is ignored even when its
    // value is an array.
    PresetData fromStrings, fromNumbers;
    ASSERT_TRUE(PresetManager::importPresetFromFile(
        file("s.json", R"({"name": "Brass", "s10": "3.5", "s2": "4", "s_hs": "1", "unknown": "x"})"), fromStrings));
    ASSERT_TRUE(PresetManager::importPresetFromFile(
        file("n.orvelin", R"({"name": "Brass", "s10": 3.5, "s2": 4, "s_hs": true, "unknown": [1]})"), fromNumbers));
    EXPECT_EQ(fromStrings.name, "Brass");
    EXPECT_FLOAT_EQ(fromStrings.synth.vcfCutoff, 3.5f);
    EXPECT_EQ(fromStrings.synth.vco1Wave, 4);
    EXPECT_TRUE(sameRecord(fromStrings, fromNumbers));

    // A ".json" file holding a preset element is read as XML.
    PresetData fromXml;
    ASSERT_TRUE(PresetManager::importPresetFromFile(file("x.json", xmlText(named("Xml", 6.0f))), fromXml));
    EXPECT_TRUE(sameRecord(fromXml, reread(named("Xml", 6.0f))));
}

TEST_F(PresetFiles, JsonBanksSkipStrayEntriesAndReadSingleObjects)
{
    std::vector<PresetData> out;
    juce::String bankName;
    // The number 7 as bank name is turned into text. Of the five entries the number, the string
    // and the empty object are passed over, and the remaining two keep their order.
    ASSERT_TRUE(PresetManager::jsonToBank(R"({"format": "orvelin_bank", "version": "1.0", "bankName": 7,
        "presets": [1, {"name": "A", "s10": "1"}, "x", {}, {"name": "B", "s10": 2}]})",
                                          out, bankName));
    EXPECT_EQ(bankName, "7");
    EXPECT_EQ(namesOf(out), juce::StringArray("A", "B"));
    EXPECT_FLOAT_EQ(out[1].synth.vcfCutoff, 2.0f);

    // No "presets" array: the object itself is the one preset.
    out.clear();
    // "presets" exists here but is a string, which counts the same as having no array.
    ASSERT_TRUE(PresetManager::jsonToBank(R"({"name": "C", "s10": "4", "presets": "none"})", out, bankName));
    EXPECT_EQ(bankName, "Imported Bank");
    EXPECT_EQ(namesOf(out), juce::StringArray("C"));
}

// Banks and presets from other tools may hold Latin-1 names, or bytes no encoding explains
// (continuation bytes with nothing to continue, on which JUCE's parser loops forever): they read
// as Windows-1252 text, through every reader of XML files.
TEST_F(PresetFiles, BytesThatAreNotUtf8ReadAsWindows1252Text)
{
    // Takes raw bytes in a std::string, because file() goes through juce::String and would write
    // valid UTF-8, which is just what this test must avoid.
    const auto bytesFile = [this](const char* name, const std::string& bytes)
    {
        auto f = home.folder().getChildFile("drop").getChildFile(name);
        EXPECT_TRUE(f.getParentDirectory().createDirectory());
        EXPECT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
        return f;
    };
    const auto bank = bytesFile("latin.vynbank", "<ORVELIN_SOUND_BANK name=\"Caf\xe9\">"
                                                 "<ORVELIN_PRESET name=\"\xa6\x8a\xbb\x82\" s10=\"3\"/>"
                                                 "</ORVELIN_SOUND_BANK>");
    const auto preset = bytesFile("latin.xml", "<ORVELIN_PRESET name=\"Cr\xe8me\" s10=\"3\"/>");
    // The four bytes of the odd name one by one: 0xa6 becomes U+00A6, 0x8a U+0160, 0xbb U+00BB and
    // 0x82 U+201A. The second and fourth tell Windows-1252 from Latin-1, where they would be
    // control characters.
    const auto oddName = juce::String::fromUTF8("\xc2\xa6\xc5\xa0\xc2\xbb\xe2\x80\x9a");

    // Both bank readers get the same file, so neither can skip the conversion unnoticed.
    for (const bool throughOrvelinReader : {false, true})
    {
        std::vector<PresetData> read;
        juce::String bankName;
        ASSERT_TRUE(throughOrvelinReader ? PresetManager::importBankFromOrvelinFile(bank, read, bankName)
                                         : PresetManager::importBankFromFile(bank, read, bankName));
        EXPECT_EQ(bankName, juce::String::fromUTF8("Caf\xc3\xa9"));
        EXPECT_EQ(namesOf(read), juce::StringArray(oddName));
    }
    PresetData single;
    ASSERT_TRUE(PresetManager::importPresetFromFile(preset, single));
    EXPECT_EQ(single.name, juce::String::fromUTF8("Cr\xc3\xa8me"));
}

TEST_F(PresetFiles, UnrelatedFilesAreNotPresetsAndChangeNothing)
{
    auto processor = orvelin::test::createPreparedProcessor();
    // Taken before the first import. The loop below runs all files against this one processor, so
    // a single entry slipping in would show at the end.
    const int before = processor->getPresetManager().getNumPresets();
    const int program = processor->getCurrentProgram();

    for (const auto& u : unrelatedFiles)
    {
        SCOPED_TRACE(u.fileName);
        const auto f = file(u.fileName, u.text);

        // The record is filled beforehand, so a reader that resets or partly fills its output
        // before giving up is caught.
        PresetData record = named("Untouched", 9.0f);
        EXPECT_FALSE(PresetManager::importPresetFromFile(f, record));
        EXPECT_TRUE(sameRecord(record, named("Untouched", 9.0f)));

        std::vector<PresetData> out {named("Kept")};
        // A name is already set, because a refused file must not replace it with a fallback such
        // as "Imported Bank".
        juce::String bankName = "Mine";
        EXPECT_FALSE(PresetManager::importBankFromOrvelinFile(f, out, bankName));
        EXPECT_EQ(namesOf(out), juce::StringArray("Kept"));
        EXPECT_EQ(bankName, "Mine");

        EXPECT_FALSE(processor->importPresetFromFile(f));
        EXPECT_FALSE(processor->importBankFromFile(f));
    }
    EXPECT_EQ(processor->importBankFromFile(home.folder().getChildFile("absent.vynbank")), false);
    // By now the loop has left every unrelated file in this folder, so the folder import meets
    // them all at once and must still count 0.
    EXPECT_EQ(processor->getPresetManager().importBankFromDirectory(home.folder().getChildFile("drop")), 0);

    EXPECT_EQ(processor->getPresetManager().getNumPresets(), before);
    EXPECT_EQ(processor->getCurrentProgram(), program);
    // A refused import does not cause a save either, so the index file does not come into being.
    EXPECT_FALSE(userPresetsFile().exists());
}

TEST_F(PresetFiles, FolderImportAddsExactlyThePresetsItHolds)
{
    auto processor = orvelin::test::createPreparedProcessor();
    const int program = processor->getCurrentProgram();
    auto& manager = processor->getPresetManager();
    const int before = manager.getNumPresets();

    const auto folder = home.folder().getChildFile("drop");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(PresetManager::exportBankToFile(folder.getChildFile("a.vynbank"),
                                                {named("B1"), named("B2"), named("B3")}, "B"));
    file("b.orvelin", R"({"name": "Json One", "s10": "2"})");
    file("c.json", R"({"bankName": "J", "presets": [{"name": "J1", "s10": 1}, 5, {"name": "J2", "s10": 2}]})");
    file("d.json", "{}");
    file("e.json", R"(<svg width="1"/>)");
    file("f.xml", xmlText(named("Ignored: not a folder import type")));
    // Lies one level down and is not imported, because the folder import does not descend.
    file("sub/g.orvelin", R"({"name": "Nested", "s10": "2"})");

    // Three from the bank, one from b.orvelin and two from c.json, whose stray 5 is skipped, make
    // 6. The files d.json and e.json hold no preset.
    EXPECT_EQ(manager.importBankFromDirectory(folder), 6);
    EXPECT_EQ(manager.getNumPresets(), before + 6);
    juce::StringArray added;
    for (int i = before; i < manager.getNumPresets(); ++i)
        added.add(manager.presetList[size_t(i)].name);
    // New entries follow the order of the file names and, within a bank, the order of its presets.
    EXPECT_EQ(added, juce::StringArray("B1", "B2", "B3", "Json One", "J1", "J2"));
    // Unlike the import of a single file, a folder import leaves the selection where it was.
    EXPECT_EQ(processor->getCurrentProgram(), program);

    // Stored like any user preset: the file holds them for the next start.
    PresetManager reloaded;
    EXPECT_EQ(reloaded.getNumPresets(), before + 6);

    // Not a folder: nothing happens.
    EXPECT_EQ(manager.importBankFromDirectory(folder.getChildFile("a.vynbank")), 0);
}

TEST_F(PresetFiles, AnImportThatCannotBeWrittenStaysInMemoryAndIsReportedAsUnsaved)
{
    auto processor = orvelin::test::createPreparedProcessor();
    auto& manager = processor->getPresetManager();
    // A plain file is put where the product folder belongs, so the folder cannot be created and
    // every write into it fails.
    const auto product = PresetManager::productFolder();
    ASSERT_TRUE(product.deleteRecursively());
    ASSERT_TRUE(product.getParentDirectory().createDirectory());
    ASSERT_TRUE(product.replaceWithText("in the way"));
    const int count = manager.getNumPresets();

    // The import still returns true: its result tells whether the file was read, while
    // lastWriteSucceeded() tells whether the list reached the disk.
    ASSERT_TRUE(processor->importPresetFromFile(file("lead.xml", xmlText(named("Lead", 8.0f)))));
    EXPECT_EQ(manager.getNumPresets(), count + 1);
    EXPECT_FALSE(manager.lastWriteSucceeded());

    // A batch reports once it ends; the next write that works clears the report.
    const auto bank = home.folder().getChildFile("b.vynbank");
    // This bank lies outside the product folder, so its export works while the user files cannot
    // be written.
    ASSERT_TRUE(PresetManager::exportBankToFile(bank, {named("One"), named("Two")}, "B"));
    ASSERT_TRUE(processor->importBankFromFile(bank));
    EXPECT_FALSE(manager.lastWriteSucceeded());

    ASSERT_TRUE(product.deleteFile());
    ASSERT_TRUE(processor->importPresetFromFile(file("pad.xml", xmlText(named("Pad", 2.0f)))));
    EXPECT_TRUE(manager.lastWriteSucceeded());
    // Lead, One, Two and Pad make 4. A save writes the whole list, so the first one that works
    // also stores the three presets that had stayed in memory.
    EXPECT_EQ(PresetManager().getNumPresets(), count + 4);
}

TEST_F(PresetFiles, ImportAndSelectReplacesSameNamedPresetsAndSelectsThem)
{
    auto processor = orvelin::test::createPreparedProcessor();
    auto& manager = processor->getPresetManager();
    manager.addCustomPreset(named("Lead", 1.0f));
    manager.addCustomPreset(named("Pad", 1.0f));
    // The index stays valid for the rest of the test, because replacing a preset keeps its place
    // and new ones go to the end.
    const int lead = VynDSP::PresetFiles::entryHoldingStoredPreset(manager, "Lead");
    const int count = manager.getNumPresets();

    ASSERT_TRUE(processor->importPresetFromFile(file("lead.xml", xmlText(named("Lead", 8.0f)))));
    EXPECT_EQ(manager.getNumPresets(), count);
    EXPECT_EQ(processor->getCurrentProgram(), lead);
    EXPECT_FLOAT_EQ(manager.presetList[size_t(lead)].synth.vcfCutoff, 8.0f);

    // "Default" is the one name that replaces entry 0 instead of adding a user preset.
    ASSERT_TRUE(processor->importPresetFromFile(file("default.json", R"({"name": "Default", "s10": 4})")));
    EXPECT_EQ(manager.getNumPresets(), count);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ(manager.presetList[0].synth.vcfCutoff, 4.0f);

    ASSERT_TRUE(processor->importPresetFromFile(file("new.orvelin", R"({"name": "Fresh", "s10": 3})")));
    EXPECT_EQ(manager.getNumPresets(), count + 1);
    // Indexes start at 0, so the size before the import is the index of the appended preset.
    EXPECT_EQ(processor->getCurrentProgram(), count);

    // A bank selects the entry of its last preset, here one that replaced an older entry.
    const auto bank = home.folder().getChildFile("b.vynbank");
    // "New One" is appended and "Lead" replaces its entry, so the list grows by one while the
    // selection goes back to the older index.
    ASSERT_TRUE(PresetManager::exportBankToFile(bank, {named("New One"), named("Lead", 2.0f)}, "B"));
    ASSERT_TRUE(processor->importBankFromFile(bank));
    EXPECT_EQ(manager.getNumPresets(), count + 2);
    EXPECT_EQ(processor->getCurrentProgram(), lead);
    EXPECT_FLOAT_EQ(manager.presetList[size_t(lead)].synth.vcfCutoff, 2.0f);
}
