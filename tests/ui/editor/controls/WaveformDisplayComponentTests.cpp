/*
 * Exercises a waveform selector with a chevron zone at each end and a screen between them. The
 * fixture's display is 100 by 40 and logs every index it reports, so the tests can check both the
 * stored index and the callback. Chevrons and the wheel step the index, while screen and
 * right-button clicks open a menu. The menu's contents and the handling of its result are tested
 * directly, without showing it. The last test looks for chevrons and screen in painted images.
 */
#include "ControlTestSupport.h"
#include "dsp/voices/osc/WavetableBank.h"
#include "ui/editor/controls/WaveformDisplayComponent.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::WaveformDisplayComponent;
using Zone = WaveformDisplayComponent::Zone;

class WaveformDisplayTest : public ControlTest
{
protected:
    // At this width the left chevron zone covers x = 0 to 15 and the right one starts at 85; the
    // positions used in the tests rely on that.
    void SetUp() override
    {
        ControlTest::SetUp();
        display.setSize(100, 40);
        display.onWaveChanged = [this](int index) { reported.push_back(index); };
    }

    // Presses at half the display's height, so that only x and the modifiers vary between calls.
    void press(float x, juce::ModifierKeys mods = leftButton())
    {
        display.mouseDown(mouseEventAt(display, {x, 20.0f}, mods));
        display.mouseUp(mouseEventAt(display, {x, 20.0f}));
    }

    // Counts modal components in the whole process, so a caller has to compare the number before
    // and after.
    static int openModals() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    WaveformDisplayComponent display;
    std::vector<int> reported;
};

TEST_F(WaveformDisplayTest, ChevronsStepAndWrapAtBothEnds)
{
    struct Row
    {
        int start;
        float x;
        int after;
    };
    // Indices run from 0 to 47. Stepping back from 0 gives 47 and stepping on from 47 gives 0,
    // while 10 becomes 9 or 11.
    const Row rows[] = {{0, 0.0f, 47}, {0, 15.0f, 47}, {47, 99.0f, 0}, {47, 85.0f, 0}, {10, 5.0f, 9}, {10, 90.0f, 11}};
    for (const auto& row : rows)
    {
        display.waveIndex = row.start;
        reported.clear();
        press(row.x);
        EXPECT_EQ(display.waveIndex, row.after) << row.start << " " << row.x;
        // Comparing the whole list also proves that one press reports exactly once.
        EXPECT_EQ(reported, std::vector<int> {row.after}) << row.start << " " << row.x;
    }
}

TEST_F(WaveformDisplayTest, ScreenClicksAndPopupClicksOpenTheMenuInsteadOfStepping)
{
    // The zone limits need no window, so they are checked before the test may be skipped.
    EXPECT_EQ(display.zoneAt(15), Zone::leftArrow);
    EXPECT_EQ(display.zoneAt(16), Zone::screen);
    EXPECT_EQ(display.zoneAt(84), Zone::screen);
    EXPECT_EQ(display.zoneAt(85), Zone::rightArrow);
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "a popup menu needs a display (Xvfb is not installed)";

    display.waveIndex = 20;
    struct Row
    {
        float x;
        juce::ModifierKeys mods;
    };
    for (const auto& row : {Row {16.0f, leftButton()}, Row {84.0f, leftButton()}, Row {5.0f, rightButton()},
                            Row {95.0f, rightButton()}, Row {50.0f, rightButton()}})
    {
        const int before = openModals();
        press(row.x, row.mods);
        EXPECT_EQ(openModals(), before + 1) << row.x;
        // Returns true only if a menu was open to dismiss. Closing it here also keeps the next
        // row's count right.
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << row.x;
        orvelin::test::runMessageLoopFor(30); // the dismissal's result arrives and is ignored
    }
    EXPECT_EQ(display.waveIndex, 20);
    EXPECT_TRUE(reported.empty());
}

TEST_F(WaveformDisplayTest, WheelStepsOnlyForClearMovements)
{
    struct Row
    {
        float dx, dy;
        int after;
    };
    // Movements up to 0.02 are ignored and 0.03 moves one step. The axes run opposite ways: dy =
    // 0.03 goes back to 9, dx = 0.03 goes on to 11.
    const Row rows[] = {{0.01f, 0.01f, 10}, {-0.01f, -0.02f, 10}, {0.0f, 0.03f, 9},
                        {0.0f, -0.03f, 11}, {0.03f, 0.0f, 11},    {-0.03f, 0.0f, 9}};
    for (const auto& row : rows)
    {
        display.waveIndex = 10;
        reported.clear();
        turnWheel(display, row.dx, row.dy);
        EXPECT_EQ(display.waveIndex, row.after) << row.dx << " " << row.dy;
        EXPECT_EQ(reported.size(), row.after == 10 ? 0u : 1u);
    }
}

TEST_F(WaveformDisplayTest, MenuListsAll48InFourGroupsAndTakesOnlyRealChoices)
{
    // The index counts from 0 and the menu's item IDs from 1, so index 14 must tick item 15.
    display.waveIndex = 14;
    const auto menu = display.createWaveformMenu();
    const char* groups[] = {"1. ANALOG (Vintage Circuits)", "2. DIGITAL & FM (Metallic / Bells)",
                            "3. SPECTRAL & HARMONIC (Organs / Overtones)",
                            "4. VOWEL & FORMANT (Vocal Formants / Choir)"};
    juce::PopupMenu::MenuItemIterator top(menu);
    ASSERT_TRUE(top.next());
    EXPECT_TRUE(top.getItem().isSectionHeader);
    EXPECT_EQ(top.getItem().text, "ORVELIN WAVEFORMS (48)");
    // The ID runs on from one group to the next and is not reset, so the second group starts at
    // 13.
    int id = 1, submenus = 0;
    std::vector<int> ticked;
    while (top.next())
    {
        const auto& group = top.getItem();
        // Stops the test here because the submenu is dereferenced below.
        ASSERT_NE(group.subMenu, nullptr);
        EXPECT_TRUE(group.isEnabled);
        EXPECT_EQ(group.text, groups[submenus++]);
        int items = 0;
        for (juce::PopupMenu::MenuItemIterator it(*group.subMenu); it.next(); ++items, ++id)
        {
            const auto& item = it.getItem();
            EXPECT_EQ(item.itemID, id);
            EXPECT_EQ(item.text, juce::String(id) + ". " + VynDSP::WavetableBank::waveInfos[id - 1].displayName);
            EXPECT_TRUE(item.isEnabled);
            if (item.isTicked)
                ticked.push_back(item.itemID);
        }
        EXPECT_EQ(items, 12);
    }
    EXPECT_EQ(submenus, 4);
    EXPECT_EQ(ticked, std::vector<int> {15});

    for (const int ignored : {0, -1, 49, 15}) // dismissed, out of range, the ticked item
        display.waveformMenuResult(ignored);
    EXPECT_EQ(display.waveIndex, 14);
    EXPECT_TRUE(reported.empty());
    // The lowest and highest valid IDs, which must be reported as indices 47 and 0.
    display.waveformMenuResult(48);
    display.waveformMenuResult(1);
    EXPECT_EQ(reported, (std::vector<int> {47, 0}));
}

TEST_F(WaveformDisplayTest, NarrowDisplayKeepsBothChevronsAndLosesItsScreen)
{
    const auto chevronBrightness = [](const juce::Image& image, float tipX)
    {
        // Takes the brightest of three neighbouring pixels, because a chevron's tip can fall
        // between two of them.
        float brightest = 0.0f;
        for (float x = tipX - 1.0f; x <= tipX + 1.0f; x += 1.0f)
            brightest = std::max(brightest, pixelAt(image, x, 20.0f).getBrightness());
        return brightest;
    };
    // Opaque and very dark, with blue ahead of red by more than 3, so that neutral black and grey
    // do not count as screen.
    const auto isScreenColour = [](juce::Colour c)
    { return c.getAlpha() == 255 && c.getRed() < 0x12 && c.getBlue() < 0x1c && c.getBlue() > c.getRed() + 3; };

    struct Row
    {
        int width;
        bool screen;
    };
    // Two 16 px chevron zones take 32 px, so widths of 30 and 34 leave next to no room for a
    // screen.
    for (const auto& row : {Row {30, false}, Row {34, false}, Row {100, true}})
    {
        display.setSize(row.width, 40);
        const auto image = paintToImage(display);
        // Each chevron's tip is 1.75 px off the centre of its 16-px zone.
        const float w = static_cast<float>(row.width) - 1.0f;
        // For a width of 100, w is 99 and the tips are looked for at x = 6.75 and 93.25.
        EXPECT_GT(chevronBrightness(image, 0.5f + 8.0f - 1.75f), 0.45f) << row.width;
        EXPECT_GT(chevronBrightness(image, 0.5f + w - 8.0f + 1.75f), 0.45f) << row.width;
        const int screenPixels = countPixels(image, isScreenColour);
        // Allows up to 20 stray pixels of a similar colour where no screen is drawn.
        EXPECT_EQ(screenPixels > 20, row.screen) << row.width << ": " << screenPixels;
    }
}

} // namespace
