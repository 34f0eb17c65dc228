/*
 * Drives the preset bar through its mouse, wheel, paint and menu methods and checks what reaches
 * the processor and the bar's callbacks. A test first sets the processor's list, program and
 * favourites navigation, then builds a bar, acts on it, and reads the result from the processor,
 * the bar's members or the log of calls. Menus are checked mostly as data: buildMenu gives a tree
 * of nodes together with an ID table, and handleMenuResult needs the table of that same menu to
 * turn a chosen ID into a program. Horizontal positions in the tests assume the default bar width
 * of 340.
 */
#include "FileSizeLimit.h"
#include "PresetUiTestSupport.h"
#include "ProcessorProbe.h"
#include "ui/presets/ElegantPresetBar.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::ElegantPresetBar;
using VynUI::PresetMenuNode;

// The colour of a filled heart. It is compared exactly, so the pixel sampled has to lie well
// inside the shape, clear of its blended edge.
const juce::Colour amber(0xfff59e0b);

// The callbacks capture the fixture, so a bar must not outlive it; the tests hold theirs in local
// variables. GoogleTest builds a new fixture for each test, so the log starts empty.
class ElegantPresetBarTest : public PresetUiTest
{
protected:
    // At width 340 the name zone runs from 58 to 302 and the two arrows take the last 38 pixels,
    // split at 320. A height of 28 puts y = 14, used by the mouse events, on the middle line.
    std::unique_ptr<ElegantPresetBar> makeBar(int width = 340)
    {
        auto bar = std::make_unique<ElegantPresetBar>(processor->getEditorLink());
        bar->setSize(width, 28);
        // Each callback only appends one word, so comparing the whole log checks which callback
        // ran, how often, and that no other did.
        bar->onBrowse = [this] { calls.push_back("browse"); };
        bar->onFavoriteToggled = [this] { calls.push_back("favorite"); };
        bar->onPresetChanged = [this] { calls.push_back("changed"); };
        return bar;
    }

    std::vector<std::string> calls;
};

// Looks at the top level only and returns the first sub-menu with exactly this title, or nullptr.
// The pointer goes into the vector passed in, so the menu has to stay alive and unchanged while it
// is used.
const PresetMenuNode* findSubMenu(const std::vector<PresetMenuNode>& root, const juce::String& title)
{
    for (const auto& node : root)
        if (node.kind == PresetMenuNode::Kind::subMenu && node.text == title)
            return &node;
    return nullptr;
}

// Takes the direct children in menu order and enters no deeper level. An empty sub-menu gives an
// empty array.
juce::StringArray itemTexts(const PresetMenuNode& subMenu)
{
    juce::StringArray texts;
    for (const auto& item : subMenu.children)
        texts.add(item.text);
    return texts;
}

// These texts hold characters outside ASCII, which a juce::String must be given through fromUTF8.
// The two titles stop after the opening bracket, so a test adds the count itself, as in
// favouritesTitle + "2)".
const juce::String heartSuffix = juce::String::fromUTF8("  \xe2\x99\xa5");
const juce::String favouritesTitle = juce::String::fromUTF8("\xe2\x99\xa5 FAVORITES (");
const juce::String userTitle = juce::String::fromUTF8("\xe2\x98\x85 USER PRESETS (");
} // namespace

// Probes each zone at both ends: 31.9 still browses while 32.0 is the heart, so a zone owns its
// left edge and not its right one. Program and favourite are checked after each press too, so a
// press that does its neighbour's work as well is caught.
TEST_F(ElegantPresetBarTest, PressesActOnTheZoneUnderTheMouse)
{
    struct Row
    {
        float x;
        int zone;
        const char* call; // nullptr: the menu opens
        int programAfter;
        bool favouriteAfter;
    };
    // Current program 2 of 11 entries.
    const Row rows[] = {
        {0.0f, ElegantPresetBar::browseZone, "browse", 2, false},
        {31.9f, ElegantPresetBar::browseZone, "browse", 2, false},
        {32.0f, ElegantPresetBar::heartZone, "favorite", 2, true},
        {57.9f, ElegantPresetBar::heartZone, "favorite", 2, true},
        {58.0f, ElegantPresetBar::nameZone, nullptr, 2, false},
        {301.9f, ElegantPresetBar::nameZone, nullptr, 2, false},
        {302.0f, ElegantPresetBar::previousZone, "changed", 1, false},
        {319.9f, ElegantPresetBar::previousZone, "changed", 1, false},
        {320.0f, ElegantPresetBar::nextZone, "changed", 3, false},
        {339.0f, ElegantPresetBar::nextZone, "changed", 3, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.x);
        useList(processor->getPresetManager().presetList);
        // An earlier heart row leaves entry 2 marked and its name stored. Both go, otherwise the
        // second heart press would unmark the preset instead of marking it.
        processor->getPresetManager().presetList[2].isFavorite = false;
        processor->getPresetManager().favoriteNames.clear();
        processor->setCurrentProgram(2);
        auto bar = makeBar();
        // The log belongs to the fixture and still holds the word from the row before.
        calls.clear();
        EXPECT_EQ(bar->zoneAt(row.x), row.zone);
        // The zone has been checked by now, so without a display the two name rows still test that
        // much.
        if (row.call == nullptr && !PrivateDisplay::available())
            continue; // a menu window needs a display
        bar->mouseDown(mouseEventAt(*bar, {row.x, 14.0f}, leftButton()));
        if (row.call == nullptr)
        {
            // dismissAllActiveMenus returns true only if a menu was showing, which proves that the
            // press opened one. It also closes that menu before the bar is destroyed.
            EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
            EXPECT_TRUE(calls.empty());
        }
        else
        {
            EXPECT_EQ(calls, std::vector<std::string> {row.call});
        }
        EXPECT_EQ(processor->getCurrentProgram(), row.programAfter);
        EXPECT_EQ(processor->getPresetManager().presetList[2].isFavorite, row.favouriteAfter);
        EXPECT_EQ(bar->currentIsFavorite, row.favouriteAfter);
        // A left press leaves the favourites navigation off in all zones, the heart included.
        EXPECT_FALSE(processor->getEditorLink().browsingFavorites());
    }
}

// The heart must follow what was stored: when the write fails, the flag in the list and the bar's
// own copy both stay off, and onFailure gets one message with the preset's name and the system's
// reason.
TEST_F(ElegantPresetBarTest, AHeartTheDiskCannotKeepDoesNotFlipAndSaysWhy)
{
    processor->setCurrentProgram(4);
    auto bar = makeBar();
    std::vector<juce::String> said;
    bar->onFailure = [&](const juce::String& text) { said.push_back(text); };
    {
        // With a limit of zero no file can take a byte. The inner block lifts the limit again
        // before the checks run. The press at x = 45 falls in the heart zone, 32 to 58.
        orvelin::test::ScopedFileSizeLimit full(0);
        bar->mouseDown(mouseEventAt(*bar, {45.0f, 14.0f}, leftButton()));
    }
    const auto& preset = processor->getPresetManager().presetList[4];
    EXPECT_FALSE(preset.isFavorite);
    EXPECT_FALSE(bar->currentIsFavorite);
    EXPECT_EQ(said,
              std::vector<juce::String> {"COULD NOT WRITE FAVORITE TO DISK: " + preset.name + " (File too large)"});
}

TEST_F(ElegantPresetBarTest, RightClickOnTheHeartFlipsOnlyTheNavigationAndControlClickIsAPlainClick)
{
    processor->setCurrentProgram(4);
    auto bar = makeBar();
    bar->mouseDown(mouseEventAt(*bar, {45.0f, 14.0f}, rightButton()));
    EXPECT_TRUE(processor->getEditorLink().browsingFavorites());
    EXPECT_FALSE(processor->getPresetManager().presetList[4].isFavorite);
    EXPECT_TRUE(calls.empty());
    // The second right press turns the navigation off again, so a control-click wrongly taken for
    // a right click would show as true below.
    bar->mouseDown(mouseEventAt(*bar, {45.0f, 14.0f}, rightButton()));
    EXPECT_FALSE(processor->getEditorLink().browsingFavorites());

    // On Linux Control with the left button is no popup-menu click: it toggles the favourite.
    bar->mouseDown(
        mouseEventAt(*bar, {45.0f, 14.0f},
                     juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)));
    EXPECT_FALSE(processor->getEditorLink().browsingFavorites());
    EXPECT_TRUE(processor->getPresetManager().presetList[4].isFavorite);
    EXPECT_EQ(calls, std::vector<std::string> {"favorite"});
}

// Starts from program 5, so 4 means one step back and 6 one step on. A movement of 0.01 is too
// small to step and must not call onPresetChanged either.
TEST_F(ElegantPresetBarTest, WheelStepsBackForUpOrLeftAndOnForDownOrRight)
{
    struct Row
    {
        float dx, dy;
        int programAfter;
    };
    const Row rows[] = {
        {0.0f, 0.5f, 4},  {-0.5f, 0.0f, 4}, {0.0f, -0.5f, 6}, {0.5f, 0.0f, 6},
        {0.0f, 0.01f, 5}, {0.01f, 0.0f, 5}, {0.5f, 0.5f, 4}, // vertical up wins over right
    };
    for (const auto& row : rows)
    {
        processor->setCurrentProgram(5);
        // A new bar for each row, so nothing it might keep from one wheel turn can affect the
        // next.
        auto bar = makeBar();
        calls.clear();
        turnWheel(*bar, row.dx, row.dy);
        EXPECT_EQ(processor->getCurrentProgram(), row.programAfter) << row.dx << " " << row.dy;
        EXPECT_EQ(bar->currentIndex, row.programAfter);
        EXPECT_EQ(calls.size(), row.programAfter == 5 ? 0u : 1u);
    }
}

TEST_F(ElegantPresetBarTest, ShowsThePresetAndAnOutOfRangeProgramAsPresetWithAnEmptyHeart)
{
    // Favourite, program and navigation are set before the bar exists. makeBar does not call
    // updateFromProcessor, so the checks below show that a new bar reads all three by itself.
    markFavourite(1);
    processor->setCurrentProgram(1);
    processor->getEditorLink().setBrowsingFavorites(true);
    auto bar = makeBar();
    EXPECT_EQ(bar->presetName, "SYN Alpha");
    EXPECT_TRUE(bar->currentIsFavorite);
    EXPECT_TRUE(bar->favoritesMode);
    auto image = paintToImage(*bar);
    EXPECT_EQ(pixelAt(image, 47.0f, 14.0f), amber) << "a favourite's heart is filled";
    // The glow around the heart shows only with the favourites navigation on.
    EXPECT_GT(pixelAt(image, 41.0f, 20.0f).getRed(), 0x30);
    processor->getEditorLink().setBrowsingFavorites(false);
    // The bar is refreshed before the second picture, so the only difference between the two is
    // the navigation. The glow's pixel must then fall from above 0x30 in red to below it.
    bar->updateFromProcessor();
    image = paintToImage(*bar);
    EXPECT_LT(pixelAt(image, 41.0f, 20.0f).getRed(), 0x30);

    // Writes the index straight into the processor, without setCurrentProgram. With 11 entries 99
    // names no preset: the bar keeps the number but must show a stand-by name and no favourite
    // instead of reading past the list.
    ProcessorProbe::currentPresetIndex(*processor) = 99;
    bar->updateFromProcessor();
    EXPECT_EQ(bar->currentIndex, 99);
    EXPECT_EQ(bar->presetName, "Preset");
    EXPECT_FALSE(bar->currentIsFavorite);
    image = paintToImage(*bar);
    EXPECT_GT(colourDistance(pixelAt(image, 47.0f, 14.0f), amber), 100) << "an empty heart";
}

// A name wider than the space is drawn at 13 * available / width, but not below 10.5. With 244
// pixels available, a name 260 wide gets 13 * 244 / 260 = 12.2, and one wider than about 302 stays
// at 10.5.
TEST_F(ElegantPresetBarTest, LongNamesShrinkTheirFontDownTo10Point5AndNoFurther)
{
    auto bar = makeBar();
    // The 96 pixels are those outside the name zone: 58 on the left and 38 on the right, which
    // leaves 244.
    const float available = 340.0f - 96.0f;
    const juce::Font full(13.0f, juce::Font::bold);
    struct Row
    {
        juce::String name;
        float expectedHeight;
    };
    // The last space is trimmed off because it would count in the measured width. Text widths
    // depend on the fonts installed, so the two assertions below make sure that this name really
    // falls between full size and the floor.
    const juce::String slightlyLong = juce::String::repeatedString("WIDE ", 9).trim();
    const float t = full.getStringWidthFloat(slightlyLong);
    ASSERT_GT(t, available);
    ASSERT_GT(13.0f * available / t, 10.5f) << "the row needs a name that shrinks less than the floor";
    const Row rows[] = {
        {"SYN Alpha", 13.0f},
        {slightlyLong, 13.0f * available / t},
        {juce::String::repeatedString("VERY LONG NAME ", 8), 10.5f},
    };
    for (const auto& row : rows)
    {
        processor->getPresetManager().presetList[3].name = row.name;
        processor->setCurrentProgram(3);
        bar->updateFromProcessor();
        juce::Image image;
        const auto glyphs = recordPaint(*bar, image);
        // Without any glyph the loop below would check nothing and pass.
        ASSERT_FALSE(glyphs.empty());
        for (const auto& glyph : glyphs)
            EXPECT_NEAR(glyph.font.getHeight(), row.expectedHeight, 0.01f) << row.name;
    }
}

// Fixes the order of the top level: favourites, separator, entry 0, separator, fourteen banks,
// then the user presets. Entry 2 is both current and a favourite, and entry 10 is a favourite of
// the user's, so both appear in two places.
TEST_F(ElegantPresetBarTest, MenuListsFavouritesEntryZeroTheFourteenBanksAndUserPresets)
{
    markFavourite(2);
    markFavourite(10);
    processor->setCurrentProgram(2);
    auto bar = makeBar();
    const auto menu = bar->buildMenu();
    const auto& root = menu.root;

    // Guards the indexing below, which goes up to root[17].
    ASSERT_GE(root.size(), 4u + 14u);
    EXPECT_EQ(root[0].kind, PresetMenuNode::Kind::subMenu);
    EXPECT_EQ(root[0].text, favouritesTitle + "2)");
    EXPECT_EQ(itemTexts(root[0]), juce::StringArray("SYN Glass" + heartSuffix, "My Patch" + heartSuffix));
    EXPECT_FALSE(root[0].children[0].ticked) << "ticked in the favourites only while navigating them";
    EXPECT_EQ(root[1].kind, PresetMenuNode::Kind::separator);
    EXPECT_EQ(root[2].text, "Default");
    // IDs start at 1, because JUCE returns 0 for a menu that was dismissed.
    EXPECT_EQ(root[2].id, 1);
    EXPECT_EQ(root[3].kind, PresetMenuNode::Kind::separator);

    const char* titles[] = {"1: SYNTHS", "2: KEYS",   "3: PADS",     "4: BASS",           "5: BRASS",
                            "6: ARP",    "7: LEADS",  "8: CINEMA",   "9: ARCHIVE",        "10: ASTRAL",
                            "11: SEQ",   "12: SPLIT", "13: MODULAR", "14: FRENCH RIVIERA"};
    for (size_t b = 0; b < 14; ++b)
    {
        EXPECT_EQ(root[4 + b].kind, PresetMenuNode::Kind::subMenu);
        EXPECT_EQ(root[4 + b].text, titles[b]);
        EXPECT_TRUE(root[4 + b].enabled);
    }
    // The whole list is compared, so "syn lower" must stay out of this bank although its name
    // starts like the other two except for case.
    EXPECT_EQ(itemTexts(root[4]), juce::StringArray("SYN Alpha", "SYN Glass" + heartSuffix));
    EXPECT_TRUE(root[4].children[1].ticked);
    EXPECT_EQ(itemTexts(root[5]), juce::StringArray("KEY Rhodes"));
    EXPECT_EQ(itemTexts(root[9]), juce::StringArray("ARP Runner"));
    EXPECT_EQ(itemTexts(root[17]), juce::StringArray("RIV Sunset"));
    EXPECT_TRUE(root[6].children.empty()) << "an empty bank is still listed";

    // 4 leading nodes, 14 banks and 1 user sub-menu make 19. This has to hold before root[18] is
    // read.
    ASSERT_EQ(root.size(), 19u);
    EXPECT_EQ(root[18].text, userTitle + "1)");
    EXPECT_EQ(itemTexts(root[18]), juce::StringArray("My Patch" + heartSuffix));
}

TEST_F(ElegantPresetBarTest, MenuWithoutFavouritesOrUserPresetsHoldsTheHintAndNoUserSubMenu)
{
    auto list = processor->getPresetManager().presetList;
    // Cuts the copy down to its first ten entries, which removes the only user preset. No entry is
    // marked, so the favourites hold just the disabled hint.
    list.resize(firstUser);
    useList(list);
    auto bar = makeBar();
    const auto menu = bar->buildMenu();
    EXPECT_EQ(menu.root[0].text, favouritesTitle + "0)");
    ASSERT_EQ(menu.root[0].children.size(), 1u);
    EXPECT_EQ(menu.root[0].children[0].text,
              juce::String::fromUTF8("(No favorites yet - click \xe2\x99\xa1 to favorite)"));
    EXPECT_FALSE(menu.root[0].children[0].enabled);
    EXPECT_EQ(menu.root.size(), 18u) << "no user-presets sub-menu";
    // Compares addresses, so the match has to be the last node itself and not another one with the
    // same title.
    EXPECT_EQ(findSubMenu(menu.root, "14: FRENCH RIVIERA"), &menu.root.back());

    // With no entry 0 its item and the separator after it go too: 18 - 2 = 16 nodes.
    useList({});
    const auto empty = bar->buildMenu();
    EXPECT_EQ(empty.root.size(), 2u + 14u) << "favourites, separator and the fourteen banks";
}

// Entry 8 appears in the menu twice, under its bank and under the favourites, with two IDs. Both
// load program 8, and the ID chosen decides whether the navigation ends up on or off.
TEST_F(ElegantPresetBarTest, AFavouriteChosenFromItsBankOrFromTheFavouritesSetsTheNavigation)
{
    markFavourite(8);
    auto bar = makeBar();
    const auto menu = bar->buildMenu();
    const auto* riviera = findSubMenu(menu.root, "14: FRENCH RIVIERA");
    ASSERT_NE(riviera, nullptr);
    const int bankId = riviera->children.at(0).id;
    const int favouriteId = menu.root[0].children.at(0).id;

    // Turned on first, so that the choice from the bank has something to turn off.
    processor->getEditorLink().setBrowsingFavorites(true);
    bar->handleMenuResult(bankId, menu.ids);
    EXPECT_EQ(processor->getCurrentProgram(), 8);
    EXPECT_FALSE(processor->getEditorLink().browsingFavorites());
    EXPECT_EQ(bar->presetName, "RIV Sunset");
    EXPECT_EQ(calls, std::vector<std::string> {"changed"});

    // Moves away from 8, otherwise the second choice could not be seen to load anything.
    processor->setCurrentProgram(0);
    bar->handleMenuResult(favouriteId, menu.ids);
    EXPECT_EQ(processor->getCurrentProgram(), 8);
    EXPECT_TRUE(processor->getEditorLink().browsingFavorites());
    EXPECT_TRUE(bar->favoritesMode);
    EXPECT_TRUE(bar->buildMenu().root[0].children[0].ticked);

    // A dismissed menu, or an ID the menu never held, changes nothing.
    calls.clear();
    // Entry 0 has ID 1, so counting on, entry 10 would have 11, and 12 lies just past it. 10001 +
    // 11 = 10012 is far beyond an eleven-entry list.
    for (const int result : {0, -1, 12, 10001 + 11})
        bar->handleMenuResult(result, menu.ids);
    EXPECT_EQ(processor->getCurrentProgram(), 8);
    EXPECT_TRUE(processor->getEditorLink().browsingFavorites());
    EXPECT_TRUE(calls.empty());
}

// Favourites need IDs that keep clear of a list of any length. Numbered from a fixed 10001, the
// favourite at index 3 would get 10004, which is also index plus one for entry 10003.
TEST_F(ElegantPresetBarTest, MenuIdsOfEntriesAndFavouritesNeverMeetPastTenThousandEntries)
{
    std::vector<VynDSP::PresetData> list(10050);
    for (size_t i = 0; i < list.size(); ++i)
        list[i].name = "P" + juce::String(static_cast<int>(i));
    list[3].isFavorite = true;
    list[10040].isFavorite = true;
    useList(std::move(list), 10);
    auto bar = makeBar();
    const auto menu = bar->buildMenu();

    std::set<int> ids;
    // A lambda cannot name itself, so the recursion goes through a std::function captured by
    // reference. Only items are counted, since separators and sub-menu headings are not choices.
    std::function<void(const std::vector<PresetMenuNode>&)> collect = [&](const auto& nodes)
    {
        for (const auto& node : nodes)
        {
            if (node.kind == PresetMenuNode::Kind::item)
            {
                EXPECT_TRUE(ids.insert(node.id).second) << "ID " << node.id << " given twice";
            }
            collect(node.children);
        }
    };
    collect(menu.root);

    const auto& user = menu.root.back();
    ASSERT_EQ(user.text, userTitle + "10040)");
    // The user sub-menu starts at index 10, so entry 10040 is its child 10030.
    const auto& entry = user.children.at(10040 - 10);
    EXPECT_EQ(entry.text, "P10040" + heartSuffix);
    const auto& favourites = menu.root[0].children;
    ASSERT_EQ(favourites.size(), 2u);
    EXPECT_EQ(favourites[0].text, "P3" + heartSuffix);

    bar->handleMenuResult(entry.id, menu.ids);
    EXPECT_EQ(processor->getCurrentProgram(), 10040);
    EXPECT_FALSE(processor->getEditorLink().browsingFavorites());

    bar->handleMenuResult(favourites[0].id, menu.ids);
    EXPECT_EQ(processor->getCurrentProgram(), 3);
    EXPECT_TRUE(processor->getEditorLink().browsingFavorites());

    bar->handleMenuResult(favourites[1].id, menu.ids);
    EXPECT_EQ(processor->getCurrentProgram(), 10040);
    EXPECT_TRUE(processor->getEditorLink().browsingFavorites());
}

// Both trees are flattened the same way, each node before its children, so the two lists can be
// compared element by element and a lost, added or reordered item shows up.
TEST_F(ElegantPresetBarTest, ShownMenuCarriesTheDataItemForItem)
{
    markFavourite(8);
    processor->setCurrentProgram(8);
    processor->getEditorLink().setBrowsingFavorites(true);
    auto bar = makeBar();
    const auto data = bar->buildMenu();
    const auto menu = VynUI::toPopupMenu(data.root, &look);

    // Flattened: (text, id, enabled, ticked, is separator) of every item, sub-menus entered in turn.
    std::vector<std::tuple<juce::String, int, bool, bool, bool>> shown, expected;
    std::function<void(const juce::PopupMenu&)> walk = [&](const juce::PopupMenu& m)
    {
        // The iterator stays on one level by default, so sub-menus are entered by hand, right
        // after their own heading.
        for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
        {
            const auto& item = it.getItem();
            shown.emplace_back(item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator);
            if (item.subMenu != nullptr)
                walk(*item.subMenu);
        }
    };
    walk(menu);
    std::function<void(const std::vector<PresetMenuNode>&)> flatten = [&](const auto& nodes)
    {
        for (const auto& node : nodes)
        {
            const bool separator = node.kind == PresetMenuNode::Kind::separator;
            expected.emplace_back(node.text, node.id, node.enabled, node.ticked, separator);
            flatten(node.children);
        }
    };
    flatten(data.root);
    EXPECT_EQ(shown, expected);
    // Position 0 is the favourites heading and position 1 its first child. Field 3 of the tuple is
    // the tick.
    EXPECT_TRUE(std::get<3>(expected[1])) << "the current favourite is ticked among the favourites";
}

// On the heart the preset counts before the navigation: program 0 is no favourite and gets "Add to
// Favorites" even with the navigation on. Only a favourite such as program 1 has two different
// texts there.
TEST_F(ElegantPresetBarTest, TooltipsFollowTheZoneTheFavouriteAndTheNavigation)
{
    markFavourite(1);
    struct Row
    {
        float x;
        int program;
        bool navigation;
        const char* tooltip;
    };
    const Row rows[] = {
        {10.0f, 0, false, "Browse All Presets & Banks (Search, Tags, Favorites)"},
        {40.0f, 0, true, "Add to Favorites"},
        {40.0f, 1, false, "Remove from Favorites"},
        {40.0f, 1, true, "Favorite Preset (Right-click to toggle Favorites bank navigation)"},
        {100.0f, 0, false, "Select Preset (Click for categorized menu or use scroll wheel)"},
        {100.0f, 0, true, "Playing Favorites Bank (Click for categorized menu or use scroll wheel)"},
        {310.0f, 0, false, "Previous Preset"},
        {310.0f, 0, true, "Previous Favorite Preset"},
        {330.0f, 0, false, "Next Preset"},
        {330.0f, 0, true, "Next Favorite Preset"},
    };
    for (const auto& row : rows)
    {
        processor->setCurrentProgram(row.program);
        processor->getEditorLink().setBrowsingFavorites(row.navigation);
        auto bar = makeBar();
        bar->mouseMove(mouseEventAt(*bar, {row.x, 14.0f}));
        EXPECT_EQ(bar->getTooltip(), row.tooltip) << row.x;
        // Leaving the bar clears the hovered zone but not the text.
        bar->mouseExit(mouseEventAt(*bar, {row.x, 14.0f}));
        EXPECT_EQ(bar->hoverZone, ElegantPresetBar::none);
        EXPECT_EQ(bar->getTooltip(), row.tooltip) << "the tooltip keeps its last text";
    }
}
