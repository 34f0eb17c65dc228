/*
 * Paints the rack page's controls in dark gradients with an amber accent. JUCE calls these methods
 * whenever a control using this look repaints, and each works from its arguments and the control's
 * current state, keeping nothing between calls. The scroll bar, button and combo box methods layer
 * their shapes from back to front, so the order of the drawing calls matters. Rotary sliders are
 * passed on, either to the rack's own knob painter or to the base look.
 */
#include "ui/rack/FXModulesLookAndFeel.h"

#include "ui/rack/RackKnobLooks.h"
#include "ui/rack/RackPaint.h"

#include <algorithm>

namespace VynUI
{
namespace
{
using juce::Colour;
using juce::Rectangle;
using RackPaint::fillVertical;

// The accent for hovered buttons, the frame of a focused combo box and its arrow.
constexpr juce::uint32 moduleAmber = 0xffffca28;
} // namespace

void FXModulesLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool,
                                         bool isMouseDown)
{
    const Rectangle<float> track(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                 static_cast<float>(height));
    g.setColour(Colour(0xff101216));
    g.fillRoundedRectangle(track, 4.0f);
    g.setColour(Colour(0xff222630));
    g.drawRoundedRectangle(track, 4.0f, 1.0f);

    // Without a thumb the bar is left as an empty track.
    if (thumbSize <= 0)
        return;

    const auto start = static_cast<float>(thumbStartPosition), size = static_cast<float>(thumbSize);
    // The thumb runs along the bar's direction and is inset by 2 pixels on each long side: a bar
    // 10 pixels thick gets a thumb 6 thick. The lower limit of 0 keeps a bar thinner than 4 pixels
    // from giving a negative size.
    const auto thumb =
        isScrollbarVertical
            ? Rectangle<float>(track.getX() + 2.0f, start, std::max(0.0f, track.getWidth() - 4.0f), size)
            : Rectangle<float>(start, track.getY() + 2.0f, size, std::max(0.0f, track.getHeight() - 4.0f));
    fillVertical(g, thumb, Colour(0xff3e4452), Colour(0xff252932), 3.5f);
    g.setColour(Colour(isMouseDown ? 0xff00e676 : 0xff5f677a));
    g.drawRoundedRectangle(thumb, 3.5f, 1.0f);
}

// The background colour JUCE passes in is ignored, so a colour set on a single button does not
// show with this look.
void FXModulesLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    constexpr float corner = 3.5f;
    const auto r = RackPaint::inset(button.getLocalBounds().toFloat(), 1.0f);

    // The shadow is the button's own shape moved down one pixel. It must be painted before the
    // fill, which covers all but its lower edge.
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(r.translated(0.0f, 1.0f), corner);

    // Pressed is tested first because a button held down under the mouse is usually highlighted
    // too. The outline further down looks at the highlight alone, so such a button has the pressed
    // fill with an amber frame.
    if (shouldDrawButtonAsDown)
        fillVertical(g, r, Colour(0xff16181f), Colour(0xff101217), corner);
    else if (shouldDrawButtonAsHighlighted)
        fillVertical(g, r, Colour(0xff2c3240), Colour(0xff1a1d25), corner);
    else
        fillVertical(g, r, Colour(0xff222630), Colour(0xff14161c), corner);

    g.setColour(shouldDrawButtonAsHighlighted ? Colour(moduleAmber).withAlpha(0.7f) : Colour(0xff3f4656));
    g.drawRoundedRectangle(r, corner, 1.0f);
}

void FXModulesLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool)
{
    // Buttons at least 23 pixels high get the larger type: the 24-pixel buttons of the rack's
    // header use 9.5, a 20-pixel one would use 9.0.
    g.setFont(juce::Font(button.getHeight() >= 23 ? 9.5f : 9.0f, juce::Font::bold));
    g.setColour(Colour(shouldDrawButtonAsHighlighted ? moduleAmber : 0xffd0d6e2));
    g.drawText(button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred, true);
}

// The pressed state and the button area JUCE passes in are not used; the arrow is placed from the
// box's size alone.
void FXModulesLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    constexpr float corner = 3.5f;
    const auto W = static_cast<float>(width), H = static_cast<float>(height);
    const auto r = RackPaint::inset({W, H}, 1.0f);

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(Rectangle<float>(1.0f, 2.0f, r.getWidth(), r.getHeight()), corner);
    fillVertical(g, r, Colour(0xff222630), Colour(0xff14161c), corner);

    // Only the box's own focus counts: an editable box's text field holding the focus is not the
    // box being tabbed to.
    g.setColour(Colour(box.hasKeyboardFocus(false) ? moduleAmber : 0xff3f4656));
    g.drawRoundedRectangle(r, corner, 1.0f);

    // The arrow's centre sits 13 pixels in from the right edge, at half height. In a box of 100 by
    // 24 it is at (87, 12): the top side runs from x = 83 to 91 at y = 10, with the tip at y =
    // 14.5.
    const float ax = W - 13.0f, ay = H / 2.0f;
    juce::Path arrow;
    arrow.addTriangle(ax - 4.0f, ay - 2.0f, ax + 4.0f, ay - 2.0f, ax, ay + 2.5f);
    g.setColour(Colour(moduleAmber).withAlpha(0.85f));
    g.fillPath(arrow);
}

void FXModulesLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                            juce::Slider& slider)
{
    const auto* look = RackKnobLooks::findLook(slider.getComponentID());
    if (look == nullptr)
    {
        // The base class is named explicitly, since a plain call would come straight back to this
        // override.
        DerurodLookAndFeel::drawRotarySlider(g, x, y, width, height, sliderPosProportional, rotaryStartAngle,
                                             rotaryEndAngle, slider);
        return;
    }
    RackKnobLooks::drawKnob(g, *look, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                            static_cast<float>(height), sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
}

} // namespace VynUI
