/*
 * Exercises the effect rack page's chain browser against a real processor and real files. Tests
 * build the page with makePage, drive it by stepping, menu results, saving or loading, then
 * compare the capsule text, the current chain index and the processor's parameters. Factory chains
 * and user files form one sequence, the 39 factory chains first, while menu ids keep them apart.
 * Files written behind the page's back need refreshPresetList before stepping or the menu can see
 * them, and edits made on the processor need followRackSource before the capsule is read.
 */
#include "FileSizeLimit.h"
#include "RackPageTestSupport.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/rack/FXRackViewComponent.h"
#include "ui/rack/chains/FXChainFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace orvelin::test::ui;
using orvelin::test::runMessageLoopFor;
using VynUI::FXChainPreset;
using VynUI::FXRackViewComponent;
using VynUI::FXSlotSetting;
using Outcome = FXRackViewComponent::SaveChainOutcome;
using VynDSP::FX_CHOW;
using VynDSP::FX_PLATEAU;

// The bytes go through fromUTF8 because the plain juce::String constructor takes a char pointer as
// ASCII.
const juce::String heart = juce::String::fromUTF8("\xe2\x99\xa5");

// The page is not built in SetUp, so a test can put files into the chain folder before the page
// first reads it.
class ChainBrowserTest : public RackPageTest
{
protected:
    void TearDown() override
    {
        // The page was built on the processor's editor link and value tree, so it goes before the
        // base fixture is torn down.
        page.reset();
        RackPageTest::TearDown();
    }

    juce::File chainFolder() { return VynUI::getFXChainsDirectory(); }

    // A user chain file whose slot 0 holds `type`.
    juce::File writeChain(const juce::File& file, int type, const juce::String& storedName = "Stored")
    {
        // The stored name differs from the file name on purpose: a capsule showing "Mine" and not
        // "Stored" proves the name came from the file. The five values are P1 to P5, so P5 reads
        // 6, and no running order is written.
        FXChainPreset chain;
        chain.name = storedName;
        chain.slots = {FXSlotSetting {type, true, false, {1, 2, 3, 4, 6}}};
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(VynUI::saveChainToFile(file, chain));
        return file;
    }

    // A test that reopens the page resets it first; plain assignment would build the new page
    // while the old one is still alive.
    void makePage()
    {
        page = std::make_unique<FXRackViewComponent>(processor->getEditorLink(), processor->getValueTreeState(),
                                                     editorLook);
        page->setBounds(0, 0, 1466, 444);
    }

    juce::String shown() const { return page->presetBar.presetName; }

    // Declared before the page, which is given a reference to it, so that it is destroyed after
    // the page.
    VynUI::DerurodLookAndFeel editorLook;
    std::unique_ptr<FXRackViewComponent> page;
};

// The capsule names where the rack's settings came from, and marks them once they have changed:
// a program that loaded them names itself, a chosen chain its name.
TEST_F(ChainBrowserTest, CapsuleNamesWhatTheRackHolds)
{
    makePage();
    // Brings the capsule up to date by hand, so the test does not depend on a timer or the message
    // loop.
    const auto follow = [this]
    {
        page->followRackSource();
        return shown();
    };
    // A new processor's rack is the Default program's; opening the page applies nothing.
    setType(0, FX_PLATEAU);
    EXPECT_EQ(follow(), "Default *");
    EXPECT_EQ(page->currentChainIndex, -1);
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), (float)FX_PLATEAU);

    ASSERT_TRUE(page->selectFactoryPreset(1));
    EXPECT_EQ(shown(), "Lush Dimension & Plate");
    // The exact loaded value is kept so it can be put back below. The asterisk comes from
    // comparing settings, not from remembering that an edit took place, so restoring P1 has to
    // clear it.
    const float p1 = get("FX_SLOT_0_P1");
    set("FX_SLOT_0_P1", 9.0f);
    EXPECT_EQ(follow(), "Lush Dimension & Plate *");
    EXPECT_EQ(page->currentChainIndex, 1) << "still the chain stepping starts from";
    set("FX_SLOT_0_P1", p1);
    EXPECT_EQ(follow(), "Lush Dimension & Plate");
    // The order is heard as much as a knob: a slot dragged elsewhere changes the chain, and
    // dragged back it is the chain again.
    processor->getEditorLink().moveRackSlot(0, 2);
    EXPECT_EQ(follow(), "Lush Dimension & Plate *");
    processor->getEditorLink().moveRackSlot(2, 0);
    EXPECT_EQ(follow(), "Lush Dimension & Plate");

    // A program that replaces the rack names itself, and no chain is current.
    processor->setCurrentProgram(1);
    const auto program = processor->getProgramName(1);
    EXPECT_EQ(follow(), program);
    // Index -1 means no chain, so the step of +1 below starts afresh at chain 0. Had index 1
    // survived the program change, the step would have reached chain 2, "Cosmic Binaural Orbit".
    EXPECT_EQ(page->currentChainIndex, -1);
    EXPECT_FALSE(page->presetBar.currentIsFavorite);
    page->navigatePresetDelta(1);
    EXPECT_EQ(shown(), "Warm Tape & Opto Glue");

    // A locked rack keeps its settings and its name across a program change.
    processor->getEditorLink().setFxRackLocked(true);
    processor->setCurrentProgram(0);
    EXPECT_EQ(follow(), "Warm Tape & Opto Glue");
    processor->getEditorLink().setFxRackLocked(false);
    // Unlocking alone does not bring the program's rack in; the change made under the lock skipped
    // it, so the program is set once more.
    processor->setCurrentProgram(0);
    EXPECT_EQ(follow(), "Default");
}

// A restart shows what was shown before quitting.
TEST_F(ChainBrowserTest, CapsuleNameComesBackWithTheState)
{
    makePage();
    writeChain(chainFolder().getChildFile("Mine.vynfx"), FX_CHOW);
    page->refreshPresetList();
    // A relative edit differs from whatever value the row has just loaded, where a fixed value
    // might happen to equal it.
    const auto edit = [this] { set("FX_SLOT_0_P2", get("FX_SLOT_0_P2") + 1.0f); };
    struct Row
    {
        std::function<void()> make;
        const char* shown;
    };
    // Three kinds of source, each untouched and then changed. Every row loads its own source
    // first, so no row depends on the one before it. The last row changes only the running order,
    // which must survive the restart as a difference too.
    const Row rows[] = {
        {[this] { processor->setCurrentProgram(0); }, "Default"},
        {[&]
         {
             processor->setCurrentProgram(0);
             edit();
         },
         "Default *"},
        {[this] { page->selectFactoryPreset(2); }, "Cosmic Binaural Orbit"},
        {[&]
         {
             page->selectFactoryPreset(2);
             edit();
         },
         "Cosmic Binaural Orbit *"},
        {[this] { page->selectUserPreset(0); }, "Mine"},
        {[this]
         {
             page->selectUserPreset(0);
             processor->getEditorLink().moveRackSlot(4, 1);
         },
         "Mine *"},
    };
    for (const auto& row : rows)
    {
        row.make();
        page->followRackSource();
        EXPECT_EQ(shown(), row.shown);
        juce::MemoryBlock state;
        processor->getStateInformation(state);

        // The second processor gets nothing but the state block. Its page has to show the right
        // name, asterisk included, straight from its constructor, as followRackSource is not
        // called on it. Being declared later, that page is also destroyed before its processor.
        VynAudioProcessor restarted;
        restarted.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        FXRackViewComponent again(restarted.getEditorLink(), restarted.getValueTreeState(), editorLook);
        EXPECT_EQ(again.presetBar.presetName, row.shown);
    }

    // A source of a kind the state cannot hold, or none at all, names the program it was on.
    for (const char* kind : {"7", "x", ""})
    {
        // A chain is chosen again on each pass, so the state starts out with a valid chain source.
        // If the damaged attribute were ignored, the capsule would read "Cosmic Binaural Orbit"
        // instead of the program's name.
        page->selectFactoryPreset(2);
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
        ASSERT_NE(xml, nullptr);
        // The empty string is the row for no source at all: the attribute is removed rather than
        // set to an empty kind.
        if (*kind == 0)
            xml->removeAttribute("rackSource");
        else
            xml->setAttribute("rackSourceKind", kind);
        juce::AudioProcessor::copyXmlToBinary(*xml, state);

        VynAudioProcessor restarted;
        restarted.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        FXRackViewComponent again(restarted.getEditorLink(), restarted.getValueTreeState(), editorLook);
        EXPECT_EQ(again.presetBar.presetName, restarted.getProgramName(restarted.getCurrentProgram())) << kind;
    }
}

TEST_F(ChainBrowserTest, SteppingRunsThroughFactoryThenUserChainsInFileNameOrder)
{
    makePage();
    struct Step
    {
        int delta;
        const char* shown;
    };
    // Without user files the factory list wraps round on itself.
    page->navigatePresetDelta(-1);
    // With no chain current, a step back lands on the last factory chain, index 38, and the next
    // step forward wraps to index 0.
    EXPECT_EQ(shown(), "Bypass / Default Clean");
    page->navigatePresetDelta(1);
    EXPECT_EQ(shown(), "Warm Tape & Opto Glue");

    // Written in reverse order of their names: the list is sorted whatever the folder returns.
    writeChain(chainFolder().getChildFile("c.vynfx"), 3);
    writeChain(chainFolder().getChildFile("B.vynfx"), 2);
    writeChain(chainFolder().getChildFile("a.vynfx"), 1);
    page->refreshPresetList();
    ASSERT_EQ(page->userChainFiles.size(), 3u);
    // The sort ignores case: comparing by character code would put "B" ahead of "a".
    EXPECT_EQ(page->userChainFiles[0].getFileName(), "a.vynfx");
    EXPECT_EQ(page->userChainFiles[1].getFileName(), "B.vynfx");
    EXPECT_EQ(page->userChainFiles[2].getFileName(), "c.vynfx");

    // The sequence now has 39 + 3 = 42 entries, with a, B and c at 39, 40 and 41. From 0, -1 wraps
    // to 41 (c); later -2 from 0 gives 40 (B), -3 gives 37, the harp, and +4 gives 41 again. A
    // step of 42 is a full turn and stays on c, and -2 ends on 39 (a).
    const Step steps[] = {
        {-1, "c"}, {-1, "B"}, {1, "c"}, {1, "Warm Tape & Opto Glue"}, {-2, "B"}, {-3, "Modal Harp & Strum Resonator"},
        {4, "c"},  {42, "c"}, {-2, "a"}};
    for (const auto& step : steps)
    {
        page->navigatePresetDelta(step.delta);
        EXPECT_EQ(shown(), step.shown) << step.delta;
    }
    EXPECT_TRUE(page->currentChainIsUser);
    // The last step landed on a.vynfx, written with type 1; 6 is the fifth value writeChain
    // stores.
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), 1.0f) << "a user chain is applied when stepped onto";
    EXPECT_EQ(get("FX_SLOT_0_P5"), 6.0f);
}

TEST_F(ChainBrowserTest, AnUnreadableUserFileLeavesTheCurrentChain)
{
    // XML cut off in the middle of a tag. It is written before the page is built, so it is listed
    // as user chain 0 although it cannot be read.
    ASSERT_TRUE(chainFolder().getChildFile("broken.vynfx").replaceWithText("<ORVELIN_FX_CHAIN name=\"x\"><SLOT"));
    makePage();
    page->selectFactoryPreset(38);
    // Sets slot 0 apart from the chosen chain, so the check after the loop would notice a failed
    // step that reloaded the factory chain or applied part of the file.
    setType(0, FX_PLATEAU);
    // The second pass shows that the failed step did not move the position: it starts from 38
    // again and meets the same file.
    for (int i = 0; i < 2; ++i)
    {
        page->navigatePresetDelta(1);
        EXPECT_EQ(shown(), "Bypass / Default Clean");
        EXPECT_FALSE(page->currentChainIsUser);
        EXPECT_EQ(page->currentChainIndex, 38);
    }
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), (float)FX_PLATEAU);
    // User chain 0 is the unreadable file, user chain 1 is past the only file, and factory index
    // 39 is one past the last chain, 38. Each is refused by its return value.
    EXPECT_FALSE(page->selectUserPreset(0));
    EXPECT_FALSE(page->selectUserPreset(1));
    EXPECT_FALSE(page->selectFactoryPreset(39));
}

TEST_F(ChainBrowserTest, MenuListsFavouritesFactoryAndUserChainsUnderTheirIds)
{
    makePage();
    auto model = page->buildChainMenuModel();
    EXPECT_EQ(model.favoritesTitle, heart + " FAVORITES (0)");
    ASSERT_EQ(model.favorites.size(), 1u);
    // The placeholder is disabled and its id lies outside both chain ranges, so it cannot select a
    // chain.
    EXPECT_EQ(model.favorites[0].id, -1);
    EXPECT_FALSE(model.favorites[0].enabled);
    EXPECT_EQ(model.favorites[0].text,
              "(No favorites yet - click " + juce::String::fromUTF8("\xe2\x99\xa1") + " to favorite)");
    ASSERT_EQ(model.factory.size(), 39u);
    EXPECT_TRUE(model.user.empty()) << "no USER CHAINS without files";
    EXPECT_FALSE(model.factory[0].ticked) << "the rack holds the program's settings, no chain";
    page->selectFactoryPreset(0);
    EXPECT_TRUE(page->buildChainMenuModel().factory[0].ticked);

    writeChain(chainFolder().getChildFile("Alpha.vynfx"), 1);
    writeChain(chainFolder().getChildFile("Robot Vocoder.vynfx"), 2);
    page->refreshPresetList();
    page->selectFactoryPreset(35);
    // Favourites go by name, so this one toggle marks two entries: factory chain 35 and the user
    // file "Robot Vocoder", which sorts after "Alpha" and so has user index 1. Their ids are 1036
    // and 2002.
    page->toggleCurrentFavorite();
    EXPECT_TRUE(page->presetBar.currentIsFavorite);
    model = page->buildChainMenuModel();
    EXPECT_EQ(model.favoritesTitle, heart + " FAVORITES (2)");
    ASSERT_EQ(model.favorites.size(), 2u);
    EXPECT_EQ(model.favorites[0].id, 1001 + 35);
    EXPECT_EQ(model.favorites[0].text, "Robot Vocoder  " + heart);
    EXPECT_TRUE(model.favorites[0].ticked);
    EXPECT_EQ(model.favorites[1].id, 2001 + 1) << "the user file of the same name is listed under its own id";
    // The tick follows the kind and index of the current chain, not its name; otherwise both
    // entries called "Robot Vocoder" would be ticked.
    EXPECT_FALSE(model.favorites[1].ticked);
    EXPECT_EQ(model.factory[35].text, "Robot Vocoder  " + heart);
    EXPECT_EQ(model.factory[34].text, "Punchy Transient Pluck");
    ASSERT_EQ(model.user.size(), 2u);
    EXPECT_EQ(model.user[0].id, 2001);
    EXPECT_EQ(model.user[0].text, "Alpha");

    // The menu itself is built from the model: favourites, separator, factory, user.
    const auto menu = page->createChainMenu(model);
    // The iterator does not descend into submenus by default, so the chains themselves do not
    // appear in the joined text, only the top level.
    juce::PopupMenu::MenuItemIterator items(menu);
    juce::StringArray texts;
    while (items.next())
        texts.add(items.getItem().isSeparator ? "-" : items.getItem().text);
    EXPECT_EQ(texts.joinIntoString("|"), heart + " FAVORITES (2)|-|FACTORY CHAINS|USER CHAINS");
}

TEST_F(ChainBrowserTest, MenuResultsSelectByTheirIds)
{
    writeChain(chainFolder().getChildFile("Alpha.vynfx"), 1);
    makePage();
    struct Row
    {
        int result;
        const char* shown;
    };
    // Rows run in order on one page, so an ignored result must leave the name chosen by the row
    // before. Valid ids here are 1001 to 1039 and, with one user file, 2001 alone. The numbers
    // just outside, 1000, 1040, 2000 and 2002, are tried as well; 0 is what a JUCE menu returns
    // when it is dismissed.
    const Row rows[] = {{1039, "Bypass / Default Clean"},
                        {0, "Bypass / Default Clean"},
                        {-1, "Bypass / Default Clean"},
                        {2001, "Alpha"},
                        {1000, "Alpha"},
                        {2000, "Alpha"},
                        {2002, "Alpha"},
                        {1040, "Alpha"},
                        {1001, "Warm Tape & Opto Glue"}};
    for (const auto& row : rows)
    {
        page->handleChainMenuResult(row.result);
        EXPECT_EQ(shown(), row.shown) << row.result;
    }
}

TEST_F(ChainBrowserTest, FavouriteHeartWritesTheFileAtOnce)
{
    makePage();
    const auto file = VynUI::getProductDataFolder().getChildFile("fx_favorites.xml");
    // The program the rack came from is no chain to favour.
    page->presetBar.currentIsFavorite = true; // as the capsule flips it before it calls
    page->toggleCurrentFavorite();
    // The page has to take the capsule's early flip back, or the heart would stay lit with nothing
    // stored behind it.
    EXPECT_FALSE(page->presetBar.currentIsFavorite);
    EXPECT_FALSE(file.exists());

    page->selectFactoryPreset(0);
    page->toggleCurrentFavorite();
    EXPECT_TRUE(page->isChainFavorite("Warm Tape & Opto Glue"));
    // Read while the page is still open, so the write cannot have waited for the page to close.
    // The ampersand appears escaped because the file is XML.
    EXPECT_TRUE(file.loadFileAsString().contains("name=\"Warm Tape &amp; Opto Glue\""));
    page->toggleCurrentFavorite();
    EXPECT_FALSE(page->presetBar.currentIsFavorite);
    EXPECT_FALSE(file.loadFileAsString().contains("Warm Tape"));

    // A new page reads them back.
    page->toggleCurrentFavorite();
    page.reset();
    makePage();
    // This needs two things to come back: the favourite from the file, and the knowledge that the
    // rack still holds factory chain 0, which the processor kept while the page was gone.
    EXPECT_TRUE(page->presetBar.currentIsFavorite);
}

TEST_F(ChainBrowserTest, AFullDiskTakesBackTheHeartAndAFailedSaveOrLoadSaysWhy)
{
    makePage();
    std::vector<juce::String> said;
    page->onFailure = [&](const juce::String& text) { said.push_back(text); };
    page->selectFactoryPreset(0);
    const auto favourites = VynUI::getProductDataFolder().getChildFile("fx_favorites.xml");
    {
        // With a limit of 0 bytes, writing file content fails with "File too large". The inner
        // scope ends the limit before damaged.vynfx has to be written below.
        orvelin::test::ScopedFileSizeLimit full(0);
        page->presetBar.currentIsFavorite = true; // as the capsule flips it before it calls
        page->toggleCurrentFavorite();
        EXPECT_EQ(page->saveCurrentChainAs("Lost"), Outcome::writeFailed);
    }
    EXPECT_FALSE(page->isChainFavorite("Warm Tape & Opto Glue"));
    EXPECT_FALSE(page->presetBar.currentIsFavorite);
    EXPECT_FALSE(favourites.exists());
    EXPECT_EQ(chainFolder().findChildFiles(juce::File::findFiles, false, "*").size(), 0) << "no temporary file left";
    // A failed save must not rename the rack to "Lost"; the chain chosen before stays current.
    EXPECT_EQ(shown(), "Warm Tape & Opto Glue");

    const auto damaged = home.folder().getChildFile("damaged.vynfx");
    ASSERT_TRUE(damaged.replaceWithText("<ORVELIN_FX_CHAIN name=\"x\"><SLOT"));
    FXChainPreset ignored;
    // Reading the file directly supplies the expected error, so the test does not pin down the
    // parser's wording.
    const auto error = VynUI::readChainFile(damaged, ignored);
    EXPECT_EQ(page->loadChainFile(damaged), error);
    // Comparing the whole list also fixes the order of the messages and catches one reported
    // twice.
    EXPECT_EQ(said, (std::vector<juce::String> {
                        "COULD NOT WRITE FAVORITE CHAIN TO DISK: Warm Tape & Opto Glue (File too large)",
                        "COULD NOT WRITE CHAIN TO DISK: Lost (File too large)",
                        "COULD NOT LOAD CHAIN: damaged.vynfx (" + error + ")"}));
}

TEST_F(ChainBrowserTest, SavingWritesTheTrimmedLegalNameInsideTheChainFolder)
{
    makePage();
    setType(0, FX_PLATEAU);
    struct Row
    {
        const char* typed;
        Outcome outcome;
        const char* file; // "" for none
    };
    // Trimming spaces still counts as saved, while dropping path characters is reported as
    // savedAsLegalName: "../../x" becomes "x". Where nothing is left of the name, no file is
    // written.
    const Row rows[] = {{"  Foo  ", Outcome::saved, "Foo.vynfx"},
                        {"../../x", Outcome::savedAsLegalName, "x.vynfx"},
                        {"..", Outcome::noName, ""},
                        {"   ", Outcome::noName, ""},
                        {"/", Outcome::noName, ""}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(page->saveCurrentChainAs(row.typed), row.outcome) << row.typed;
        if (*row.file != 0)
        {
            EXPECT_TRUE(chainFolder().getChildFile(row.file).existsAsFile()) << row.typed;
            EXPECT_EQ(shown() + ".vynfx", row.file);
            EXPECT_TRUE(page->currentChainIsUser);
        }
    }
    // Directories are counted too, so the total of 2, Foo and x, also rules out a folder made from
    // the typed path or a leftover temporary file.
    EXPECT_EQ(chainFolder().findChildFiles(juce::File::findFilesAndDirectories, false).size(), 2);
    EXPECT_FALSE(home.folder().getChildFile(".config/x.vynfx").exists());
    EXPECT_FALSE(home.folder().getChildFile("x.vynfx").exists());

    // The stored name is the trimmed one; saving again replaces the file without a question.
    FXChainPreset read;
    // readChainFile returns an error text; empty means the chain was read.
    ASSERT_EQ(VynUI::readChainFile(chainFolder().getChildFile("Foo.vynfx"), read), "");
    EXPECT_EQ(read.name, "Foo");
    EXPECT_EQ(read.slots[0].typeId, FX_PLATEAU);
    // The type changes before the second save, so reading the file back tells the new content from
    // the old.
    setType(0, FX_CHOW);
    EXPECT_EQ(page->saveCurrentChainAs("Foo"), Outcome::saved);
    ASSERT_EQ(VynUI::readChainFile(chainFolder().getChildFile("Foo.vynfx"), read), "");
    EXPECT_EQ(read.slots[0].typeId, FX_CHOW);
}

TEST_F(ChainBrowserTest, SavingUnderAFactoryNameKeepsTheSoundJustSaved)
{
    makePage();
    setTypes({FX_PLATEAU, FX_PLATEAU, 16, 16, 16, 16});
    set("FX_SLOT_0_P1", 9.0f);
    // The name equals factory chain 0 except for case. If saving ended by selecting a chain by
    // that name, the factory settings could replace the types and the P1 of 9 set above.
    EXPECT_EQ(page->saveCurrentChainAs("warm tape & opto glue"), Outcome::saved);
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), (float)FX_PLATEAU);
    EXPECT_EQ(get("FX_SLOT_0_P1"), 9.0f);
    EXPECT_EQ(shown(), "warm tape & opto glue");
    EXPECT_TRUE(page->currentChainIsUser);
}

TEST_F(ChainBrowserTest, LoadingAppliesAFileAndSelectsOnlyThatSameFile)
{
    makePage();
    const auto elsewhere = writeChain(home.folder().getChildFile("elsewhere.vynfx"), FX_PLATEAU, "Robot Vocoder");
    EXPECT_EQ(page->loadChainFile(elsewhere), "");
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), (float)FX_PLATEAU) << "not replaced by the factory chain of its stored name";
    EXPECT_EQ(shown(), "Default *") << "an unlisted file changes what the rack held";
    EXPECT_FALSE(page->currentChainIsUser);

    // Written after the page was built and without a refresh here, so loading has to find the file
    // in the folder by itself. Its stored name "Alpha" must not reach the capsule.
    const auto listed = writeChain(chainFolder().getChildFile("Listed.vynfx"), FX_CHOW, "Alpha");
    EXPECT_EQ(page->loadChainFile(listed), "");
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), (float)FX_CHOW);
    EXPECT_EQ(shown(), "Listed");
    EXPECT_TRUE(page->currentChainIsUser);

    // A rejected file changes nothing.
    const auto preset = home.folder().getChildFile("preset.vynfx");
    // Well-formed XML with the wrong root element, so it is refused for what it is and not for a
    // parse error. The missing file below has to be refused as well.
    ASSERT_TRUE(preset.replaceWithText("<ORVELIN_PRESET name=\"x\"/>"));
    EXPECT_NE(page->loadChainFile(preset), "");
    EXPECT_NE(page->loadChainFile(home.folder().getChildFile("missing.vynfx")), "");
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), (float)FX_CHOW);
    EXPECT_EQ(shown(), "Listed");
}

TEST_F(ChainBrowserTest, SaveDialogSavesThroughThePageAndGoesWithIt)
{
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "an alert window needs a display (Xvfb is not installed)";
    makePage();
    page->saveCurrentChainPrompt();
    // A SafePointer turns null when the window is deleted, which lets the test check that the
    // dialog is gone without touching freed memory.
    juce::Component::SafePointer<juce::AlertWindow> dialog(page->getSaveDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "SAVE FX CHAIN");
    EXPECT_EQ(dialog->getTextEditorContents("chainName"), "My FX Chain");
    dialog->getTextEditor("chainName")->setText(" From Dialog ");
    dialog->exitModalState(1);
    // JUCE delivers the modal result asynchronously, so the save and the deletion of the window
    // happen only once the message loop runs.
    runMessageLoopFor(50);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(chainFolder().getChildFile("From Dialog.vynfx").existsAsFile());
    EXPECT_EQ(shown(), "From Dialog");

    // Cancel saves nothing.
    page->saveCurrentChainPrompt();
    page->getSaveDialog()->getTextEditor("chainName")->setText("Cancelled");
    page->getSaveDialog()->exitModalState(0);
    runMessageLoopFor(50);
    EXPECT_FALSE(chainFolder().getChildFile("Cancelled.vynfx").exists());

    // A dialog still open when the page goes is closed with it; its completion finds no page.
    page->saveCurrentChainPrompt();
    dialog = page->getSaveDialog();
    dialog->getTextEditor("chainName")->setText("Orphan");
    page.reset();
    // Checked before the message loop runs: the page's destructor must close the dialog itself.
    // The loop then gives any completion still queued its chance to run, and "Orphan" must not be
    // saved by it.
    EXPECT_EQ(dialog, nullptr);
    runMessageLoopFor(50);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE(chainFolder().getChildFile("Orphan.vynfx").exists());
}

} // namespace

// A chain is what the user heard: the order its modules ran in comes back with it, from the page's
// own files and from a fresh processor alike; a chain without an order runs in slot order, as it
// would on a rack nobody had reordered.
TEST_F(ChainBrowserTest, AChainBringsBackTheOrderItWasSavedInAndOneWithoutAnOrderRunsInSlotOrder)
{
    makePage();
    setTypes({VynDSP::FX_RINGS, FX_PLATEAU, VynDSP::FX_DECIMATOR, 16, 16, 16});
    processor->getEditorLink().moveRackSlot(2, 0); // the decimator in front of the resonator and the reverb
    // Entries are slot numbers in running order, and moveRackSlot takes positions in that order.
    // Moving position 2 to 0 in 0,1,2,3,4,5 gives 2,0,1,3,4,5.
    const std::vector<int> heard {2, 0, 1, 3, 4, 5};
    ASSERT_EQ(order(), heard);
    ASSERT_EQ(page->saveCurrentChainAs("Crushed First"), Outcome::saved);
    const auto file = chainFolder().getChildFile("Crushed First.vynfx");
    const auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute(VynUI::fxChainOrderAttribute), "2,0,1,3,4,5");

    // Another order, another sound; loading the file, or stepping onto it, brings both back.
    const std::function<void()> loads[] = {
        [&] { EXPECT_EQ(page->loadChainFile(file), ""); },
        [&] { EXPECT_TRUE(page->selectPresetByName("Crushed First")); },
    };
    for (const auto& load : loads)
    {
        // Moving position 0 to 4 turns 2,0,1,3,4,5 into 0,1,3,4,2,5. Slot 2, the decimator's, also
        // gets another type, so a load that restored only the order or only the settings would
        // fail.
        processor->getEditorLink().moveRackSlot(0, 4);
        setType(2, FX_CHOW);
        ASSERT_NE(order(), heard);
        // Guards the test itself: if the order had not changed, a load that ignored it would pass
        // unnoticed.
        load();
        EXPECT_EQ(order(), heard);
        EXPECT_EQ(get("FX_SLOT_2_TYPE"), (float)VynDSP::FX_DECIMATOR);
        // Knobs are indexed by slot, not by position, so slot 2 running first shows as its knob
        // lying left of slot 0's.
        EXPECT_LT(page->canvas.knobs[2][0].getX(), page->canvas.knobs[0][0].getX())
            << "the canvas lays the decimator out first at once";
        EXPECT_EQ(savedOrder(), "2,0,1,3,4,5");
    }

    // A fresh processor, as after a restart, takes the same order from the file.
    page.reset();
    // The page was reset first because it was built on the processor replaced here. The temporary
    // home stays, so the saved file is still there.
    processor = std::make_unique<VynAudioProcessor>();
    makePage();
    // Starting from slot order proves that the order found after the load came from the file.
    ASSERT_EQ(order(), (std::vector<int> {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(page->loadChainFile(file), "");
    EXPECT_EQ(order(), heard);

    // Older files and the factory chains carry no order, nor does a file whose order is damaged:
    // they run in slot order whatever the rack ran in before.
    const auto old = writeChain(chainFolder().getChildFile("Old.vynfx"), FX_PLATEAU);
    ASSERT_FALSE(juce::parseXML(old)->hasAttribute(VynUI::fxChainOrderAttribute));
    auto damagedXml = juce::parseXML(file);
    // Slot 4 appears twice and slot 5 is missing, so this is no valid order. Only the order is
    // dropped: the chain itself still has to load without an error.
    damagedXml->setAttribute(VynUI::fxChainOrderAttribute, "2,0,1,3,4,4");
    const auto damaged = chainFolder().getChildFile("Damaged.vynfx");
    ASSERT_TRUE(damagedXml->writeTo(damaged));
    const std::function<void()> orderless[] = {
        [&] { EXPECT_EQ(page->loadChainFile(old), ""); },
        [&] { EXPECT_EQ(page->loadChainFile(damaged), ""); },
        [&] { EXPECT_TRUE(page->selectFactoryPreset(3)); },
    };
    for (const auto& load : orderless)
    {
        // Puts the rack out of slot order before each load, for example 0,1,2,3,4,5 into
        // 0,5,1,2,3,4, so a load that merely left the order alone would fail.
        processor->getEditorLink().moveRackSlot(5, 1);
        load();
        EXPECT_EQ(order(), (std::vector<int> {0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(savedOrder(), "0,1,2,3,4,5");
    }
}
