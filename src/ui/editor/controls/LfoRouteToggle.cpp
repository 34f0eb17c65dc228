/*
 * Lets the user pick one of three routing states and draws the choice as a rocker, a lamp and a
 * labelled pill. A plain click steps the state, while a popup-menu click opens an asynchronous
 * menu whose answer arrives in popupMenuResult. Both paths end in setStateFromUser, which stores
 * the state, refreshes tooltip and picture, and only then tells the owner. Painting reads
 * routeState and the mouse position afresh each time, so whatever changes either must also ask for
 * a repaint.
 */
#include "ui/editor/controls/LfoRouteToggle.h"

namespace VynUI
{

LfoRouteToggle::LfoRouteToggle()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    updateTooltip();
}

// The dismissal is application-wide: it closes any open popup menu, not just this toggle's. The
// SafePointer captured in showPopupMenu covers a result that still arrives afterwards.
LfoRouteToggle::~LfoRouteToggle()
{
    // A pending route menu must not deliver its result to a destroyed toggle.
    juce::PopupMenu::dismissAllActiveMenus();
}

void LfoRouteToggle::updateTooltip()
{
    switch (routeState)
    {
    case 0:
        setTooltip("LFO Route: OFF (Click to activate LFO 1, right-click for menu)");
        break;
    case 1:
        setTooltip("LFO Route: LFO 1 active (Click to switch to LFO 2, right-click for menu)");
        break;
    default:
        setTooltip("LFO Route: LFO 2 active (Click to turn OFF, right-click for menu)");
        break;
    }
}

// Clamps to 0..2 and stays silent when nothing changes, so choosing the ticked menu entry neither
// repaints nor calls back. The callback comes last, so an owner that reads routeState from inside
// it already sees the new value.
void LfoRouteToggle::setStateFromUser(int newState)
{
    newState = juce::jlimit(0, 2, newState);
    if (newState == routeState)
        return;
    routeState = newState;
    updateTooltip();
    repaint();
    if (onRouteChanged)
        onRouteChanged(routeState);
}

juce::PopupMenu LfoRouteToggle::createPopupMenu() const
{
    juce::PopupMenu menu;
    // The menu is not a child of this toggle, so the look is handed to it explicitly.
    menu.setLookAndFeel(&getLookAndFeel());
    menu.addItem(1, "OFF", true, routeState == 0);
    menu.addItem(2, "LFO 1", true, routeState == 1);
    menu.addItem(3, "LFO 2", true, routeState == 2);
    return menu;
}

void LfoRouteToggle::showPopupMenu()
{
    // The call returns at once and the answer comes later on the message thread, by which time the
    // toggle may have been deleted; the SafePointer then reads as null.
    createPopupMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                                    [safe = juce::Component::SafePointer<LfoRouteToggle>(this)](int result)
                                    {
                                        if (safe != nullptr)
                                            safe->popupMenuResult(result);
                                    });
}

void LfoRouteToggle::popupMenuResult(int result)
{
    // Menu ids run one ahead of the states, so 3 selects state 2. A dismissal leaves the state
    // alone.
    if (result >= 1 && result <= 3)
        setStateFromUser(result - 1);
}

void LfoRouteToggle::mouseEnter(const juce::MouseEvent&)
{
    // The hover flag is not stored: paint asks isMouseOver, so entering and leaving only need to
    // trigger a redraw.
    repaint();
}

void LfoRouteToggle::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void LfoRouteToggle::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        showPopupMenu();
        return;
    }
    // The remainder closes the cycle: 0 to 1, 1 to 2, and 2 back to 0.
    setStateFromUser((routeState + 1) % 3);
}

void LfoRouteToggle::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // Vertical positions hang from cy, with housing, rocker and pill all centred one pixel below
    // it to leave room for the LED above. At a height of 32, cy is 16, the rocker runs from 7 to
    // 27 and the LED sits at 4.2, its glow reaching up to 0.4.
    const float cy = h / 2.0f, t = cy - 9.0f;
    const bool hover = isMouseOver(false);
    const bool routed = routeState > 0;
    const auto vertical = [](juce::uint32 top, float y0, juce::uint32 bottom, float y1)
    { return juce::ColourGradient::vertical(juce::Colour(top), y0, juce::Colour(bottom), y1); };

    // Housing.
    g.setColour(juce::Colour(0xff121417));
    g.fillRoundedRectangle(1.5f, cy - 10.5f, 19.0f, 23.0f, 2.5f);
    g.setColour(juce::Colour(hover ? 0xff383e4a : 0xff252932));
    g.drawRoundedRectangle(1.5f, cy - 10.5f, 19.0f, 23.0f, 2.5f, 1.0f);

    // Rocker: the pressed half sits lower, so the seam moves down when routed.
    const float s = t + (routed ? 11.6f : 8.4f);
    // The seam divides the 20-pixel rocker into 11.6 and 8.4 when routed, and the other way round
    // when off. Each half is filled on its own so that the shading flips with it.
    g.setGradientFill(routed ? vertical(0xffffffff, t, 0xfff2f4f8, s) : vertical(0xffc8ccd4, t, 0xffdcdfe5, s));
    g.fillRoundedRectangle(3.0f, t, 16.0f, s - t, 1.5f);
    g.setGradientFill(routed ? vertical(0xffd4d8e0, s, 0xffbec2cb, t + 20.0f)
                             : vertical(0xffffffff, s, 0xfff0f2f6, t + 20.0f));
    g.fillRoundedRectangle(3.0f, s, 16.0f, t + 20.0f - s, 1.5f);
    g.setColour(juce::Colour(0xff181a1e).withAlpha(0.6f));
    // Whole pixel rows keep the seam crisp. With t at 7 and a route active, s is 18.6, which gives
    // a dark line on row 18 and a light one on row 19.
    g.drawHorizontalLine(static_cast<int>(s), 4.0f, 18.0f);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.drawHorizontalLine(static_cast<int>(s + 1.0f), 4.0f, 18.0f);
    g.setColour(juce::Colour(0xff181a1e));
    g.drawRoundedRectangle(3.0f, t, 16.0f, 20.0f, 1.5f, 1.0f);

    // LED above the rocker.
    const juce::Point<float> led(11.0f, t - 2.8f);
    const auto disc = [&](float diameter) { return juce::Rectangle<float>(diameter, diameter).withCentre(led); };
    if (routed)
    {
        const bool second = routeState == 2;
        g.setColour(juce::Colour(second ? 0xff00d2ff : 0xffff9911).withAlpha(second ? 0.5f : 0.45f));
        g.fillEllipse(disc(7.6f));
        g.setColour(juce::Colour(second ? 0xff33ddff : 0xffffaa22));
        g.fillEllipse(disc(3.6f));
        g.setColour(juce::Colours::white.withAlpha(0.95f));
        g.fillEllipse(disc(1.2f));
    }
    else
    {
        g.setColour(juce::Colour(0xff14171d));
        g.fillEllipse(disc(3.6f));
        g.setColour(juce::Colour(0xff222730));
        g.drawEllipse(disc(3.6f), 0.6f);
    }

    // State pill.
    const float pw = juce::jmax(36.0f, w - 25.5f);
    // The pill ends 2 pixels short of the right edge: a width of 80 gives a pill 54.5 wide, from
    // 23.5 to 78. Below a width of 61.5 it stops shrinking and keeps 36.
    const juce::Rectangle<float> pill(23.5f, cy - 8.5f, pw, 19.0f);
    if (!routed)
    {
        g.setGradientFill(hover ? vertical(0xff181b22, pill.getY(), 0xff121419, pill.getBottom())
                                : vertical(0xff101217, pill.getY(), 0xff0a0c10, pill.getBottom()));
        g.fillRoundedRectangle(pill, 3.5f);
        g.setColour(juce::Colour(hover ? 0xff3b4352 : 0xff252932));
        g.drawRoundedRectangle(pill, 3.5f, 1.0f);
        g.setColour(juce::Colour(hover ? 0xff8c96a8 : 0xff5a6272));
        g.setFont(juce::Font(9.0f, juce::Font::plain));
        g.drawText("OFF", pill, juce::Justification::centred, true);
        return;
    }

    const bool second = routeState == 2;
    const juce::Colour accent(second ? 0xff00d2ff : 0xffff9426);
    const juce::Colour rim(second ? 0xff00d2ff : 0xffff9922);
    g.setColour(accent.withAlpha(second ? (hover ? 0.3f : 0.18f) : (hover ? 0.28f : 0.16f)));
    // The glow is the pill grown by 1.5 on each side, and is laid down first so that the pill
    // covers its middle.
    g.fillRoundedRectangle(22.0f, cy - 10.0f, pw + 3.0f, 22.0f, 4.5f);
    g.setGradientFill(second ? vertical(0xff0d232c, pill.getY(), 0xff071318, pill.getBottom())
                             : vertical(0xff2a1b10, pill.getY(), 0xff170f09, pill.getBottom()));
    g.fillRoundedRectangle(pill, 3.5f);
    g.setColour(rim.withAlpha(hover ? 0.95f : 0.85f));
    g.drawRoundedRectangle(pill, 3.5f, 1.2f);
    g.setColour(juce::Colour(second ? 0xff66e5ff : 0xffffbb44));
    g.fillEllipse(juce::Rectangle<float>(3.6f, 3.6f).withCentre({29.5f, cy + 1.0f}));
    g.setColour(juce::Colour(second ? 0xffe0f8ff : 0xffffe5cc));
    g.setFont(juce::Font(9.5f, juce::Font::bold));
    // The text box starts past the dot and ends at the pill's right edge, so the label is centred
    // in what the dot leaves free.
    g.drawText(second ? "LFO 2" : "LFO 1",
               juce::Rectangle<float>(34.5f, cy - 8.5f, juce::jmax(0.0f, pw - 11.0f), 19.0f),
               juce::Justification::centred, true);
}

} // namespace VynUI
