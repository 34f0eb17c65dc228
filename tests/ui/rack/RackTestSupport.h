/*
 * Supplies a renderer that draws as usual and at the same time lists the filled shapes and glyphs.
 * juce::Graphics calls the overrides, each of which updates or reads the top of a state stack kept
 * in step with the base class, then passes the call on. Shapes are noted in full, whatever the
 * clip region cuts away.
 */
#pragma once

// What the rack's drawing tests share: a renderer that notes what was drawn.

#include "../UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvelin::test::ui
{

// A software renderer that also notes what was drawn: every filled shape with its bounds and its
// fill, and every glyph with its baseline origin and colour, all in image coordinates.
class RackDrawRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Fill
    {
        juce::Rectangle<float> bounds;
        juce::FillType fill;
    };
    struct Glyph
    {
        int number;
        juce::Font font;
        juce::Point<float> origin;
        juce::Colour colour;
    };

    explicit RackDrawRecorder(const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer(target) {}

    void setOrigin(juce::Point<int> o) override
    {
        // The new shift applies first and the earlier transform after it: an origin of 10 under a
        // scale of 2 moves the drawing by 20.
        state.back().transform = juce::AffineTransform::translation(o).followedBy(state.back().transform);
        juce::LowLevelGraphicsSoftwareRenderer::setOrigin(o);
    }
    void addTransform(const juce::AffineTransform& t) override
    {
        state.back().transform = t.followedBy(state.back().transform);
        juce::LowLevelGraphicsSoftwareRenderer::addTransform(t);
    }
    void saveState() override
    {
        // The copy lets the saved state come back untouched after later changes of transform or
        // fill.
        state.push_back(state.back());
        juce::LowLevelGraphicsSoftwareRenderer::saveState();
    }
    void restoreState() override
    {
        // The first state stays, so back() is valid even with one restore too many.
        if (state.size() > 1)
            state.pop_back();
        juce::LowLevelGraphicsSoftwareRenderer::restoreState();
    }
    void setFill(const juce::FillType& f) override
    {
        state.back().fill = f;
        juce::LowLevelGraphicsSoftwareRenderer::setFill(f);
    }

    void fillRect(const juce::Rectangle<int>& r, bool replace) override
    {
        note(r.toFloat());
        juce::LowLevelGraphicsSoftwareRenderer::fillRect(r, replace);
    }
    void fillRect(const juce::Rectangle<float>& r) override
    {
        note(r);
        juce::LowLevelGraphicsSoftwareRenderer::fillRect(r);
    }
    void fillPath(const juce::Path& path, const juce::AffineTransform& t) override
    {
        // Takes the bounds of the transformed path itself, which can be tighter than those of a
        // transformed bounding box.
        fills.push_back({path.getBoundsTransformed(t.followedBy(state.back().transform)), state.back().fill});
        juce::LowLevelGraphicsSoftwareRenderer::fillPath(path, t);
    }
    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        // The glyph's own transform carries its baseline start from (0, 0) to where it is drawn.
        auto origin = juce::Point<float>().transformedBy(t.followedBy(state.back().transform));
        glyphs.push_back({glyphNumber, getFont(), origin, state.back().fill.colour});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, t);
    }

    // Fills whose bounds lie within `tolerance` of r.
    std::vector<Fill> fillsAt(juce::Rectangle<float> r, float tolerance = 0.01f) const
    {
        return fillsWithin(fills, r, tolerance);
    }

    // Both corners must match, so position and size are checked at once. Results keep the order of
    // drawing, and no match gives an empty list.
    static std::vector<Fill> fillsWithin(const std::vector<Fill>& fills, juce::Rectangle<float> r, float tolerance)
    {
        std::vector<Fill> found;
        for (const auto& f : fills)
            if (f.bounds.getTopLeft().getDistanceFrom(r.getTopLeft()) <= tolerance &&
                f.bounds.getBottomRight().getDistanceFrom(r.getBottomRight()) <= tolerance)
                found.push_back(f);
        return found;
    }

    std::vector<Fill> fills;
    std::vector<Glyph> glyphs;

private:
    void note(juce::Rectangle<float> r)
    {
        fills.push_back({r.transformedBy(state.back().transform), state.back().fill});
    }

    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill;
    };
    // Starts with one state, an identity transform, as the overrides use back() without a check.
    std::vector<State> state {State {}};
};

} // namespace orvelin::test::ui
