#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The glyphs that the capsule bars of the sequencer and rack pages and the front panel's preset
// bar share, so the three headers read as one family. Positions are fixed pixels from the bar's
// left edge (the glyphs sit in the bar's first 62 px) or from its right edge (the step arrows);
// `cy` is the bar's vertical centre.
namespace VynUI::HeaderGlyphs
{
// Three upright strokes and one leaning one: a shelf of books, the "browse" sign.
void drawBrowseGlyph(juce::Graphics&, float cy, juce::Colour);

// The closed outline of the favourite heart, centred on x 47.
juce::Path makeHeartPath(float cy);

// A favourite is filled amber with a light rim; otherwise only the outline is stroked in `outline`.
void drawHeart(juce::Graphics&, float cy, bool favourite, juce::Colour outline);

// Up triangle (previous) centred on x width - 30, down triangle (next) on x width - 14.
void drawStepTriangles(juce::Graphics&, float width, float cy, juce::Colour previous, juce::Colour next);
} // namespace VynUI::HeaderGlyphs
