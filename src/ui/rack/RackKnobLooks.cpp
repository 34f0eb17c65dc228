/*
 * Keeps the table of knob looks and turns a row of it into a picture. findLook matches a component
 * ID to a row, and drawKnob paints that row from back to front: shadow, body, rim, up to three
 * extra layers, pointer, centre dot. It first reduces the knob's bounds and position to a Frame,
 * which the drawing helpers share, so that lengths in the table scale with the knob. The small
 * constexpr builders above the table fill the fields a kind of layer or pointer needs and leave
 * the others at neutral values. Nothing here keeps state between calls.
 */
#include "ui/rack/RackKnobLooks.h"

#include <algorithm>
#include <cmath>

namespace VynUI::RackKnobLooks
{
namespace
{
using Kind = Extra::Kind;
using PKind = Pointer::Kind;
// Colours are packed as alpha, red, green, blue, so the leading ff makes a value opaque; a colour
// written without it would be transparent.
constexpr juce::uint32 white = 0xffffffff;

// Fills an unused place among a row's three extras; its kind makes drawExtra return at once.
constexpr Extra none() noexcept
{
    return {};
}
// The braces follow the field order of Extra, not the order of the parameters, so a field added or
// moved there has to be matched in each of these builders. Count times spacing should come to 360
// for an even scale, as in 18 x 20 or 16 x 22.5.
constexpr Extra ticks(int count, float spacingDegrees, Radius inner, juce::uint32 colour, float thickness) noexcept
{
    return {Kind::Ticks, inner, colour, 0, 1.0f, thickness, count, spacingDegrees};
}
constexpr Extra disc(Radius r, juce::uint32 colour) noexcept
{
    return {Kind::Disc, r, colour, 0, 1.0f, 0.0f, 0, 0.0f};
}
// The alpha of 1 is a placeholder here: drawExtra ignores it for gradient kinds, so transparency
// would have to come from the two colours.
constexpr Extra cap(Radius r, juce::uint32 top, juce::uint32 bottom) noexcept
{
    return {Kind::Cap, r, top, bottom, 1.0f, 0.0f, 0, 0.0f};
}
constexpr Extra radialCap(Radius r, juce::uint32 centreColour, juce::uint32 edgeColour) noexcept
{
    return {Kind::RadialCap, r, centreColour, edgeColour, 1.0f, 0.0f, 0, 0.0f};
}
// The alpha given here replaces the one packed in the colour, so 0xff38bdf8 with 0.4 is drawn at
// 40 percent opacity.
constexpr Extra ring(Radius r, juce::uint32 colour, float thickness, float alpha = 1.0f) noexcept
{
    return {Kind::Ring, r, colour, 0, alpha, thickness, 0, 0.0f};
}
constexpr Extra gradientRing(Radius r, juce::uint32 top, juce::uint32 bottom, float thickness) noexcept
{
    return {Kind::GradientRing, r, top, bottom, 1.0f, thickness, 0, 0.0f};
}

// Both ends are distances from the knob centre along the pointer; starting at a cap's radius keeps
// the line off the cap.
constexpr Pointer line(juce::uint32 colour, Radius from, Radius to, float thickness) noexcept
{
    return {PKind::Line, colour, from, to, thickness, 0.0f};
}
// The two radii stay empty because drawPointer puts the dot at a fixed share of R.
constexpr Pointer dot(juce::uint32 colour, float diameter) noexcept
{
    return {PKind::Dot, colour, {}, {}, 0.0f, diameter};
}
// Takes no start radius: the line begins at the centre and runs beneath nothing drawn later except
// a centre dot.
constexpr Pointer lineWithDot(juce::uint32 colour, Radius to, float thickness, float diameter) noexcept
{
    return {PKind::LineWithDot, colour, centre(), to, thickness, diameter};
}
// Carries only the kind, since drawNeedle has its own colours and proportions.
constexpr Pointer needle() noexcept
{
    return {PKind::Needle, 0, {}, {}, 0.0f, 0.0f};
}

// A shadow offset straight down; y grows downwards on screen, so a positive value lowers the
// shadow.
constexpr juce::Point<float> down(float dy) noexcept
{
    return {0.0f, dy};
}
// Zero fails the greater-than-zero tests in drawKnob, so the colour given beside noRim or noDot is
// not used.
constexpr float noRim = 0.0f;
constexpr float noDot = 0.0f;
} // namespace

// clang-format off
const std::array<KnobLook, numLooks> looks {{
    // key, shadow alpha, shadow offset, body top, body bottom, rim colour, rim thickness,
    // extras, pointer, centre dot diameter, centre dot colour
    {"master_vol", 0.5f, down(2.0f), 0xff353b49, 0xff181b22, 0xff4a5366, 1.0f,
     {cap(rMinus(3.5f), 0xff222630, 0xff111317), none(), none()},
     line(0xffff9800, centre(), rMinus(5.0f), 2.0f), 4.0f, 0xffff9800},
    // Cream tape-machine knob over a fixed scale.
    {"chow", 0.4f, {1.0f, 2.5f}, 0xff2d2218, 0xff120c08, 0, noRim,
     {ticks(18, 20.0f, rMinus(4.0f), 0xff3f3122, 1.2f), cap(rMinus(5.5f), 0xffe6decb, 0xffa89f8c),
      ring(rMinus(5.5f), 0xff2d2218, 1.0f)},
     line(0xff110b06, centre(), rMinus(6.5f), 2.0f), noDot, 0},
    {"comp", 0.45f, down(2.0f), 0xff323640, 0xff181a20, 0xff4a5060, 1.0f,
     {disc(ofR(0.58f), 0xff22252c), ring(ofR(0.58f), 0xff555d6e, 0.8f), none()},
     line(white, ofR(0.174f), rMinus(1.5f), 2.2f), noDot, 0},
    // Skirted knob with a silver cap.
    {"moog", 0.5f, down(2.0f), 0xff2a2c30, 0xff111214, 0xff42464e, 1.0f,
     {cap(ofR(0.65f), 0xff3c3e44, 0xff18191c), cap(ofR(0.2925f), 0xffdcdfe5, 0xff888e9b), none()},
     line(white, ofR(0.2925f, 1.0f), rMinus(1.0f), 2.0f), noDot, 0},
    // White knob with a red centre.
    {"phaser", 0.35f, down(2.0f), 0xfff0f2f5, 0xffb8bcc6, 0xff33363e, 1.2f,
     {disc(ofR(0.28f), 0xffd32f2f), none(), none()},
     line(0xff15171a, ofR(0.28f, 1.0f), rMinus(1.0f), 2.2f), noDot, 0},
    {"flanger", 0.4f, down(2.0f), 0xff3a4856, 0xff1e2630, 0, noRim,
     {ring(rMinus(2.0f), 0xffff9800, 1.2f, 0.85f), none(), none()},
     line(0xffff9800, centre(), rMinus(2.0f), 2.2f), noDot, 0},
    {"dimension", 0.5f, down(2.0f), 0xff22252a, 0xff0d0e11, 0xff363b45, 1.0f,
     {none(), none(), none()},
     line(0xff00e676, centre(), rMinus(1.5f), 2.2f), noDot, 0},
    // Chrome-capped chicken-head of the tape echo.
    {"space_echo", 0.4f, down(2.0f), 0xff262a30, 0xff121418, 0, noRim,
     {cap(ofR(0.55f), 0xfff5f7fb, 0xff9da5b4), ring(ofR(0.55f), 0xff181a1f, 1.0f), none()},
     line(white, ofR(0.55f), rMinus(1.0f), 2.2f), noDot, 0},
    {"clouds", 0.35f, down(2.0f), 0xff626875, 0xff3f444f, 0xff272a32, 1.0f,
     {disc(ofR(0.4f), 0xff333740), none(), none()},
     dot(0xfff2f4f8, 4.0f), noDot, 0},
    // Navy knob in a gold ring.
    {"plateau", 0.6f, down(2.5f), 0xff1a2238, 0xff090c14, 0, noRim,
     {gradientRing(rMinus(1.0f), 0xfffedb89, 0xffb8860b, 1.4f), none(), none()},
     line(0xfffedb89, centre(), rMinus(1.5f), 2.2f), 4.0f, 0xfffedb89},
    {"eq", 0.4f, down(2.0f), 0xff3d5166, 0xff222e3a, 0xff182029, 1.2f,
     {none(), none(), none()},
     needle(), noDot, 0},
    {"rings", 0.35f, down(2.0f), 0xffeaeef5, 0xffbdc3cc, 0xff3b404d, 1.2f,
     {ring(ofR(0.65f), 0xff9ca3af, 0.8f, 0.6f), none(), none()},
     dot(0xff181a20, 4.4f), noDot, 0},
    {"elements", 0.38f, down(2.0f), 0xfff1f5f9, 0xffcbd5e1, 0xff475569, 1.2f,
     {cap(ofR(0.46f), 0xff334155, 0xff1e293b), none(), none()},
     lineWithDot(0xfff59e0b, ofR(0.76f), 1.8f, 4.0f), noDot, 0},
    {"befaco_spring", 0.5f, down(2.5f), 0xff28282b, 0xff101012, 0xffe53935, 1.2f,
     {none(), none(), none()},
     line(0xffe53935, centre(), rMinus(1.5f), 2.4f), 6.0f, 0xffe53935},
    {"warps", 0.4f, down(2.0f), 0xff4a5568, 0xff2d3748, 0xff00e5ff, 1.0f,
     {disc(ofR(0.5f), 0xff1a202c), none(), none()},
     line(0xff00e5ff, ofR(0.5f), rMinus(1.5f), 2.2f), noDot, 0},
    {"befaco_crush", 0.45f, down(2.0f), 0xff212328, 0xff0f1013, 0xffffd600, 1.2f,
     {none(), none(), none()},
     line(0xffffd600, centre(), rMinus(1.5f), 2.4f), 6.0f, 0xffffd600},
    {"bode", 0.5f, down(2.0f), 0xff252930, 0xff0e1014, 0xff455060, 1.0f,
     {cap(ofR(0.45f), 0xfff5f7fa, 0xff9aa0a6), none(), none()},
     line(white, ofR(0.45f), rMinus(1.5f), 2.2f), noDot, 0},
    {"decimator", 0.4f, down(2.0f), 0xffded8c8, 0xffaba290, 0xff262421, 1.2f,
     {none(), none(), none()},
     line(0xff1f1d1a, centre(), rMinus(1.5f), 2.2f), noDot, 0},
    {"ripples", 0.4f, down(2.0f), 0xfff8fafc, 0xffcbd5e1, 0xff00b0ff, 1.2f,
     {disc(ofR(0.45f), 0xfff1f5f9), none(), none()},
     dot(0xff00b0ff, 5.0f), noDot, 0},
    {"bf22", 0.55f, down(2.5f), 0xff2b2b30, 0xff121215, 0xffff1744, 1.4f,
     {ticks(10, 36.0f, rMinus(3.5f), 0xff18181c, 1.2f), none(), none()},
     line(0xffff1744, centre(), rMinus(1.0f), 2.8f), 7.0f, 0xffff1744},
    // Glowing valve-orange centre.
    {"flame", 0.55f, down(2.5f), 0xff2d2522, 0xff140e0c, 0xffff9100, 1.2f,
     {radialCap(ofR(0.45f), 0xffffab40, 0xffff3d00), none(), none()},
     line(0xffffd180, ofR(0.45f), rMinus(1.5f), 2.2f), noDot, 0},
    {"centaur", 0.5f, down(2.0f), 0xff541414, 0xff290808, 0xffd4af37, 1.2f,
     {cap(ofR(0.46f), 0xfff0d984, 0xffb89025), none(), none()},
     line(0xfffff8e1, ofR(0.46f), rMinus(1.2f), 2.2f), noDot, 0},
    {"debriatus", 0.5f, down(2.5f), 0xff374151, 0xff111827, 0xfff43f5e, 1.2f,
     {disc(ofR(0.52f), 0xff1f2937), none(), none()},
     line(0xfff43f5e, centre(), rMinus(1.0f), 2.5f), noDot, 0},
    {"lubadh", 0.6f, down(2.5f), 0xff232428, 0xff0d0e10, 0xffd4af37, 1.0f,
     {cap(ofR(0.38f), 0xffe6c86e, 0xff997a23), none(), none()},
     line(white, ofR(0.38f, 1.0f), rMinus(1.5f), 1.8f), noDot, 0},
    {"beads", 0.4f, down(2.0f), 0xfff1f5f9, 0xff94a3b8, 0xff06b6d4, 1.0f,
     {ring(ofR(0.65f), 0xff64748b, 0.7f, 0.5f), none(), none()},
     dot(0xff06b6d4, 5.0f), noDot, 0},
    {"spat", 0.5f, down(2.5f), 0xff1e293b, 0xff0f172a, 0xff38bdf8, 1.2f,
     {ring(ofR(0.4f), 0xff38bdf8, 1.0f, 0.4f), none(), none()},
     line(0xff38bdf8, centre(), rMinus(1.2f), 2.2f), noDot, 0},
    {"msmatrix", 0.45f, down(2.0f), 0xffe2e8f0, 0xff94a3b8, 0xff2563eb, 1.2f,
     {disc(ofR(0.5f), 0xff334155), none(), none()},
     line(0xff2563eb, ofR(0.5f), rMinus(1.5f), 2.2f), noDot, 0},
    {"ochd", 0.55f, down(2.5f), 0xff1e1e24, 0xff09090b, 0xff52525b, 1.0f,
     {none(), none(), none()},
     line(white, centre(), rMinus(1.5f), 2.2f), 5.0f, white},
    {"marbles", 0.4f, down(2.0f), 0xfff1f5f9, 0xffcbd5e1, 0xff0d9488, 1.2f,
     {disc(ofR(0.45f), 0xff115e59), none(), none()},
     dot(0xfffbbf24, 5.0f), noDot, 0},
    {"bogaudio_pressor", 0.48f, down(2.0f), 0xff23262d, 0xff121316, 0, noRim,
     {ticks(20, 18.0f, rMinus(3.5f), 0xff383e4a, 1.0f), cap(rMinus(5.0f), 0xff181a1f, 0xff0c0d10),
      ring(rMinus(5.0f), 0xff38bdf8, 0.9f, 0.5f)},
     line(0xff38bdf8, centre(), rMinus(6.5f), 2.2f), 3.0f, 0xffe0f2fe},
    // Brass knob with a dark cap over a fixed scale.
    {"buttercomp", 0.46f, down(2.0f), 0xffd4af37, 0xff8c6d1f, 0, noRim,
     {ticks(16, 22.5f, rMinus(3.0f), 0xff5c4410, 1.1f), cap(rMinus(4.8f), 0xff2d2112, 0xff160f08),
      ring(rMinus(4.8f), 0xfff59e0b, 1.0f)},
     line(0xfffbbf24, centre(), rMinus(6.0f), 2.2f), 3.0f, 0xfffffbeb},
}};
// clang-format on

const KnobLook* findLook(const juce::String& componentID) noexcept
{
    // The first matching row wins, so a second row with the same key would never be reached. The
    // result points into the static table: the caller does not own it, and it stays valid while
    // the program runs.
    for (const auto& look : looks)
        if (componentID == look.key)
            return &look;
    return nullptr;
}

namespace
{
// The knob's geometry for one drawing call: centre, radius in pixels, and the pointer's angle in
// radians, clockwise from straight up. drawKnob fills it by position, so the order of the fields
// matters.
struct Frame
{
    float cx, cy, R, angle;

    // Sine goes to x and cosine is subtracted from y because zero points up and y grows downwards:
    // angle 0 gives (cx, cy - distance), a quarter turn gives (cx + distance, cy).
    juce::Point<float> along(float distance) const noexcept
    {
        return {cx + distance * std::sin(angle), cy - distance * std::cos(angle)};
    }
    // Takes its own angle instead of the pointer's, which is what keeps the tick marks still while
    // the knob turns.
    juce::Point<float> at(float distance, float a) const noexcept
    {
        return {cx + distance * std::sin(a), cy - distance * std::cos(a)};
    }
};

// Converts centre and radius to the bounding box that the ellipse calls take: centre (20, 20) with
// radius 8 becomes a 16 x 16 box at (12, 12).
juce::Rectangle<float> circle(float cx, float cy, float r) noexcept
{
    return {cx - r, cy - r, 2.0f * r, 2.0f * r};
}

void drawExtra(juce::Graphics& g, const Extra& e, const Frame& f)
{
    // A pixel inset can exceed a small knob's radius. rMinus(5.5) gives 10.5 at R = 16 but -0.5 at
    // R = 5, and the layer is then skipped instead of being drawn with a negative size.
    const float r = e.radius.at(f.R);
    if (e.kind == Kind::None || r <= 0.0f)
        return;

    const auto area = circle(f.cx, f.cy, r);
    switch (e.kind)
    {
    case Kind::Ticks:
    {
        g.setColour(juce::Colour(e.colour).withAlpha(e.alpha));
        const float step = juce::degreesToRadians(e.spacingDegrees);
        for (int i = 0; i < e.count; ++i)
        {
            // The first tick points straight up. With 18 ticks of 20 degrees the last stands at
            // 340, so the circle closes without drawing a tick twice.
            const float a = static_cast<float>(i) * step;
            g.drawLine({f.at(r, a), f.at(f.R, a)}, e.thickness);
        }
        break;
    }
    case Kind::Disc:
        g.setColour(juce::Colour(e.colour).withAlpha(e.alpha));
        g.fillEllipse(area);
        break;
    case Kind::Cap:
        // The gradient spans the cap's own height, so a small cap still shows both colours in
        // full.
        g.setGradientFill(juce::ColourGradient(juce::Colour(e.colour), f.cx, area.getY(), juce::Colour(e.colour2), f.cx,
                                               area.getBottom(), false));
        g.fillEllipse(area);
        break;
    case Kind::RadialCap:
        // The second point lies on the rim of the cap; its distance from the centre sets where the
        // gradient reaches the edge colour.
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(e.colour), f.cx, f.cy, juce::Colour(e.colour2), f.cx + r, f.cy, true));
        g.fillEllipse(area);
        break;
    case Kind::Ring:
        g.setColour(juce::Colour(e.colour).withAlpha(e.alpha));
        // The stroke is centred on the radius, so half its thickness falls outside it.
        g.drawEllipse(area, e.thickness);
        break;
    case Kind::GradientRing:
        // The gradient spans the whole knob, not the ring, so the ring reads as lit from above.
        g.setGradientFill(juce::ColourGradient(juce::Colour(e.colour), f.cx, f.cy - f.R, juce::Colour(e.colour2), f.cx,
                                               f.cy + f.R, false));
        g.drawEllipse(area, e.thickness);
        break;
    // Already handled by the early return; listed so that the switch names every kind.
    case Kind::None:
        break;
    }
}

void drawNeedle(juce::Graphics& g, const Frame& f)
{
    // The shape is built around the origin pointing up, then turned and moved into place. At R =
    // 20 the tip is at y = -19, the widest part is 7 across at the pivot, and the tail ends at y =
    // 8.
    const float R = f.R, tip = R - 1.0f, tail = 0.4f * R;
    juce::Path needle;
    needle.startNewSubPath(-0.175f * R, 0.0f);
    needle.lineTo(0.0f, -tip);
    needle.lineTo(0.175f * R, 0.0f);
    needle.lineTo(0.07f * R, tail);
    needle.lineTo(-0.07f * R, tail);
    needle.closeSubPath();

    // Restores the transform on return; without it the centre dot and whatever the caller paints
    // next would be rotated and shifted too.
    juce::Graphics::ScopedSaveState state(g);
    // Rotation has to come before translation, so the needle turns about its own pivot and not
    // about the component's origin.
    g.addTransform(juce::AffineTransform::rotation(f.angle).translated(f.cx, f.cy));
    // Set after the transform, so the gradient runs from tip to tail and turns with the needle.
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff00bcd4), 0.0f, -tip, juce::Colour(0xff006064), 0.0f, tail, false));
    g.fillPath(needle);
    g.setColour(juce::Colours::white);
    g.drawLine(0.0f, 0.0f, 0.0f, -tip, 1.4f);
}

void drawPointer(juce::Graphics& g, const Pointer& p, const Frame& f)
{
    // A knob too small for an inset keeps its pointer on the centre rather than flipping it over.
    const auto distance = [&f](Radius r) { return std::max(0.0f, r.at(f.R)); };

    switch (p.kind)
    {
    case PKind::Line:
        g.setColour(juce::Colour(p.colour));
        // With the moog row at R = 20 the line runs from 0.2925 x 20 + 1 = 6.85 to 19 pixels from
        // the centre.
        g.drawLine({f.along(distance(p.from)), f.along(distance(p.to))}, p.thickness);
        break;
    case PKind::Dot:
    {
        // Only the distance scales with the knob, 14.4 pixels at R = 20; the diameter is in pixels
        // and stays the same at any size.
        const auto c = f.along(0.72f * f.R);
        g.setColour(juce::Colour(p.colour));
        g.fillEllipse(circle(c.x, c.y, 0.5f * p.diameter));
        break;
    }
    case PKind::LineWithDot:
    {
        const auto end = f.along(distance(p.to));
        g.setColour(juce::Colour(p.colour));
        g.drawLine({f.along(distance(p.from)), end}, p.thickness);
        g.fillEllipse(circle(end.x, end.y, 0.5f * p.diameter));
        break;
    }
    case PKind::Needle:
        drawNeedle(g, f);
        break;
    }
}
} // namespace

void drawKnob(juce::Graphics& g, const KnobLook& look, float x, float y, float width, float height, float position,
              float startAngle, float endAngle)
{
    // The 4 pixel margin leaves room for the shadow, offset by at most 2.5 in the table, and the
    // outer half of the rim. A 48 x 40 box gives R = 16; a side of 8 or less draws nothing.
    const float R = std::min(width, height) * 0.5f - 4.0f;
    // Written as a negation so that a NaN radius also returns; a plain R <= 0 test would let it
    // through.
    if (!(R > 0.0f))
        return;
    // A NaN or infinite position would spread through the angle into every pointer coordinate, so
    // it falls back to the start angle. Finite values outside 0..1 are not clamped.
    if (!std::isfinite(position))
        position = 0.0f;

    // The angle is interpolated linearly: from -2.4 to 2.4 radians, position 0.75 gives -2.4 +
    // 0.75 x 4.8 = 1.2.
    const Frame f {x + width * 0.5f, y + height * 0.5f, R, startAngle + position * (endAngle - startAngle)};
    const auto body = circle(f.cx, f.cy, R);

    g.setColour(juce::Colours::black.withAlpha(look.shadowAlpha));
    // Painted first, so the body hides all of the shadow but the sliver its offset pushes out.
    g.fillEllipse(body + look.shadowOffset);

    g.setGradientFill(juce::ColourGradient(juce::Colour(look.bodyTop), f.cx, f.cy - R, juce::Colour(look.bodyBottom),
                                           f.cx, f.cy + R, false));
    g.fillEllipse(body);

    if (look.rimThickness > 0.0f)
    {
        g.setColour(juce::Colour(look.rimColour));
        g.drawEllipse(body, look.rimThickness);
    }

    // Order within the row matters, as later layers cover earlier ones: the moog row's small
    // silver cap has to follow its larger dark one.
    for (const auto& extra : look.extras)
        drawExtra(g, extra, f);

    drawPointer(g, look.pointer, f);

    // Drawn last so that it covers the inner end of a pointer that starts at the centre.
    if (look.dotDiameter > 0.0f)
    {
        g.setColour(juce::Colour(look.dotColour));
        g.fillEllipse(circle(f.cx, f.cy, 0.5f * look.dotDiameter));
    }
}

} // namespace VynUI::RackKnobLooks
