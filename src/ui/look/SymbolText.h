#pragma once

#include <juce_graphics/juce_graphics.h>

namespace VynUI::SymbolText
{

// The editor's text with the symbols its typefaces lack (the small down triangle U+25BE, the
// centring sign U+2316 and the cross U+2715) drawn as paths, so no text anywhere falls back to a
// missing-glyph box. Every other character is drawn by the font.

// Whether `c` is drawn as a path rather than taken from the font.
bool isPathSymbol(juce::juce_wchar c) noexcept;
bool containsPathSymbol(const juce::String& text) noexcept;

// The symbol's outline for `font`, its left edge at x = 0 and the baseline at y = 0; `advance`
// receives the width it takes in a line. Strokes are already turned into fills.
juce::Path symbolPath(juce::juce_wchar c, const juce::Font& font, float& advance);

// The width of `text` on one line in `font`.
float lineWidth(const juce::Font& font, const juce::String& text);

// As Graphics::drawFittedText in the context's current font and colour. Text holding a path
// symbol is drawn on one line: squeezed horizontally down to `minimumHorizontalScale` when too
// wide, and clipped to `area` beyond that.
void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumLines, float minimumHorizontalScale = 0.0f);

} // namespace VynUI::SymbolText
