/*
 * Checks the hover highlight of ElegantComboBox: text and arrow colours turn amber together and
 * return to white together, and a repaint is requested only when the hover state changes. The
 * label is a child component, so moving onto it makes the box receive an exit although the mouse
 * is still inside; the tests send such events by hand.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/ElegantComboBox.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class ElegantComboBoxTest : public ControlTest
{
};

TEST_F(ElegantComboBoxTest, AmberWhileTheMouseIsOverTheBoxOrItsLabel)
{
    const juce::Colour amber(0xfff59e0b);
    ElegantComboBox box;
    box.setBounds(0, 0, 120, 22);
    box.addItem("POLY", 1);
    auto* label = box.getChildComponent(0);
    ASSERT_NE(label, nullptr);
    auto& repaints = RepaintCounter::attach(box);
    const auto colours = [&] {
        return std::pair {box.findColour(juce::ComboBox::textColourId), box.findColour(juce::ComboBox::arrowColourId)};
    };
    EXPECT_EQ(colours(), std::pair(juce::Colour(juce::Colours::white), juce::Colour(juce::Colours::white)));

    box.mouseEnter(mouseEventAt(box, {100.0f, 11.0f}));
    EXPECT_EQ(colours(), std::pair(amber, amber));
    const int lit = repaints.count;
    EXPECT_GE(lit, 1);

    // Hover unchanged: no repaint, also for a move reported by the label.
    box.mouseMove(mouseEventAt(box, {105.0f, 11.0f}));
    box.mouseEnter(mouseEventAt(box, {105.0f, 11.0f}));
    // The event names the label as its component, with a position in the label's own coordinates.
    box.mouseMove(mouseEventAt(*label, {5.0f, 5.0f}));
    EXPECT_EQ(repaints.count, lit);

    // The box's exit as the mouse goes onto its own label keeps it lit.
    box.mouseExit(mouseEventAt(*label, {5.0f, 5.0f}));
    EXPECT_EQ(colours(), std::pair(amber, amber));
    EXPECT_TRUE(box.isHovered());

    // At y = 40 the mouse is below the 22 pixel high box, so this exit is a real one.
    box.mouseExit(mouseEventAt(box, {60.0f, 40.0f}));
    EXPECT_EQ(colours(), std::pair(juce::Colour(juce::Colours::white), juce::Colour(juce::Colours::white)));
    EXPECT_FALSE(box.isHovered());
    EXPECT_GT(repaints.count, lit);
    const int left = repaints.count;
    // A second exit finds the hover already off and must not ask for another repaint.
    box.mouseExit(mouseEventAt(box, {60.0f, 40.0f}));
    EXPECT_EQ(repaints.count, left);
    RepaintCounter::detach(box);
}

} // namespace
