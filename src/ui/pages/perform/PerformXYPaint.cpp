// The Perform XY page's drawing: page frame and header, then each pad's card, area, puck and
// readout. Painting reads the page's state and writes nothing.

#include "ui/pages/perform/PerformXYComponent.h"

#include <algorithm>

namespace VynUI
{

namespace
{
const juce::Colour amber(0xfff59e0b);

// Draws with the colour and font already set on g; the final true shortens text that is too wide
// for its box with an ellipsis.
void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification j)
{
    // Integer text boxes truncate, as the layout's own conversions do.
    g.drawText(text, box.toType<int>(), j, true);
}

void dashedLine(juce::Graphics& g, juce::Line<float> line)
{
    // Lengths alternate between drawn and skipped, 3 px each. JUCE needs an even number of them,
    // and the 2 passed below must match this array.
    const float dashes[] = {3.0f, 3.0f};
    g.drawDashedLine(line, dashes, 2, 0.8f);
}
} // namespace

// The inset is capped at a quarter of each side, so at least half of each side remains. With a
// reach of 19.5, a 200 by 60 area is inset by 19.5 across but only 15 down, leaving 161 by 30.
juce::Rectangle<float> PerformXYComponent::puckTravelOf(const PadSlot& pad)
{
    const auto& a = pad.padArea;
    return a.reduced(std::min(puckReach, a.getWidth() / 4.0f), std::min(puckReach, a.getHeight() / 4.0f));
}

PerformXYComponent::PuckShape PerformXYComponent::puckShapeOf(const PadSlot& pad)
{
    const auto t = puckTravelOf(pad);
    PuckShape shape;
    // Pad y grows upwards while screen y grows downwards, so it is subtracted from the bottom
    // edge. For a travel 80 high starting at 100, y = 0.25 gives 100 + 80 - 20 = 160.
    shape.centre = {t.getX() + pad.x * t.getWidth(), t.getY() + t.getHeight() - pad.y * t.getHeight()};
    shape.radius = pad.isDragging ? draggedPuckRadius : puckRadius;
    shape.haloAlpha = pad.isDragging ? 0.35f : 0.2f;
    return shape;
}

void PerformXYComponent::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth();

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0d0f14), bounds.getCentreX(), bounds.getY(),
                                           juce::Colour(0xff141720), bounds.getCentreX(), bounds.getBottom(), false));
    g.fillRoundedRectangle(bounds, 8.0f);
    // Half a pixel of inset keeps the 1 px stroke inside the component, where it is not clipped.
    // The min stops the inset at the middle of a page less than a pixel wide or high.
    const auto frame = bounds.reduced(std::min(0.5f, w / 2.0f), std::min(0.5f, bounds.getHeight() / 2.0f));
    g.setColour(juce::Colour(0xff2a303d));
    g.drawRoundedRectangle(frame, 8.0f, 1.0f);

    g.setColour(juce::Colour(0xff090b0f).withAlpha(0.65f));
    g.fillRect(0.0f, 0.0f, w, 46.0f);
    g.setColour(juce::Colour(0xff222834));
    g.drawLine(0.0f, 46.0f, w, 46.0f, 1.0f);

    g.setColour(juce::Colour(0xfffbbf24));
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    drawText(g, "PERFORMANCE XY MATRIX", {20.0f, 6.0f, 220.0f, 20.0f}, juce::Justification::centredLeft);
    g.setColour(juce::Colour(0xff64748b));
    g.setFont(juce::Font(9.5f, juce::Font::plain));
    // The literal carries a non-ASCII character as raw UTF-8 bytes, and juce::String's plain const
    // char* constructor expects ASCII only.
    drawText(g, juce::String::fromUTF8("4 MULTI-ASSIGNABLE PADS \xe2\x80\xa2 REAL-TIME HARDWARE FEEL"),
             {20.0f, 24.0f, 420.0f, 16.0f}, juce::Justification::centredLeft);

    for (const auto& pad : pads)
        paintPad(g, pad);
}

// Draws strictly back to front: shadow, card, badge, area, grid, axis labels, puck, readout. Later
// fills cover earlier ones, so moving a step changes what stays visible.
void PerformXYComponent::paintPad(juce::Graphics& g, const PadSlot& pad) const
{
    const auto& k = pad.cardBounds;
    // Written as a negated "greater than" so that a NaN size is turned away along with an empty
    // one. A pad whose card has not been laid out draws nothing.
    if (!(k.getWidth() > 0.0f && k.getHeight() > 0.0f))
        return;

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    // The shadow is the card's own shape moved 2 px down and drawn first, so only a strip below
    // the card stays in view.
    g.fillRoundedRectangle(k.translated(0.0f, 2.0f), 8.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff161a22), k.getX(), k.getY(), juce::Colour(0xff0f1218),
                                           k.getX(), k.getBottom(), false));
    g.fillRoundedRectangle(k, 8.0f);
    g.setColour(juce::Colour(0xff262e3d));
    g.drawRoundedRectangle(k, 8.0f, 1.2f);

    const juce::Rectangle<float> badge(k.getX() + 10.0f, k.getY() + 7.0f, 54.0f, 18.0f);
    g.setColour(amber.withAlpha(0.2f));
    g.fillRoundedRectangle(badge, 3.0f);
    g.setColour(amber.withAlpha(0.7f));
    g.drawRoundedRectangle(badge, 3.0f, 1.0f);
    g.setColour(juce::Colour(0xfffde68a));
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    drawText(g, pad.name, badge, juce::Justification::centred);

    const auto& a = pad.padArea;
    // The grid, the puck and the readout are all placed from the area, so without one the pad
    // shows just its card and badge.
    if (!(a.getWidth() > 0.0f && a.getHeight() > 0.0f))
        return;
    const float ax = a.getX(), ay = a.getY(), aw = a.getWidth(), ah = a.getHeight();
    const float cx = ax + aw / 2.0f, cy = ay + ah / 2.0f;

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(a, 10.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff07080c), cx, ay, juce::Colour(0xff0e1118), cx, ay + ah, false));
    // The gradient lies 1 px inside the black fill, which leaves a dark rim. The min keeps the
    // inset within areas narrower than 2 px.
    g.fillRoundedRectangle(a.reduced(std::min(1.0f, aw / 2.0f), std::min(1.0f, ah / 2.0f)), 10.0f);
    g.setColour(juce::Colour(0xff222a38));
    g.drawRoundedRectangle(a, 10.0f, 1.2f);

    g.setColour(juce::Colour(0xff181f2a));
    // Dashed lines mark the quarters and stop 4 px short of the edges; an area 200 wide has its
    // upright ones at 50 and 150.
    dashedLine(g, {ax + aw / 4.0f, ay + 4.0f, ax + aw / 4.0f, ay + ah - 4.0f});
    dashedLine(g, {ax + 3.0f * aw / 4.0f, ay + 4.0f, ax + 3.0f * aw / 4.0f, ay + ah - 4.0f});
    dashedLine(g, {ax + 4.0f, ay + ah / 4.0f, ax + aw - 4.0f, ay + ah / 4.0f});
    dashedLine(g, {ax + 4.0f, ay + 3.0f * ah / 4.0f, ax + aw - 4.0f, ay + 3.0f * ah / 4.0f});

    g.setColour(juce::Colour(0xff3b4556));
    // The puck's travel is inset equally on opposite sides, so a pad at x = y = 0.5 puts its puck
    // exactly where these two lines cross.
    g.drawLine(ax + 4.0f, cy, ax + aw - 4.0f, cy, 1.3f);
    g.drawLine(cx, ay + 4.0f, cx, ay + ah - 4.0f, 1.3f);

    g.setColour(juce::Colour(0xff64748b).withAlpha(0.6f));
    g.setFont(juce::Font(8.5f, juce::Font::bold));
    drawText(g, "+Y", {cx - 14.0f, ay + 4.0f, 28.0f, 12.0f}, juce::Justification::centred);
    drawText(g, "-Y", {cx - 14.0f, ay + ah - 16.0f, 28.0f, 12.0f}, juce::Justification::centred);
    drawText(g, "-X", {ax + 4.0f, cy - 12.0f, 18.0f, 24.0f}, juce::Justification::centredLeft);
    drawText(g, "+X", {ax + aw - 22.0f, cy - 12.0f, 18.0f, 24.0f}, juce::Justification::centredRight);

    const auto puck = puckShapeOf(pad);
    // c is the radius of the bright core, in proportion to the body so that it grows during a
    // drag: 5.775 at rest, 6.875 while dragged.
    const float px = puck.centre.x, py = puck.centre.y, r = puck.radius, c = 0.55f * r;
    const auto circle = [&](float radius)
    { return juce::Rectangle<float>(px - radius, py - radius, 2 * radius, 2 * radius); };

    g.setColour(amber.withAlpha(puck.haloAlpha));
    // Discs go from largest to smallest, because each one covers the middle of the one before.
    // While dragged this glow has a radius of 12.5 + 7 = 19.5, which is puckReach; a wider glow
    // needs a larger puckReach too.
    g.fillEllipse(circle(r + puckHaloWidth));
    g.setColour(juce::Colour(0xfffbbf24).withAlpha(0.55f));
    g.fillEllipse(circle(r + 2.5f));
    // The gradient runs from the upper left to the lower right of the puck, which makes the flat
    // disc look lit from above.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfffef08a), px - 0.4f * r, py - 0.4f * r,
                                           juce::Colour(0xffb45309), px + 0.6f * r, py + 0.6f * r, false));
    g.fillEllipse(circle(r));
    g.setColour(juce::Colour(0xff451a03));
    g.drawEllipse(circle(r), 1.0f);
    g.setColour(juce::Colour(0xfffde047));
    g.fillEllipse(circle(c));
    g.setColour(juce::Colours::white.withAlpha(0.85f));
    // The gloss spans -0.5c to 0.2c across and -0.6c to -0.1c down, so it sits up and to the left
    // within the core, on the lit side.
    g.fillEllipse(px - 0.5f * c, py - 0.6f * c, 0.7f * c, 0.5f * c);

    // The strip takes its width from the card but its top from the area, so the layout has to keep
    // 6 + 22 = 28 px free below the area.
    const juce::Rectangle<float> readout(k.getX() + 10.0f, ay + ah + 6.0f, k.getWidth() - 20.0f, 22.0f);
    // Each axis gets half of the strip. On a card 240 wide the strip is 220 and half is 110: the X
    // text runs from 4 to the divider at 110, the Y text from 114 to 216.
    const float half = (k.getWidth() - 20.0f) / 2.0f;
    g.setColour(juce::Colour(0xff090b0f).withAlpha(0.8f));
    g.fillRoundedRectangle(readout, 4.0f);
    g.setColour(juce::Colour(0xff222a38));
    g.drawRoundedRectangle(readout, 4.0f, 0.8f);

    g.setFont(juce::Font(9.5f, juce::Font::bold));
    g.setColour(juce::Colour(0xff38bdf8));
    // The pad's position is passed as the target's normalised value, so the text follows the puck;
    // the parameter's current value is not read here.
    drawText(g, "X: " + getParamDisplayText(pad.xParamID, pad.x),
             {readout.getX() + 4.0f, readout.getY(), half - 4.0f, 22.0f}, juce::Justification::centredLeft);
    g.setColour(juce::Colour(0xff334155));
    g.drawLine(readout.getX() + half, readout.getY() + 3.0f, readout.getX() + half, readout.getY() + 19.0f, 1.0f);
    g.setColour(juce::Colour(0xfffbbf24));
    drawText(g, "Y: " + getParamDisplayText(pad.yParamID, pad.y),
             {readout.getX() + half + 4.0f, readout.getY(), half - 8.0f, 22.0f}, juce::Justification::centredLeft);
}

} // namespace VynUI
