#include "ui/editor/controls/ElegantComboBox.h"

#include "ui/look/DerurodLookAndFeel.h"

ElegantComboBox::ElegantComboBox()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // The box's label is a child that takes the mouse itself; listening to the children too keeps
    // the box lit while the mouse is over its text.
    addMouseListener(&childHoverListener, true);
    setJustificationType(juce::Justification::centredLeft);
    setColour(juce::ComboBox::textColourId, juce::Colours::white);
    setColour(juce::ComboBox::arrowColourId, juce::Colours::white);
}

ElegantComboBox::~ElegantComboBox()
{
    removeMouseListener(&childHoverListener);
}

// The box's own events reach its overrides directly; only those of its children are handed on.
void ElegantComboBox::ChildHoverListener::mouseMove(const juce::MouseEvent& e)
{
    if (e.eventComponent != &box)
        box.mouseMove(e);
}

void ElegantComboBox::ChildHoverListener::mouseEnter(const juce::MouseEvent& e)
{
    if (e.eventComponent != &box)
        box.mouseEnter(e);
}

void ElegantComboBox::ChildHoverListener::mouseExit(const juce::MouseEvent& e)
{
    if (e.eventComponent != &box)
        box.mouseExit(e);
}

// The base class rebuilds its label on every colour change, and a hover change can come from an
// event the label itself is delivering: the label is recoloured in place instead.
void ElegantComboBox::colourChanged()
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            label->setColour(juce::Label::textColourId, findColour(juce::ComboBox::textColourId));
    repaint();
}

void ElegantComboBox::setHovered(bool shouldBeHovered)
{
    hovered = shouldBeHovered;
    const auto colour = hovered ? juce::Colour(VynUI::DerurodLookAndFeel::accent) : juce::Colours::white;
    setColour(juce::ComboBox::textColourId, colour);
    setColour(juce::ComboBox::arrowColourId, colour);
    repaint();
}

// Judged from the event itself: the label is a child inside the box's bounds, and a position the
// event carries is the same for a real and a synthesised event.
bool ElegantComboBox::isOverBoxOrChild(const juce::MouseEvent& e)
{
    return getLocalBounds().contains(e.getEventRelativeTo(this).getPosition());
}

void ElegantComboBox::mouseMove(const juce::MouseEvent& e)
{
    const bool over = isOverBoxOrChild(e);
    if (over != hovered)
        setHovered(over);
}

void ElegantComboBox::mouseEnter(const juce::MouseEvent&)
{
    if (!hovered)
        setHovered(true);
}

void ElegantComboBox::mouseExit(const juce::MouseEvent& e)
{
    // Leaving the box for its own label is not leaving the box.
    if (!hovered || isOverBoxOrChild(e))
        return;
    setHovered(false);
}
