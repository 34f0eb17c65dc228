/*
 * Paints the preset browser's three buttons with plain vector drawing, picking colours from the
 * highlighted and down flags JUCE passes to paintButton. Nothing is kept between paints, so each
 * look follows from the current bounds and those flags alone. The two cross buttons share one
 * stroking helper and differ in size, joint and backing shape.
 */
#include "ui/presets/PresetBrowserButtons.h"

#include "ui/look/DerurodLookAndFeel.h"

namespace VynUI
{
namespace
{
// The cross is two separate sub-paths, so no stroke joins the end of one arm to the start of the
// other. reach is half the side of the square it spans: 4.5 gives a cross 9 pixels wide before the
// thickness of the stroke.
void strokeCross(juce::Graphics& g, juce::Point<float> centre, float reach, float thickness, juce::Colour colour,
                 juce::PathStrokeType::JointStyle joint)
{
    juce::Path cross;
    cross.startNewSubPath(centre.x - reach, centre.y - reach);
    cross.lineTo(centre.x + reach, centre.y + reach);
    cross.startNewSubPath(centre.x + reach, centre.y - reach);
    cross.lineTo(centre.x - reach, centre.y + reach);
    g.setColour(colour);
    g.strokePath(cross, juce::PathStrokeType(thickness, joint, juce::PathStrokeType::rounded));
}
} // namespace

void LuminousOrangeActionButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The inset leaves room for the glow, which must be filled before the body that covers its
    // middle. At rest the glow grows by the same 1.5 pixels and so reaches exactly to the button's
    // edge.
    const auto r = getLocalBounds().toFloat().reduced(1.5f);

    if (highlighted)
    {
        g.setColour(juce::Colour(0xffff9900).withAlpha(0.4f));
        g.fillRoundedRectangle(r.expanded(2.5f), 6.5f);
    }
    else
    {
        g.setColour(juce::Colour(0xffff8800).withAlpha(0.24f));
        g.fillRoundedRectangle(r.expanded(1.5f), 5.5f);
    }

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(r.translated(0.0f, 1.5f), 4.5f);

    // JUCE reports a pressed button as highlighted too, so down has to be tested first or the
    // pressed shades would not show.
    const auto top = juce::Colour(down ? 0xffd95300 : highlighted ? 0xffff981a : 0xffff7700);
    const auto bottom = juce::Colour(down ? 0xffb83800 : highlighted ? 0xffea4c00 : 0xffcc3a00);
    g.setGradientFill(juce::ColourGradient::vertical(top, r.getY(), bottom, r.getBottom()));
    g.fillRoundedRectangle(r, 4.5f);

    g.setColour(juce::Colours::white.withAlpha(down ? 0.18f : 0.45f));
    g.drawLine(r.getX() + 3.0f, r.getY() + 1.0f, r.getRight() - 3.0f, r.getY() + 1.0f, 1.0f);

    g.setColour(juce::Colour(highlighted ? 0xffffe600 : down ? 0xffffab00 : 0xffffc107));
    g.drawRoundedRectangle(r.reduced(0.5f), 4.5f, 1.2f);

    auto textArea = r.toNearestInt();
    if (down)
        textArea.translate(0, 1);
    g.setFont(juce::Font(11.5f, juce::Font::bold));
    g.setColour(juce::Colour(0x99000000));
    g.drawFittedText(getButtonText(), textArea.translated(0, 1), juce::Justification::centred, 1);
    g.setColour(juce::Colours::white);
    g.drawFittedText(getButtonText(), textArea, juce::Justification::centred, 1);
}

void CloseCrossButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat().reduced(1.0f);
    const juce::Colour accent(DerurodLookAndFeel::accent);
    g.setColour(juce::Colour(down ? 0xff161922 : highlighted ? 0xff2a303e : 0xff1c202a));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(highlighted ? accent : juce::Colour(0xff353b47));
    g.drawRoundedRectangle(r, 4.0f, 1.0f);
    strokeCross(g, r.getCentre(), 4.5f, 2.0f, highlighted ? accent : juce::Colours::white,
                juce::PathStrokeType::mitered);
}

void ClearSearchCrossButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    if (highlighted)
    {
        g.setColour(juce::Colour(0xff2a303e));
        const auto inner = bounds.reduced(2.0f);
        // The smaller side keeps the backing a circle in an oblong button: 22 by 24 gives an inner
        // 18 by 20 and a diameter of 18.
        const float d = juce::jmin(inner.getWidth(), inner.getHeight());
        g.fillEllipse(inner.withSizeKeepingCentre(d, d));
    }
    strokeCross(g, bounds.getCentre(), 3.5f, 1.5f,
                highlighted ? juce::Colour(DerurodLookAndFeel::accent) : juce::Colour(0xff94a3b8),
                juce::PathStrokeType::curved);
}

} // namespace VynUI
