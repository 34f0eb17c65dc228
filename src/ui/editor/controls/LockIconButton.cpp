/*
 * Draws a padlock toggle entirely from vector shapes and passes each click on to its owner. The
 * button base class holds the state; painting picks one of two complete pictures from it, closed
 * and amber or open and grey, and both share the shackle and keyhole helpers. Those helpers work
 * relative to the padlock's centre line and the top of its body, so moving that top moves the
 * whole lock.
 */
#include "ui/editor/controls/LockIconButton.h"

namespace VynUI
{
namespace
{
// A half circle of radius 3.2 as two cubics, the usual 0.5523 control-point ratio.
constexpr float shackleRadius = 3.2f;
// The radius times the ratio: 3.2 x 0.55228 is about 1.7673. It has to change along with
// shackleRadius, or the arch is no longer round.
constexpr float shackleControl = 1.7673111f;

// Traces up the left leg, over the arch and down the right leg. by is the top of the lock body;
// the left leg always starts 0.5 below it, while rightLegBottom decides whether the right leg
// enters the body or hangs free. The arch peaks one radius above legTop.
juce::Path makeShackle(float cx, float by, float legTop, float rightLegBottom)
{
    const float r = shackleRadius, k = shackleControl;
    const float crown = legTop - r;
    juce::Path p;
    p.startNewSubPath(cx - r, by + 0.5f);
    p.lineTo(cx - r, legTop);
    p.cubicTo(cx - r, legTop - k, cx - k, crown, cx, crown);
    p.cubicTo(cx + k, crown, cx + r, legTop - k, cx + r, legTop);
    p.lineTo(cx + r, rightLegBottom);
    return p;
}

// A round hole centred 3 below the body's top, with a neck that widens downwards. neckTop has to
// lie inside the circle for the two to join: the locked picture's circle spans 2 to 4 below the
// top and its neck starts at 3.5.
void drawKeyhole(juce::Graphics& g, float cx, float by, float diameter, float neckTop, float neckBottom,
                 float topHalfWidth, float bottomHalfWidth, juce::Colour colour)
{
    g.setColour(colour);
    g.fillEllipse(cx - diameter / 2.0f, by + 3.0f - diameter / 2.0f, diameter, diameter);
    juce::Path neck;
    neck.startNewSubPath(cx - topHalfWidth, by + neckTop);
    neck.lineTo(cx + topHalfWidth, by + neckTop);
    neck.lineTo(cx + bottomHalfWidth, by + neckBottom);
    neck.lineTo(cx - bottomHalfWidth, by + neckBottom);
    neck.closeSubPath();
    g.fillPath(neck);
}
} // namespace

LockIconButton::LockIconButton(const juce::String& tooltip) : juce::Button("LockIconButton")
{
    setClickingTogglesState(true);
    if (tooltip.isNotEmpty())
        setTooltip(tooltip);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

LockIconButton::~LockIconButton() = default;

void LockIconButton::clicked()
{
    // The callback is optional; without one the button still toggles.
    if (onToggle)
        onToggle(getToggleState());
}

void LockIconButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto body = getLocalBounds().toFloat().reduced(1.0f);
    const float cx = body.getCentreX(), cy = body.getCentreY();
    const bool locked = getToggleState();
    // Only the open lock reacts to hovering; the closed one looks the same with or without the
    // mouse over it.
    const bool hot = highlighted && !locked;
    const float by = locked ? cy - 0.2f : cy + 0.2f;
    const juce::Rectangle<float> lockBody(cx - 5.25f, by, 10.5f, 7.5f);
    const auto gradient = [&](juce::uint32 top, juce::uint32 bottom, juce::Rectangle<float> r)
    { return juce::ColourGradient::vertical(juce::Colour(top), r.getY(), juce::Colour(bottom), r.getBottom()); };
    const auto topLine = [&](float alpha, float thickness)
    {
        g.setColour(juce::Colours::white.withAlpha(alpha));
        g.drawLine(body.getX() + 2.5f, body.getY() + 1.0f, body.getRight() - 2.5f, body.getY() + 1.0f, thickness);
    };

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    // The body is inset by one pixel, which leaves the shadow room to drop by one without leaving
    // the component.
    g.fillRoundedRectangle(body.translated(0.0f, 1.0f), 3.5f);

    if (locked)
    {
        g.setGradientFill(gradient(0xff2a1e10, 0xff120b04, body));
        g.fillRoundedRectangle(body, 3.5f);
        g.setColour(juce::Colour(0xffff9800).withAlpha(0.22f));
        g.drawRoundedRectangle(body.expanded(1.0f), 4.3f, 1.8f);
        g.setColour(juce::Colour(0xffff9800));
        g.drawRoundedRectangle(body, 3.5f, 1.2f);
        topLine(0.25f, 0.7f);

        g.setColour(juce::Colour(0xffffd54f));
        // Both legs end 0.5 inside the body, and the square caps reach a little further. The body
        // is painted afterwards and hides those ends, so the shackle has to be stroked first.
        g.strokePath(makeShackle(cx, by, by - 2.0f, by + 0.5f),
                     juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::square));
        g.setColour(juce::Colours::white.withAlpha(0.85f));
        g.fillEllipse(cx - 2.2f, by - 5.7f, 2.0f, 1.4f);

        g.setGradientFill(gradient(0xffffb74d, 0xfff57c00, lockBody));
        g.fillRoundedRectangle(lockBody, 1.8f);
        g.setColour(juce::Colour(0xffffe082));
        g.drawRoundedRectangle(lockBody, 1.8f, 0.8f);
        drawKeyhole(g, cx, by, 2.0f, 3.5f, 6.1f, 0.6f, 0.8f, juce::Colour(0xff1f1204));
        return;
    }

    g.setGradientFill(hot ? gradient(0xff282c35, 0xff1d2027, body) : gradient(0xff1b1e24, 0xff121418, body));
    g.fillRoundedRectangle(body, 3.5f);
    g.setColour(juce::Colour(hot ? 0xff4b5563 : 0xff333842));
    g.drawRoundedRectangle(body, 3.5f, 1.0f);
    topLine(0.12f, 0.6f);

    // The right leg stops short of the body: the shackle is open.
    g.setColour(juce::Colour(hot ? 0xffcbd5e1 : 0xff717d91));
    // The arch peaks at by - 6.2, one pixel higher above the body than when locked, and the right
    // leg ends 2.2 above it. That end stays visible, hence the rounded cap.
    g.strokePath(makeShackle(cx, by, by - 3.0f, by - 2.2f),
                 juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setGradientFill(hot ? gradient(0xff3f4654, 0xff292e38, lockBody) : gradient(0xff2d323c, 0xff1e222a, lockBody));
    g.fillRoundedRectangle(lockBody, 1.8f);
    g.setColour(juce::Colour(hot ? 0xff64748b : 0xff434a58));
    g.drawRoundedRectangle(lockBody, 1.8f, 0.8f);
    drawKeyhole(g, cx, by, 1.8f, 3.4f, 5.7f, 0.5f, 0.7f, juce::Colour(0xff0d0f13));
}

} // namespace VynUI
