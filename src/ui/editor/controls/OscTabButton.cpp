/*
 * Draws one tab with a power LED and turns a mouse press into one of two callbacks, chosen by
 * where and with which button it was pressed. The press itself changes nothing here: the callback
 * is expected to lead to new values in `selected` and `powered`, which the next paint reads. Hover
 * is not stored either; entering and leaving only ask for a repaint, and paint then queries the
 * mouse.
 */
#include "ui/editor/controls/OscTabButton.h"

namespace VynUI
{

OscTabButton::OscTabButton(const juce::String& name) : tabName(name)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip(name + " - Click tab to select, click LED indicator to toggle ON/OFF");
}

OscTabButton::~OscTabButton() = default;

void OscTabButton::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void OscTabButton::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void OscTabButton::mouseDown(const juce::MouseEvent& e)
{
    // On Linux a popup-menu click is the right button; it always means the power switch, so a
    // tab can be switched off without aiming at its LED.
    const auto& callback = (e.position.x < ledZoneWidth || e.mods.isPopupMenu()) ? onPowerToggle : onSelect;
    // Either callback may be unset, and the click is then ignored. The zone test is strict: a left
    // click at x = 23.5 goes to the power switch, one at 24.0 selects the tab.
    if (callback)
        callback();
}

void OscTabButton::paint(juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat().reduced(0.5f);
    r.setSize(juce::jmax(0.0f, r.getWidth()), juce::jmax(0.0f, r.getHeight()));
    const float rx = r.getX(), ry = r.getY(), rw = r.getWidth(), rh = r.getHeight();
    const float cx = r.getCentreX();
    const bool hover = isMouseOver(false);

    juce::Path outline;
    // The four flags round only the top corners, so the tab stands with a square foot on whatever
    // lies below it.
    outline.addRoundedRectangle(rx, ry, rw, rh, 3.5f, 3.5f, true, true, false, false);

    if (selected)
    {
        g.setGradientFill(
            juce::ColourGradient::vertical(juce::Colour(0xff2d3444), ry, juce::Colour(0xff181b24), ry + rh));
        g.fillPath(outline);
        // A translucent orange wash over the gradient, so the order matters: filled first, it
        // would be covered by the opaque gradient.
        g.setColour(juce::Colour(0xffff9426).withAlpha(0.18f));
        g.fillPath(outline);
        g.setColour(juce::Colour(0xffff9933).withAlpha(0.9f));
        g.strokePath(outline, juce::PathStrokeType(1.4f));

        g.setGradientFill(juce::ColourGradient::horizontal(juce::Colour(0xffffbb44), rx + 3.0f,
                                                           juce::Colour(0xffff7700), rx + rw - 3.0f));
        g.fillRoundedRectangle(rx + 3.0f, ry + 0.5f, rw - 6.0f, 2.5f, 1.2f);
        g.setColour(juce::Colour(0xffff9933).withAlpha(0.35f));
        g.fillRoundedRectangle(rx + 2.0f, ry, rw - 4.0f, 3.5f, 1.5f);

        const float b = ry + rh;
        juce::Path pointer;
        // The pointer's base lies one pixel above the tab's bottom edge and its tip one pixel
        // below it.
        pointer.addTriangle(cx - 4.0f, b - 1.0f, cx, b + 1.0f, cx + 4.0f, b - 1.0f);
        g.setColour(juce::Colour(0xffff9426));
        g.fillPath(pointer);
    }
    else
    {
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(hover ? 0xff1e222a : 0xff121419), ry,
                                                         juce::Colour(hover ? 0xff14171d : 0xff0a0c10), ry + rh));
        g.fillPath(outline);
        g.setColour(juce::Colour(hover ? 0xff3b4354 : 0xff20242e));
        g.strokePath(outline, juce::PathStrokeType(1.0f));
        g.setColour(juce::Colours::white.withAlpha(hover ? 0.12f : 0.05f));
        g.drawLine(rx + 3.0f, ry + 1.0f, rx + rw - 3.0f, ry + 1.0f, 0.8f);
    }

    // The LED's centre is 11.5 pixels from the component's left edge, counting the half-pixel
    // inset. Its 11.4-wide glow thus spans about 5.8 to 17.2, well inside the 24-pixel click zone.
    // Moving the LED means checking ledZoneWidth as well.
    const float lx = rx + 11.0f, ly = ry + rh / 2.0f;
    const auto disc = [&](float diameter) { return juce::Rectangle<float>(diameter, diameter).withCentre({lx, ly}); };
    if (powered)
    {
        g.setColour(juce::Colour(0xffff9426).withAlpha(selected ? 0.45f : 0.28f));
        g.fillEllipse(disc(11.4f));
        // A radial gradient whose bright centre sits up and to the left of the LED's middle, so
        // the disc looks like a lit dome.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffffe6bb), lx - 1.0f, ly - 1.0f, juce::Colour(0xffff7700),
                                               lx + 3.2f, ly + 3.2f, true));
        g.fillEllipse(disc(6.4f));
        g.setColour(juce::Colour(0xffcc5500));
        g.drawEllipse(disc(6.4f), 0.8f);
        g.setColour(juce::Colours::white);
        g.fillEllipse(lx - 1.0f, ly - 1.0f, 1.5f, 1.0f);
    }
    else
    {
        g.setColour(juce::Colour(0xff101217));
        g.fillEllipse(disc(6.4f));
        g.setColour(juce::Colour(0xff2a2e38));
        g.drawEllipse(disc(6.4f), 0.8f);
        g.setColour(juce::Colour(0xff181b22));
        g.fillEllipse(disc(4.8f));
    }

    // Selection outranks power: a selected tab has a white caption even when its LED is off. Hover
    // brightens the caption only on a powered, unselected tab.
    const auto captionColour = selected  ? juce::Colours::white
                               : powered ? juce::Colour(hover ? 0xfff0f4fc : 0xff9ea8ba)
                                         : juce::Colour(0xff555d6e);
    g.setColour(captionColour);
    g.setFont(juce::Font(11.0f, selected ? juce::Font::bold : juce::Font::plain));
    // The caption starts 20 pixels in, past the LED, and stops 2 short of the right edge. A
    // component 100 wide gives rw = 99 and a caption 77 wide; a longer name ends in an ellipsis.
    const float captionWidth = juce::jmax(0.0f, juce::jmax(0.0f, rw - 20.0f) - 2.0f);
    g.drawText(tabName, juce::Rectangle<float>(rx + 20.0f, ry, captionWidth, rh), juce::Justification::centredLeft,
               true);
}

} // namespace VynUI
