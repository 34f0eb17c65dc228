/*
 * Checks what the rack's two module menus offer and what a chosen menu code does to a slot. The
 * menu tests turn a juce::PopupMenu into Node trees with read() and compare texts, codes and order
 * with written-out lists and with the rows of FXModules, so no menu has to be shown. The
 * ModuleChoiceTest tests put a ModularRackCanvas on a real processor, set parameters, let the
 * canvas take them over with updateSlotConfigs(), and pass codes straight to
 * handleModuleMenuResult(). A module's code is its slot type plus one; 1000 clears the slot and
 * 2000 flips its routing.
 */
#include "RackPageTestSupport.h"
#include "dsp/effects/rack/FXModuleList.h"
#include "ui/rack/FXModulesLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
using namespace orvelin::test::ui;
using VynUI::ModularRackCanvas;
using namespace VynDSP;

// A popup menu read back as plain data.
struct Node
{
    juce::String text;
    int id = 0;
    bool header = false, separator = false, ticked = false, enabled = true;
    // A vector of the still incomplete Node is allowed as a member since C++17; it holds the
    // submenu's items by value, so copying a Node copies its whole tree.
    std::vector<Node> sub;
};

// The iterator walks one level, and the recursion keeps the nesting instead of flattening it. The
// nodes own their text, so the result may outlive the temporary menu it was read from.
std::vector<Node> read(const juce::PopupMenu& menu)
{
    std::vector<Node> nodes;
    juce::PopupMenu::MenuItemIterator it(menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        // Filled by position: the four flags follow the order of Node's fields, and swapping two
        // of those would still compile.
        Node node {item.text, item.itemID, item.isSectionHeader, item.isSeparator, item.isTicked, item.isEnabled, {}};
        if (item.subMenu != nullptr)
            node.sub = read(*item.subMenu);
        nodes.push_back(node);
    }
    return nodes;
}

// The leaves of the five group submenus, in menu order.
std::vector<Node> leaves(const std::vector<Node>& groups)
{
    // Goes down exactly one level. A group without a submenu adds nothing, and an item's own
    // submenu is not followed, which is why expectModuleList() also checks that the leaves have
    // none.
    std::vector<Node> out;
    for (const auto& group : groups)
        out.insert(out.end(), group.sub.begin(), group.sub.end());
    return out;
}

// Takes the five groups without any header item, and at least five names, since both are indexed
// together. A failed ASSERT leaves this helper only; the calling test goes on.
void expectModuleList(const std::vector<Node>& groups, const std::vector<juce::String>& groupNames)
{
    ASSERT_EQ(groups.size(), 5u);
    // 10 + 5 + 12 + 11 + 6 = 44, the number of distinct codes expected below.
    const size_t sizes[] = {10, 5, 12, 11, 6};
    for (size_t g = 0; g < 5; ++g)
    {
        EXPECT_EQ(groups[g].text, groupNames[g]);
        EXPECT_EQ(groups[g].sub.size(), sizes[g]) << groupNames[g];
    }
    std::set<int> codes;
    for (const auto& item : leaves(groups))
    {
        // Code 17 would be type 16, which stands for an empty slot and is not a module to choose.
        // The range 1 to 45 without it leaves 44 codes, so 44 distinct ones in the set mean that
        // none is missing.
        EXPECT_TRUE(item.id >= 1 && item.id <= 45 && item.id != 17) << item.text << " " << item.id;
        EXPECT_FALSE(item.ticked) << item.text;
        EXPECT_TRUE(item.enabled) << item.text;
        EXPECT_TRUE(item.sub.empty()) << item.text;
        codes.insert(item.id);
    }
    EXPECT_EQ(codes.size(), 44u); // every module once
}

TEST(ModuleMenus, OptionsMenuOffersReplaceRoutingAndClear)
{
    // The flag is the slot's present routing, so the item names the other mode: a parallel slot is
    // offered series.
    for (const bool parallel : {true, false})
    {
        const auto menu = read(ModularRackCanvas::createModuleOptionsMenu(parallel, nullptr));
        ASSERT_EQ(menu.size(), 5u);
        EXPECT_TRUE(menu[0].header);
        EXPECT_EQ(menu[0].text, "MODULE OPTIONS");
        EXPECT_EQ(menu[1].text, "Replace with...");
        EXPECT_TRUE(menu[2].separator);
        EXPECT_EQ(menu[3].id, 2000);
        EXPECT_EQ(menu[3].text,
                  parallel ? "Switch to Series Mode (Cascade)" : "Switch to Parallel Bus Mode (Split Send)");
        EXPECT_EQ(menu[4].id, 1000);
        EXPECT_EQ(menu[4].text, "Remove / Clear Slot");
        expectModuleList(menu[1].sub, {"DYNAMICS & SATURATION", "FILTERS & EQUALIZERS", "MODULATION & 3D SPACE",
                                       "DELAYS, REVERBS & GRAINS", "GRANULAR LAB"});
    }
}

// "Replace with..." and the selector name one module, and one group, with the same words, and the
// selector's header counts what it offers.
TEST(ModuleMenus, SelectorListsTheSameModulesUnderTheSameNames)
{
    const auto selector = read(ModularRackCanvas::createModuleSelectorMenu(nullptr));
    ASSERT_EQ(selector.size(), 6u);
    EXPECT_TRUE(selector[0].header);
    EXPECT_EQ(selector[0].text, "CHOOSE EURORACK MODULE (44 MODULES)");
    // Drops the header so that the groups start at index 0, as they do inside "Replace with...".
    const std::vector<Node> groups(selector.begin() + 1, selector.end());
    expectModuleList(groups, {"DYNAMICS & SATURATION", "FILTERS & EQUALIZERS", "MODULATION & 3D SPACE",
                              "DELAYS, REVERBS & GRAINS", "GRANULAR LAB"});

    const auto options = leaves(read(ModularRackCanvas::createModuleOptionsMenu(false, nullptr))[1].sub);
    const auto selected = leaves(groups);
    // Guards the shared index: with lists of different length the loop would read past the shorter
    // one.
    ASSERT_EQ(options.size(), selected.size());
    for (size_t i = 0; i < options.size(); ++i)
    {
        EXPECT_EQ(options[i].id, selected[i].id) << i;
        EXPECT_EQ(options[i].text, selected[i].text) << i;
    }

    // Spot checks of the code-to-name pairing, first, middle and last of the table.
    struct Row
    {
        int code;
        const char* name;
    };
    const Row rows[] = {
        {1, "Chow Tape (Analog Hysteresis)"},    {45, "Airwindows ButterComp (Cascade Bi-Quad Glue)"},
        {6, "Dimension D (Roland Chorus)"},      {29, "Amalgamated Harmonics Galaxy (Cosmic Harmonics)"},
        {14, "Crush Delay (Circuit-Bent LoFi)"}, {42, "Formant Grains (Vocal Resonator Cloud)"}};
    for (const auto& row : rows)
    {
        // Counted because a code absent from the menu would otherwise run no check at all and
        // pass.
        int found = 0;
        for (const auto& item : selected)
            if (item.id == row.code)
            {
                EXPECT_EQ(item.text, row.name);
                ++found;
            }
        EXPECT_EQ(found, 1) << row.code;
    }
}

// Both menus are the registry's: each family's submenu holds the rows of that family, by menu rank,
// under the rows' own texts; and the ranks give the menus their designed order.
TEST(ModuleMenus, MenusAreReadFromTheModuleRegistry)
{
    // Taken by value, as the tree that read() returns is gone at the end of the statement.
    const auto options = read(ModularRackCanvas::createModuleOptionsMenu(false, nullptr))[1].sub;
    const auto selector = read(ModularRackCanvas::createModuleSelectorMenu(nullptr));
    const std::vector<Node> selectorGroups(selector.begin() + 1, selector.end());
    ASSERT_EQ(options.size(), 5u);
    ASSERT_EQ(selectorGroups.size(), 5u);

    // Codes, not types: the 16 that ends the first group is type 15.
    const std::vector<std::vector<int>> designedCodes = {
        {1, 2, 44, 45, 20, 21, 22, 30, 34, 16},
        {3, 18, 19, 35, 10},
        {36, 6, 5, 4, 32, 27, 13, 15, 28, 25, 26, 29},
        {7, 33, 23, 14, 8, 24, 9, 12, 11, 43, 31},
        {37, 38, 39, 40, 41, 42},
    };
    // Menu group g holds family g + 1, so the first group collects the rows of family 1.
    for (size_t g = 0; g < 5; ++g)
    {
        // Pointers into the registry itself; the loop binds its rows by reference, as the address
        // of a copy would be dead after each pass.
        std::vector<const FXModuleInfo*> rows;
        for (const auto& row : FXModules::rows)
            if (row.editor.family == static_cast<FXFamily>(g + 1))
                rows.push_back(&row);
        // Stable, so rows of equal rank keep their order in the registry and the expected list is
        // definite.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto* a, const auto* b) { return a->editor.menuRank < b->editor.menuRank; });

        ASSERT_EQ(options[g].sub.size(), rows.size()) << g;
        ASSERT_EQ(selectorGroups[g].sub.size(), rows.size()) << g;
        std::vector<int> codes;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // The added one keeps type 0 apart from 0, the result JUCE gives for a menu closed
            // without a choice.
            EXPECT_EQ(options[g].sub[i].id, rows[i]->type + 1);
            EXPECT_EQ(options[g].sub[i].text, rows[i]->editor.longMenuName);
            EXPECT_EQ(selectorGroups[g].sub[i].id, rows[i]->type + 1);
            EXPECT_EQ(selectorGroups[g].sub[i].text, rows[i]->editor.longMenuName);
            codes.push_back(options[g].sub[i].id);
        }
        // The comparisons above take their order from the same ranks as the menu; this written-out
        // list is what notices a changed rank.
        EXPECT_EQ(codes, designedCodes[g]) << g;
    }
}

// Listens to the type of slot 2, the slot these tests change, to count notifications and not just
// see the final value.
class ModuleChoiceTest : public RackPageTest, private juce::AudioProcessorValueTreeState::Listener
{
protected:
    void SetUp() override
    {
        RackPageTest::SetUp();
        canvas = std::make_unique<ModularRackCanvas>(processor->getEditorLink(), processor->getValueTreeState(), look);
        canvas->setBounds(0, 0, 1466, 404);
        processor->getValueTreeState().addParameterListener("FX_SLOT_2_TYPE", this);
    }
    void TearDown() override
    {
        // The listener and the canvas both depend on the processor, so they go before the base
        // class destroys it.
        processor->getValueTreeState().removeParameterListener("FX_SLOT_2_TYPE", this);
        canvas.reset();
        RackPageTest::TearDown();
    }
    void parameterChanged(const juce::String&, float) override { ++typeNotifications; }

    // Declared before the canvas that is constructed with it, so it is destroyed later.
    VynUI::FXModulesLookAndFeel look;
    std::unique_ptr<ModularRackCanvas> canvas;
    int typeNotifications = 0;
};

TEST_F(ModuleChoiceTest, MenuCodesSetTheTypeAndPowerAndKeepKnobsAndRouting)
{
    struct Row
    {
        const char* what;
        int typeBefore;
        bool onBefore;
        int code;
        int typeAfter;
        bool onAfter;
        // How often the listener must hear a type change; 0 for the module already held, where
        // only the power is switched.
        int typeWrites;
    };
    // The codes cover both ends of the range: 45 is the last module, while 46, 0 and -1 must leave
    // type and power as they were.
    const Row rows[] = {
        {"add DIMENSION D to an empty slot", FX_EMPTY, false, 6, FX_DIMENSION, true, 1},
        {"clear an active module", FX_DIMENSION, true, 1000, FX_EMPTY, false, 1},
        {"the module it holds: switched on", FX_PLATEAU, false, 9, FX_PLATEAU, true, 0},
        {"last code", FX_CHOW, true, 45, FX_BUTTERCOMP, true, 1},
        {"dismissed", FX_CHOW, false, 0, FX_CHOW, false, 0},
        {"unknown code", FX_CHOW, false, 46, FX_CHOW, false, 0},
        {"negative code", FX_CHOW, true, -1, FX_CHOW, true, 0},
    };
    // Five different values, none of them the 5.0 an untouched knob reads, so a reset or a mix-up
    // would show.
    const float knobs[] = {1.25f, 2.5f, 3.75f, 6.0f, 9.5f};
    for (const auto& row : rows)
    {
        setType(2, row.typeBefore);
        set("FX_SLOT_2_ON", row.onBefore ? 1.0f : 0.0f);
        set("FX_SLOT_2_PARALLEL", 1.0f);
        for (int k = 0; k < 5; ++k)
            set(slotId(2, "P" + juce::String(k + 1)), knobs[k]);
        canvas->updateSlotConfigs();
        // The set-up above may have notified as well; from here on just the menu's own write is
        // counted.
        typeNotifications = 0;

        canvas->handleModuleMenuResult(2, row.code);

        EXPECT_EQ(get("FX_SLOT_2_TYPE"), (float)row.typeAfter) << row.what;
        EXPECT_EQ(get("FX_SLOT_2_ON"), row.onAfter ? 1.0f : 0.0f) << row.what;
        EXPECT_EQ(typeNotifications, row.typeWrites) << row.what;
        EXPECT_EQ(get("FX_SLOT_2_PARALLEL"), 1.0f) << row.what;
        for (int k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(get(slotId(2, "P" + juce::String(k + 1))), knobs[k]) << row.what;
        // The canvas took the change over at once, without waiting for the posted refresh.
        EXPECT_EQ(canvas->slotTypes[2], row.typeAfter) << row.what;
        EXPECT_EQ(canvas->addButtons[2].isVisible(), row.typeAfter == FX_EMPTY) << row.what;
    }
    // Other slots are never touched.
    EXPECT_EQ(get("FX_SLOT_1_TYPE"), (float)FX_EMPTY);

    // The table leaves FX_CHOW in the slot, so this puts in type 5 and must bring up the mode
    // buttons.
    canvas->handleModuleMenuResult(2, 6);
    for (auto& button : canvas->dimensionButtons)
        EXPECT_TRUE(button->isVisible());
    // Slots run from 0 to 5; codes for 9 and -1 are dropped and slot 2 keeps its module.
    canvas->handleModuleMenuResult(9, 6); // no such slot
    canvas->handleModuleMenuResult(-1, 1000);
    EXPECT_EQ(get("FX_SLOT_2_TYPE"), (float)FX_DIMENSION);
}

TEST_F(ModuleChoiceTest, RoutingCodeFlipsTheSlotBetweenSeriesAndParallel)
{
    setType(2, FX_CHOW);
    canvas->updateSlotConfigs();
    for (const float before : {1.0f, 0.0f})
    {
        set("FX_SLOT_2_PARALLEL", before);
        // The switch must follow the parameter with no updateSlotConfigs() in between.
        EXPECT_EQ(canvas->routingSwitches[2].getToggleState(), before > 0.5f);
        const auto item =
            read(ModularRackCanvas::createModuleOptionsMenu(canvas->routingSwitches[2].getToggleState(), nullptr))[3];
        EXPECT_EQ(item.text,
                  before > 0.5f ? "Switch to Series Mode (Cascade)" : "Switch to Parallel Bus Mode (Split Send)");
        // Uses the code read from the menu itself, which ties the item to its effect: 1 becomes 0,
        // then 0 becomes 1.
        canvas->handleModuleMenuResult(2, item.id);
        EXPECT_EQ(get("FX_SLOT_2_PARALLEL"), 1.0f - before);
        EXPECT_EQ(canvas->routingSwitches[2].getToggleState(), before < 0.5f);
    }
}

// With the module in slots 1 and 4, the choice goes by slot number and not by place on screen, so
// slot 1 is written although slot 4 stands further left.
TEST_F(ModuleChoiceTest, DimensionModesWriteTheLowestNumberedDimensionSlot)
{
    setType(1, FX_DIMENSION);
    setType(4, FX_DIMENSION);
    canvas->updateSlotConfigs();
    processor->getEditorLink().moveRackSlot(4, 0); // slot 4 shown left of slot 1
    canvas->resized();
    EXPECT_EQ(canvas->dimensionMode, 1);
    EXPECT_TRUE(canvas->dimensionButtons[1]->getToggleState());

    struct Row
    {
        // The mode asked for; `selected` is the one it ends in, held to 0..3, so 7 gives 3 and -2
        // gives 0.
        int mode;
        int selected;
        float values[5];
    };
    const Row rows[] = {
        {2, 2, {5.5f, 6.8f, 6.5f, 9.0f, 8.5f}},
        {7, 3, {7.5f, 9.0f, 8.0f, 10.0f, 10.0f}},
        {-2, 0, {2.0f, 2.5f, 3.0f, 6.0f, 5.0f}},
        {1, 1, {3.5f, 4.5f, 5.0f, 8.0f, 7.0f}},
    };
    for (const auto& row : rows)
    {
        canvas->selectDimensionMode(row.mode);
        EXPECT_EQ(canvas->dimensionMode, row.selected);
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(canvas->dimensionButtons[(size_t)m]->getToggleState(), m == row.selected) << row.mode;
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_FLOAT_EQ(get(slotId(1, "P" + juce::String(k + 1))), row.values[k]) << row.mode;
            EXPECT_FLOAT_EQ(get(slotId(4, "P" + juce::String(k + 1))), 5.0f) << row.mode;
        }
    }

    // Without a DIMENSION D slot only the highlight moves.
    setType(1, FX_CHOW);
    setType(4, FX_EMPTY);
    canvas->updateSlotConfigs();
    canvas->selectDimensionMode(3);
    EXPECT_TRUE(canvas->dimensionButtons[3]->getToggleState());
    // Still the P1 of mode 1, the table's last row; mode 3 would have written 7.5.
    EXPECT_FLOAT_EQ(get("FX_SLOT_1_P1"), 3.5f);
    EXPECT_FALSE(canvas->dimensionButtons[3]->isVisible());
}

} // namespace
