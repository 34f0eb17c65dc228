/*
 * Paints a toggle button as a rocker in a dark housing, replacing JUCE's tick box completely. The
 * toggle state picks between a glowing amber rocker with a bar and a dark red one with a ring, and
 * the pressed flag shifts the rocker body slightly down. The layers are painted back to front,
 * housing, rocker, light, outline, mark, and many are translucent, so their order shapes the
 * result.
 */
#include "ui/editor/controls/OutputPowerButton.h"

namespace VynUI
{
namespace
{
// Clip regions are given in whole pixels, so position and size are each rounded to the nearest
// integer: a height of 5.6 becomes 6.
juce::Rectangle<int> wholePixels(float x, float y, float w, float h)
{
    return {juce::roundToInt(x), juce::roundToInt(y), juce::roundToInt(w), juce::roundToInt(h)};
}
} // namespace

OutputPowerButton::OutputPowerButton()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

OutputPowerButton::~OutputPowerButton() = default;

void OutputPowerButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const auto r = getLocalBounds().toFloat().reduced(1.0f);
    const float cx = r.getCentreX();
    const bool on = getToggleState();
    // The rocker sinks a little under the finger.
    const float press = down ? 0.6f : 0.0f;

    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff252525), juce::Colour(0xff0a0a0a), r));
    g.fillRoundedRectangle(r, 5.0f);
    g.setColour(juce::Colour(0xff484848));
    g.drawRoundedRectangle(r.reduced(0.5f), 5.0f, 0.8f);
    g.setColour(juce::Colour(0xff050505));
    g.fillRoundedRectangle(r.reduced(3.0f), 3.5f);

    // Too small a switch leaves no room for a rocker; the housing still shows.
    const float y0 = r.getY() + 5.5f, y1 = y0 + press;
    // The rocker sits 5.5 inside the housing on each side. A 40 by 30 button has a 38 by 28
    // housing and so a 27 by 17 rocker.
    const float kw = juce::jmax(0.0f, r.getWidth() - 11.0f), kh = juce::jmax(0.0f, r.getHeight() - 11.0f);
    const juce::Rectangle<float> rocker(r.getX() + 5.5f, y1, kw, kh);

    // A rocker without area is not filled: its gradients would have no length to run along.
    if (on && !rocker.isEmpty())
    {
        juce::ColourGradient body(juce::Colour(0xffd97706), cx, y1, juce::Colour(0xff78350f), cx, y1 + kh, false);
        body.addColour(0.38, juce::Colour(0xffb45309));
        g.setGradientFill(body);
        g.fillRoundedRectangle(rocker, 3.0f);

        // The lamp behind the rocker: a warm glow, then its hot core.
        const float glowY = y1 + 0.28f * kh;
        // Both lamp gradients are radial: the centre is 28% down the rocker and the second point
        // on its bottom edge, so the radius is 0.72 of its height. At kh = 20 the centre lies 5.6
        // down and the radius is 14.4.
        juce::ColourGradient glow(juce::Colour(0xffffa624).withAlpha(0.92f), cx, glowY,
                                  juce::Colour(0xff451a03).withAlpha(0.3f), cx, y1 + kh, true);
        glow.addColour(0.45, juce::Colour(0xfff59e0b).withAlpha(0.75f));
        g.setGradientFill(glow);
        g.fillRoundedRectangle(rocker, 3.0f);
        juce::ColourGradient core(juce::Colours::white.withAlpha(0.85f), cx, glowY,
                                  juce::Colour(0xfffed7aa).withAlpha(0.0f), cx, y1 + kh, true);
        core.addColour(0.12, juce::Colour(0xfffff0cc).withAlpha(0.8f));
        core.addColour(0.4, juce::Colour(0xffffa624).withAlpha(0.4f));
        g.setGradientFill(core);
        g.fillRoundedRectangle(rocker, 3.0f);

        // The whole rocker shape is filled again for the sheen, but the clip lets only its top 28%
        // through, which keeps the rounded upper corners. The saved state is restored at the end
        // of this block, so the outline and mark below are not clipped.
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(wholePixels(rocker.getX(), y1, kw, 0.28f * kh));
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::white.withAlpha(0.75f), y1,
                                                         juce::Colours::white.withAlpha(0.0f), y1 + 0.28f * kh));
        g.fillRoundedRectangle(rocker, 3.0f);
    }
    else if (!rocker.isEmpty())
    {
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff7a0808), juce::Colour(0xff500404), rocker));
        g.fillRoundedRectangle(rocker, 3.0f);

        juce::Graphics::ScopedSaveState clip(g);
        // Here the sheen is measured from y0, not y1, so it stays in place while the pressed body
        // moves beneath it.
        g.reduceClipRegion(wholePixels(rocker.getX(), y0, kw, 0.25f * kh));
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::white.withAlpha(0.1f), y0,
                                                         juce::Colours::white.withAlpha(0.0f), y0 + 0.25f * kh));
        g.fillRoundedRectangle(rocker.withY(y0), 3.0f);
    }

    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawRoundedRectangle(rocker, 3.0f, 0.8f);

    // The mark's thickness follows the housing's width but never drops below 1.8. A 40-wide
    // housing gives 3.4; below about 21 the minimum takes over.
    const float t = juce::jmax(1.8f, 0.085f * r.getWidth());
    g.setColour(juce::Colours::white.withAlpha(on ? 0.95f : 0.85f));
    if (on)
    {
        g.fillRoundedRectangle(cx - t / 2.0f, y1 + 0.18f * kh, t, 0.24f * kh, 0.4f * t);
    }
    else
    {
        const float radius = 0.13f * r.getWidth();
        g.drawEllipse(cx - radius, y0 + 0.68f * kh - radius, 2.0f * radius, 2.0f * radius, 0.85f * t);
    }
}

} // namespace VynUI
