/*
 * Draws the header icons as vector paths at fixed horizontal places, taking the vertical centre
 * and colours from the caller. No state is kept between calls, but each one leaves its last colour
 * set in the graphics context.
 */
#include "ui/editor/controls/HeaderGlyphs.h"

#include "ui/look/DerurodLookAndFeel.h"

namespace VynUI::HeaderGlyphs
{

void drawBrowseGlyph(juce::Graphics& g, float cy, juce::Colour colour)
{
    const juce::PathStrokeType stroke(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path glyph;
    for (const float x : {9.0f, 13.0f, 17.0f})
    {
        glyph.startNewSubPath(x, cy - 6.0f);
        glyph.lineTo(x, cy + 6.0f);
    }
    glyph.startNewSubPath(20.5f, cy - 6.0f);
    glyph.lineTo(24.5f, cy + 6.0f);
    g.setColour(colour);
    g.strokePath(glyph, stroke);
}

// Starts at the bottom tip, climbs the left side to the notch at cy - 1.82 and returns down the
// right. The control points mirror each other about x 47 (38.68 and 55.32 are both 8.32 away), so
// move them in pairs.
juce::Path makeHeartPath(float cy)
{
    juce::Path heart;
    heart.startNewSubPath(47.0f, cy + 5.98f);
    heart.cubicTo(38.68f, cy + 1.56f, 39.72f, cy - 5.2f, 47.0f, cy - 1.82f);
    heart.cubicTo(54.28f, cy - 5.2f, 55.32f, cy + 1.56f, 47.0f, cy + 5.98f);
    heart.closeSubPath();
    return heart;
}

void drawHeart(juce::Graphics& g, float cy, bool favourite, juce::Colour outline)
{
    const auto heart = makeHeartPath(cy);
    if (favourite)
    {
        g.setColour(juce::Colour(DerurodLookAndFeel::accent));
        g.fillPath(heart);
        g.setColour(juce::Colour(0xfffbbf24));
        g.strokePath(heart, juce::PathStrokeType(1.2f));
        return;
    }
    g.setColour(outline);
    g.strokePath(heart, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawStepTriangles(juce::Graphics& g, float width, float cy, juce::Colour previous, juce::Colour next)
{
    juce::Path up;
    // At width 200 this spans x 166.6 to 173.4, inside the bar's previous zone of 156 to 178.
    up.addTriangle(width - 30.0f, cy - 2.9f, width - 26.6f, cy + 2.9f, width - 33.4f, cy + 2.9f);
    g.setColour(previous);
    g.fillPath(up);

    juce::Path down;
    down.addTriangle(width - 14.0f, cy + 2.9f, width - 10.6f, cy - 2.9f, width - 17.4f, cy - 2.9f);
    g.setColour(next);
    g.fillPath(down);
}

} // namespace VynUI::HeaderGlyphs
