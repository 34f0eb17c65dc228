/*
 * Exercises the preset browser by calling its handlers directly and reading the outcome from its
 * status line, the processor, the log of callbacks and the files in the product folder. Category
 * and search text together produce a list of preset indices, and the row numbers given to the
 * click and paint methods are positions in that list, not in the presets. A test that changes the
 * presets or the program behind an open browser calls updateFilteredList before it looks at the
 * rows. Dialogs and choosers finish asynchronously, so those tests run the message loop before
 * checking, and they skip themselves when there is no display.
 */
#include "FileSizeLimit.h"
#include "PresetUiTestSupport.h"
#include "ProcessorProbe.h"
#include "presets/PresetManager.h"
#include "ui/presets/PresetBrowserComponent.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynDSP::PresetManager;
using VynUI::PresetBrowserComponent;

// Shared by three things the tests look for: the text of the chosen category, the accent bar of a
// row and the star of a favourite.
const juce::Colour gold(0xffffca28);

// All callbacks write to one log, so a test can check their order as well as their number, such as
// "close" before "chosen 7".
class PresetBrowserTest : public PresetUiTest
{
protected:
    std::unique_ptr<PresetBrowserComponent> makeBrowser()
    {
        auto browser = std::make_unique<PresetBrowserComponent>(processor->getEditorLink(), look);
        browser->setSize(900, 560);
        browser->onClose = [this] { calls.push_back("close"); };
        // Logs the preset's index, not the row: a click on row 2 of the Keys category logs "chosen
        // 4".
        browser->onPresetChosen = [this](int p) { calls.push_back("chosen " + std::to_string(p)); };
        browser->onPresetsChanged = [this] { calls.push_back("changed"); };
        return browser;
    }

    // Turns a filter's value into its button number. The empty value is the filter that lets all
    // presets through. An unknown value gives -1, which chooseCategory passes on unchecked, so
    // callers must use a value from the table.
    static int categoryIndex(const juce::String& value)
    {
        for (int i = 0; i < PresetBrowserComponent::numCategories; ++i)
            if (value == PresetBrowserComponent::categoryFilters[static_cast<size_t>(i)].value)
                return i;
        return -1;
    }

    // Runs the button's handler directly, without a mouse event, so the list is filtered by the
    // time this returns.
    static void chooseCategory(PresetBrowserComponent& browser, const juce::String& value)
    {
        browser.categoryButton(categoryIndex(value)).onClick();
    }

    // The text is set without a notification, so the handler runs exactly once, here, and the rows
    // can be read straight afterwards.
    static void search(PresetBrowserComponent& browser, const juce::String& text)
    {
        // The editor posts its change message; the browser's handler is what it would run.
        browser.getSearchBox().setText(text, false);
        browser.textEditorTextChanged(browser.getSearchBox());
    }

    juce::StringArray shownNames(const PresetBrowserComponent& browser) const
    {
        return namesOf(browser.getFilteredIndices());
    }

    // Reads the file instead of the manager's memory, so it proves that a change was really
    // written. A missing or unreadable file gives an empty array, just like a file without
    // favourites.
    juce::StringArray favouritesOnDisk() const
    {
        juce::StringArray names;
        if (auto doc = juce::parseXML(PresetManager::productFolder().getChildFile("favorites.xml")))
            for (auto* fav : doc->getChildIterator())
                names.add(fav->getStringAttribute("name"));
        return names;
    }

    // Paints one row of the list into an image 860 wide and 34 high, noting the glyphs drawn.
    std::vector<RecordingContext::Glyph> paintRow(PresetBrowserComponent& browser, int row, juce::Image& image,
                                                  bool selected = false)
    {
        return recordDraw(
            860, 34, [&](juce::Graphics& g) { browser.paintListBoxItem(row, g, 860, 34, selected); }, image);
    }

    // Looks for the text as an unbroken run of glyph numbers among those drawn. The numbers belong
    // to a typeface, so the font must match in weight. Text that yields no glyphs counts as not
    // drawn, because std::search finds an empty sequence anywhere and the check would prove
    // nothing.
    static bool drew(const std::vector<RecordingContext::Glyph>& recorded, const juce::String& text,
                     const juce::Font& font)
    {
        const auto wanted = glyphsOf(text, font);
        const auto all = glyphNumbers(recorded);
        return !wanted.empty() && std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
    }

    std::vector<std::string> calls;
};
} // namespace

// A preset must pass both the category and the search. The search ignores case and outer spaces: "
// sYn " finds four presets, among them "KEY Rhodes", whose name does not contain it. The order
// stays that of the full list.
TEST_F(PresetBrowserTest, CategoryButtonsAndSearchFilterTheListInListOrder)
{
    markFavourite(5);
    markFavourite(10);
    struct Row
    {
        const char* category;
        const char* search;
        juce::StringArray names;
        const char* status;
    };
    const Row rows[] = {
        {"",
         "",
         {"Default", "SYN Alpha", "SYN Glass", "syn lower", "KEY Rhodes", "ARP Runner", "Pulse Seq", "Tiny Arp",
          "RIV Sunset", "Odd Name", "My Patch"},
         "11 PRESETS AVAILABLE"},
        {"Synths", "", {"SYN Alpha", "SYN Glass"}, "2 PRESETS AVAILABLE"},
        {"Arp/Seq", "", {"ARP Runner", "Pulse Seq", "Tiny Arp"}, "3 PRESETS AVAILABLE"},
        {"Keys", "", {"SYN Glass", "syn lower", "KEY Rhodes"}, "3 PRESETS AVAILABLE"},
        {"Lead", "", {"ARP Runner", "My Patch"}, "2 PRESETS AVAILABLE"},
        {"Favorites", "", {"ARP Runner", "My Patch"}, "2 FAVORITES SAVED"},
        // Name, category and tags, in any case.
        {"", "  sYn ", {"SYN Alpha", "SYN Glass", "syn lower", "KEY Rhodes"}, "4 PRESETS AVAILABLE"},
        // One takes the singular, none the plural.
        {"", "seq", {"Pulse Seq"}, "1 PRESET AVAILABLE"},
        {"", "MOTION", {"ARP Runner", "Pulse Seq", "Tiny Arp"}, "3 PRESETS AVAILABLE"},
        {"Favorites", "mine", {"My Patch"}, "1 FAVORITE SAVED"},
        {"Favorites", "nothing like it", {}, "0 FAVORITES SAVED"},
        {"Bass", "nothing like it", {}, "0 PRESETS AVAILABLE"},
    };
    auto browser = makeBrowser();
    // Before any button is pressed the browser shows everything.
    EXPECT_EQ(browser->getStatusText(), "11 PRESETS AVAILABLE");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.category) + " / " + row.search);
        chooseCategory(*browser, row.category);
        search(*browser, row.search);
        EXPECT_EQ(shownNames(*browser), row.names);
        EXPECT_EQ(browser->getNumRows(), row.names.size());
        EXPECT_EQ(browser->getStatusText(), row.status);
        // Choosing Favorites turns the navigation on and choosing anything else turns it off. The
        // rows go into and out of Favorites twice, so both directions are tested.
        EXPECT_EQ(processor->getEditorLink().browsingFavorites(), juce::String(row.category) == "Favorites");
        const auto& active = browser->categoryButton(categoryIndex(row.category));
        EXPECT_EQ(active.findColour(juce::TextButton::textColourOffId), gold);
        // Picks button 0, or button 1 when 0 is the chosen one, so the button compared is one that
        // must look unchosen.
        EXPECT_EQ(browser->categoryButton(categoryIndex(row.category) == 0 ? 1 : 0)
                      .findColour(juce::TextButton::textColourOffId),
                  juce::Colour(0xff9aa4b8));
    }

    // The clear cross empties the search and shows the category's presets again.
    chooseCategory(*browser, "Synths");
    search(*browser, "alpha");
    ASSERT_EQ(browser->getNumRows(), 1);
    juce::Button* clear = nullptr;
    // The cross is found by its component name among the browser's direct children.
    for (auto* child : browser->getChildren())
        if (child->getName() == "Clear")
            clear = dynamic_cast<juce::Button*>(child);
    ASSERT_NE(clear, nullptr);
    clear->onClick();
    EXPECT_TRUE(browser->getSearchBox().isEmpty());
    EXPECT_EQ(shownNames(*browser), juce::StringArray("SYN Alpha", "SYN Glass"));
}

// The column ends at x = 36: a click at 35 toggles the star, a click at 36 loads. Row numbers
// count within the category, so in Keys row 1 is entry 3 and row 2 is entry 4.
TEST_F(PresetBrowserTest, StarColumnTogglesTheFavouriteAndTheRestOfTheRowLoads)
{
    auto browser = makeBrowser();
    chooseCategory(*browser, "Keys");
    ASSERT_EQ(shownNames(*browser), juce::StringArray("SYN Glass", "syn lower", "KEY Rhodes"));

    browser->listBoxItemClicked(1, mouseEventAt(*browser, {35.0f, 10.0f}, leftButton()));
    EXPECT_TRUE(processor->getPresetManager().presetList[3].isFavorite);
    EXPECT_EQ(favouritesOnDisk(), juce::StringArray("syn lower"));
    EXPECT_EQ(processor->getCurrentProgram(), 0) << "the star does not load";
    EXPECT_TRUE(calls.empty());

    browser->listBoxItemClicked(2, mouseEventAt(*browser, {36.0f, 10.0f}, leftButton()));
    EXPECT_EQ(processor->getCurrentProgram(), 4);
    // Loaded from Keys, so the arrows go on through the whole list and not through the favourites.
    EXPECT_FALSE(processor->getEditorLink().browsingFavorites());
    EXPECT_EQ(calls, std::vector<std::string> {"chosen 4"});

    // Rows out of range are not acted upon.
    calls.clear();
    // Three rows are shown, 0 to 2, so -1 and 3 are the nearest numbers on either side. Both
    // columns and the double-click are tried.
    for (const int row : {-1, 3})
    {
        browser->listBoxItemClicked(row, mouseEventAt(*browser, {10.0f, 10.0f}, leftButton()));
        browser->listBoxItemClicked(row, mouseEventAt(*browser, {100.0f, 10.0f}, leftButton()));
        browser->listBoxItemDoubleClicked(row, mouseEventAt(*browser, {100.0f, 10.0f}, leftButton()));
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(processor->getCurrentProgram(), 4);

    // Under FAVORITES an unmarked row leaves the list, and loading turns the navigation on.
    markFavourite(9);
    chooseCategory(*browser, "Favorites");
    ASSERT_EQ(shownNames(*browser), juce::StringArray("syn lower", "Odd Name"));
    // Row 0 is "syn lower", marked further up. Once it is unmarked the list is filtered again, so
    // the same row number now means "Odd Name", entry 9.
    browser->listBoxItemClicked(0, mouseEventAt(*browser, {20.0f, 10.0f}, leftButton()));
    EXPECT_EQ(shownNames(*browser), juce::StringArray("Odd Name"));
    EXPECT_EQ(browser->getStatusText(), "1 FAVORITE SAVED");
    EXPECT_EQ(favouritesOnDisk(), juce::StringArray("Odd Name"));
    // Choosing the category has turned the navigation on already. It is switched off here so that
    // the load has to turn it on by itself.
    processor->getEditorLink().setBrowsingFavorites(false);
    browser->listBoxItemClicked(0, mouseEventAt(*browser, {200.0f, 10.0f}, leftButton()));
    EXPECT_EQ(processor->getCurrentProgram(), 9);
    EXPECT_TRUE(processor->getEditorLink().browsingFavorites());
}

// The star is only kept if the file could be written. After a failed write the preset's flag and
// the manager's list of names must both be as before, or the mark would last until the next start
// and then vanish.
TEST_F(PresetBrowserTest, AStarTheDiskCannotKeepIsTakenBackAndSaysWhy)
{
    auto browser = makeBrowser();
    chooseCategory(*browser, "Keys");
    ASSERT_EQ(shownNames(*browser), juce::StringArray("SYN Glass", "syn lower", "KEY Rhodes"));
    {
        // The limit covers the click alone. The block ends before the checks, which read files
        // themselves.
        orvelin::test::ScopedFileSizeLimit full(0);
        browser->listBoxItemClicked(1, mouseEventAt(*browser, {20.0f, 10.0f}, leftButton()));
    }
    EXPECT_FALSE(processor->getPresetManager().presetList[3].isFavorite);
    EXPECT_TRUE(processor->getPresetManager().favoriteNames.empty());
    EXPECT_EQ(browser->getStatusText(), "COULD NOT WRITE FAVORITE TO DISK: syn lower (File too large)");
    EXPECT_TRUE(favouritesOnDisk().isEmpty());
}

TEST_F(PresetBrowserTest, ReturnLoadsTheFirstListedAndDoubleClickLoadsAndCloses)
{
    auto browser = makeBrowser();
    chooseCategory(*browser, "Arp/Seq");
    // Selects the last of the three rows first, to show that Return takes the first row listed,
    // entry 5, and not the selected one.
    browser->getListBox().selectRow(2);
    browser->textEditorReturnKeyPressed(browser->getSearchBox());
    EXPECT_EQ(processor->getCurrentProgram(), 5);
    EXPECT_EQ(browser->getListBox().getSelectedRow(), 0);
    EXPECT_EQ(calls, std::vector<std::string> {"chosen 5"});

    calls.clear();
    // With no rows, Return has nothing to load and must not report a choice.
    search(*browser, "no such preset");
    browser->textEditorReturnKeyPressed(browser->getSearchBox());
    EXPECT_EQ(processor->getCurrentProgram(), 5);
    EXPECT_TRUE(calls.empty());

    // The category is still Arp/Seq, so clearing the search brings back entries 5, 6 and 7.
    search(*browser, "");
    // A JUCE component starts out invisible, so it is shown first; otherwise the check that it
    // closed would hold anyway.
    browser->setVisible(true);
    // The click is at x = 10, inside the star column, but a double-click loads there as well. Row
    // 2 is entry 7.
    browser->listBoxItemDoubleClicked(2, mouseEventAt(*browser, {10.0f, 10.0f}, leftButton()));
    EXPECT_EQ(processor->getCurrentProgram(), 7);
    EXPECT_FALSE(browser->isVisible());
    // The browser closes before it reports the choice, and the vector fixes that order.
    EXPECT_EQ(calls, (std::vector<std::string> {"close", "chosen 7"}));

    // Escape closes; showing again selects the current program's row.
    calls.clear();
    browser->setVisible(true);
    // Entry 7 is at row 2 of this category. The selection follows the program and not the row used
    // last.
    EXPECT_EQ(browser->getListBox().getSelectedRow(), 2);
    EXPECT_TRUE(browser->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(calls, std::vector<std::string> {"close"});
}

// The number is the index plus one, padded to three digits: entry 0 gives "#001" and entry 10
// "#011". The badge's text and weight depend on the entry, with INIT, SYNTHS and RIVIERA in bold
// and FACTORY and USER in plain type.
TEST_F(PresetBrowserTest, RowsShowNumberBadgeCurrentAccentAndStar)
{
    markFavourite(1);
    processor->setCurrentProgram(1);
    auto browser = makeBrowser();
    const juce::Font numberFont(11.0f, juce::Font::bold), badgeBold(9.0f, juce::Font::bold),
        badgePlain(9.0f, juce::Font::plain);
    struct Row
    {
        int row;
        juce::String number;
        juce::String badge;
        juce::Font badgeFont;
        bool current;
        bool favourite;
    };
    const Row rows[] = {
        {0, "#001", "INIT", badgeBold, false, false},     {1, "#002", "SYNTHS", badgeBold, true, true},
        {4, "#005", "FACTORY", badgePlain, false, false}, {8, "#009", "RIVIERA", badgeBold, false, false},
        {10, "#011", "USER", badgePlain, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.row);
        juce::Image image;
        const auto glyphs = paintRow(*browser, row.row, image);
        EXPECT_TRUE(drew(glyphs, row.number, numberFont));
        EXPECT_TRUE(drew(glyphs, row.badge, row.badgeFont));
        // Comparing the two truth values tests the absence of gold as well as its presence. y = 17
        // is the middle of a row 34 high.
        EXPECT_EQ(pixelAt(image, 2.0f, 17.0f) == gold, row.current) << "accent bar";
        EXPECT_EQ(pixelAt(image, 22.0f, 17.0f) == gold, row.favourite) << "star";
    }
    juce::Image selected;
    // Entry 4 is not the current program, so the bar here can only come from the selection.
    paintRow(*browser, 4, selected, true);
    EXPECT_EQ(pixelAt(selected, 2.0f, 17.0f), gold) << "a selected row has the accent bar too";

    juce::Image outside;
    // The rows are 0 to 10, so 11 is the first one outside, and nothing may be painted for it.
    paintRow(*browser, 11, outside);
    EXPECT_TRUE(isTransparent(outside));

    // Numbers past 999 keep all their digits.
    std::vector<VynDSP::PresetData> many(1200, makePreset("Many", "Pad"));
    // User presets start at 1000 here, so row 1099 must have the USER badge, and its number is
    // 1099 + 1 = 1100. The browser still holds the indices of the old list until
    // updateFilteredList runs.
    useList(std::move(many), 1000);
    browser->updateFilteredList();
    juce::Image image;
    const auto glyphs = paintRow(*browser, 1099, image);
    EXPECT_TRUE(drew(glyphs, "#1100", numberFont));
    EXPECT_TRUE(drew(glyphs, "USER", badgePlain));
}

// An export takes the rows shown, but a search without a match exports all 11 presets instead of
// an empty bank. Reading the file back checks what was written, not just what the status line
// says.
TEST_F(PresetBrowserTest, ExportWritesTheShownPresetsOrTheWholeListWhenNoneOrAllAreShown)
{
    auto browser = makeBrowser();
    const auto file = home.folder().getChildFile("Out Bank.vynbank");
    struct Row
    {
        const char* category;
        const char* search;
        int expected;
    };
    // The three rows write to the same file, so each export also has to replace the bank before
    // it.
    for (const auto& row : {Row {"Keys", "", 3}, Row {"", "", 11}, Row {"", "no such preset", 11}})
    {
        SCOPED_TRACE(row.category + juce::String(" / ") + row.search);
        chooseCategory(*browser, row.category);
        search(*browser, row.search);
        ASSERT_TRUE(browser->exportShownPresetsTo(file));
        EXPECT_EQ(browser->getStatusText(), "BANK EXPORTED (" + juce::String(row.expected) + " PRESETS)");
        std::vector<VynDSP::PresetData> read;
        juce::String bankName;
        ASSERT_TRUE(PresetManager::importBankFromFile(file, read, bankName));
        // The bank takes its name from the file, without the extension.
        EXPECT_EQ(bankName, "Out Bank");
        ASSERT_EQ(static_cast<int>(read.size()), row.expected);
        // Keys shows entries 2, 3 and 4, so the third preset read back has to be entry 4.
        if (row.expected == 3)
        {
            EXPECT_EQ(read[2].name, "KEY Rhodes");
        }
    }

    // A chooser dismissed without a file changes nothing.
    search(*browser, "");
    // An empty juce::File is how a dismissed chooser arrives. The status line must keep what it
    // said before.
    const auto before = browser->getStatusText();
    EXPECT_FALSE(browser->exportShownPresetsTo(juce::File()));
    EXPECT_EQ(browser->getStatusText(), before);
    EXPECT_TRUE(calls.empty());
}

// A failed export must leave the existing bank as it was, byte for byte, and name the path and the
// system's reason.
TEST_F(PresetBrowserTest, ExportMakesAMissingFolderAndSaysWhyAFileCannotBeWritten)
{
    auto browser = makeBrowser();
    // The chooser's default folder on a machine without one: the user accepted the path.
    const auto made = home.folder().getChildFile("Documents/Banks/Out.vynbank");
    ASSERT_TRUE(browser->exportShownPresetsTo(made));
    EXPECT_EQ(browser->getStatusText(), "BANK EXPORTED (11 PRESETS)");
    EXPECT_TRUE(made.existsAsFile());

    // A full disk keeps the bank that was there; a file where a folder should be is named.
    juce::MemoryBlock old;
    ASSERT_TRUE(made.loadFileAsData(old));
    struct Row
    {
        juce::File file;
        rlim_t room;
        const char* reason;
    };
    const auto blocked = home.folder().getChildFile("blocked");
    ASSERT_TRUE(blocked.replaceWithText("a file"));
    // A limit of 0 fails at the first byte. With 16 some bytes get through first, so writing
    // straight into the old bank would damage it. The last row has no limit: there a plain file
    // stands where the folder would have to be made.
    for (const auto& row : {Row {made, 0, "File too large"}, Row {made, 16, "File too large"},
                            Row {blocked.getChildFile("Out.vynbank"), RLIM_INFINITY, "File exists"}})
    {
        {
            orvelin::test::ScopedFileSizeLimit full(row.room);
            EXPECT_FALSE(browser->exportShownPresetsTo(row.file));
        }
        EXPECT_EQ(browser->getStatusText(),
                  "COULD NOT WRITE BANK TO DISK: " + row.file.getFullPathName() + " (" + row.reason + ")");
    }
    juce::MemoryBlock kept;
    ASSERT_TRUE(made.loadFileAsData(kept));
    EXPECT_TRUE(kept == old);
    // Only the bank itself is left in the folder, so the failed attempts left no partial file
    // beside it.
    EXPECT_EQ(made.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*").size(), 1);
}

// A bank is added behind the existing presets in its own order, so 11 entries become 13 and the
// new ones sit at 11 and 12. The browser must refresh its rows and store the user presets without
// being asked.
TEST_F(PresetBrowserTest, ImportAddsTheBankAsUserPresetsAndARejectedFileChangesNothingButSaysWhy)
{
    auto browser = makeBrowser();
    const auto bank = home.folder().getChildFile("Incoming.vynbank");
    ASSERT_TRUE(PresetManager::exportBankToFile(bank, {makePreset("New One", "Bass"), makePreset("New Two", "Pad")},
                                                "Incoming Pack"));

    ASSERT_TRUE(browser->importBankFrom(bank));
    // A reference, so the size checks further down see the list as it is at that moment.
    const auto& list = processor->getPresetManager().presetList;
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list[11].name, "New One");
    EXPECT_EQ(list[12].name, "New Two");
    EXPECT_EQ(browser->getNumRows(), 13);
    EXPECT_EQ(browser->getStatusText(), "IMPORTED: 2 PRESETS (Incoming Pack)");
    EXPECT_EQ(calls, std::vector<std::string> {"changed"});
    EXPECT_TRUE(PresetManager::productFolder().getChildFile("user_presets.xml").existsAsFile());

    // A file that is there but gives no preset changes nothing and says why, in the reader's words.
    calls.clear();
    juce::MemoryBlock bankBytes;
    ASSERT_TRUE(bank.loadFileAsData(bankBytes));
    const auto truncated = home.folder().getChildFile("Truncated.vynbank");
    // Half of a valid bank: the XML starts correctly and breaks off inside, so the reader has to
    // notice the missing closing tags.
    ASSERT_TRUE(truncated.replaceWithData(bankBytes.getData(), bankBytes.getSize() / 2));
    struct Rejected
    {
        const char* file;
        const char* text;
        const char* status;
    };
    const Rejected rejected[] = {
        {"Truncated.vynbank", nullptr, "IMPORT FAILED: Truncated.vynbank could not be read (unmatched tags)"},
        {"junk.xml", "<NOT_A_BANK/>",
         "IMPORT FAILED: junk.xml could not be read (<NOT_A_BANK> is neither a sound bank nor a preset)"},
        {"empty.vynbank", "<ORVELIN_SOUND_BANK name=\"Nothing\"/>",
         "IMPORT FAILED: empty.vynbank could not be read (the bank holds no preset)"},
        {"blank.vynbank", "", "IMPORT FAILED: blank.vynbank could not be read (the file is empty)"},
    };
    for (const auto& row : rejected)
    {
        const auto file = home.folder().getChildFile(row.file);
        // A null text marks the truncated bank, which is on disk already. The other files are
        // written here.
        if (row.text != nullptr)
        {
            ASSERT_TRUE(file.replaceWithText(row.text));
        }
        EXPECT_FALSE(browser->importBankFrom(file)) << row.file;
        EXPECT_EQ(list.size(), 13u);
        EXPECT_EQ(browser->getStatusText(), row.status);
    }
    // A chooser dismissed without a file, or a file gone by then, says nothing.
    const auto before = browser->getStatusText();
    // Unlike a file that exists but cannot be read, these two leave even the status line alone, so
    // it still shows the last rejection.
    for (const auto& file : {home.folder().getChildFile("absent.vynbank"), juce::File()})
    {
        EXPECT_FALSE(browser->importBankFrom(file)) << file.getFullPathName();
        EXPECT_EQ(browser->getStatusText(), before);
    }
    EXPECT_EQ(list.size(), 13u);
    EXPECT_TRUE(calls.empty());
}

// The outer spaces of the name are dropped, the new preset is marked as a favourite on disk too,
// and the program moves from 4 to the new entry at 11.
TEST_F(PresetBrowserTest, SaveAddsAFavouriteUserPresetAndMakesTheEntryJustSavedCurrent)
{
    auto browser = makeBrowser();
    processor->setCurrentProgram(4);
    ASSERT_TRUE(browser->saveCurrentSoundAs("  Night Drive ", "Lead"));
    const auto& list = processor->getPresetManager().presetList;
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[11].name, "Night Drive");
    EXPECT_EQ(list[11].category, "Lead");
    EXPECT_TRUE(list[11].isFavorite);
    EXPECT_EQ(processor->getCurrentProgram(), 11);
    EXPECT_EQ(browser->getStatusText(), "PRESET SAVED TO DISK: Night Drive");
    EXPECT_EQ(calls, std::vector<std::string> {"changed"});
    EXPECT_TRUE(favouritesOnDisk().contains("Night Drive"));

    // The entry a save lands on, and which saves replace one (and so ask first from the dialog).
    struct Row
    {
        const char* name;
        int replaces; // the entry the save would replace, -1 for none
        int landsOn;  // the current program afterwards
        size_t size;  // the list's size afterwards
    };
    // The order matters, since the rows share one list. The first save of "SYN Alpha" replaces
    // nothing and is appended at 12; the third row finds that entry and overwrites it, so the size
    // stays 13. Entry 1, from the factory, is passed over both times, while entry 0 can be
    // replaced.
    const Row rows[] = {
        {"SYN Alpha", -1, 12, 13}, // beside the factory entry of that name, which stays as it was
        {"My Patch", 10, 10, 13},  // the user preset of that name, in place
        {"SYN Alpha", 12, 12, 13}, // the user preset saved a moment ago
        {"Default", 0, 0, 13},     // entry 0
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Goes back to 4, so that the program seen afterwards can only come from this save.
        processor->setCurrentProgram(4);
        // The leading space shows that the lookup trims the name as the save does. Otherwise a
        // replacement could go ahead without the question.
        EXPECT_EQ(browser->entryReplacedBySave(juce::String(" ") + row.name), row.replaces);
        ASSERT_TRUE(browser->saveCurrentSoundAs(row.name, "Synths"));
        EXPECT_EQ(list.size(), row.size);
        EXPECT_EQ(processor->getCurrentProgram(), row.landsOn);
        EXPECT_EQ(list[size_t(row.landsOn)].name, row.name);
    }
    EXPECT_EQ(list[1].category, "Synths");
    EXPECT_EQ(list[1].tags, "bright") << "the factory entry is untouched";
    // The arrows go on from the entry saved.
    processor->setCurrentProgram(4);
    // The save lands on 12, so one step back is 11. Had the program stayed at 4, it would be 3.
    ASSERT_TRUE(browser->saveCurrentSoundAs("SYN Alpha", "Synths"));
    processor->prevPreset();
    EXPECT_EQ(processor->getCurrentProgram(), 11);

    calls.clear();
    // A name of spaces alone is refused by both ways of saving, before anything is added, reported
    // or asked.
    EXPECT_FALSE(browser->saveCurrentSoundAs("   ", "Lead"));
    EXPECT_FALSE(browser->requestSave("   ", "Lead"));
    EXPECT_EQ(list.size(), 13u);
    EXPECT_EQ(browser->getStatusText(), "PRESET SAVED TO DISK: SYN Alpha");
    EXPECT_TRUE(calls.empty());
}

// Saved under a factory preset's name, quit and started again: the program is still the user's entry.
TEST_F(PresetBrowserTest, TheEntryASaveLandsOnIsTheProgramAfterARestart)
{
    // Two processors of the test's own play the two sessions. The second is built only after the
    // save, so it has to find the new preset on disk, and the state it is given must lead to that
    // entry.
    VynAudioProcessor first;
    first.setCurrentProgram(5);
    const auto factoryName = first.getProgramName(5);
    {
        PresetBrowserComponent browser(first.getEditorLink(), look);
        ASSERT_TRUE(browser.saveCurrentSoundAs(factoryName, "Keys"));
    }
    // No user preset was stored before, so the save takes the first user position.
    const int landed = first.getCurrentProgram();
    EXPECT_EQ(landed, first.getPresetManager().firstUserIndex);
    juce::MemoryBlock state;
    first.getStateInformation(state);

    VynAudioProcessor second;
    second.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(second.getCurrentProgram(), landed);
    // Factory entry 5 has this name too, so the name alone would not tell the two apart. The index
    // checked above does.
    EXPECT_EQ(second.getProgramName(landed), factoryName);
    EXPECT_EQ(second.getPresetManager().presetList[size_t(landed)].category, "Keys");
}

// Cancel is tried first because it must change nothing, so the Replace round starts from the same
// list.
TEST_F(PresetBrowserTest, SavingUnderTheNameOfAStoredPresetAsksFirstAndReplacesOnlyOnYes)
{
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "an alert window needs a display (Xvfb is not installed)";
    auto& manager = processor->getPresetManager();
    const auto& list = manager.presetList;
    auto browser = makeBrowser();
    processor->setCurrentProgram(2);
    // Keeps the whole preset as text, so that after Cancel any changed field would be noticed and
    // not just the category.
    const auto stored = PresetManager::presetToXml(list[10])->toString();

    // From the save dialog, through the question; "Cancel" leaves the preset and its file alone.
    struct Answer
    {
        int button; // 1 "Replace", 0 "Cancel"
        bool replaced;
    };
    for (const auto& answer : {Answer {0, false}, Answer {1, true}})
    {
        SCOPED_TRACE(answer.button);
        calls.clear();
        browser->saveCurrentPresetAction();
        auto* dialog = browser->getSaveDialog();
        ASSERT_NE(dialog, nullptr);
        // The trailing space must not hide the match with the stored "My Patch".
        dialog->getTextEditor("presetName")->setText("My Patch ");
        dialog->getComboBoxComponent("category")->setSelectedItemIndex(1);
        // Ends the dialog as its save button would. The completion runs later from the message
        // loop, and only then does the question exist.
        dialog->exitModalState(1);
        orvelin::test::runMessageLoopFor(50);
        // A SafePointer becomes null when its component is deleted, which is how the test sees
        // that the question is gone after the answer. A plain pointer would dangle.
        juce::Component::SafePointer<juce::AlertWindow> question(browser->getReplaceQuestion());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->getName(), "REPLACE PRESET");
        EXPECT_EQ(list.size(), 11u) << "nothing is written before the answer";
        EXPECT_TRUE(calls.empty());

        question->exitModalState(answer.button);
        orvelin::test::runMessageLoopFor(50);
        EXPECT_EQ(question, nullptr);
        EXPECT_EQ(list.size(), 11u);
        EXPECT_EQ(list[10].category, answer.replaced ? "Bass" : "Lead");
        EXPECT_EQ(processor->getCurrentProgram(), answer.replaced ? 10 : 2);
        EXPECT_EQ(calls.size(), answer.replaced ? 1u : 0u);
        if (answer.replaced)
        {
            EXPECT_EQ(browser->getStatusText(), "PRESET SAVED TO DISK: My Patch");
        }
        else
        {
            EXPECT_EQ(PresetManager::presetToXml(list[10])->toString(), stored);
            // Cancel must not write the index file either. It is absent because nothing has been
            // saved so far.
            EXPECT_FALSE(PresetManager::productFolder().getChildFile("user_presets.xml").exists());
        }
    }

    // What was saved is what the next start reads, in the same place.
    PresetManager again;
    // The new manager builds its own list from disk, so the user preset is looked up from that
    // manager's firstUserIndex and not at 10.
    const auto mine = size_t(again.firstUserIndex);
    ASSERT_EQ(again.getNumPresets(), again.firstUserIndex + 1);
    EXPECT_EQ(PresetManager::presetToXml(again.presetList[mine])->toString(),
              PresetManager::presetToXml(list[10])->toString());

    // A question left open when the browser goes is dismissed with it, and its answer is inert.
    browser->requestSave("My Patch", "Lead");
    juce::Component::SafePointer<juce::AlertWindow> question(browser->getReplaceQuestion());
    ASSERT_NE(question, nullptr);
    browser.reset();
    EXPECT_EQ(question, nullptr);
    // Gives a completion that is still queued the chance to run. If it acted, entry 10 would
    // change from "Bass" to "Lead".
    orvelin::test::runMessageLoopFor(50);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(list[10].category, "Bass");
}

// Damages the index of the user presets and reloads. The presets must come back from their
// separate files, and the browser says so the first time it is shown.
TEST_F(PresetBrowserTest, TellsOnceWhenTheUserPresetsHadToBeRecoveredFromTheirFiles)
{
    auto& manager = processor->getPresetManager();
    manager.addCustomPreset(makePreset("Kept", "Pad"));
    const auto index = PresetManager::productFolder().getChildFile("user_presets.xml");
    // Breaks off inside an attribute, so the index cannot be parsed at all.
    ASSERT_TRUE(index.replaceWithText("<ORVELIN_USER_PRESETS><ORVELIN_PRESET name=\"Ha"));
    // Drops the user presets from memory, so whatever appears after the load comes from disk.
    manager.presetList.resize(size_t(firstUser));
    manager.loadUserPresetsFromDisk();

    auto browser = makeBrowser();
    browser->setVisible(true);
    EXPECT_EQ(browser->getStatusText(), "user_presets.xml was damaged: 2 presets recovered from UserPresets");
    EXPECT_TRUE(namesOf(browser->getFilteredIndices()).contains("Kept"));
    browser->setVisible(false);
    browser->setVisible(true);
    // The notice is used up by the first showing. After that the usual count is back: 10 factory
    // entries and 2 recovered ones.
    EXPECT_EQ(browser->getStatusText(), "12 PRESETS AVAILABLE");
}

TEST_F(PresetBrowserTest, SaveThatCannotWriteItsFileSaysSoAndKeepsThePresetForTheSession)
{
    // A plain file where the preset folder belongs: no preset file can be written.
    const auto folder = PresetManager::productFolder().getChildFile("UserPresets");
    folder.deleteRecursively();
    // The folder has to exist before the plain file can be put into it.
    ASSERT_TRUE(PresetManager::productFolder().createDirectory());
    ASSERT_TRUE(folder.replaceWithText("in the way"));

    auto browser = makeBrowser();
    // The save still returns true, because the preset is in the list and can be played. Only the
    // status line tells that it did not reach the disk.
    ASSERT_TRUE(browser->saveCurrentSoundAs("Lost Cause", "Lead"));
    EXPECT_EQ(browser->getStatusText(), "COULD NOT WRITE PRESET TO DISK: Lost Cause (File exists)");
    EXPECT_EQ(processor->getPresetManager().presetList.back().name, "Lost Cause");
    EXPECT_TRUE(folder.existsAsFile());
    folder.deleteFile();
}

TEST_F(PresetBrowserTest, SaveDialogOffersTheCurrentPresetAndGoesWithTheBrowser)
{
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "an alert window needs a display (Xvfb is not installed)";
    // Entry 9 is "Odd Name" in the category Bass, and the dialog must open with both filled in.
    processor->setCurrentProgram(9);
    auto browser = makeBrowser();
    browser->saveCurrentPresetAction();
    juce::Component::SafePointer<juce::AlertWindow> dialog(browser->getSaveDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "SAVE PRESET");
    EXPECT_EQ(dialog->getTextEditorContents("presetName"), "Odd Name");
    EXPECT_EQ(dialog->getComboBoxComponent("category")->getText(), "Bass");

    // Save completes through the browser.
    dialog->getTextEditor("presetName")->setText("From Dialog");
    // Only the name was changed, so "Bass" below is the category the dialog offered.
    dialog->exitModalState(1);
    orvelin::test::runMessageLoopFor(50);
    EXPECT_EQ(dialog, nullptr) << "deleted when dismissed";
    EXPECT_EQ(processor->getPresetManager().presetList.back().name, "From Dialog");
    EXPECT_EQ(processor->getPresetManager().presetList.back().category, "Bass");
    EXPECT_EQ(browser->getStatusText(), "PRESET SAVED TO DISK: From Dialog");

    // A dialog left open when the browser goes is dismissed with it, and its completion is inert.
    ProcessorProbe::currentPresetIndex(*processor) = 500;
    // Index 500 lies outside the list, so there is no preset to take the name and category from
    // and the dialog falls back on fixed ones.
    browser->saveCurrentPresetAction();
    dialog = browser->getSaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getTextEditorContents("presetName"), "My Custom Patch");
    EXPECT_EQ(dialog->getComboBoxComponent("category")->getText(), "Synths");
    browser.reset();
    EXPECT_EQ(dialog, nullptr);
    orvelin::test::runMessageLoopFor(50);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // The 11 entries at the start and "From Dialog" make 12. The dialog dismissed with the browser
    // added none.
    EXPECT_EQ(processor->getPresetManager().presetList.size(), 12u);
}

TEST_F(PresetBrowserTest, ButtonsPaintTheirStates)
{
    // The orange action button glows brighter when hovered; the close cross turns amber.
    VynUI::LuminousOrangeActionButton save("SAVE AS...");
    save.setSize(150, 26);
    // The first flag passed to paintButton means hovered and the second pressed, so both states
    // can be drawn without a mouse or a window.
    const auto plain = drawToImage(150, 26, [&](juce::Graphics& g) { save.paintButton(g, false, false); });
    const auto lit = drawToImage(150, 26, [&](juce::Graphics& g) { save.paintButton(g, true, false); });
    // The left border straddles a pixel column: the highlighted one comes nearer its yellow.
    const juce::Colour litBorder(0xffffe600);
    EXPECT_LT(colourDistance(pixelAt(lit, 2.0f, 13.0f), litBorder),
              colourDistance(pixelAt(plain, 2.0f, 13.0f), litBorder));

    VynUI::CloseCrossButton close("Close");
    close.setSize(28, 26);
    const auto idle = drawToImage(28, 26, [&](juce::Graphics& g) { close.paintButton(g, false, false); });
    const auto hover = drawToImage(28, 26, [&](juce::Graphics& g) { close.paintButton(g, true, false); });
    // (14, 13) is the centre of the 28 by 26 button, where the strokes of the cross meet, so the
    // colour there is unblended and can be compared exactly.
    EXPECT_EQ(pixelAt(idle, 14.0f, 13.0f), juce::Colours::white);
    EXPECT_EQ(pixelAt(hover, 14.0f, 13.0f), juce::Colour(0xfff59e0b));
}

TEST_F(PresetBrowserTest, ChoosersReplaceEachOtherAndGoWithTheBrowser)
{
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "a file chooser needs a display (Xvfb is not installed)";
    auto browser = makeBrowser();
    auto* modal = juce::ModalComponentManager::getInstance();
    browser->exportBankAction();
    orvelin::test::runMessageLoopFor(50);
    EXPECT_EQ(modal->getNumModalComponents(), 1);
    browser->importBankAction();
    orvelin::test::runMessageLoopFor(50);
    // Two choosers open together would give 2 here.
    EXPECT_EQ(modal->getNumModalComponents(), 1) << "the import chooser replaced the export one";

    // The open import chooser must close with the browser, without importing anything or calling
    // back.
    browser.reset();
    orvelin::test::runMessageLoopFor(50);
    EXPECT_EQ(modal->getNumModalComponents(), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(processor->getPresetManager().presetList.size(), 11u);
}

namespace
{
// The browser shows its state without the mouse: the chosen category in its own colours, one
// marked row after the bar's arrows, and a preset saved under a new name scrolled into view.
TEST_F(PresetBrowserTest, ShowsTheChosenCategoryAndOnlyTheCurrentRow)
{
    processor->setCurrentProgram(3);
    auto browser = makeBrowser();
    browser->setVisible(true); // opening selects the current row
    // Draws a button at one fixed size, neither hovered nor pressed, so two pictures differ by the
    // chosen state and the label, not by the mouse.
    const auto paintButton = [&browser](int k)
    {
        auto& b = browser->categoryButton(k);
        b.setSize(80, 26);
        return drawToImage(80, 26, [&](juce::Graphics& g) { b.paintButton(g, false, false); });
    };
    const auto looksChosen = [&](int chosen, int other) {
        // Compares one pixel near the left edge at half height. The distance must exceed 12, so a
        // difference too slight to notice does not pass.
        return colourDistance(pixelAt(paintButton(chosen), 6.0f, 13.0f), pixelAt(paintButton(other), 6.0f, 13.0f)) > 12;
    };
    EXPECT_TRUE(looksChosen(0, 1)) << "ALL is chosen when the browser opens";
    chooseCategory(*browser, PresetBrowserComponent::categoryFilters[2].value);
    EXPECT_TRUE(looksChosen(2, 3)) << "after the mouse has left, the chosen category still looks chosen";
    EXPECT_TRUE(looksChosen(2, 0));

    chooseCategory(*browser, "");
    processor->setCurrentProgram(4); // the bar's arrow, then the editor refreshes the open browser
    // Moves the selection along with the program. Opening selected row 3, and selected rows have
    // the gold bar as well, so a selection left behind would make two marked rows instead of one.
    browser->updateFilteredList();
    int marked = 0;
    for (int row = 0; row < browser->getNumRows(); ++row)
    {
        juce::Image image;
        paintRow(*browser, row, image, browser->getListBox().isRowSelected(row));
        marked += pixelAt(image, 2.0f, 17.0f) == gold ? 1 : 0;
    }
    EXPECT_EQ(marked, 1);

    std::vector<VynDSP::PresetData> many(300, makePreset("Many", "Pad"));
    // All 300 entries lie before the first user position, so the preset saved next is appended at
    // 300.
    useList(std::move(many), 300);
    browser->updateFilteredList();
    auto& list = browser->getListBox();
    // Starts from the top of the list, so only the save can have brought row 300 into view.
    list.scrollToEnsureRowIsOnscreen(0);
    ASSERT_TRUE(browser->saveCurrentSoundAs("Night Drive", "Lead"));
    ASSERT_EQ(processor->getCurrentProgram(), 300);
    EXPECT_TRUE(list.isRowSelected(300));
    // With true the position is relative to the list box itself and takes scrolling into account,
    // so a row fully in view lies between 0 and the height of the box.
    const auto shown = list.getRowPosition(300, true);
    EXPECT_GE(shown.getY(), 0) << "the new preset is scrolled into view";
    EXPECT_LE(shown.getBottom(), list.getHeight());
}
} // namespace
