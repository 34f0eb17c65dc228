/*
 * Draws and measures single lines of text in which three symbols are built as vector paths and the
 * font supplies the rest. Text is walked one character at a time: ordinary characters gather in a
 * run, and a symbol closes the run and adds its own advance. lineWidth and drawFittedText share
 * this walk and both take advances from symbolPath, so measured and drawn positions agree apart
 * from pixel rounding. Text without such a symbol goes straight to JUCE's own fitted drawing.
 */
#include "ui/look/SymbolText.h"

#include <algorithm>

namespace VynUI::SymbolText
{

namespace
{
constexpr juce::juce_wchar downTriangle = 0x25be;
constexpr juce::juce_wchar positionIndicator = 0x2316;
constexpr juce::juce_wchar multiplicationX = 0x2715;

// The height the symbols are drawn to: about the height of the font's capitals.
float capHeight(const juce::Font& font)
{
    // Every symbol dimension is a fraction of this height, so symbols scale with the font; an
    // ascent of 20 gives 14.4.
    return 0.72f * font.getAscent();
}
} // namespace

bool isPathSymbol(juce::juce_wchar c) noexcept
{
    return c == downTriangle || c == positionIndicator || c == multiplicationX;
}

bool containsPathSymbol(const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (isPathSymbol(p.getAndAdvance()))
            return true;
    return false;
}

juce::Path symbolPath(juce::juce_wchar c, const juce::Font& font, float& advance)
{
    const float s = capHeight(font);
    // y grows downwards from the baseline at 0, so the middle of the capitals lies at a negative
    // y.
    const float cy = -0.5f * s;
    const float stretch = font.getHorizontalScale();
    juce::Path p;
    if (c == downTriangle)
    {
        // A small triangle pointing down, centred on the capitals' middle.
        p.addTriangle(0.08f * s, cy - 0.25f * s, 0.88f * s, cy - 0.25f * s, 0.48f * s, cy + 0.25f * s);
        // The triangle spans 0.08 to 0.88 of s, so this advance leaves 0.08 of s free on either
        // side.
        advance = 0.96f * s;
    }
    else if (c == positionIndicator)
    {
        // A ring with a cross through it that reaches past the ring: the centring sign.
        juce::Path outline;
        const float cx = 0.6f * s;
        outline.addEllipse(cx - 0.34f * s, cy - 0.34f * s, 0.68f * s, 0.68f * s);
        // The arms reach 0.56 of s from the centre while the ring's radius is 0.34, so they show
        // outside it.
        outline.startNewSubPath(cx - 0.56f * s, cy);
        outline.lineTo(cx + 0.56f * s, cy);
        outline.startNewSubPath(cx, cy - 0.56f * s);
        outline.lineTo(cx, cy + 0.56f * s);
        juce::PathStrokeType(0.11f * s).createStrokedPath(p, outline);
        advance = 1.2f * s;
    }
    else if (c == multiplicationX)
    {
        juce::Path outline;
        outline.startNewSubPath(0.12f * s, cy - 0.4f * s);
        outline.lineTo(0.92f * s, cy + 0.4f * s);
        outline.startNewSubPath(0.92f * s, cy - 0.4f * s);
        outline.lineTo(0.12f * s, cy + 0.4f * s);
        juce::PathStrokeType(0.13f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
            .createStrokedPath(p, outline);
        advance = 1.04f * s;
    }
    else
    {
        advance = 0.0f;
        return p;
    }
    // Scaling about x = 0 keeps the left edge in place. The advance must take the same factor, or
    // text after a symbol would drift in a squeezed font.
    p.applyTransform(juce::AffineTransform::scale(stretch, 1.0f));
    advance *= stretch;
    return p;
}

float lineWidth(const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    juce::String run;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!isPathSymbol(c))
        {
            // Neighbouring characters are measured as one string, so the font's kerning between
            // them counts.
            run += c;
            continue;
        }
        width += font.getStringWidthFloat(run);
        run.clear();
        float advance = 0.0f;
        symbolPath(c, font, advance);
        width += advance;
    }
    return width + font.getStringWidthFloat(run);
}

void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    if (!containsPathSymbol(text))
    {
        g.drawFittedText(text, area, justification, maximumLines, minimumHorizontalScale);
        return;
    }
    if (area.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved(g);
    auto font = g.getCurrentFont();
    const auto box = area.toFloat();
    float width = lineWidth(font, text);
    if (width > box.getWidth())
    {
        // A width of 200 in a box of 150 gives 0.75. In a box of 100 the ratio 0.5 is raised to
        // the default floor of 0.7, and the remaining overflow is clipped.
        const float squeeze =
            std::max(minimumHorizontalScale > 0.0f ? minimumHorizontalScale : 0.7f, box.getWidth() / width);
        font = font.withHorizontalScale(font.getHorizontalScale() * squeeze);
        g.setFont(font);
        // The alignment below needs the squeezed width, which the floor may have kept wider than
        // the box.
        width = lineWidth(font, text);
    }
    g.reduceClipRegion(area);

    float x = box.getX();
    if (justification.testFlags(juce::Justification::horizontallyCentred))
        x += 0.5f * (box.getWidth() - width);
    else if (justification.testFlags(juce::Justification::right))
        x += box.getWidth() - width;
    // Centres the span from ascent to descent: with centre 50, ascent 15 and descent 5 the
    // baseline is 55, and the text covers 40 to 60.
    float baseline = box.getCentreY() + 0.5f * (font.getAscent() - font.getDescent());
    if (justification.testFlags(juce::Justification::top))
        baseline = box.getY() + font.getAscent();
    else if (justification.testFlags(juce::Justification::bottom))
        baseline = box.getBottom() - font.getDescent();

    juce::String run;
    const auto drawRun = [&]
    {
        if (run.isEmpty())
            return;
        // Only the drawing position is rounded; x keeps its fraction, so rounding errors don't add
        // up along the line.
        g.drawSingleLineText(run, juce::roundToInt(x), juce::roundToInt(baseline));
        x += font.getStringWidthFloat(run);
        run.clear();
    };
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!isPathSymbol(c))
        {
            run += c;
            continue;
        }
        // The pending run must go out first, because it moves x to where the symbol starts.
        drawRun();
        float advance = 0.0f;
        auto path = symbolPath(c, font, advance);
        g.fillPath(path, juce::AffineTransform::translation(x, baseline));
        x += advance;
    }
    drawRun();
}

} // namespace VynUI::SymbolText
