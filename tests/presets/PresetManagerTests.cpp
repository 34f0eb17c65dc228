/*
 * Checks the preset list together with the per-user files behind it. A test typically plants files
 * or adds presets, then parses what was written or builds a second PresetManager that stands for
 * the next program start. The manager loads while it is constructed, so planted files have to be
 * in place before that. User presets live in an index, user_presets.xml, which decides their
 * order, and again one by one in the UserPresets folder, from which a lost index is rebuilt.
 * Favourites are kept by name in a file of their own.
 */
#include "presets/PresetManager.h"
#include "presets/factory/LegacyPresetNames.h"

#include "PresetFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
// delayMix is the payload that tells records with equal names apart.
PresetData namedWithDelayMix(const juce::String& name, float delayMix = 0.0f)
{
    PresetData p;
    p.name = name;
    p.delayMix = delayMix;
    return p;
}

// A child without the attribute adds an empty string, so the size of the result is still the
// number of children.
juce::StringArray childNames(const juce::XmlElement& root, const char* attribute = "name")
{
    juce::StringArray names;
    for (auto* child : root.getChildIterator())
        names.add(child->getStringAttribute(attribute));
    return names;
}

// Entry 0 (the slot a user "Default" takes) and then the user presets after the factory entries.
juce::StringArray listNames(const PresetManager& m)
{
    // Factory entries from 1 up to firstUserIndex are left out, so a test can spell out the whole
    // expected list in a few names.
    juce::StringArray names(m.presetList[0].name);
    for (size_t i = size_t(m.firstUserIndex); i < m.presetList.size(); ++i)
        names.add(m.presetList[i].name);
    return names;
}

// The list index of the k-th user preset (k from 1).
int user(const PresetManager& m, int k)
{
    // For example, with firstUserIndex at 586 the first user preset is entry 586 and the second
    // 587.
    return m.firstUserIndex + k - 1;
}

// Every test gets a HOME of its own, so the per-user folders start absent.
class PresetManagerFiles : public ::testing::Test
{
protected:
    // Built before the test body runs, so a manager created there already finds the temporary
    // folders.
    orvelin::test::ScopedTemporaryHome home;

    juce::File product() const { return PresetManager::productFolder(); }
    juce::File legacy() const { return PresetManager::legacyFolder(); }

    // Writes without a byte order mark or changed line endings, so a test can compare the file
    // with its text later. A failed ASSERT leaves this helper alone: the failure is recorded, but
    // the calling test goes on.
    static void write(const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(text, false, false, nullptr));
    }

    // Gives null for a missing or malformed file, so callers check the pointer before they use it.
    static std::unique_ptr<juce::XmlElement> read(const juce::File& file) { return juce::parseXML(file); }

    // Root and tag can be chosen, so the same presets can also be written the way the older folder
    // holds them.
    static juce::String userPresetsText(std::initializer_list<const PresetData*> presets,
                                        const char* root = "ORVELIN_USER_PRESETS", const char* tag = "ORVELIN_PRESET")
    {
        juce::XmlElement doc(root);
        for (const auto* p : presets)
        {
            auto e = PresetManager::presetToXml(*p);
            e->setTagName(tag);
            // release() hands the element over to the document, which deletes its children.
            doc.addChildElement(e.release());
        }
        return doc.toString();
    }

    // Favourites are stored as names without an index, which lets one name mark more than one
    // entry.
    static juce::String favoritesText(std::initializer_list<const char*> names, const char* root = "ORVELIN_FAVORITES")
    {
        juce::XmlElement doc(root);
        for (const char* n : names)
            doc.createNewChildElement("FAV")->setAttribute("name", n);
        return doc.toString();
    }
};
} // namespace

TEST_F(PresetManagerFiles, FreshStartHoldsTheFactoryListAndNamedUserPrograms)
{
    PresetManager m;
    EXPECT_EQ(m.firstUserIndex, 586);
    // Without user presets the list ends exactly where the first one would go.
    ASSERT_EQ(m.getNumPresets(), m.firstUserIndex);
    EXPECT_EQ(m.presetList[0].name, "Default");
    EXPECT_EQ(m.presetList[0].category, "");
    EXPECT_TRUE(m.favoriteNames.empty());
    EXPECT_TRUE(m.getFavoriteIndices().empty());
    EXPECT_EQ(m.userPrograms[0].name, "Program A-1");
    // The 16 programs lie in one array, eight to a bank, so index 7 is the last of bank A and
    // index 8 the first of bank B.
    EXPECT_EQ(m.userPrograms[7].name, "Program A-8");
    EXPECT_EQ(m.userPrograms[8].name, "Program B-1");
    EXPECT_EQ(m.userPrograms[15].name, "Program B-8");
    // Reading touches nothing on disk.
    EXPECT_FALSE(product().exists());
}

TEST_F(PresetManagerFiles, FirstSaveWritesBothFilesWithTheirRootsAndChildren)
{
    {
        // The manager lives in a block of its own, so the files are examined after it is gone.
        PresetManager m;
        auto pad = orvelin::test::makeFullyPopulatedPreset();
        pad.name = "My Pad";
        pad.isFavorite = true;
        m.addCustomPreset(pad);
    }

    const auto users = read(product().getChildFile("user_presets.xml"));
    ASSERT_NE(users, nullptr);
    EXPECT_TRUE(users->hasTagName("ORVELIN_USER_PRESETS"));
    // Entry 0 is written as the first child although just one preset was added, so the index holds
    // one more element than there are user presets.
    EXPECT_EQ(childNames(*users), juce::StringArray("Default", "My Pad"));
    for (auto* child : users->getChildIterator())
        EXPECT_TRUE(child->hasTagName("ORVELIN_PRESET"));
    // The fallback "missing" separates an attribute that is there but empty from one that was not
    // written.
    EXPECT_EQ(users->getChildElement(0)->getStringAttribute("category", "missing"), "");

    const auto folder = product().getChildFile("UserPresets");
    // Counts along with the files: Default must carry userPresetIndex 0 and My Pad 1. Recovery
    // relies on this number to restore the order.
    int position = 0;
    for (const char* file : {"Default.vynpreset", "My Pad.vynpreset"})
    {
        const auto single = read(folder.getChildFile(file));
        ASSERT_NE(single, nullptr) << file;
        EXPECT_TRUE(single->hasTagName("ORVELIN_PRESET"));
        // The preset's attributes, then its place in the index, which the index itself omits.
        EXPECT_EQ(single->getNumAttributes(), 240);
        // The 240 attributes checked above include userPresetIndex, so a new preset attribute
        // changes that number.
        EXPECT_EQ(single->getStringAttribute("userPresetIndex"), juce::String(position++));
    }
    EXPECT_FALSE(users->getChildElement(1)->hasAttribute("userPresetIndex"));

    const auto favs = read(product().getChildFile("favorites.xml"));
    ASSERT_NE(favs, nullptr);
    EXPECT_TRUE(favs->hasTagName("ORVELIN_FAVORITES"));
    EXPECT_EQ(childNames(*favs), juce::StringArray("My Pad"));
    EXPECT_TRUE(favs->getChildElement(0)->hasTagName("FAV"));

    // Written through temporary files that are gone again.
    EXPECT_EQ(product().getNumberOfChildFiles(juce::File::findFiles), 2);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 2);

    // The next start reads them back.
    PresetManager again;
    ASSERT_EQ(listNames(again), juce::StringArray("Default", "My Pad"));
    const auto mine = size_t(user(again, 1));
    EXPECT_TRUE(again.presetList[mine].isFavorite);
    // The favourite mark comes back through the name in favorites.xml.
    EXPECT_EQ(again.getFavoriteIndices(), std::vector<int> {user(again, 1)});
    auto expected = orvelin::test::makeFullyPopulatedPreset();
    // Two samples from opposite ends of the record: 437.5 for the delay time and 3 * 4 + 1 = 13
    // for the type of FX slot 4.
    EXPECT_EQ(again.presetList[mine].delayTimeMs, expected.delayTimeMs);
    EXPECT_EQ(again.presetList[mine].fxSlots[4].type, expected.fxSlots[4].type);
}

TEST_F(PresetManagerFiles, AddingReplacesUserPresetsByNameAppendsBesideFactoryNamesAndDefaultTakesEntryZero)
{
    PresetManager m;
    const int factory = m.firstUserIndex;
    // Entry 50 serves as an example of a factory entry. Its name and mix are noted so that any
    // change to it shows later.
    const auto factoryName = m.presetList[50].name;
    const float factoryMix = m.presetList[50].delayMix;

    m.addCustomPreset(namedWithDelayMix("Lead", 1.0f));
    m.addCustomPreset(namedWithDelayMix("Bass", 2.0f));
    m.addCustomPreset(namedWithDelayMix("Lead", 3.0f));
    // The second "Lead" took the place of the first, so it still comes before "Bass" and does not
    // move to the end.
    EXPECT_EQ(listNames(m), juce::StringArray("Default", "Lead", "Bass"));
    EXPECT_EQ(m.presetList[size_t(user(m, 1))].delayMix, 3.0f);

    // A user preset named like a factory entry goes beside it; the factory entry stays.
    m.addCustomPreset(namedWithDelayMix(factoryName, 4.0f + factoryMix));
    // Lead, Bass and the preset with the factory name. Adding replaces by name among the user
    // presets, and a factory entry does not count as a match.
    EXPECT_EQ(m.getNumPresets(), factory + 3);
    EXPECT_EQ(m.presetList[50].delayMix, factoryMix);
    // Adding 4 to the factory value guarantees that the two mixes differ, whatever the factory
    // entry holds.
    EXPECT_EQ(m.presetList[size_t(user(m, 3))].delayMix, 4.0f + factoryMix);

    auto mine = namedWithDelayMix("Default", 5.0f);
    // Set on purpose to be dropped: entry 0 keeps an empty category even when a user preset with a
    // category takes its place.
    mine.category = "Pads";
    m.addCustomPreset(mine);
    EXPECT_EQ(m.getNumPresets(), factory + 3);
    EXPECT_EQ(m.presetList[0].delayMix, 5.0f);
    EXPECT_EQ(m.presetList[0].category, "");

    // The user's "Default" comes back over entry 0 at the next start.
    PresetManager again;
    EXPECT_EQ(listNames(again), juce::StringArray("Default", "Lead", "Bass", factoryName));
    EXPECT_EQ(again.presetList[0].delayMix, 5.0f);
    EXPECT_EQ(again.presetList[0].category, "");
}

TEST_F(PresetManagerFiles, StoredPresetsLoadInOrderWithLegacyTagsAndDuplicateNames)
{
    // Two equal names in a stored file are both kept on loading, while addCustomPreset would have
    // replaced the first with the second.
    auto a = namedWithDelayMix("Twin", 1.0f), b = namedWithDelayMix("Twin", 2.0f),
         d = namedWithDelayMix("Default", 6.0f);
    d.category = "Keys";
    juce::XmlElement doc("VYN_USER_PRESETS");
    doc.addChildElement(PresetManager::presetToXml(a).release());
    // Just this one element gets the older tag, so a single file mixes both and the reader has to
    // decide child by child.
    auto legacyTagged = PresetManager::presetToXml(b);
    legacyTagged->setTagName("VYN_PRESET");
    doc.addChildElement(legacyTagged.release());
    doc.createNewChildElement("SOMETHING_ELSE")->setAttribute("name", "Skipped");
    // "Default" comes last in the file and still goes to entry 0, so the twins become user presets
    // 1 and 2.
    doc.addChildElement(PresetManager::presetToXml(d).release());
    write(product().getChildFile("user_presets.xml"), doc.toString());

    PresetManager m;
    EXPECT_EQ(listNames(m), juce::StringArray("Default", "Twin", "Twin"));
    EXPECT_EQ(m.presetList[size_t(user(m, 1))].delayMix, 1.0f);
    EXPECT_EQ(m.presetList[size_t(user(m, 2))].delayMix, 2.0f);
    EXPECT_EQ(m.presetList[0].delayMix, 6.0f);
    EXPECT_EQ(m.presetList[0].category, "");
    EXPECT_EQ(m.firstUserIndex, 586);
}

TEST_F(PresetManagerFiles, LegacyFolderPresetsAndFavouritesAreTakenOverWhenTheProductFolderIsMissing)
{
    const auto old1 = namedWithDelayMix("Old One", 1.0f), old2 = namedWithDelayMix("Old Two", 2.0f);
    // Nothing is written to the product folder, which therefore does not exist when the manager
    // starts.
    write(legacy().getChildFile("user_presets.xml"), userPresetsText({&old1, &old2}, "VYN_USER_PRESETS", "VYN_PRESET"));
    write(legacy().getChildFile("favorites.xml"), favoritesText({"Old Two"}, "VYN_FAVORITES"));

    {
        PresetManager m;
        EXPECT_EQ(listNames(m), juce::StringArray("Default", "Old One", "Old Two"));
        EXPECT_EQ(m.getFavoriteIndices(), std::vector<int> {user(m, 2)});

        // A favourite toggle creates the product folder with the favourites alone...
        m.toggleFavorite(user(m, 1));
        EXPECT_TRUE(product().getChildFile("favorites.xml").existsAsFile());
        // This leaves a product folder without an index. The next start must look for the missing
        // index file and not for the missing folder, or the older presets would vanish.
        EXPECT_FALSE(product().getChildFile("user_presets.xml").exists());
    }
    {
        // ...and the older presets are still there at the next start, and go into the first save.
        PresetManager m;
        EXPECT_EQ(listNames(m), juce::StringArray("Default", "Old One", "Old Two"));
        EXPECT_EQ(m.getFavoriteIndices(), (std::vector<int> {user(m, 1), user(m, 2)}));
        // The first save puts the presets taken over into the product index together with the new
        // one, which makes the older file unnecessary.
        m.addCustomPreset(namedWithDelayMix("New"));
        const auto users = read(product().getChildFile("user_presets.xml"));
        ASSERT_NE(users, nullptr);
        EXPECT_EQ(childNames(*users), juce::StringArray("Default", "Old One", "Old Two", "New"));
    }
    // From now on the product file alone counts: nothing is taken over twice.
    PresetManager m;
    EXPECT_EQ(listNames(m), juce::StringArray("Default", "Old One", "Old Two", "New"));
    // The older folder is only ever read.
    EXPECT_EQ(legacy().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
}

TEST_F(PresetManagerFiles, FavouritesWithOldFactoryNamesMarkThePresetsUnderTheirCurrentNames)
{
    // Pins the size of the rename table, so an entry lost or added by accident shows here.
    EXPECT_EQ(VynDSP::kLegacyPresetNameMap.size(), 55u);
    EXPECT_EQ(VynDSP::currentPresetName("BAS 31: Taurus Lead Bass"), "BAS 31: Taurus Lead Bass");
    // In lower case the old name is not translated, so the lookup is case-sensitive. The spelling
    // "PAD 01: CS-80 Majestic" below is one the table knows.
    EXPECT_EQ(VynDSP::currentPresetName("pad 01: cs-80 majestic"), "pad 01: cs-80 majestic");

    const auto current = namedWithDelayMix("PAD 01: Majestic CS-80 Analog Pad");
    write(product().getChildFile("user_presets.xml"), userPresetsText({&current}));
    // "Gone" matches no preset at all and is there to show that such a name is kept.
    write(product().getChildFile("favorites.xml"), favoritesText({"PAD 01: CS-80 Majestic", "Gone"}));

    // The old name marks the factory entry that carries the current name, and the user's copy.
    PresetManager m;
    EXPECT_EQ(m.presetList[86].name, "PAD 01: Majestic CS-80 Analog Pad");
    // One stored name marks two entries, the factory preset at 86 and the user preset with the
    // same name.
    EXPECT_EQ(m.getFavoriteIndices(), (std::vector<int> {86, user(m, 1)}));
    // The old name has been replaced by the current one already on loading, while "Gone" stays in
    // the set, so a save does not lose it.
    EXPECT_EQ(m.favoriteNames, (std::set<juce::String> {"Gone", "PAD 01: Majestic CS-80 Analog Pad"}));

    ASSERT_TRUE(m.saveFavoritesToDisk());
    const auto favs = read(product().getChildFile("favorites.xml"));
    ASSERT_NE(favs, nullptr);
    EXPECT_EQ(childNames(*favs), juce::StringArray("Gone", "PAD 01: Majestic CS-80 Analog Pad"));
}

TEST_F(PresetManagerFiles, FavouritesAreWrittenInNameOrderAndToggleBackAndForth)
{
    PresetManager m;
    {
        // The four presets are added inside a batch, so the files are written once when the block
        // ends and not after each one.
        PresetManager::ScopedBatch batch(m);
        for (const char* n : {"b", "A", "a", "\xc3\x89t\xc3\xa9"})
            m.addCustomPreset(namedWithDelayMix(juce::String::fromUTF8(n)));
    }
    // These follow the order of adding: b, A, a, Été. The file has to be in name order instead, so
    // the two orders cannot be confused.
    const std::vector<int> mine {user(m, 1), user(m, 2), user(m, 3), user(m, 4)};
    for (int index : mine)
        m.toggleFavorite(index);
    EXPECT_EQ(m.getFavoriteIndices(), mine);

    const auto favoritesFile = product().getChildFile("favorites.xml");
    auto favs = read(favoritesFile);
    ASSERT_NE(favs, nullptr);
    // The capital A sorts before the small a, and the accented capital comes after the plain
    // letters.
    EXPECT_EQ(childNames(*favs), juce::StringArray("A", "a", "b", juce::String::fromUTF8("\xc3\x89t\xc3\xa9")));

    PresetManager again;
    EXPECT_EQ(again.getFavoriteIndices(), mine);

    // Twice restores the set, and the file follows each time.
    m.toggleFavorite(mine[1]);
    // mine[1] is "A", so exactly that name leaves the file at once, without a separate save.
    EXPECT_EQ(childNames(*read(favoritesFile)),
              juce::StringArray("a", "b", juce::String::fromUTF8("\xc3\x89t\xc3\xa9")));
    m.toggleFavorite(mine[1]);
    EXPECT_EQ(childNames(*read(favoritesFile)).size(), 4);

    const auto before = favoritesFile.loadFileAsString();
    // One below the range, the first index past the end and one far beyond it. All are ignored and
    // do not cause a write that changes the file.
    for (int bad : {-1, m.getNumPresets(), 100000})
        m.toggleFavorite(bad);
    EXPECT_EQ(m.getFavoriteIndices(), mine);
    EXPECT_EQ(favoritesFile.loadFileAsString(), before);
}

TEST_F(PresetManagerFiles, UserProgramsTakeACopyAndTheirFixedNamesOnlyForValidBankAndSlot)
{
    PresetManager m;
    const auto full = orvelin::test::makeFullyPopulatedPreset();
    // Bank 1, slot 7 is program 1 * 8 + 7 = 15. The sound is copied, but the program keeps its
    // fixed name and does not become "Golden Pad".
    m.saveUserProgram(1, 7, full);
    EXPECT_EQ(m.userPrograms[15].name, "Program B-8");
    EXPECT_EQ(m.userPrograms[15].delayTimeMs, full.delayTimeMs);
    m.saveUserProgram(0, 2, full);
    EXPECT_EQ(m.userPrograms[2].name, "Program A-3");

    // Noted after the two valid saves, so the comparison below covers the ignored calls alone.
    float before[PresetManager::numUserPrograms];
    for (int i = 0; i < PresetManager::numUserPrograms; ++i)
        before[i] = m.userPrograms[i].delayTimeMs;
    // Bank and slot have to be checked separately. With bank * 8 + slot alone, {-1, 9} would land
    // on program 1, {0, 8} on 8 and {1, -1} on 7, all inside the array, while {2, 0} gives 16 and
    // {0, -7} gives -7.
    const std::pair<int, int> ignored[] = {{2, 0}, {-1, 9}, {0, 8}, {1, -1}, {0, -7}};
    for (const auto& [bank, slot] : ignored)
        m.saveUserProgram(bank, slot, full);
    for (int i : {0, 1, 3, 8, 9, 14})
        EXPECT_EQ(m.userPrograms[i].delayTimeMs, before[i]) << "program " << i;
    EXPECT_EQ(m.userPrograms[1].name, "Program A-2");
}

TEST_F(PresetManagerFiles, UnreadableProductFilesAreMovedAsideBeforeTheFirstWrite)
{
    // Ends inside an attribute, so it is not well-formed XML.
    const juce::String brokenPresets = "<ORVELIN_USER_PRESETS><ORVELIN_PRESET name=\"Half";
    // Well-formed, but with a foreign root. That counts as unreadable too, although it contains a
    // FAV element.
    const juce::String foreignFavorites =
        "<?xml version=\"1.0\"?>\n<SOMETHING_ELSE><FAV name=\"x\"/></SOMETHING_ELSE>\n";
    const auto presetsFile = product().getChildFile("user_presets.xml");
    const auto favoritesFile = product().getChildFile("favorites.xml");
    write(presetsFile, brokenPresets);
    write(favoritesFile, foreignFavorites);
    // The plain backup name is already taken, so the broken index has to be put aside under
    // another one.
    write(product().getChildFile("user_presets.xml.bak"), "an older backup");

    PresetManager m;
    EXPECT_EQ(listNames(m), juce::StringArray("Default"));
    // Reading alone leaves them as they are.
    EXPECT_EQ(presetsFile.loadFileAsString(), brokenPresets);

    auto fav = namedWithDelayMix("Saved");
    fav.isFavorite = true;
    // This first save moves the broken files aside. The save after it finds readable files and
    // must not make another backup.
    m.addCustomPreset(fav);
    m.addCustomPreset(namedWithDelayMix("Second"));

    EXPECT_EQ(product().getChildFile("user_presets.xml.bak").loadFileAsString(), "an older backup");
    // The pattern finds the plain backup and its variants. Two are expected: the older one and the
    // one made here.
    const auto backups = product().findChildFiles(juce::File::findFiles, false, "user_presets.xml*.bak");
    juce::StringArray backupTexts;
    for (const auto& f : backups)
        backupTexts.add(f.loadFileAsString());
    EXPECT_EQ(backups.size(), 2);
    EXPECT_TRUE(backupTexts.contains(brokenPresets));
    // No backup of the favourites existed, so this one gets the plain name.
    EXPECT_EQ(product().getChildFile("favorites.xml.bak").loadFileAsString(), foreignFavorites);

    const auto users = read(presetsFile);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(childNames(*users), juce::StringArray("Default", "Saved", "Second"));
    const auto favs = read(favoritesFile);
    ASSERT_NE(favs, nullptr);
    EXPECT_EQ(childNames(*favs), juce::StringArray("Saved"));
}

TEST_F(PresetManagerFiles, AFavouritesFileThatIsNotUtf8IsReadForNoNamesAndSetAsideBeforeTheFirstWrite)
{
    // JUCE's parser reads the first two names out of this; overwriting it would lose the rest.
    const char bytes[] = "<VYN_FAVORITES><FAV name=\"Default\"/><FAV name=\"SYN Alpha\"/><FAV name=\"\x8b\xfe\"/>";
    const auto favoritesFile = product().getChildFile("favorites.xml");
    ASSERT_TRUE(product().createDirectory());
    // One less than sizeof leaves out the terminating zero of the literal.
    ASSERT_TRUE(favoritesFile.replaceWithData(bytes, sizeof(bytes) - 1));

    PresetManager m;
    EXPECT_TRUE(m.getFavoriteIndices().empty());
    // Had "Default" been read from the damaged file, this toggle would switch it off. It switches
    // it on, so the name must appear in the new file.
    m.toggleFavorite(0);

    juce::MemoryBlock kept;
    // Compared as raw bytes, because loading as text would convert what is not UTF-8.
    ASSERT_TRUE(product().getChildFile("favorites.xml.bak").loadFileAsData(kept));
    EXPECT_EQ(kept, juce::MemoryBlock(bytes, sizeof(bytes) - 1));
    const auto favs = read(favoritesFile);
    ASSERT_NE(favs, nullptr);
    EXPECT_EQ(childNames(*favs), juce::StringArray("Default"));
}

// A user-preset file edited with another tool may hold Latin-1 names, or bytes no encoding
// explains (continuation bytes with nothing to continue, on which JUCE's parser loops forever):
// they read as Windows-1252 text, and the next save keeps every preset under that name.
TEST_F(PresetManagerFiles, AUserPresetFileThatIsNotUtf8KeepsItsPresetsUnderWindows1252Names)
{
    const char bytes[] = "<ORVELIN_USER_PRESETS><ORVELIN_PRESET name=\"Caf\xe9\"/>"
                         "<ORVELIN_PRESET name=\"\xa6\x8a\xbb\x82\"/></ORVELIN_USER_PRESETS>";
    const auto file = product().getChildFile("user_presets.xml");
    ASSERT_TRUE(product().createDirectory());
    ASSERT_TRUE(file.replaceWithData(bytes, sizeof(bytes) - 1));
    // Default comes first because listNames starts with entry 0, although the file has no such
    // preset. The other two are the stored bytes converted: 0xe9 becomes U+00E9, 0x8a U+0160.
    const juce::StringArray expected {"Default", juce::String::fromUTF8("Caf\xc3\xa9"),
                                      juce::String::fromUTF8("\xc2\xa6\xc5\xa0\xc2\xbb\xe2\x80\x9a")};

    PresetManager m;
    EXPECT_EQ(listNames(m), expected);
    m.addCustomPreset(namedWithDelayMix("New"));
    // Parsed without any conversion of its own, so the accented names also show that the save
    // wrote UTF-8.
    const auto users = read(file);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(childNames(*users), juce::StringArray(expected[0], expected[1], expected[2], "New"));
}

TEST_F(PresetManagerFiles, PresetNamesBecomeFileNamesInsideTheUserPresetsFolder)
{
    // Separators and characters such as ':' and '?' are dropped and leading dots removed. In
    // "x/../../y" the slashes go, and the four dots that then meet become one, giving "x.y". When
    // nothing is left, the name is "Untitled".
    const std::pair<const char*, const char*> names[] = {
        {"../../evil", "evil"}, {"a/b\\c", "abc"},          {"..", "Untitled"},   {"", "Untitled"},
        {".hidden", "hidden"},  {"Pad: Warm?", "Pad Warm"}, {"x/../../y", "x.y"}, {"Plain Name", "Plain Name"},
    };
    for (const auto& [name, file] : names)
        EXPECT_EQ(PresetManager::legalPresetFileName(name), file) << name;
    // File names are limited in bytes: a long name of two-byte characters is cut short.
    const auto longName = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 150);
    // The character takes two bytes, so the 150 make 300 and at most 100 of them can stay.
    EXPECT_LE(PresetManager::legalPresetFileName(longName).getNumBytesAsUTF8(), 200u);

    PresetManager m;
    {
        PresetManager::ScopedBatch batch(m);
        for (const auto& [name, file] : names)
            m.addCustomPreset(namedWithDelayMix(name));
    }
    const auto folder = product().getChildFile("UserPresets");
    // Two of the names make "Untitled". This loop asks for the plain file alone, and the variant
    // for the second preset is checked in a later test.
    for (const auto& [name, file] : names)
        EXPECT_TRUE(folder.getChildFile(juce::String(file) + ".vynpreset").existsAsFile()) << name;
    // Nothing escaped the folder.
    EXPECT_EQ(home.folder().findChildFiles(juce::File::findFiles, true, "*.vynpreset").size(),
              folder.findChildFiles(juce::File::findFiles, false, "*.vynpreset").size());
    // Two levels up from UserPresets is the parent of the product folder, which is where
    // "../../evil" would lead if it were used as a path.
    EXPECT_FALSE(home.folder().getChildFile(".config/evil.vynpreset").exists());
}

TEST_F(PresetManagerFiles, ABatchWritesTheSameFilesOnceAtItsEnd)
{
    auto addAll = [](PresetManager& m)
    {
        // Thirty adds over twenty names: numbers 20 to 29 replace Preset 0 to 9, so the batch has
        // to handle replacing as well as appending.
        for (int i = 0; i < 30; ++i)
        {
            auto p = namedWithDelayMix("Preset " + juce::String(i % 20), float(i) * 0.25f);
            // Favourites change in both directions. Preset 0 starts as one and is replaced by
            // number 20, which is not, while Preset 1 becomes one through number 21.
            p.isFavorite = i % 7 == 0;
            m.addCustomPreset(p);
        }
    };
    // Relative path and contents of every file make one string each. They are sorted because a
    // folder listing has no fixed order.
    auto snapshot = [this]
    {
        juce::StringArray texts;
        for (const auto& f : product().findChildFiles(juce::File::findFiles, true))
            texts.add(f.getRelativePathFrom(product()) + "\n" + f.loadFileAsString());
        texts.sort(false);
        return texts;
    };

    {
        PresetManager m;
        addAll(m);
    }
    const auto oneByOne = snapshot();
    // The second run has to start from an empty folder, or it would load the presets of the first.
    ASSERT_TRUE(product().deleteRecursively());

    {
        PresetManager m;
        PresetManager::ScopedBatch outer(m);
        {
            // Batches nest. The end of this inner one must not write, since the outer one is still
            // open.
            PresetManager::ScopedBatch inner(m);
            addAll(m);
        }
        EXPECT_FALSE(product().exists()) << "nothing is written before the outermost batch ends";
    }
    EXPECT_EQ(snapshot(), oneByOne);
}

namespace
{
// Cuts a file to half its size, as a crash or a full disk may leave it.
void cutInHalf(const juce::File& file)
{
    // Works on bytes, so the cut may fall anywhere, even inside a tag or a name.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize() / 2));
}

// Used to compare whole records through everything presetToXml carries, and as the contents of a
// single preset file.
juce::String elementText(const PresetData& preset)
{
    return PresetManager::presetToXml(preset)->toString();
}
} // namespace

// Without a readable index the user presets come back from their own files, whole and in the
// index's order; an index that reads stays the one source.
TEST_F(PresetManagerFiles, UserPresetsAreRecoveredFromTheirFilesWhenTheIndexCannotBeRead)
{
    // One way of damaging the stored files and the exact notice expected after it. An empty notice
    // means that the index was read and nothing had to be recovered.
    struct Row
    {
        const char* what;
        bool cutIndex;
        bool deleteIndex;
        bool damageOneFile;
        const char* notice;
    };
    // Five presets are saved but the notice counts 4, because "Default" comes back into entry 0
    // and is not counted. A damaged preset file lowers the count to 3.
    const Row rows[] = {
        {"intact index", false, false, false, ""},
        {"index cut in half", true, false, false, "user_presets.xml was damaged: 4 presets recovered from UserPresets"},
        {"index missing", false, true, false, "user_presets.xml was missing: 4 presets recovered from UserPresets"},
        {"damaged preset file", true, false, true,
         "user_presets.xml was damaged: 3 presets recovered from UserPresets (1 file could not be read)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row starts without files of the row before.
        ASSERT_TRUE(product().deleteRecursively());
        // Saved in an order no sorting gives back, with two names that make one legal file name.
        std::vector<PresetData> saved;
        for (const auto& [name, mix] : {std::pair {"Zulu", 1.0f},
                                        {"Alpha", 2.0f},
                                        {"../../evil/name", 3.0f},
                                        {"evilname", 4.0f},
                                        {"Default", 5.0f}})
            saved.push_back(namedWithDelayMix(name, mix));
        // A record with all fields filled takes the place of the simple one, so recovery is
        // checked for the whole sound and not just for name and mix.
        saved[1] = orvelin::test::makeFullyPopulatedPreset();
        saved[1].name = "Alpha";
        saved[0].isFavorite = true;
        {
            PresetManager m;
            for (const auto& p : saved)
                m.addCustomPreset(p);
        }
        const auto index = product().getChildFile("user_presets.xml");
        const auto indexText = index.loadFileAsString();
        const auto folder = product().getChildFile("UserPresets");
        if (row.cutIndex)
            cutInHalf(index);
        if (row.deleteIndex)
        {
            ASSERT_TRUE(index.deleteFile());
        }
        // This file belongs to "../../evil/name", which was saved first and took the plain file
        // name. The preset called "evilname" had to use "evilname 2".
        const auto damaged = folder.getChildFile("evilname.vynpreset");
        if (row.damageOneFile)
            cutInHalf(damaged);
        // Read after the cut, so it is the damaged state that has to survive the next save.
        const auto damagedText = damaged.loadFileAsString();
        // A stray preset file the index never held: only a recovery takes it in.
        if (!row.cutIndex && !row.deleteIndex)
            write(folder.getChildFile("Stray.vynpreset"), elementText(namedWithDelayMix("Stray")));

        PresetManager m;
        EXPECT_EQ(m.recoveryNotice(), row.notice);
        // "Default" was saved last but stands at entry 0. The others are in the order of saving,
        // which the file names alone could not tell.
        juce::StringArray expected {"Default", "Zulu", "Alpha", "../../evil/name", "evilname"};
        if (row.damageOneFile)
            expected.removeString("../../evil/name");
        ASSERT_EQ(listNames(m), expected);
        EXPECT_EQ(m.presetList[0].delayMix, 5.0f);
        EXPECT_EQ(m.presetList[0].category, "");
        EXPECT_EQ(elementText(m.presetList[size_t(user(m, 2))]), elementText(saved[1]));
        // When the file of "../../evil/name" is lost, "evilname" moves up to third place, so the
        // mix there is 4 and not 3.
        EXPECT_EQ(m.presetList[size_t(user(m, 3))].delayMix, row.damageOneFile ? 4.0f : 3.0f);
        // favorites.xml was not damaged in any row, so Zulu is still marked.
        EXPECT_EQ(m.getFavoriteIndices(), std::vector<int> {user(m, 1)});
        // Reading alone changes no file.
        if (row.cutIndex)
        {
            // A smaller index than the one saved shows that the recovery did not repair the file
            // by itself.
            EXPECT_LT(index.getSize(), indexText.getNumBytesAsUTF8());
        }

        // The next save sets the damaged index aside, writes the whole list again, and writes over no
        // file it cannot read.
        m.addCustomPreset(namedWithDelayMix("After", 6.0f));
        const auto written = read(index);
        ASSERT_NE(written, nullptr);
        auto names = expected;
        names.add("After");
        EXPECT_EQ(childNames(*written), names);
        // A backup appears just for the damaged index. A missing one leaves nothing to put aside,
        // and an intact one is overwritten normally.
        EXPECT_EQ(product().getChildFile("user_presets.xml.bak").existsAsFile(), row.cutIndex);
        if (row.damageOneFile)
        {
            EXPECT_EQ(damaged.loadFileAsString(), damagedText);
        }

        // What was recovered is what the next start reads, from the index again.
        PresetManager again;
        // The save above wrote a complete index, so this start needs no recovery and the notice is
        // empty.
        EXPECT_EQ(again.recoveryNotice(), "");
        EXPECT_EQ(listNames(again), names);
        EXPECT_EQ(elementText(again.presetList[size_t(user(again, 2))]), elementText(saved[1]));
    }
}

// Every user preset has a file of its own, and it keeps it as presets are added.
TEST_F(PresetManagerFiles, UserPresetsWhoseNamesMakeOneFileNameGetFilesOfTheirOwn)
{
    // Taken names get a number, compared without regard to case: "EVILNAME" finds the plain name
    // and number 2 in use and becomes 3. "Default?" turns into "Default", which entry 0 already
    // has. The preset called "evilname 2" meets the file given to the second one and gets a
    // further 2.
    const std::pair<const char*, const char*> presets[] = {
        {"../../evil/name", "evilname"}, {"evilname", "evilname 2"},     {"EVILNAME", "EVILNAME 3"},
        {"Default?", "Default 2"},       {"evilname 2", "evilname 2 2"},
    };
    PresetManager m;
    // Rises by 1 for each preset, so the mix in a file tells which preset it came from.
    float mix = 0.0f;
    for (const auto& [name, file] : presets)
        m.addCustomPreset(namedWithDelayMix(name, mix += 1.0f));
    // One more save after the files have been assigned, to show that it does not hand them out
    // anew.
    m.addCustomPreset(namedWithDelayMix("Later"));

    const auto folder = product().getChildFile("UserPresets");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 7); // with Default and Later
    // Starts over and rises in the same order as above, so the first file is expected to hold 1
    // and the last 5.
    mix = 0.0f;
    for (const auto& [name, file] : presets)
    {
        const auto single = read(folder.getChildFile(juce::String(file) + ".vynpreset"));
        ASSERT_NE(single, nullptr) << file;
        EXPECT_EQ(single->getStringAttribute("name"), name);
        // ef_dm carries the delay mix. The fallback of -1 matches none of the expected values, so
        // a missing attribute fails the check.
        EXPECT_EQ(single->getDoubleAttribute("ef_dm", -1.0), double(mix += 1.0f)) << file;
    }

    // A file there that is not this preset's own copy is kept, and the preset takes a variant.
    write(folder.getChildFile("Mine.vynpreset"), "not a preset");
    m.addCustomPreset(namedWithDelayMix("Mine", 9.0f));
    EXPECT_EQ(folder.getChildFile("Mine.vynpreset").loadFileAsString(), "not a preset");
    // The unreadable file keeps its name, and the preset moves on to the next free number.
    const auto mine = read(folder.getChildFile("Mine 2.vynpreset"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->getStringAttribute("name"), "Mine");
}
