/*
 * Checks that writing files to disk either works completely or leaves things as they were. A table
 * of writer callbacks is run twice per row inside a temporary home, first normally and then under
 * a file size limit, and the whole data folder is compared before and after the failed call.
 * Another table aims writers at a folder that does not exist. The last test plants settings files,
 * opens them, lets the session end and opens them again. Paths are resolved through HOME, so a
 * temporary home has to be in place before a path is looked up or an object that reads its files
 * is made.
 */
#include "dsp/sequencing/ShaperStepEngine.h"
#include "files/AtomicFile.h"
#include "files/SettingsFile.h"
#include "presets/PresetManager.h"
#include "ui/rack/chains/FXChainFiles.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

// Every writer of the program against a full disk: the old file stays byte for byte, no
// temporary file is left, and the caller is told why. And the application's settings file, which
// keeps a damaged file rather than writing over it.
namespace
{
using orvelin::test::ScopedFileSizeLimit;
using orvelin::test::ScopedTemporaryHome;

// Looked up afresh on each call, so it follows whichever temporary home is in force; a stored path
// would still point at the home of an earlier round.
juce::File dataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

// Every file under `folder` with its bytes, hidden ones included.
std::map<juce::String, juce::MemoryBlock> contentsOf(const juce::File& folder)
{
    // Keyed by relative path, so comparing two of these maps catches a leftover temporary file as
    // an extra key, a lost file as a missing one, and changed bytes under the same key.
    std::map<juce::String, juce::MemoryBlock> contents;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
        entry.getFile().loadFileAsData(contents[entry.getFile().getRelativePathFrom(folder)]);
    return contents;
}

// As the application opens it, under HOME; written only when asked.
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvelin";
    options.filenameSuffix = ".settings";
    // Has to come out as the same folder as dataFolder(), because the settings test plants
    // "Orvelin.settings" (application name plus suffix) there and expects it to be opened.
    options.folderName = "~/.config";
    options.millisecondsBeforeSaving = -1;
    return options;
}

VynDSP::PresetData namedPreset(const juce::String& name)
{
    VynDSP::PresetData preset;
    preset.name = name;
    return preset;
}

// One row per writer. `write` is called twice: the first call must succeed and leave an old file,
// the second runs under the limit. Rows with no memory state to check keep the empty default.
struct WriterRow
{
    const char* name;
    // Writes something other than the last call wrote.
    std::function<juce::Result()> write;
    // What the writer keeps in memory is as it was before the failed write.
    std::function<void()> expectStateKept = [] {};
};

// Call it only while a temporary home is alive, since the folder and the objects made here use it.
// The lambdas copy the shared pointers, which keeps the objects alive after the return and lets
// both calls of a row work on the same one.
std::vector<WriterRow> everyWriter()
{
    const auto folder = dataFolder().getChildFile("Orvelin");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // one. The folder must exist first: the writers do not create a missing one.
    EXPECT_TRUE(folder.createDirectory().wasOk());
    auto count = std::make_shared<int>(0);
    auto presets = std::make_shared<VynDSP::PresetManager>();
    auto shaper = std::make_shared<VynDSP::ShaperStepEngine>();
    auto chainFavorites = std::make_shared<std::set<std::string>>();
    auto settings = std::make_shared<VynDSP::SettingsFile>(settingsOptions());

    return {
        {"bytes",
         [=]
         {
             // The counter makes each text new: the first call writes "take 1" twenty times, 120
             // bytes, and the second "take 2". Both are longer than the 16 bytes of the roomier
             // limit, so the second cannot fit.
             const auto text = juce::String::repeatedString("take " + juce::String(++*count), 20);
             return VynDSP::writeFileAtomically(folder.getChildFile("bytes.bin"), text.toRawUTF8(),
                                                text.getNumBytesAsUTF8());
         }},
        {"preset favourite", [=] { return presets->toggleFavorite(1); },
         [=]
         {
             // The first (good) toggle marked it; the failed one leaves it marked.
             EXPECT_TRUE(presets->presetList[1].isFavorite);
             EXPECT_EQ(presets->favoriteNames.size(), 1u);
         }},
        {"user preset",
         [=]
         {
             presets->addCustomPreset(namedPreset("Mine " + juce::String(++*count)));
             return presets->lastWriteResult();
         }},
        {"bank export",
         [=]
         {
             // Both calls export to the same path, so the failing one has an earlier bank to
             // spoil.
             return VynDSP::PresetManager::exportBankToFile(folder.getChildFile("out.vynbank"),
                                                            {namedPreset("Banked " + juce::String(++*count))}, "Bank");
         }},
        {"chain",
         [=]
         {
             VynUI::FXChainPreset chain;
             chain.name = "Chain " + juce::String(++*count);
             return VynUI::saveChainToFile(folder.getChildFile("mine.vynfx"), chain);
         }},
        {"chain favourites",
         [=]
         {
             // The set belongs to the test and keeps the new name even when the write fails, so
             // this row checks only the file.
             chainFavorites->insert("Chain " + std::to_string(++*count));
             return VynUI::writeChainFavorites(*chainFavorites);
         }},
        {"pattern favourite", [=] { return shaper->toggleFavorite(3); },
         [=] { EXPECT_TRUE(shaper->isPresetFavorite(3)); }},
        {"settings",
         [=]
         {
             // The value must change each time: JUCE marks properties as needing a save only when
             // a value differs, and with nothing to save the limit would never be met.
             settings->setValue("filterState", "state " + juce::String(++*count));
             return settings->writeIfNeeded();
         },
         [=]
         {
             // Still to be written: the next try writes what the failed one could not.
             EXPECT_TRUE(settings->needsToBeSaved());
         }},
    };
}
} // namespace

TEST(FailedWrites, EveryWriterKeepsTheOldFileAndSaysWhy)
{
    // No room at all, and room for the first bytes only (the disk fills up mid-write).
    for (const rlim_t room : {rlim_t {0}, rlim_t {16}})
    {
        // Declared before the rows, so it outlives them and whatever they write on destruction
        // still lands in the temporary home. Each limit starts from an empty one.
        ScopedTemporaryHome home;
        for (const auto& row : everyWriter())
        {
            SCOPED_TRACE(juce::String(row.name) + ", room for " + juce::String(int(room)) + " bytes");
            // Without this good write there would be no old file to protect, and the comparison
            // below would prove little.
            ASSERT_TRUE(row.write().wasOk());
            const auto before = contentsOf(dataFolder());
            juce::Result written = juce::Result::ok();
            {
                // The limit applies to the whole process, so it is lifted at the end of this
                // block, before the checks run and report. Passing it gives the system's "File too
                // large" error, which the caller must receive unchanged.
                ScopedFileSizeLimit full(room);
                written = row.write();
            }
            EXPECT_TRUE(written.failed());
            EXPECT_EQ(written.getErrorMessage(), "File too large");
            EXPECT_TRUE(contentsOf(dataFolder()) == before);
            row.expectStateKept();
        }
    }
}

TEST(FailedWrites, AMissingFolderIsNamedAndNotMade)
{
    ScopedTemporaryHome home;
    const auto missing = home.folder().getChildFile("missing");
    const std::vector<std::pair<const char*, std::function<juce::Result(const juce::File&)>>> rows {
        {"bytes", [](const juce::File& f) { return VynDSP::writeFileAtomically(f, "x", 1); }},
        {"xml", [](const juce::File& f) { return VynDSP::writeXmlAtomically(f, juce::XmlElement("X")); }},
        {"bank",
         [](const juce::File& f) { return VynDSP::PresetManager::exportBankToFile(f, {namedPreset("A")}, "B"); }},
        {"chain", [](const juce::File& f) { return VynUI::saveChainToFile(f, {}); }},
    };
    // The rows share one missing folder, so a writer that created it would also upset the rows
    // after it; the first name reported is the one to look at.
    for (const auto& [name, write] : rows)
    {
        const auto written = write(missing.getChildFile("out.file"));
        EXPECT_EQ(written.getErrorMessage(), "No such file or directory") << name;
        EXPECT_FALSE(missing.exists()) << name;
    }
}

TEST(SettingsFile, AFileThatCannotBeReadIsKeptAsideAndTheUserToldOnce)
{
    // A fixed seed gives the same tail on each run. The range stops at 255 and leaves out 0, which
    // would end the string early.
    juce::Random random(131);
    juce::String tail;
    for (int i = 0; i < 200; ++i)
        tail += juce::String::charToString(static_cast<juce::juce_wchar>(random.nextInt({1, 256})));
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" "
                              "val=\"42\"/>\n</PROPERTIES>\n";
    struct Row
    {
        const char* what;
        juce::String text;
        bool setAside;
    };
    // "another root" holds a well-formed windowX of 42 that must still not be read: the root
    // element decides before any value counts.
    const Row rows[] {
        {"a good file", good, false},
        {"a valid start, then random bytes", good.upToFirstOccurrenceOf("<VALUE", false, false) + tail, true},
        {"another root", "<SETTINGS><VALUE name=\"windowX\" val=\"42\"/></SETTINGS>", true},
        {"nested too deeply to parse safely", "<PROPERTIES>" + juce::String::repeatedString("<a>", 100000), true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ScopedTemporaryHome home;
        const auto file = dataFolder().getChildFile("Orvelin.settings");
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(row.text));
        // Read back from disk rather than taken from row.text, because replaceWithText may change
        // line ends and the kept copy must match the bytes of the file.
        juce::MemoryBlock original;
        ASSERT_TRUE(file.loadFileAsData(original));
        {
            VynDSP::SettingsFile settings(settingsOptions());
            const auto aside = file.getSiblingFile("Orvelin.settings.bak");
            if (row.setAside)
            {
                juce::MemoryBlock kept;
                ASSERT_TRUE(aside.loadFileAsData(kept));
                EXPECT_TRUE(kept == original);
                EXPECT_TRUE(settings.startNotice().contains("Orvelin.settings.bak"));
                EXPECT_EQ(settings.getValue("windowX"), "");
            }
            else
            {
                EXPECT_FALSE(aside.exists());
                EXPECT_EQ(settings.startNotice(), "");
                EXPECT_EQ(settings.getValue("windowX"), "42");
            }
            // The session goes on and is written at its end, beside what was kept.
            settings.setValue("windowY", 7);
        }
        VynDSP::SettingsFile reopened(settingsOptions());
        // An empty notice here shows that the new file replaced the damaged one under the usual
        // name, so the user is not told again.
        EXPECT_EQ(reopened.startNotice(), "");
        EXPECT_EQ(reopened.getValue("windowY"), "7");
        EXPECT_EQ(reopened.getValue("windowX"), row.setAside ? "" : "42");
    }
}
