/*
 * Draws the strip that tells the user a parameter is being learned. The text drives it: an empty
 * text hides it, a new one shows it, and a popup click is handed to the owner's callback.
 */
#include "ui/editor/LearningBanner.h"

namespace VynUI
{

LearningBanner::LearningBanner()
{
    setOpaque(false);
    setVisible(false);
}

juce::Rectangle<int> LearningBanner::boxFor(juce::Rectangle<int> b) noexcept
{
    // An editor 1560 wide and 720 high gives a box at 120, 3 of 1320 by 26.
    return {b.getX() + 120, b.getY() + 3, juce::jmax(b.getWidth() - 240, 0),
            juce::jmax(juce::jmin(b.getHeight(), 32) - 6, 0)};
}

void LearningBanner::show(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    setVisible(text.isNotEmpty());
    repaint();
}

void LearningBanner::paint(juce::Graphics& g)
{
    const auto box = getLocalBounds().reduced(outlineRoom).toFloat();
    g.setColour(juce::Colour(0xff121318).withAlpha(0.92f));
    g.fillRoundedRectangle(box, 6.0f);
    g.setColour(juce::Colour(0xfff59e0b));
    g.drawRoundedRectangle(box, 6.0f, 1.5f);
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    g.drawText(text, box, juce::Justification::centred, false);
}

void LearningBanner::mouseDown(const juce::MouseEvent& e)
{
    // Any other click is taken and does nothing.
    if (e.mods.isPopupMenu() && onCancel)
        onCancel();
}

} // namespace VynUI
