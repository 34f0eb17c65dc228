/*
 * Draws the dice button entirely by hand: a dark gradient plate, two thin frames, a small die and
 * the caption. Nothing is kept between repaints; the look follows only from the hover and pressed
 * flags that JUCE passes in.
 */
#include "ui/editor/controls/MutateButton.h"

#include "ui/look/DerurodLookAndFeel.h"

MutateButton::MutateButton() : juce::Button("MutateButton")
{
    setTooltip("Dice: Intelligently randomizes & morphs synth & effects for instant musical inspiration");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

MutateButton::~MutateButton() = default;

void MutateButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat().reduced(0.5f);
    const bool lit = highlighted || down;
    const auto ink = lit ? juce::Colour(VynUI::DerurodLookAndFeel::accent) : juce::Colours::white;

    g.setGradientFill(down ? juce::ColourGradient::vertical(juce::Colour(0xff101115), juce::Colour(0xff0b0c0f), r)
                           : juce::ColourGradient::vertical(juce::Colour(0xff16181d), juce::Colour(0xff111216), r));
    g.fillRect(r);
    g.setColour(juce::Colour(lit ? 0xff3a404e : 0xff252932));
    g.drawRect(r, 1.0f);
    g.setColour(juce::Colour(0xff303642).withAlpha(0.4f));
    g.drawRect(r.reduced(0.7f), 0.7f);

    // The die shows its three face.
    const juce::Rectangle<float> die(r.getX() + 8.0f, r.getCentreY() - 5.5f, 11.0f, 11.0f);
    g.setColour(ink);
    g.drawRoundedRectangle(die, 2.0f, 1.2f);
    // Each pip is 1.8 across, so these offsets put the pip centres at 3.2, 5.5 and 7.8 along the
    // die's diagonal; the middle one falls exactly on the centre of the 11-pixel die.
    for (const float offset : {2.3f, 4.6f, 6.9f})
        g.fillEllipse(die.getX() + offset, die.getY() + offset, 1.8f, 1.8f);

    g.setFont(juce::Font(11.0f, juce::Font::bold));
    // The die ends 19 pixels from the plate's left edge, so trimming 20 keeps the centred caption
    // clear of it.
    g.drawText("DICE", r.withTrimmedLeft(20.0f), juce::Justification::centred, false);
}
