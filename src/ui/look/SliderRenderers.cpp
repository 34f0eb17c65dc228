/*
 * Draws sliders with plain vector calls, either as a metal knob or as a row of discrete steps. The
 * knob is painted back to front, with most sizes taken from one skirt radius; the skirt and the
 * indicator dots turn while the lighting stays fixed. The step selector reads labels, style and
 * hover state from the slider's properties, settles the step count and the selected step, and
 * passes them to either the LED cells or the segmented track. Those two share the label fitting
 * and the waveform icons. Only two colour tables outlive a paint, each built on first use.
 */
#include "ui/look/SliderRenderers.h"

#include "ui/look/ControlProperties.h"
#include "ui/look/DerurodLookAndFeel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace VynUI
{

namespace
{
using juce::Colour;
using juce::Point;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float degree = pi / 180.0f;

// A point at angle a (clockwise from twelve o'clock) and radius r around (cx, cy).
Point<float> polar(float cx, float cy, float r, float a)
{
    // Screen y grows downwards, so the cosine is subtracted: an angle of 0 gives (cx, cy - r), and
    // a quarter turn gives (cx + r, cy).
    return {cx + r * std::sin(a), cy - r * std::cos(a)};
}

void fillCircle(juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void strokeCircle(juce::Graphics& g, float cx, float cy, float radius, float width)
{
    g.drawEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, width);
}

const juce::PathStrokeType roundStroke(float width)
{
    return juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Radius of the lobed skirt at angle theta for a knob turned to angle A: six lobes that turn with
// the knob, flattened on the crests and sharpened in the valleys.
float skirtRadius(float k, float theta, float A)
{
    float d = std::remainder(theta - A, twoPi);
    const float c = std::cos(6.0f * d);
    // The sign is taken out before the power and put back after it, because std::pow of a negative
    // base with a fractional exponent gives NaN. The two exponents shape crests and valleys
    // separately.
    const float f = c >= 0.0f ? std::pow(c, 0.62f) : -std::pow(-c, 0.74f);
    // The result stays between 0.73k and k. At theta == A the cosine is 1 and the radius is k, so
    // a crest always points where the knob points; 30 degrees away the cosine is -1 and the radius
    // is 0.73k.
    return 0.865f * k + 0.135f * k * f;
}

// Colours of the 72 five-degree facets of the skirt, lit from a fixed light above left; the
// light does not turn with the knob, so they are worked out once.
const std::array<Colour, 72>& facetColours()
{
    static const auto colours = []
    {
        std::array<Colour, 72> result;
        for (size_t n = 0; n < result.size(); ++n)
        {
            // The half step samples the middle of the facet: facet 0 covers 0 to 5 degrees and is
            // lit as if it faced 2.5 degrees.
            const float mid = (static_cast<float>(n) + 0.5f) * 5.0f * degree;
            // Peaks at 1 where mid is -0.65 radians, about 37 degrees to the left of twelve
            // o'clock, and falls to -1 on the opposite side.
            const float gl = std::cos(mid + 0.65f);
            // The limits cut both ends: gl = 1 gives 0.614, held at 0.6, and anything below about
            // -0.48 is held at 0.05. Facets 16 to 40 all land on that lower limit and, having no
            // highlight either, get the very same colour, which drawKnob relies on to merge them.
            const float toward = juce::jlimit(0.05f, 0.6f, (gl + 0.3f) * 0.38f + 0.12f);
            // The first blend sets the grey level and the second adds a narrow highlight. Negative
            // gl is raised to zero before the power, both to avoid NaN and to leave the shaded
            // side without a highlight.
            result[n] = Colour(0xff090a0d)
                            .interpolatedWith(Colour(0xff3f444e), toward)
                            .interpolatedWith(Colour(0xffe6ecf7), 0.75f * std::pow(std::max(gl, 0.0f), 3.5f));
        }
        return result;
    }();
    return colours;
}

// Shades of the cap's 48 brushed sectors: the reflection of a fixed light, so they stay put
// while the knob turns and are worked out once.
const std::array<Colour, 48>& sectorColours()
{
    static const auto colours = []
    {
        std::array<Colour, 48> result;
        for (size_t n = 0; n < result.size(); ++n)
        {
            const float t = (static_cast<float>(n) + 0.5f) * 7.5f * degree;
            // The absolute cosines make each streak appear on two opposite sides of the cap, as on
            // turned metal. The sum can exceed 1, and the limit then gives neighbouring sectors
            // the same shade.
            const float v = juce::jlimit(0.0f, 1.0f,
                                         std::pow(std::abs(std::cos(t + 0.65f)), 2.4f) +
                                             0.45f * std::pow(std::abs(std::cos(t - 0.9f)), 3.8f));
            // Bright sectors lay white over the cap's gradient and the others darken it: v = 0.5
            // gives white at alpha 0.5, while v = 0 gives the dark tone at alpha 0.25.
            result[n] = v > 0.28f ? juce::Colours::white.withAlpha(0.2f + 0.6f * v)
                                  : Colour(0xff181a1e).withAlpha(0.25f * (1.0f - v));
        }
        return result;
    }();
    return colours;
}

void drawIndicatorDot(juce::Graphics& g, Point<float> centre, float d)
{
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    fillCircle(g, centre.x, centre.y + 0.6f, d + 0.5f);
    g.setColour(juce::Colours::white);
    fillCircle(g, centre.x, centre.y, d);
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    // Here d is the radius, so the dot is 2d wide while this ring is only 1.4d wide and starts
    // near the top left. For d = 2 it runs from -1.7 to 1.1 around the centre, which shifts the
    // gleam up and left.
    g.drawEllipse(centre.x - d + 0.3f, centre.y - d + 0.3f, 1.4f * d, 1.4f * d, 0.5f);
}

juce::StringArray readLabels(const juce::Slider& slider)
{
    juce::StringArray labels;
    // A missing property, or one that is not an array, leaves the list empty; drawStepSelector
    // then takes the step count from the slider's range instead.
    if (const auto* array = slider.getProperties()[ControlProperties::labels].getArray())
        for (const auto& v : *array)
            labels.add(v.toString());
    return labels;
}

// Height of a label's font: its nominal size, shrunk to fit `room` but never below `floor`.
juce::Font fittedLabelFont(const DerurodLookAndFeel& look, const juce::String& text, float nominal, float room,
                           float floor)
{
    auto font = look.getInterBoldFont(nominal);
    const float width = font.getStringWidthFloat(text);
    // One proportional correction is enough because text width grows with font height. A nominal
    // 11 with a width of 30 in a room of 20 gives 7.33, which a floor of 7.5 lifts again, so very
    // narrow steps can still hold text wider than their room. A negative room also ends at the
    // floor.
    if (width > room && width > 0.0f)
        font = look.getInterBoldFont(std::max(floor, nominal * room / width));
    return font;
}

void drawLabel(juce::Graphics& g, const juce::String& text, Rectangle<float> area)
{
    g.drawText(text, area, juce::Justification::centred, false);
}

void drawSpark(juce::Graphics& g, float cx, float cy)
{
    g.setColour(juce::Colours::white.withAlpha(0.95f));
    g.fillRect(cx - 0.5f, cy - 0.5f, 1.0f, 1.0f);
}

void drawLedCells(juce::Graphics& g, const DerurodLookAndFeel& look, float x, float y, float w,
                  const juce::StringArray& labels, int steps, int selected, int hovered)
{
    // The division needs steps above zero, which drawStepSelector checks before it calls.
    const float cw = w / static_cast<float>(steps);
    const bool compact = cw < 24.0f;
    // In compact cells the icon follows the cell width within limits: 100 pixels over 5 steps
    // gives cells of 20 and an icon of 12, while a cell of 15 gets the minimum of 9.
    const float glyphW = compact ? juce::jlimit(9.0f, 12.0f, cw - 8.0f) : 15.0f;
    const float glyphH = compact ? 7.5f : 9.0f;
    const float glyphTop = y + (compact ? 2.5f : 1.5f);
    const float thickness = compact ? 1.25f : 1.5f;
    const float ledY = y + (compact ? 16.5f : 17.5f);
    const float r = compact ? 1.4f : 1.7f;

    for (int i = 0; i < steps; ++i)
    {
        const float ci = x + (static_cast<float>(i) + 0.5f) * cw;
        // Without labels the text is empty, so neither branch below draws anything above the LED
        // and the cell shows the LED alone.
        const auto text = i < labels.size() ? labels[i] : juce::String();
        const bool isSelected = i == selected;
        // Selection wins over hover, so the chosen step keeps its look under the mouse. A hovered
        // value of -1 matches no step.
        const bool isHovered = !isSelected && i == hovered;

        if (isWaveformName(text))
        {
            const Rectangle<float> box(ci - glyphW / 2.0f, glyphTop, glyphW, glyphH);
            if (isSelected)
                drawWaveformIcon(g, text, box, Colour(0xffff6600), true, thickness);
            else if (isHovered)
                drawWaveformIcon(g, text, box, Colour(0xffff7a00), true, thickness);
            else
            {
                // The dark copy goes first and slightly lower, so that the light icon drawn over
                // it looks engraved; the unselected text labels below do the same.
                drawWaveformIcon(g, text, box.translated(0.0f, 0.8f), juce::Colours::black.withAlpha(0.7f), false,
                                 thickness);
                drawWaveformIcon(g, text, box, Colour(0xffc5cad4), false, thickness);
            }
        }
        else if (text.isNotEmpty())
        {
            const Rectangle<float> area(x + static_cast<float>(i) * cw + 0.5f, y + 1.0f, std::max(0.0f, cw - 1.0f),
                                        13.0f);
            g.setFont(fittedLabelFont(look, text, text.length() <= 3 ? 11.0f : 9.5f, cw - 2.0f, 7.5f));
            if (isSelected)
            {
                g.setColour(Colour(0xffff6600).withAlpha(0.35f));
                drawLabel(g, text, area.translated(0.0f, 0.5f));
                g.setColour(Colour(0xffff7a00));
                drawLabel(g, text, area);
            }
            else if (isHovered)
            {
                g.setColour(Colour(0xffff9433));
                drawLabel(g, text, area);
            }
            else
            {
                g.setColour(juce::Colours::black.withAlpha(0.7f));
                drawLabel(g, text, area.translated(0.0f, 0.8f));
                g.setColour(Colour(0xffc5cad4));
                drawLabel(g, text, area);
            }
        }

        if (isSelected)
        {
            g.setColour(Colour(0xffff9911).withAlpha(0.4f));
            fillCircle(g, ci, ledY, r + 1.5f);
            g.setColour(Colour(0xffffaa22));
            fillCircle(g, ci, ledY, r);
            drawSpark(g, ci, ledY);
        }
        else if (isHovered)
        {
            g.setColour(Colour(0xffff7a00).withAlpha(0.2f));
            fillCircle(g, ci, ledY, r + 1.0f);
            g.setColour(Colour(0xff5a606d));
            fillCircle(g, ci, ledY, r);
        }
        else
        {
            g.setColour(Colour(0xff16181d).withAlpha(0.5f));
            strokeCircle(g, ci, ledY, r + 0.5f, 0.8f);
            g.setColour(Colour(0xff525762));
            fillCircle(g, ci, ledY, r);
        }
    }
}

void drawSegmentedTrack(juce::Graphics& g, const DerurodLookAndFeel& look, float x, float y, float w, float h,
                        const juce::StringArray& labels, int steps, int selected, int hovered)
{
    constexpr float corner = 4.5f;
    const Rectangle<float> T(x + 1.0f, y + 1.0f, std::max(0.0f, w - 2.0f), std::max(0.0f, h - 2.0f));
    const float ty = T.getY(), tb = T.getBottom(), th = T.getHeight();
    // As in the LED cells, steps must be above zero. The width can be zero, since the inset track
    // is held at zero for tiny sliders.
    const float sw = T.getWidth() / static_cast<float>(steps);

    g.setColour(juce::Colours::black.withAlpha(0.25f));
    g.fillRoundedRectangle(T.translated(0.0f, 1.5f), corner);
    g.setColour(Colour(0xff16181d));
    g.fillRoundedRectangle(T, corner);
    g.setColour(Colour(0xff30343e));
    g.drawRoundedRectangle(T.reduced(0.5f), corner, 1.0f);

    for (int i = 0; i < steps; ++i)
    {
        const bool first = i == 0, last = i == steps - 1;
        const float sx = T.getX() + static_cast<float>(i) * sw;
        // The last segment ends exactly on the track's edge instead of at sx + sw, so rounding in
        // the sum cannot leave a gap or an overhang at the right.
        const float right = last ? T.getRight() : sx + sw;
        const Rectangle<float> seg(sx, ty, right - sx, th);
        const bool isSelected = i == selected;
        const bool isHovered = !isSelected && i == hovered;

        juce::Path shape;
        // The four flags are top left, top right, bottom left and bottom right: only the outer
        // corners of the first and last segments are rounded, and a single step gets all four.
        shape.addRoundedRectangle(seg.getX(), seg.getY(), seg.getWidth(), seg.getHeight(), corner, corner, first, last,
                                  first, last);

        // At the rounded ends the highlight line starts or stops a full corner radius in, so that
        // it does not stick out past the curve.
        const float lineFrom = first ? sx + 4.5f : sx + 1.0f;
        const float lineTo = last ? right - 4.5f : right - 1.0f;
        const float ledX = sx + sw / 2.0f, ledY = tb - 3.8f;

        if (isSelected)
        {
            g.setGradientFill(juce::ColourGradient(Colour(0xfffff2de), 0.0f, ty, Colour(0xfff7dcba), 0.0f, tb, false));
            g.fillPath(shape);
            g.setColour(juce::Colours::white);
            g.drawLine(lineFrom, ty + 1.0f, lineTo, ty + 1.0f, 1.0f);
            g.setColour(Colour(0xffffa024));
            g.strokePath(shape, juce::PathStrokeType(1.3f));
            g.setColour(Colour(0xffff9911).withAlpha(0.35f));
            fillCircle(g, ledX, ledY, 2.6f);
            g.setColour(Colour(0xffffaa22));
            fillCircle(g, ledX, ledY, 1.6f);
            drawSpark(g, ledX, ledY);
        }
        else
        {
            g.setGradientFill(juce::ColourGradient(Colour(isHovered ? 0xff282c35 : 0xff20232a), 0.0f, ty,
                                                   Colour(isHovered ? 0xff1e2127 : 0xff16181e), 0.0f, tb, false));
            g.fillPath(shape);
            g.setColour(juce::Colours::white.withAlpha(isHovered ? 0.25f : 0.12f));
            g.drawLine(lineFrom, ty + 1.0f, lineTo, ty + 1.0f, 0.8f);
            g.setColour(Colour(0xff101114).withAlpha(0.6f));
            strokeCircle(g, ledX, ledY, 1.9f, 0.7f);
            g.setColour(Colour(0xff363a44));
            fillCircle(g, ledX, ledY, 1.4f);
        }

        if (!first)
        {
            // Rounding down puts the two divider lines on whole columns of the current
            // coordinates, keeping them even when the segment width is fractional. They are drawn
            // after the segment's fill, which would otherwise cover them.
            const float column = std::floor(sx);
            g.setColour(Colour(0xff181a1e));
            g.fillRect(column, ty, 1.0f, th);
            g.setColour(Colour(0xff2d3139).withAlpha(0.5f));
            g.fillRect(column + 1.0f, ty, 1.0f, th);
        }

        // Without labels each step shows its index, counted from 0.
        const auto text = i < labels.size() ? labels[i] : juce::String(i);
        if (isWaveformName(text))
        {
            const Rectangle<float> box(sx + sw / 2.0f - 7.5f, ty + 0.8f + (th - 16.0f) / 2.0f, 15.0f, 8.5f);
            if (isSelected)
                drawWaveformIcon(g, text, box, Colour(0xffff6600), true, 1.5f);
            else if (isHovered)
                drawWaveformIcon(g, text, box, Colour(0xffff7a00), true, 1.5f);
            else
                drawWaveformIcon(g, text, box, Colour(0xff363a44), false, 1.5f);
        }
        else
        {
            // Longer texts start from a smaller size, so labels of similar length match across the
            // track before any of them has to be shrunk to its segment.
            const float nominal = text.length() <= 3 ? 11.5f : (text.length() <= 5 ? 10.5f : 9.5f);
            g.setFont(fittedLabelFont(look, text, nominal, sw - 3.0f, 6.5f));
            g.setColour(Colour(isSelected ? 0xff111316 : (isHovered ? 0xffff7a00 : 0xffdce0ea)));
            drawLabel(g, text, {sx, ty + 1.0f, sw, std::max(0.0f, th - 7.0f)});
        }
    }

    // The frame is drawn after the segments because their fills reach the track's edge and would
    // cover its inner half.
    g.setGradientFill(juce::ColourGradient(Colour(0xff323640), 0.0f, ty, Colour(0xff181a1e), 0.0f, tb, false));
    g.drawRoundedRectangle(T, corner, 1.3f);
}
} // namespace

bool isWaveformName(const juce::String& name)
{
    // Must stay in step with the branches of drawWaveformIcon: the step renderers draw an icon
    // instead of text for these names, so a name without a branch there would show nothing. The
    // match is exact, including case.
    static const char* const names[] = {"SAW", "PLS", "PWM", "NSE", "TRI", "SIN", "SQR", "S&H", "RMP+", "RMP-"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

void drawWaveformIcon(juce::Graphics& g, const juce::String& name, Rectangle<float> bounds, Colour colour, bool active,
                      float thickness)
{
    const float L = bounds.getX(), R = bounds.getRight(), T = bounds.getY(), B = bounds.getBottom();
    const float bw = bounds.getWidth(), bh = bounds.getHeight(), M = T + bh / 2.0f;
    // Maps a fraction of the box to an x position, so the shapes stretch with the bounds. Strokes
    // are centred on the path and therefore spill over the box by half their width.
    auto X = [&](float f) { return L + f * bw; };

    juce::Path p;
    auto polyline = [&](std::initializer_list<Point<float>> points)
    {
        bool first = true;
        for (auto pt : points)
        {
            if (first)
                p.startNewSubPath(pt);
            else
                p.lineTo(pt);
            first = false;
        }
    };

    if (name == "SAW")
        polyline({{L, B}, {X(0.5f), T}, {X(0.5f), B}, {R, T}, {R, B}});
    else if (name == "PLS" || name == "SQR")
        polyline({{L, B}, {L, T}, {X(0.5f), T}, {X(0.5f), B}, {R, B}, {R, T}});
    else if (name == "PWM")
        polyline({{L, B},
                  {L, T},
                  {X(0.28f), T},
                  {X(0.28f), B},
                  {X(0.5f), B},
                  {X(0.5f), T},
                  {X(0.88f), T},
                  {X(0.88f), B},
                  {R, B}});
    else if (name == "NSE")
        polyline({{L, M},
                  {X(0.12f), T + 0.15f * bh},
                  {X(0.25f), B - 0.1f * bh},
                  {X(0.38f), T},
                  {X(0.5f), M + 0.15f * bh},
                  {X(0.62f), B},
                  {X(0.75f), T + 0.25f * bh},
                  {X(0.88f), B - 0.2f * bh},
                  {R, M}});
    else if (name == "TRI")
        polyline({{L, M}, {X(0.25f), T}, {X(0.75f), B}, {R, M}});
    else if (name == "SIN")
    {
        p.startNewSubPath(L, M);
        // The control points lie on the box's top and bottom edges, but such a curve covers only
        // three quarters of the way to them, so the sine peaks a little inside the box.
        p.cubicTo(X(0.13f), T, X(0.37f), T, X(0.5f), M);
        p.cubicTo(X(0.63f), B, X(0.87f), B, R, M);
    }
    else if (name == "S&H")
        polyline({{L, M + 0.2f * bh},
                  {X(0.25f), M + 0.2f * bh},
                  {X(0.25f), T},
                  {X(0.55f), T},
                  {X(0.55f), B},
                  {X(0.8f), B},
                  {X(0.8f), M - 0.1f * bh},
                  {R, M - 0.1f * bh}});
    else if (name == "RMP+")
        polyline({{L, B}, {R, T}, {R, B}});
    else if (name == "RMP-")
        polyline({{L, T}, {R, B}, {R, T}});

    // A name that matched no branch has added nothing to the path, and nothing is drawn.
    if (p.isEmpty())
        return;
    if (active)
    {
        // The glow is the same path stroked wider underneath: a thickness of 1.5 gets a
        // translucent band of 2.9 below the solid line.
        g.setColour(colour.withAlpha(0.28f));
        g.strokePath(p, roundStroke(thickness + 1.4f));
    }
    g.setColour(colour);
    g.strokePath(p, roundStroke(thickness));
}

int selectedStep(double value, double minimum, int steps)
{
    // Steps are one unit apart, counted from the minimum: a value of 4.5 with a minimum of 2 gives
    // an offset of 2.5, which selects step 3. NaN and infinite offsets select step 0, as casting
    // them to int would be undefined.
    const double offset = value - minimum;
    if (!std::isfinite(offset) || steps <= 0)
        return 0;
    // std::round rounds halves away from zero, which is what a half-way value should select.
    const double rounded = std::round(std::clamp(offset, -1.0, static_cast<double>(steps)));
    // The offset was clamped before rounding so that huge values fit an int; this second limit
    // removes the one step of slack on either side. With 4 steps, an offset of 9 becomes 4 and
    // then 3, and -0.7 becomes -1 and then 0.
    return juce::jlimit(0, steps - 1, static_cast<int>(rounded));
}

void drawKnob(juce::Graphics& g, float x, float y, float width, float height, float sliderPos, float a0, float a1,
              const juce::Slider& slider)
{
    const float cx = x + width / 2.0f, cy = y + height / 2.0f;
    const float R = std::min(width, height) / 2.0f;
    // The skirt takes 70 percent of the available radius; the rest is left for the scale ticks and
    // the modulation ring. For R = 20, k is 14 and the ticks run from 16.6 to 19.
    const float k = 0.7f * R;
    // Too small to read: a few pixels of smeared metal would only look like dirt.
    if (R <= 5.0f || k <= 4.0f)
        return;
    // The knob's angle in radians, clockwise from twelve o'clock. With a0 = -2 and a1 = 2, a
    // position of 0.75 gives 1. The scale, skirt, dots and ring below all rely on the same
    // convention.
    const float A = a0 + juce::jlimit(0.0f, 1.0f, sliderPos) * (a1 - a0);

    // 1. Scale.
    const float tickWidth = std::max(0.054f * R, 1.4f);
    juce::Path ticks;
    for (int i = 0; i <= 10; ++i)
    {
        const float a = a0 + static_cast<float>(i) / 10.0f * (a1 - a0);
        ticks.addLineSegment({polar(cx, cy, k + 2.6f, a), polar(cx, cy, R - 1.0f, a)}, tickWidth);
    }
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillPath(ticks, juce::AffineTransform::translation(0.0f, 1.0f));
    g.setColour(Colour(0xfff0f3f8).withAlpha(0.95f));
    g.fillPath(ticks);

    // 2. Modulation ring.
    const auto& props = slider.getProperties();
    if (const auto* mod = props.getVarPointer(ControlProperties::modOffset))
    {
        const double m = static_cast<double>(*mod);
        if (std::isfinite(m) && std::abs(m) > ControlProperties::modOffsetThreshold)
        {
            const float lo = std::min(a0, a1), hi = std::max(a0, a1);
            // The offset is a fraction of the full travel, and the result is held on the scale.
            // With a0 = -2, a1 = 2 and A = 1, an offset of 0.5 would reach 3 and stops at 2. The
            // limits are sorted first because jlimit needs them in order, even when a1 is below
            // a0.
            const float B = juce::jlimit(lo, hi, A + static_cast<float>(m) * (a1 - a0));
            // Tested after the limit, so a knob already at its end shows no ring when the
            // modulation pushes further the same way.
            if (std::abs(B - A) > 0.02f)
            {
                const auto* colourVar = props.getVarPointer(ControlProperties::modColor);
                // The property is read as a signed int; the cast to unsigned keeps the bits, so an
                // opaque ARGB colour that reads as negative comes back intact.
                const Colour ring(colourVar != nullptr ? static_cast<juce::uint32>(static_cast<int>(*colourVar))
                                                       : ControlProperties::defaultModColour);
                const float rr = k + 1.8f;
                juce::Path arc;
                arc.addCentredArc(cx, cy, rr, rr, 0.0f, std::min(A, B), std::max(A, B), true);
                g.setColour(ring.withAlpha(0.3f));
                g.strokePath(arc, roundStroke(4.5f));
                g.setColour(ring.withAlpha(0.92f));
                g.strokePath(arc, roundStroke(1.8f));
                // The bright dot sits at B, the modulated end. The arc itself is drawn from the
                // smaller to the larger angle and would not show the direction.
                const auto end = polar(cx, cy, rr, B);
                g.setColour(ring.withAlpha(0.55f));
                fillCircle(g, end.x, end.y, 3.5f);
                g.setColour(juce::Colours::white.withAlpha(0.95f));
                fillCircle(g, end.x, end.y, 1.5f);
            }
        }
    }

    // 3. Drop shadow.
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    fillCircle(g, cx + 0.5f, cy + 2.5f, k);
    g.setColour(juce::Colours::black.withAlpha(0.24f));
    fillCircle(g, cx, cy + 5.0f, k);

    // 4. Lobed skirt.
    float radii[121];
    juce::Path outline;
    for (int j = 0; j <= 120; ++j)
    {
        const float theta = static_cast<float>(j) * 3.0f * degree;
        // Kept for the rim light in step 7, which follows the same edge slightly further in.
        radii[j] = skirtRadius(k, theta, A);
        const auto pt = polar(cx, cy, radii[j], theta);
        if (j == 0)
            outline.startNewSubPath(pt);
        else
            outline.lineTo(pt);
    }
    outline.closeSubPath();
    g.setGradientFill(juce::ColourGradient(Colour(0xff25272d), cx - 0.3f * k, cy - 0.5f * k, Colour(0xff08080a),
                                           cx + 0.3f * k, cy + 0.7f * k, false));
    g.fillPath(outline);

    // 5. Facets.
    const float inner = 0.62f * k;
    juce::Point<float> facetEdge[73], facetInner[73];
    // 72 facets need 73 edges. The last repeats the first after a full turn, so the loop below can
    // use last + 1 without wrapping around.
    for (int n = 0; n <= 72; ++n)
    {
        const float t = static_cast<float>(n) * 5.0f * degree;
        facetEdge[n] = polar(cx, cy, skirtRadius(k, t, A), t);
        facetInner[n] = polar(cx, cy, inner, t);
    }
    // Facets in the shade share one clamped colour: a run of equal facets is filled as one
    // polygon, which also leaves no seams between them.
    const auto& colours = facetColours();
    for (int n = 0; n < 72;)
    {
        int last = n;
        while (last + 1 < 72 && colours[static_cast<size_t>(last + 1)] == colours[static_cast<size_t>(n)])
            ++last;
        // For a run from 16 to 40 the polygon follows outer edges 16 to 41, returns along inner
        // edges 41 to 16, and the loop goes on at 41.
        juce::Path facet;
        facet.startNewSubPath(facetEdge[n]);
        for (int e = n + 1; e <= last + 1; ++e)
            facet.lineTo(facetEdge[e]);
        for (int e = last + 1; e >= n; --e)
            facet.lineTo(facetInner[e]);
        facet.closeSubPath();
        g.setColour(colours[static_cast<size_t>(n)]);
        g.fillPath(facet);
        n = last + 1;
    }

    // 6. Outline.
    g.setColour(Colour(0xff060709));
    g.strokePath(outline, juce::PathStrokeType(1.3f));

    // 7. Rim light on the side away from the light.
    juce::Path rim;
    bool inRun = false;
    for (int j = 0; j <= 120; ++j)
    {
        const float theta = static_cast<float>(j) * 3.0f * degree;
        // Holds from about 110 to 273 degrees, the lower part of the knob, as one unbroken run.
        // inRun makes the first point start a subpath and the following ones extend it.
        if (std::cos(theta - 0.2f) < -0.15f)
        {
            const auto pt = polar(cx, cy, radii[j] - 0.7f, theta);
            if (!inRun)
                rim.startNewSubPath(pt);
            else
                rim.lineTo(pt);
            inRun = true;
        }
        else
            inRun = false;
    }
    g.setColour(juce::Colours::white.withAlpha(0.28f));
    g.strokePath(rim, juce::PathStrokeType(0.9f));

    // 8. Well.
    g.setColour(Colour(0xff121417));
    // The same radius as the inner ends of the facets, so the well closes the open middle of the
    // skirt.
    fillCircle(g, cx, cy, 0.62f * k);
    g.setColour(Colour(0xff040506));
    fillCircle(g, cx, cy, 0.58f * k);
    g.setColour(Colour(0xff3c414c).withAlpha(0.6f));
    strokeCircle(g, cx, cy, 0.58f * k, 0.8f);

    // 9. Cap.
    const float c = 0.54f * k;
    g.setGradientFill(juce::ColourGradient(Colour(0xffbcc3ce), cx - 0.35f * c, cy - 0.45f * c, Colour(0xff555a64),
                                           cx + 0.35f * c, cy + 0.55f * c, false));
    fillCircle(g, cx, cy, c);

    // 10. Brushed sectors; a run of equal sectors (where the highlight saturates) is one fill.
    const auto& shades = sectorColours();
    for (int n = 0; n < 48;)
    {
        int last = n;
        while (last + 1 < 48 && shades[static_cast<size_t>(last + 1)] == shades[static_cast<size_t>(n)])
            ++last;
        juce::Path wedge;
        wedge.startNewSubPath(cx, cy);
        // The wedge fans out from the centre. With 48 sectors of 7.5 degrees, last + 1 reaches 48
        // at most, which is the full turn.
        for (int e = n; e <= last + 1; ++e)
            wedge.lineTo(polar(cx, cy, c, static_cast<float>(e) * 7.5f * degree));
        wedge.closeSubPath();
        g.setColour(shades[static_cast<size_t>(n)]);
        g.fillPath(wedge);
        n = last + 1;
    }

    // 11. Machining rings. The grooves never touch each other, so each colour goes out as one
    // path: fourteen separate strokes cost more than the whole cap otherwise.
    juce::Path grooves, grooveLights;
    for (const float f : {0.2f, 0.33f, 0.46f, 0.59f, 0.71f, 0.83f, 0.93f})
    {
        grooves.addEllipse(cx - f * c, cy - f * c, 2.0f * f * c, 2.0f * f * c);
        // Each light ring lies 0.35 pixels outside its dark groove at any knob size, giving the
        // groove a lit edge.
        const float lit = f * c + 0.35f;
        grooveLights.addEllipse(cx - lit, cy - lit, 2.0f * lit, 2.0f * lit);
    }
    g.setColour(juce::Colours::black.withAlpha(0.18f));
    g.strokePath(grooves, juce::PathStrokeType(0.5f));
    g.setColour(juce::Colours::white.withAlpha(0.22f));
    g.strokePath(grooveLights, juce::PathStrokeType(0.4f));

    // 12. Cap edge and centre pin.
    g.setGradientFill(juce::ColourGradient(Colour(0xffc5ccd8), cx - 0.4f * c, cy - 0.4f * c, Colour(0xff2a2e36),
                                           cx + 0.4f * c, cy + 0.4f * c, false));
    strokeCircle(g, cx, cy, c, 1.1f);
    g.setColour(juce::Colours::white.withAlpha(0.85f));
    fillCircle(g, cx, cy, 1.2f);

    // 13. Indicator dots.
    drawIndicatorDot(g, polar(cx, cy, 0.65f * k, A), std::max(0.105f * k, 1.8f));
    // For k = 20 this dot is centred at 16.8, within the crest that reaches 20 at angle A. The
    // first one is centred at 13 with a radius of 2.1 and so just clears the cap's edge at 10.8.
    drawIndicatorDot(g, polar(cx, cy, 0.84f * k, A), std::max(0.088f * k, 1.5f));
}

void drawStepSelector(juce::Graphics& g, const DerurodLookAndFeel& look, float x, float y, float width, float height,
                      const juce::Slider& slider)
{
    const auto labels = readLabels(slider);
    // Both ends of the range are steps, hence the 1: a range of 0 to 3 has 4 steps.
    const double span = slider.getMaximum() - slider.getMinimum() + 1.0;
    // Labels take precedence over the range. Otherwise the range is checked for NaN and infinity
    // and held to 4096 before the cast, which keeps the int valid and the drawing loops bounded.
    const int steps = !labels.isEmpty()
                          ? labels.size()
                          : (std::isfinite(span) && span > 0.0 ? static_cast<int>(std::min(span, 4096.0)) : 0);
    if (steps <= 0)
        return;

    // Starts false for an empty list, since the loop would otherwise leave it true and give every
    // unlabelled slider the LED style.
    bool allWaveforms = !labels.isEmpty();
    for (const auto& l : labels)
        allWaveforms = allWaveforms && isWaveformName(l);
    const bool leds = allWaveforms || static_cast<bool>(slider.getProperties()[ControlProperties::diodeStyle]);

    const int selected = selectedStep(slider.getValue(), slider.getMinimum(), steps);
    const auto* hoverVar = slider.getProperties().getVarPointer(ControlProperties::hoveredStep);
    const int hovered = hoverVar != nullptr ? static_cast<int>(*hoverVar) : -1;

    // The LED cells take no height: their rows sit at fixed offsets from y, and the lowest glow
    // ends 20.7 pixels down, or 19.4 in compact cells.
    if (leds)
        drawLedCells(g, look, x, y, width, labels, steps, selected, hovered);
    else
        drawSegmentedTrack(g, look, x, y, width, height, labels, steps, selected, hovered);
}

} // namespace VynUI
