/*
 * Replaces a slider's relative dragging with direct selection whenever it has steps. Each mouse
 * event is mapped to a step index, which drives two things: the hover marker, published as a
 * component property, and, on press or drag, the slider's value. An index of -1 means there are no
 * steps, and the press or drag then goes to juce::Slider unchanged.
 */
#include "ui/editor/controls/SegmentedSwitchSlider.h"

#include "ui/look/ControlProperties.h"

namespace props = VynUI::ControlProperties;

SegmentedSwitchSlider::SegmentedSwitchSlider() = default;

SegmentedSwitchSlider::~SegmentedSwitchSlider() = default;

int SegmentedSwitchSlider::stepAt(const juce::MouseEvent& e) const
{
    if (!isHorizontal() || getWidth() <= 0)
        return -1;
    const auto* labels = getProperties().getVarPointer(props::labels);
    if (labels == nullptr || !labels->isArray() || labels->size() < 2)
        return -1;
    const int n = labels->size();
    // For a 200-wide slider with four labels a step is 50 wide: x = 120 gives 2.4 and so step 2,
    // while x = 260 gives 5.2 and is held at step 3.
    const double stepWidth = static_cast<double>(getWidth()) / n;
    // Left of the slider is the first step, at or beyond its right edge the last.
    const double position = e.getEventRelativeTo(const_cast<SegmentedSwitchSlider*>(this)).position.x / stepWidth;
    // Written as a negated comparison so that a NaN position also ends at step 0 and never reaches
    // the cast to int.
    if (!(position > 0.0))
        return 0;
    return static_cast<int>(juce::jmin(position, static_cast<double>(n - 1)));
}

void SegmentedSwitchSlider::updateHover(const juce::MouseEvent& e)
{
    setHoveredStep(stepAt(e));
}

void SegmentedSwitchSlider::setHoveredStep(int step)
{
    // Mouse moves within one step stop here, without a property change or repaint.
    if (step == hoveredStep)
        return;
    hoveredStep = step;
    getProperties().set(props::hoveredStep, step);
    repaint();
}

bool SegmentedSwitchSlider::updateFromMouse(const juce::MouseEvent& e)
{
    // With a minimum of 1, step 2 sets the value 3.
    const int step = stepAt(e);
    if (step < 0)
        return false;
    // Steps map onto consecutive whole values from the minimum, whatever the range.
    setValue(getMinimum() + step, juce::sendNotificationSync);
    return true;
}

void SegmentedSwitchSlider::mouseMove(const juce::MouseEvent& e)
{
    updateHover(e);
    juce::Slider::mouseMove(e);
}

void SegmentedSwitchSlider::mouseEnter(const juce::MouseEvent& e)
{
    updateHover(e);
    juce::Slider::mouseEnter(e);
}

void SegmentedSwitchSlider::mouseExit(const juce::MouseEvent& e)
{
    setHoveredStep(-1);
    juce::Slider::mouseExit(e);
}

void SegmentedSwitchSlider::mouseDown(const juce::MouseEvent& e)
{
    updateHover(e);
    // The base class sees the press only when no step was selected; otherwise its own drag
    // handling would also act on the value.
    if (!updateFromMouse(e))
        juce::Slider::mouseDown(e);
}

void SegmentedSwitchSlider::mouseDrag(const juce::MouseEvent& e)
{
    updateHover(e);
    if (!updateFromMouse(e))
        juce::Slider::mouseDrag(e);
}

void SegmentedSwitchSlider::mouseUp(const juce::MouseEvent& e)
{
    updateHover(e);
    juce::Slider::mouseUp(e);
}
