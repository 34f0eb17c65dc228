/*
 * Builds the FX rack page on a processor and checks its header, scrolling, padlock, painting and
 * menus. The fixture sets the six slot types as parameters, creates the page hidden and gives it
 * bounds. The tests then drive it through parameters, direct mouse calls or the canvas inside its
 * viewport, and read back component state, parameter values and recorded fills. A slot type
 * changed from outside reaches the canvas width after the message loop has run. The page is
 * released before the base teardown, because it was built on the processor's link and value tree.
 */
#include "../editor/controls/ControlTestSupport.h"
#include "RackPageTestSupport.h"
#include "RackTestSupport.h"
#include "ui/look/ControlProperties.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/rack/FXRackViewComponent.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using orvelin::test::runMessageLoopFor;
using VynUI::FXRackViewComponent;
using namespace VynDSP;

constexpr std::array<int, 6> allEmpty {FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY};
constexpr std::array<int, 6> allPlateau {FX_PLATEAU, FX_PLATEAU, FX_PLATEAU, FX_PLATEAU, FX_PLATEAU, FX_PLATEAU};

class RackViewTest : public RackPageTest
{
protected:
    void TearDown() override
    {
        page.reset();
        RackPageTest::TearDown();
    }

    // The page as the editor makes it: built hidden, then given the page area.
    void makePage(const std::array<int, 6>& types, int width = 1466, int height = 444)
    {
        // The types go in before the page is constructed, so it starts from them and the first
        // layout needs no posted refresh.
        setTypes(types);
        // The new page is complete before the assignment destroys the old one, so a test that
        // calls this twice has two pages on the same processor for a moment.
        page = std::make_unique<FXRackViewComponent>(processor->getEditorLink(), processor->getValueTreeState(),
                                                     editorLook);
        page->setBounds(0, 0, width, height);
    }

    // Hands the turn straight to the page at a point in the 40 px header, so the page's own
    // handler does the scrolling and not the viewport's. The other wheel fields stay zero.
    void wheel(float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        page->mouseWheelMove(mouseEventAt(*page, {700.0f, 20.0f}), details);
    }

    VynUI::DerurodLookAndFeel editorLook;
    std::unique_ptr<FXRackViewComponent> page;
};

TEST_F(RackViewTest, HeaderControlsAndViewportTakeTheirPlaces)
{
    set("FX_RACK_ON", 0.0f); // "Default" switches the rack on
    makePage(allEmpty);
    struct Row
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Row rows[] = {{&page->powerButton, {18, 8, 102, 24}},  {&page->lockButton, {124, 8, 24, 24}},
                        {&page->presetBar, {156, 8, 260, 24}},   {&page->saveButton, {424, 8, 82, 24}},
                        {&page->loadButton, {510, 8, 68, 24}},   {&page->rackOutLabel, {1246, 8, 62, 24}},
                        {&page->rackOutKnob, {1314, 6, 28, 28}}, {&page->softClipSwitch, {1354, 8, 96, 24}},
                        {&page->viewport, {0, 40, 1466, 404}}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.component->getBounds(), row.bounds) << row.component->getName();
        // isVisible reads the component's own flag, so it holds although the page around it is
        // still hidden.
        EXPECT_TRUE(row.component->isVisible());
    }
    EXPECT_EQ(page->saveButton.getButtonText(), "SAVE CHAIN");
    EXPECT_EQ(page->loadButton.getButtonText(), "LOAD...");
    EXPECT_EQ(page->rackOutLabel.getText(), "RACK OUT");
    EXPECT_EQ(page->rackOutKnob.getComponentID(), "master_vol");
    EXPECT_EQ(page->rackOutKnob.getProperties()[VynUI::ControlProperties::paramID].toString(), "FX_RACK_OUT_VOL");
    EXPECT_EQ(page->powerButton.getCaption(), "FX RACK (OFF)");
    EXPECT_EQ(page->viewport.getViewedComponent(), &page->canvas);

    // The header controls follow their parameters.
    set("FX_RACK_ON", 1.0f);
    set("FX_RACK_SOFTCLIP", 0.0f);
    set("FX_RACK_OUT_VOL", 3.0f);
    EXPECT_TRUE(page->powerButton.getToggleState());
    EXPECT_FALSE(page->softClipSwitch.getToggleState());
    EXPECT_DOUBLE_EQ(page->rackOutKnob.getValue(), 3.0);
}

// One unit of deltaY scrolls 120 px, clamped to canvas width less page width. For six PLATEAU that
// limit is 1654 - 1466 = 188: two turns of -1 give 120 and then 188 instead of 240, and two turns
// back give 68 and then 0. Six empty slots need 1114 px, so the canvas takes the page's 1466 and
// nothing scrolls.
TEST_F(RackViewTest, CanvasIsAsWideAsThePageOrItsContentAndTheWheelScrollsWithinIt)
{
    struct Row
    {
        const char* what;
        std::array<int, 6> types;
        int canvasWidth;
        std::vector<float> wheel; // deltaY of successive turns over the header
        std::vector<int> positions;
    };
    const Row rows[] = {
        {"six PLATEAU", allPlateau, 1654, {-1.0f, -1.0f, 1.0f, 1.0f, -0.5f}, {120, 188, 68, 0, 60}},
        {"six empty", allEmpty, 1466, {-1.0f, 1.0f}, {0, 0}},
    };
    for (const auto& row : rows)
    {
        makePage(row.types);
        EXPECT_EQ(page->getContentWidth(), row.types == allPlateau ? 1654 : 1114) << row.what;
        EXPECT_EQ(page->canvas.getBounds(), juce::Rectangle<int>(0, 0, row.canvasWidth, 404)) << row.what;
        for (size_t i = 0; i < row.wheel.size(); ++i)
        {
            wheel(row.wheel[i]);
            EXPECT_EQ(page->viewport.getViewPositionX(), row.positions[i]) << row.what << " turn " << i;
            // scrollX is the page's own record of the wheel position. It has to be stored after
            // clamping, or turning back from the end would first have to use up the excess.
            EXPECT_EQ(page->scrollX, row.positions[i]) << row.what << " turn " << i;
        }
    }

    // A new layout puts the view back where the wheel left it, not where the scroll bar did.
    makePage(allPlateau);
    wheel(-1.0f);
    page->viewport.setViewPosition(30, 0);
    // The height differs from before because setBounds calls resized, and with it the layout, when
    // the size changes. The view returns from 30 to the wheel's 120.
    page->setBounds(0, 0, 1466, 440);
    EXPECT_EQ(page->viewport.getViewPositionX(), 120);
    // While the wheel's position is 0 the view stays where it is.
    wheel(1.0f);
    page->viewport.setViewPosition(50, 0);
    page->setBounds(0, 0, 1466, 444);
    EXPECT_EQ(page->viewport.getViewPositionX(), 50);
}

TEST_F(RackViewTest, CanvasGrowsWithTheModulesChosenSoEverySlotStaysInReach)
{
    makePage(allEmpty);
    ASSERT_EQ(page->canvas.getWidth(), 1466);
    // Menu results are the type plus one, since a popup menu returns 0 when it is dismissed. Each
    // choice must widen the canvas at once, without the message loop.
    for (int slot = 0; slot < 5; ++slot)
        page->canvas.handleModuleMenuResult(slot, FX_PLATEAU + 1);
    EXPECT_EQ(page->canvas.getWidth(), 1564); // 16 + 5 x (265 + 4) + (175 + 4) + 24

    // A type changed from outside (a preset, the host) reaches the width with the posted refresh.
    setType(5, FX_PLATEAU);
    runMessageLoopFor(30);
    EXPECT_EQ(page->canvas.getWidth(), 1654);
    // Five units would be 600 px; the clamp stops at 1654 - 1466 = 188, which brings the right end
    // of the canvas into view.
    wheel(-5.0f);
    EXPECT_EQ(page->viewport.getViewPositionX(), 188);
    const auto last = page->canvas.getSlotBounds(5, 1654.0f, 404.0f);
    // The last slot starts at 16 + 5 x (267 + 4) = 1371 and is 267 wide, so it ends at 1638,
    // exactly the 16 px margin from the edge.
    EXPECT_LE(last.getRight(), 1654.0f - 16.0f);
}

TEST_F(RackViewTest, ClosingThePadlockLocksAndSwitchesTheRackOnOpeningOnlyUnlocks)
{
    makePage(allEmpty);
    // The page starts hidden; showing it here makes the later setVisible(false) a real change, so
    // hiding and showing again triggers the page's visibility handling.
    page->setVisible(true);
    set("FX_RACK_ON", 0.0f);
    ASSERT_FALSE(page->lockButton.getToggleState());

    click(page->lockButton, {12.0f, 12.0f});
    EXPECT_TRUE(processor->getEditorLink().fxRackLocked());
    EXPECT_EQ(get("FX_RACK_ON"), 1.0f);
    EXPECT_TRUE(page->powerButton.getToggleState());

    click(page->lockButton, {12.0f, 12.0f});
    EXPECT_FALSE(processor->getEditorLink().fxRackLocked());
    EXPECT_EQ(get("FX_RACK_ON"), 1.0f);

    // A lock restored while the page is hidden shows when it is shown again.
    page->setVisible(false);
    processor->getEditorLink().setFxRackLocked(true);
    // While hidden the button keeps its old state, so the lock is read again on showing and not
    // when it is set.
    EXPECT_FALSE(page->lockButton.getToggleState());
    page->setVisible(true);
    EXPECT_TRUE(page->lockButton.getToggleState());
    EXPECT_EQ(get("FX_RACK_ON"), 1.0f); // showing it reports nothing back
}

TEST_F(RackViewTest, DoubleClickOnRackOutReturnsItToUnity)
{
    makePage(allEmpty);
    set("FX_RACK_OUT_VOL", 2.0f);
    // The handler is called directly at the middle of the 28 px knob, and the parameter has to
    // follow the knob from 2 to 7.
    page->rackOutKnob.mouseDoubleClick(mouseEventAt(page->rackOutKnob, {14.0f, 14.0f}));
    EXPECT_FLOAT_EQ(get("FX_RACK_OUT_VOL"), 7.0f);
}

TEST_F(RackViewTest, HeaderIsPaintedWithItsGrilleEdgesAndScrews)
{
    makePage(allEmpty);
    juce::Image image(juce::Image::ARGB, 1466, 444, true);
    RackDrawRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        // Calling paint directly leaves out the child components, so the recorder holds just the
        // page's own drawing.
        page->paint(g);
    }
    EXPECT_EQ(recorder.fillsAt({0.0f, 0.0f, 1466.0f, 40.0f}).size(), 1u);
    // The lines lie at y = 2, 5, ... 38, which makes (38 - 2) / 3 + 1 = 13. Comparing the colour
    // keeps other fills of the same one-pixel row out of the count.
    int grille = 0;
    for (int y = 2; y <= 38; y += 3)
        for (const auto& f : recorder.fillsAt({0.0f, (float)y, 1466.0f, 1.0f}))
            grille += f.fill.colour == juce::Colours::white.withAlpha(0.025f) ? 1 : 0;
    EXPECT_EQ(grille, 13);
    EXPECT_EQ(recorder.fillsAt({0.0f, 39.0f, 1466.0f, 1.0f})[0].fill.colour, juce::Colour(0xff06070a));
    // The screws sit 6 px from either side. Each shadow is centred on y 21 and its head on y 20,
    // so the shadow shows one pixel lower.
    for (const float x : {6.0f, 1460.0f})
    {
        const auto shadow = recorder.fillsAt({x - 4.0f, 17.0f, 8.0f, 8.0f});
        ASSERT_EQ(shadow.size(), 1u) << x;
        EXPECT_EQ(shadow[0].fill.colour, juce::Colour(0xff0b0d11));
        const auto head = recorder.fillsAt({x - 3.5f, 16.5f, 7.0f, 7.0f});
        ASSERT_EQ(head.size(), 1u) << x;
        EXPECT_TRUE(head[0].fill.isGradient());
    }
}

TEST_F(RackViewTest, HidingThePageClosesItsMenus)
{
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "a popup menu needs a display (Xvfb is not installed)";
    makePage({FX_CHOW, FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY, FX_EMPTY});
    page->setVisible(true);
    auto* modals = juce::ModalComponentManager::getInstance();
    // Counts are compared with this baseline, so a modal component that was already open does not
    // upset the test.
    const int before = modals->getNumModalComponents();

    page->canvas.showModuleMenu(0);
    EXPECT_EQ(modals->getNumModalComponents(), before + 1);
    page->setVisible(false);
    // Dismissal is finished through the message loop, so the count is read after it has run.
    runMessageLoopFor(30);
    EXPECT_EQ(modals->getNumModalComponents(), before);
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), (float)FX_CHOW); // the dismissed menu changed nothing

    page->setVisible(true);
    page->canvas.showModuleSelectorMenu(1);
    EXPECT_EQ(modals->getNumModalComponents(), before + 1);
    page.reset(); // a menu outliving its canvas is closed with it and does nothing
    runMessageLoopFor(30);
    EXPECT_EQ(modals->getNumModalComponents(), before);
    EXPECT_EQ(get("FX_SLOT_1_TYPE"), (float)FX_EMPTY);
}

} // namespace
