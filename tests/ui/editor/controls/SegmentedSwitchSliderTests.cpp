/*
 * Drives a slider that turns into a row of labelled steps when its properties hold several labels
 * and its style is horizontal. Mouse events go straight to its handlers, and the tests read back
 * the value, the notifications and the hovered step, which is published as a component property
 * for painting code to read. The last test runs the same gesture on a stock juce::Slider to show
 * that nothing changes when there are no steps.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/SegmentedSwitchSlider.h"
#include "ui/look/ControlProperties.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
namespace props = VynUI::ControlProperties;

class SegmentedSwitchSliderTest : public ControlTest
{
};

// Gives both slider types the same geometry. An empty list leaves the labels property unset
// instead of storing an empty array.
void setUp(juce::Slider& slider, const juce::StringArray& labels, juce::Slider::SliderStyle style)
{
    slider.setSliderStyle(style);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Starting at 2 keeps step numbers and values apart: step 1 must give 3, so an index passed
    // off as a value is noticed.
    slider.setRange(2.0, 5.0, 1.0);
    slider.setBounds(0, 0, 90, 20);
    if (!labels.isEmpty())
    {
        juce::Array<juce::var> names;
        for (const auto& l : labels)
            names.add(l);
        slider.getProperties().set(props::labels, names);
    }
}

TEST_F(SegmentedSwitchSliderTest, ClicksSelectTheStepUnderTheMouse)
{
    struct Row
    {
        float x;
        int step;
    };
    // Three labels over 90 px make steps 30 px wide, so 29.9 is step 0 and 30.0 is step 1.
    // Positions past the ends are clamped: 90 gives step 2 and -5 gives step 0.
    const Row rows[] = {{0.0f, 0}, {29.9f, 0}, {30.0f, 1}, {59.9f, 1}, {60.0f, 2}, {89.9f, 2}, {90.0f, 2}, {-5.0f, 0}};
    for (const auto& row : rows)
    {
        SegmentedSwitchSlider slider;
        setUp(slider, {"SAW", "SQR", "TRI"}, juce::Slider::LinearHorizontal);
        // The value starts on step 2, so the rows that press step 2 change nothing and must notify
        // nobody.
        slider.setValue(4.0, juce::dontSendNotification);
        int notified = 0;
        slider.onValueChange = [&] { ++notified; };
        slider.mouseDown(mouseEventAt(slider, {row.x, 10.0f}, leftButton()));
        EXPECT_EQ(slider.getValue(), 2.0 + row.step) << row.x;
        EXPECT_EQ(notified, row.step + 2.0 == 4.0 ? 0 : 1) << "told at once, only of a change; x " << row.x;
        // Released only after the checks, so the value and its notification must have come from
        // the press alone.
        slider.mouseUp(mouseEventAt(slider, {row.x, 10.0f}));
    }

    // A drag selects too.
    SegmentedSwitchSlider slider;
    setUp(slider, {"SAW", "SQR", "TRI"}, juce::Slider::LinearHorizontal);
    slider.mouseDown(mouseEventAt(slider, {5.0f, 10.0f}, leftButton()));
    slider.mouseDrag(mouseEventAt(slider, {70.0f, 10.0f}, leftButton()));
    // x = 70 lies in the third 30 px step, hence 2 + 2.
    EXPECT_EQ(slider.getValue(), 4.0);
}

TEST_F(SegmentedSwitchSliderTest, HoveredStepFollowsTheMouseAndIsWrittenOnlyOnChange)
{
    SegmentedSwitchSlider slider;
    setUp(slider, {"SAW", "SQR", "TRI"}, juce::Slider::LinearHorizontal);
    auto& repaints = RepaintCounter::attach(slider);
    // The fallback of -99 tells a property that was never written from -1, which means no step is
    // hovered.
    const auto published = [&] { return slider.getProperties().getWithDefault(props::hoveredStep, -99); };

    slider.mouseEnter(mouseEventAt(slider, {10.0f, 10.0f}));
    EXPECT_EQ(slider.getHoveredStep(), 0);
    EXPECT_EQ(static_cast<int>(published()), 0);
    slider.mouseMove(mouseEventAt(slider, {45.0f, 10.0f}));
    EXPECT_EQ(static_cast<int>(published()), 1);

    // Moving within the step neither rewrites the property nor repaints.
    slider.getProperties().set(props::hoveredStep, 7);
    const int before = repaints.count;
    // 55 is still in step 1. The planted 7 is no real step, so a needless write would show by
    // replacing it with 1.
    slider.mouseMove(mouseEventAt(slider, {55.0f, 10.0f}));
    EXPECT_EQ(static_cast<int>(published()), 7);
    EXPECT_EQ(repaints.count, before);

    slider.mouseExit(mouseEventAt(slider, {100.0f, 10.0f}));
    EXPECT_EQ(slider.getHoveredStep(), -1);
    EXPECT_EQ(static_cast<int>(published()), -1);
    RepaintCounter::detach(slider);
}

TEST_F(SegmentedSwitchSliderTest, WithoutStepsItIsAPlainSlider)
{
    struct Row
    {
        juce::StringArray labels;
        juce::Slider::SliderStyle style;
    };
    // Each row rules out steps in its own way: a single label, no labels at all, or a vertical
    // style despite three labels.
    const Row rows[] = {
        {{"ONE"}, juce::Slider::LinearHorizontal},
        {{}, juce::Slider::LinearHorizontal},
        {{"SAW", "SQR", "TRI"}, juce::Slider::LinearVertical},
    };
    for (const auto& row : rows)
    {
        SegmentedSwitchSlider slider;
        juce::Slider plain;
        setUp(slider, row.labels, row.style);
        setUp(plain, row.labels, row.style);
        for (juce::Slider* s : {static_cast<juce::Slider*>(&slider), &plain})
        {
            s->setVisible(true);
            s->setValue(4.0, juce::dontSendNotification);
            s->mouseEnter(mouseEventAt(*s, {3.0f, 3.0f}));
            s->mouseDown(mouseEventAt(*s, {3.0f, 3.0f}, leftButton()));
            s->mouseDrag(mouseEventAt(*s, {80.0f, 17.0f}, leftButton()));
            s->mouseUp(mouseEventAt(*s, {80.0f, 17.0f}));
        }
        // The stock slider supplies the expected value, so the test holds whatever JUCE makes of
        // this drag.
        EXPECT_EQ(slider.getValue(), plain.getValue()) << row.labels.joinIntoString(",");
        EXPECT_EQ(slider.getHoveredStep(), -1);
        EXPECT_FALSE(slider.getProperties().contains(props::hoveredStep));
    }
}

} // namespace
