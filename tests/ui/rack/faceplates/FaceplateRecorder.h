#pragma once

// A graphics context that notes what a painter drew, where and in which fill, so a face can be
// checked shape by shape instead of pixel by pixel. It still renders into an image underneath.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace orvelin::test::ui
{

struct DrawOp
{
    enum Kind
    {
        Path, // fillPath: rounded rectangles, ellipses, lines, strokes
        Rect, // fillRect
        Text  // one run of glyphs (one drawText)
    };
    Kind kind;
    juce::Rectangle<float> bounds; // of the path or rectangle; of the glyph origins for text
    juce::FillType fill;
    juce::Path path;
    juce::Font font {1.0f};
    std::vector<int> glyphs;
    std::vector<juce::Point<float>> origins; // left end of each glyph's baseline

    static DrawOp make(Kind kind, juce::Rectangle<float> bounds, const juce::FillType& fill = {},
                       const juce::Path& path = {})
    {
        DrawOp op {kind, bounds, fill, path, juce::Font(1.0f), {}, {}};
        return op;
    }

    juce::Colour colour() const { return fill.colour; }
    bool isGradient() const { return fill.isGradient(); }
};

class FaceplateRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FaceplateRecorder(const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer(target) {}

    void setFill(const juce::FillType& f) override
    {
        currentFill = f;
        inText = false;
        LowLevelGraphicsSoftwareRenderer::setFill(f);
    }
    void setFont(const juce::Font& f) override
    {
        inText = false;
        LowLevelGraphicsSoftwareRenderer::setFont(f);
    }
    void fillRect(const juce::Rectangle<int>& r, bool replace) override
    {
        add(DrawOp::make(DrawOp::Rect, r.toFloat(), currentFill));
        LowLevelGraphicsSoftwareRenderer::fillRect(r, replace);
    }
    void fillRect(const juce::Rectangle<float>& r) override
    {
        add(DrawOp::make(DrawOp::Rect, r, currentFill));
        LowLevelGraphicsSoftwareRenderer::fillRect(r);
    }
    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override
    {
        juce::Path copy(p);
        copy.applyTransform(t);
        add(DrawOp::make(DrawOp::Path, copy.getBounds(), currentFill, copy));
        LowLevelGraphicsSoftwareRenderer::fillPath(p, t);
    }
    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        const juce::Point<float> origin(t.getTranslationX(), t.getTranslationY());
        if (!inText)
        {
            add(DrawOp::make(DrawOp::Text, {}, currentFill));
            ops.back().font = getFont();
            ops.back().bounds = juce::Rectangle<float>(origin, origin);
            inText = true;
        }
        auto& op = ops.back();
        op.glyphs.push_back(glyphNumber);
        op.origins.push_back(origin);
        op.bounds = op.bounds.getUnion(juce::Rectangle<float>(origin, origin));
        LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, t);
    }

    std::vector<DrawOp> ops;

private:
    void add(DrawOp op)
    {
        inText = false;
        ops.push_back(std::move(op));
    }

    juce::FillType currentFill;
    bool inText = false;
};

// Records everything `draw` paints on a canvas of the given size.
template <class Draw> std::vector<DrawOp> recordOps(int width, int height, Draw&& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    FaceplateRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        draw(g);
    }
    return std::move(recorder.ops);
}

// Where drawText(text, box, justification, true) in `font` puts its visible glyphs, arranged as
// the graphics context arranges them.
inline DrawOp expectedText(const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                           juce::Justification justification)
{
    juce::GlyphArrangement arrangement;
    arrangement.addCurtailedLineOfText(font, text, 0.0f, 0.0f, box.getWidth(), true);
    arrangement.justifyGlyphs(0, arrangement.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                              justification);
    auto op = DrawOp::make(DrawOp::Text, {});
    op.font = font;
    for (const auto& glyph : arrangement)
        if (!glyph.isWhitespace())
        {
            {
                juce::Array<int> numbers;
                juce::Array<float> offsets;
                font.getGlyphPositions(juce::String::charToString(glyph.getCharacter()), numbers, offsets);
                op.glyphs.push_back(numbers.isEmpty() ? -1 : numbers[0]);
            }
            op.origins.push_back({glyph.getLeft(), glyph.getBaselineY()});
        }
    return op;
}

// True when a recorded run draws the same glyphs at the same places in the same font.
inline bool sameText(const DrawOp& recorded, const DrawOp& expected, float tolerance = 0.01f)
{
    if (recorded.kind != DrawOp::Text || recorded.glyphs != expected.glyphs)
        return false;
    if (std::abs(recorded.font.getHeight() - expected.font.getHeight()) > 1.0e-4f ||
        recorded.font.getStyleFlags() != expected.font.getStyleFlags())
        return false;
    for (size_t i = 0; i < recorded.origins.size(); ++i)
        if (recorded.origins[i].getDistanceFrom(expected.origins[i]) > tolerance)
            return false;
    return true;
}

// The characters of a recorded run, spaces left out (they draw no glyph).
inline juce::String textOf(const DrawOp& op)
{
    std::map<int, juce::juce_wchar> characters;
    for (juce::juce_wchar c = 33; c < 127; ++c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        op.font.getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
        if (glyphs.size() == 1)
            characters.emplace(glyphs[0], c);
    }
    juce::String text;
    for (int glyph : op.glyphs)
        text += characters.count(glyph) ? juce::String::charToString(characters[glyph]) : juce::String("?");
    return text;
}

// The far end of a line drawn with drawLine(x1, y1, x2, y2, thickness): the middle of the
// stroke's end edge, the one farther from `start`.
inline juce::Point<float> lineEnd(const DrawOp& op, juce::Point<float> start)
{
    std::vector<juce::Point<float>> corners;
    for (juce::Path::Iterator it(op.path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            corners.emplace_back(it.x1, it.y1);
    std::sort(corners.begin(), corners.end(),
              [start](auto a, auto b) { return a.getDistanceFrom(start) > b.getDistanceFrom(start); });
    return corners.size() >= 2 ? (corners[0] + corners[1]) / 2.0f : juce::Point<float>();
}

} // namespace orvelin::test::ui
