/*
 * Three rack buttons that paint themselves with fixed colours and pixel sizes. The options and add
 * buttons change with the hover flag passed to paintButton, while the mode button changes only
 * with its toggle state, which its owner has to set. None of them handles a click here.
 */
#include "ui/rack/RackSlotButtons.h"

#include "ui/rack/RackPaint.h"

#include <algorithm>

namespace VynUI
{
using juce::Colour;
using RackPaint::fillVertical;

// The name is never painted, so the tooltip is the only text that explains the arrow.
ModuleOptionsButton::ModuleOptionsButton() : juce::Button("options")
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip("Module options menu (Replace, Remove...)");
}

// The pressed flag is ignored, so a press has no look of its own.
void ModuleOptionsButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour(juce::Colours::white.withAlpha(0.15f));
        g.fillRoundedRectangle(bounds, 3.0f);
    }

    const auto c = bounds.getCentre();
    juce::Path arrow;
    // A downward triangle 7 pixels wide and 5 high, placed around the centre; it keeps that size
    // whatever the button's bounds.
    arrow.addTriangle(c.x - 3.5f, c.y - 2.0f, c.x + 3.5f, c.y - 2.0f, c.x, c.y + 3.0f);
    g.setColour(shouldDrawButtonAsHighlighted ? juce::Colours::white : Colour(0xff9ea5b4));
    g.fillPath(arrow);
}

EmptySlotAddButton::EmptySlotAddButton() : juce::Button("add_module")
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip("Click to choose and add an effect to this slot");
}

void EmptySlotAddButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    constexpr float corner = 6.0f;
    const bool hot = shouldDrawButtonAsHighlighted;
    // The 1 pixel inset leaves room for the outer half of the 1.2 pixel outline, which would
    // otherwise be clipped at the button's edge.
    const auto r = RackPaint::inset(getLocalBounds().toFloat(), 1.0f);

    g.setColour(Colour(hot ? 0xff222a36 : 0xff181b22));
    g.fillRoundedRectangle(r, corner);

    juce::Path outline, dashes;
    outline.addRoundedRectangle(r, corner);
    // Dash and gap lengths in pixels; the count passed below must match this array and be even.
    // The result is a shape to fill, not a line to stroke.
    const float pattern[] = {4.0f, 3.0f};
    juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createDashedStroke(dashes, outline, pattern, 2);
    g.setColour(Colour(hot ? 0xff00e676 : 0xff434c5e));
    g.fillPath(dashes);

    const float cy = r.getCentreY();
    g.setColour(Colour(hot ? 0xff00e676 : 0xff70e0a5));
    g.setFont(juce::Font(16.0f, juce::Font::bold));
    // The plus sits above the middle and the label below it. In a button 40 high the boxes span 1
    // to 18 and 24 to 39; the max and min keep them from leaving the frame when it is very low.
    g.drawText("+", r.withBottom(std::max(r.getY(), cy - 2.0f)), juce::Justification::centredBottom, true);

    g.setColour(hot ? juce::Colours::white : Colour(0xffbac3d2));
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    g.drawText("ADD MODULE", r.withTop(std::min(r.getBottom(), cy + 4.0f)), juce::Justification::centredTop, true);
}

DimensionModeButton::DimensionModeButton(const juce::String& text) : juce::Button(text)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// Hover and press are both ignored, so a highlight can't be mistaken for the selected mode.
void DimensionModeButton::paintButton(juce::Graphics& g, bool, bool)
{
    constexpr float corner = 2.5f;
    const auto r = RackPaint::inset(getLocalBounds().toFloat(), 0.5f);
    const bool selected = getToggleState();

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    // Painted before the face, so only the lower edge of the shadow shows.
    g.fillRoundedRectangle(r.translated(0.0f, 1.0f), corner);

    if (selected)
        fillVertical(g, r, Colour(0xff00e676), Colour(0xff00a854), corner);
    else
        fillVertical(g, r, Colour(0xff2d313a), Colour(0xff181a1f), corner);

    g.setColour(Colour(selected ? 0xffb9f6ca : 0xff3f4552));
    g.drawRoundedRectangle(r, corner, selected ? 1.2f : 0.9f);

    g.setColour(Colour(selected ? 0xff0a1a10 : 0xff9ea5b2));
    g.setFont(juce::Font(9.0f, juce::Font::bold));
    g.drawText(getButtonText(), r, juce::Justification::centred, true);
}

} // namespace VynUI
