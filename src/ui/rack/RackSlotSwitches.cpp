/*
 * Draws the rack's lit switches from constant style tables and gives them their common click
 * behaviour. Every constructor goes through setUpSwitch, and every paint hands a SwitchLook to
 * paintSwitch, which takes the on or off SwitchState by the button's toggle state. Only the soft
 * clip switch adds live data: followClipLevel stores a level and asks for a repaint, and the next
 * paint mixes the LED and glow colour from it.
 */
#include "ui/rack/RackSlotSwitches.h"

#include "ui/rack/RackPaint.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{
namespace
{
using juce::Colour;
using juce::Rectangle;

struct SwitchState
{
    const char* word;
    juce::uint32 bodyTop, bodyBottom;
    juce::uint32 outline;
    float outlineThickness;
    float glowDiameter; // 0: no glow
    juce::uint32 glowColour;
    float glowAlpha;
    float ledDiameter;
    juce::uint32 ledColour;
    Rectangle<float> highlight; // white highlight relative to the LED centre; empty: none
    float fontHeight;
    juce::uint32 textColour;
    float textInset; // the word's box starts this far right of the body's left edge
};

// Geometry shared by both states, so toggling changes colours, word and LED size but never moves
// the body or the LED's centre.
struct SwitchLook
{
    float inset;
    float shadowDy, shadowAlpha;
    float corner;
    float ledX; // LED centre from the body's left edge
    SwitchState on, off;
};

// paintSwitch tests the diameter alone, so the zero glow colour and alpha beside it in the tables
// are never used.
constexpr float noGlow = 0.0f;

// clang-format off
const SwitchLook powerLook {1.0f, 1.5f, 0.4f, 3.5f, 9.0f,
    {"ON", 0xff16281a, 0xff0b140d, 0xff00e676, 1.4f, 10.0f, 0xff00e676, 0.45f, 6.0f, 0xff00e676,
     {-1.2f, -1.5f, 2.4f, 1.8f}, 10.5f, 0xffffffff, 18.0f},
    {"BYPASS", 0xff252932, 0xff15181d, 0xff454c5c, 1.0f, noGlow, 0, 0.0f, 6.0f, 0xff495060,
     {}, 9.0f, 0xffef5350, 16.0f}};

const SwitchLook routingLook {0.8f, 1.0f, 0.35f, 3.0f, 8.0f,
    {"PARALLEL", 0xff09232c, 0xff051318, 0xff00e5ff, 1.2f, 9.0f, 0xff00e5ff, 0.4f, 5.0f, 0xff00e5ff,
     {-0.8f, -1.2f, 1.6f, 1.6f}, 8.5f, 0xffe0f7fa, 16.0f},
    {"SERIES", 0xff22252c, 0xff15171b, 0xff3f4552, 0.9f, noGlow, 0, 0.0f, 4.4f, 0xff4b5260,
     {}, 8.5f, 0xffa2aab8, 16.0f}};

// The on state's LED and glow colours are replaced by the clip activity's colour when drawn.
const SwitchLook softClipLook {1.0f, 1.0f, 0.35f, 3.5f, 9.0f,
    {"SOFT CLIP", 0xff2a2012, 0xff140e06, 0xffff9800, 1.2f, 10.0f, 0xffff9800, 0.35f, 6.0f, 0xffff9800,
     {-1.0f, -1.2f, 2.0f, 2.0f}, 9.5f, 0xffffffff, 18.0f},
    {"CLIP OFF", 0xff22252c, 0xff15171b, 0xff454c5c, 1.0f, noGlow, 0, 0.0f, 6.0f, 0xff4b5260,
     {}, 9.0f, 0xff8e96a8, 18.0f}};
// clang-format on

Rectangle<float> disc(juce::Point<float> centre, float diameter)
{
    return Rectangle<float>(diameter, diameter).withCentre(centre);
}

// Layers go from back to front: shadow, body, outline, glow, LED, highlight, word. The glow must
// come before the LED, or its larger translucent disc would tint it.
void paintSwitch(juce::Graphics& g, const juce::Component& button, const SwitchLook& look, const SwitchState& s)
{
    const auto r = RackPaint::inset(button.getLocalBounds().toFloat(), look.inset);

    g.setColour(juce::Colours::black.withAlpha(look.shadowAlpha));
    g.fillRoundedRectangle(r.translated(0.0f, look.shadowDy), look.corner);

    RackPaint::fillVertical(g, r, Colour(s.bodyTop), Colour(s.bodyBottom), look.corner);

    g.setColour(Colour(s.outline));
    g.drawRoundedRectangle(r, look.corner, s.outlineThickness);

    const juce::Point<float> led(r.getX() + look.ledX, r.getCentreY());
    if (s.glowDiameter > 0.0f)
    {
        g.setColour(Colour(s.glowColour).withAlpha(s.glowAlpha));
        g.fillEllipse(disc(led, s.glowDiameter));
    }
    g.setColour(Colour(s.ledColour));
    g.fillEllipse(disc(led, s.ledDiameter));
    if (!s.highlight.isEmpty())
    {
        // Adding the point moves the rectangle from LED-relative to button coordinates. The power
        // switch's {-1.2, -1.5, 2.4, 1.8} reaches 1.2 to either side of the centre, from 1.5 above
        // it to 0.3 below.
        g.setColour(juce::Colours::white);
        g.fillEllipse(s.highlight + led);
    }

    g.setColour(Colour(s.textColour));
    g.setFont(juce::Font(s.fontHeight, juce::Font::bold));
    // The word is centred in what is left of the body beside the LED: with an inset of 18, a body
    // 60 wide leaves 42. The width stops at zero when the body is narrower than the inset, and a
    // word that does not fit is cut with an ellipsis.
    g.drawText(
        s.word,
        Rectangle<float>(r.getX() + s.textInset, r.getY(), std::max(0.0f, r.getWidth() - s.textInset), r.getHeight()),
        juce::Justification::centred, true);
}

void paintSwitch(juce::Graphics& g, const juce::ToggleButton& button, const SwitchLook& look)
{
    paintSwitch(g, button, look, button.getToggleState() ? look.on : look.off);
}

void setUpSwitch(juce::ToggleButton& button, const char* tooltip)
{
    button.setClickingTogglesState(true);
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    button.setTooltip(tooltip);
}
} // namespace

ModulePowerSwitch::ModulePowerSwitch()
{
    setUpSwitch(*this, "Enable or bypass this module");
}

void ModulePowerSwitch::paint(juce::Graphics& g)
{
    paintSwitch(g, *this, powerLook);
}

ModuleRoutingSwitch::ModuleRoutingSwitch()
{
    setUpSwitch(*this, "Slot routing: Series (Cascade) or Parallel Bus (Split Send)");
}

void ModuleRoutingSwitch::paint(juce::Graphics& g)
{
    paintSwitch(g, *this, routingLook);
}

SoftClipSwitch::SoftClipSwitch()
{
    setUpSwitch(*this, "Analog Soft-Clip Limiter: Prevents harsh digital clipping with progressive saturation");
}

void SoftClipSwitch::paint(juce::Graphics& g)
{
    // The off look ignores clipLevel, though followClipLevel keeps storing it, so switching on
    // shows the latest stored level at once.
    if (!getToggleState())
    {
        paintSwitch(g, *this, softClipLook);
        return;
    }

    // A level that is not a number shows as idle rather than as a random colour.
    const float level = std::isfinite(clipLevel) ? juce::jlimit(0.0f, 1.0f, clipLevel) : 0.0f;
    const auto led = Colour(0xffff9800).interpolatedWith(Colour(0xffff1744), level).getARGB();
    // A copy, because the table is constant and shared by every soft clip switch.
    auto state = softClipLook.on;
    state.ledColour = led;
    state.glowColour = led;
    // Runs from 0.35 when idle to 0.8 at full level; a level of 0.5 gives 0.575. The limit on
    // level above keeps it in that range.
    state.glowAlpha = 0.35f + 0.45f * level;
    paintSwitch(g, *this, softClipLook, state);
}

void SoftClipSwitch::followClipLevel(float engineLevel)
{
    if (!std::isfinite(engineLevel))
        engineLevel = 0.0f;
    // Compares with the level last stored, not last received, so a slow creep still shows: from
    // 0.50, 0.51 is ignored and 0.53 is stored. The negated test also passes when clipLevel itself
    // is not a number, which lets the next call replace it. Levels above 1 are stored as they
    // come; paint limits them.
    if (!(std::abs(engineLevel - clipLevel) <= 0.02f))
    {
        clipLevel = engineLevel;
        repaint();
    }
}

} // namespace VynUI
