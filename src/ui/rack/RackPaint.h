#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

// Drawing steps the rack's looks and widgets share.
namespace VynUI::RackPaint
{

// `r` inset by `inset` on every side; a box too small for that shrinks to nothing rather than
// turning inside out.
inline juce::Rectangle<float> inset(juce::Rectangle<float> r, float inset)
{
    return {r.getX() + inset, r.getY() + inset, std::max(0.0f, r.getWidth() - 2.0f * inset),
            std::max(0.0f, r.getHeight() - 2.0f * inset)};
}

// A rounded box filled from `top` at its top edge to `bottom` at its bottom edge.
inline void fillVertical(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom,
                         float corner)
{
    g.setGradientFill(juce::ColourGradient(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
}

} // namespace VynUI::RackPaint
