/*
 * Draws a labelled power switch whose frame, LED and caption all follow the toggle state. The
 * button base class flips that state on a click, and each paint reads it again, so no copy of it
 * is kept here. The label is fixed at construction and only its suffix changes.
 */
#include "ui/editor/controls/MasterPowerButton.h"

namespace VynUI
{

MasterPowerButton::MasterPowerButton(const juce::String& labelText, const juce::String& tooltip) : label(labelText)
{
    setClickingTogglesState(true);
    if (tooltip.isNotEmpty())
        setTooltip(tooltip);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

MasterPowerButton::~MasterPowerButton() = default;

juce::String MasterPowerButton::getCaption() const
{
    return label + (getToggleState() ? " (ON)" : " (OFF)");
}

void MasterPowerButton::paint(juce::Graphics& g)
{
    const auto body = getLocalBounds().toFloat().reduced(1.0f);
    const juce::Point<float> led(body.getX() + 9.5f, body.getCentreY());
    // Fills a circle centred on the LED, shifted down by dy. Calls must go from the largest
    // diameter to the smallest, since each disc covers the one before; the negative dy lifts the
    // white glint slightly.
    const auto disc = [&](float diameter, juce::Colour colour, float dy = 0.0f)
    {
        g.setColour(colour);
        g.fillEllipse(led.x - diameter / 2.0f, led.y + dy - diameter / 2.0f, diameter, diameter);
    };
    const auto fillBody = [&](juce::uint32 top, juce::uint32 bottom)
    {
        g.setGradientFill(
            juce::ColourGradient::vertical(juce::Colour(top), body.getY(), juce::Colour(bottom), body.getBottom()));
        g.fillRoundedRectangle(body, 3.5f);
    };

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(body.translated(0.0f, 1.0f), 3.5f);

    if (getToggleState())
    {
        fillBody(0xff2a2012, 0xff140e06);
        g.setColour(juce::Colour(0xffff9800));
        g.drawRoundedRectangle(body, 3.5f, 1.2f);
        disc(10.0f, juce::Colour(0xffff9800).withAlpha(0.4f));
        disc(6.0f, juce::Colour(0xffff9800));
        disc(2.0f, juce::Colours::white, -0.2f);
    }
    else
    {
        // The glow ring is stroked before the body is filled, so the body's own fill and outline
        // stay on top of it.
        g.setColour(juce::Colour(0xffff1744).withAlpha(0.2f));
        g.drawRoundedRectangle(body.expanded(1.2f), 4.5f, 2.2f);
        fillBody(0xff2d0d14, 0xff140407);
        g.setColour(juce::Colour(0xffff2638));
        g.drawRoundedRectangle(body, 3.5f, 1.3f);
        disc(13.0f, juce::Colour(0xffff1e36).withAlpha(0.25f));
        disc(9.0f, juce::Colour(0xffff1e36).withAlpha(0.55f));
        disc(5.6f, juce::Colour(0xffff2d40));
        disc(2.0f, juce::Colours::white.withAlpha(0.95f), -0.2f);
    }

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(8.8f, juce::Font::bold));
    // The widest LED disc, 13 across, reaches 16 pixels into the body. Trimming 18 keeps the
    // caption clear of it in either state, so the text box does not move when toggled.
    g.drawText(getCaption(), body.withTrimmedLeft(18.0f), juce::Justification::centred, true);
}

} // namespace VynUI
