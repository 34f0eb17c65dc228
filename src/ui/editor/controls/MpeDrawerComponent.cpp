/*
 * Lays out and paints a drawer of expression controls with a lamp that follows a pressure level.
 * The mode button and the five depth sliders are handed in from outside; the drawer parents and
 * positions them but leaves their behaviour alone. While it is visible, a timer polls the pressure
 * callback, cleans up the value and stores it in shownLevel, and paint draws the lamp from that
 * stored value alone. Hiding the drawer stops the polling.
 */
#include "ui/editor/controls/MpeDrawerComponent.h"

#include <cmath>

namespace VynUI
{
namespace
{
// Below this the lamp counts as dark and small wobbles are not worth a repaint.
constexpr float quietLevel = 0.01f;
// Twice quietLevel, so the lamp cannot stick alight. A fall to 0.01 or less is skipped only if it
// is within 0.01 of the level shown, which leaves shownLevel at 0.02 at the highest, and that is
// drawn dark.
constexpr float litLevel = 0.02f;

// x is the left edge of a text box 70 wide, not its centre.
struct Caption
{
    int x;
    const char* text;
};
// Each caption is centred under its control.
constexpr std::array<Caption, 6> captions {
    {{17, "MPE MODE"}, {97, "VCF CUT"}, {173, "VIBRATO"}, {249, "POLY-MOD"}, {325, "STR BOW"}, {401, "TIMBRE"}}};
// Left edges of the 44-wide knobs, in the order of the captions after the first. Knob 110 and
// caption 97 share the centre 132; moving one means moving the other.
constexpr std::array<int, 5> knobX {110, 186, 262, 338, 414};

// Calling an empty std::function would throw, so an unset factory falls back to the default bold
// font at the same height.
juce::Font fontFrom(const MpeDrawerComponent::FontFactory& factory, float height)
{
    return factory ? factory(height) : juce::Font(height, juce::Font::bold);
}
} // namespace

MpeDrawerComponent::CloseButton::CloseButton() : juce::TextButton(juce::String::fromUTF8("\xe2\x9c\x95"))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// The background comes from the look-and-feel, but the cross is drawn as two lines instead of the
// button's text, so it does not depend on a font having that character.
void MpeDrawerComponent::CloseButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId), highlighted, down);
    auto colour = highlighted ? juce::Colour(0xfff59e0b) : juce::Colours::white; // as the look draws button text
    if (down)
        colour = colour.darker(0.15f);
    g.setColour(colour);
    const auto cross = getLocalBounds().toFloat().withSizeKeepingCentre(8.0f, 8.0f);
    g.drawLine(cross.getX(), cross.getY(), cross.getRight(), cross.getBottom(), 1.6f);
    g.drawLine(cross.getRight(), cross.getY(), cross.getX(), cross.getBottom(), 1.6f);
}

// The button and sliders are held by reference and pointer, not owned, so they must stay alive for
// as long as the drawer can be laid out. Slider order matters: slider1 lands under "VCF CUT" and
// slider5 under "TIMBRE".
MpeDrawerComponent::MpeDrawerComponent(std::function<float()> pressure, juce::Button& button, juce::Slider& slider1,
                                       juce::Slider& slider2, juce::Slider& slider3, juce::Slider& slider4,
                                       juce::Slider& slider5, FontFactory font)
    : getPressure(std::move(pressure)),
      mpeButton(button), depthSliders {&slider1, &slider2, &slider3, &slider4, &slider5}, fontFactory(std::move(font))
{
    setAlwaysOnTop(true);
    // With onClose set, hiding the drawer is left to that callback; the drawer hides itself only
    // when there is none.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
        else
            setVisible(false);
    };

    addAndMakeVisible(closeButton);
    addAndMakeVisible(mpeButton);
    for (auto* slider : depthSliders)
        addAndMakeVisible(*slider);

    // The drawer is normally made hidden; the lamp only needs its timer once it is shown.
    if (isVisible())
        startTimerHz(lampHz);
}

MpeDrawerComponent::~MpeDrawerComponent()
{
    stopTimer();
}

void MpeDrawerComponent::setInterFonts(FontFactory bold, FontFactory extraBold)
{
    boldFont = std::move(bold);
    extraBoldFont = std::move(extraBold);
}

void MpeDrawerComponent::visibilityChanged()
{
    if (isVisible())
        startTimerHz(lampHz);
    else
        stopTimer();
}

void MpeDrawerComponent::resized()
{
    // Only the close button follows the width, keeping 6 pixels from the right edge. The other
    // controls have fixed places that must match the captions painted above them.
    closeButton.setBounds(getWidth() - 28, 6, 22, 22);
    mpeButton.setBounds(18, 72, 68, 28);
    for (size_t i = 0; i < depthSliders.size(); ++i)
        depthSliders[i]->setBounds(knobX[i], 70, 44, 44);
}

void MpeDrawerComponent::timerCallback()
{
    if (!isVisible())
        return;
    // A missing callback reads as silence. The finite check is needed besides the clamp, because
    // NaN fails every comparison and would pass through jlimit unchanged.
    float v = getPressure ? getPressure() : 0.0f;
    // The level comes from the audio thread; whatever it holds, the lamp draws from 0 to 1.
    v = std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f;
    // While pressure is present every tick repaints; near silence only a real change does.
    if (std::abs(v - shownLevel) > quietLevel || (v > quietLevel && shownLevel > quietLevel))
    {
        // Updated only together with a repaint, so small steps are measured against what was last
        // drawn and a slow drift still adds up to a change. From 0.004 to 0.009 nothing happens;
        // at 0.015 the difference is 0.011 and the lamp is redrawn.
        shownLevel = v;
        repaint();
    }
}

void MpeDrawerComponent::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const juce::Rectangle<float> panel(x + 1.0f, y + 1.0f, std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f));

    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.fillRoundedRectangle(panel.translated(0.0f, 3.0f), 8.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff22252d), 0.0f, y, juce::Colour(0xff121418), 0.0f, y + h, false));
    g.fillRoundedRectangle(panel, 8.0f);
    g.setColour(juce::Colour(0xfff59e0b).withAlpha(0.4f));
    g.drawRoundedRectangle(panel, 8.0f, 1.2f);
    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.drawLine(x + 8.0f, y + 1.5f, x + w - 8.0f, y + 1.5f, 1.0f);

    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff181a20), 0.0f, y, juce::Colour(0xff111317), 0.0f, y + 36.0f, false));
    g.fillRoundedRectangle(panel.withHeight(34.0f), 8.0f);
    g.setColour(juce::Colour(0xff0d0e12));
    g.drawHorizontalLine(35, x + 2.0f, x + w - 2.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawHorizontalLine(36, x + 2.0f, x + w - 2.0f);

    const auto titleFont = fontFrom(extraBoldFont, 12.0f);
    g.setFont(titleFont);
    g.setColour(juce::Colour(0xfffbbf24));
    g.drawText("EXPRESSION", juce::Rectangle<int>(14, 0, 90, 36), juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xffdce0ea));
    g.drawText("POLY-AFTERTOUCH / MPE CONTROLS", juce::Rectangle<int>(108, 0, 260, 36),
               juce::Justification::centredLeft, true);

    g.setFont(fontFrom(boldFont, 10.0f));
    g.setColour(juce::Colour(0xff94a3b8));
    // The text box ends at w - 118, exactly where the lamp's rim begins. The subtitle's box ends
    // at 368, so the two stay apart from a width of 546 upwards.
    g.drawText("PRESSURE", juce::Rectangle<int>(static_cast<int>(w - 178.0f), 0, 60, 36),
               juce::Justification::centredRight, true);

    const float lamp = w - 110.0f;
    g.setColour(juce::Colour(0xff2d313a));
    g.fillEllipse(lamp - 8.0f, 10.0f, 16.0f, 16.0f);
    g.setColour(juce::Colour(0xff121418));
    g.drawEllipse(lamp - 8.0f, 10.0f, 16.0f, 16.0f, 1.0f);
    if (shownLevel > litLevel)
    {
        // The colour moves from orange to yellow as the level rises, and the halo's opacity rises
        // with it: a level of 0.5 gives 0.175. The gradient's centre sits up and to the left of
        // the lamp's, which makes the lens look domed.
        const auto c = juce::Colour(0xffff8a00).interpolatedWith(juce::Colour(0xffffea55), shownLevel);
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.95f), lamp - 2.0f, 16.0f, c,
                                               lamp + 6.5f, 24.5f, true));
        g.fillEllipse(lamp - 6.5f, 11.5f, 13.0f, 13.0f);
        g.setColour(c.withAlpha(shownLevel * 0.35f));
        g.fillEllipse(lamp - 11.5f, 6.5f, 23.0f, 23.0f);
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff45341a), lamp - 1.0f, 17.0f, juce::Colour(0xff1a140a),
                                               lamp + 6.5f, 24.5f, true));
        g.fillEllipse(lamp - 6.5f, 11.5f, 13.0f, 13.0f);
    }

    g.setFont(fontFrom(boldFont, 11.0f));
    for (const auto& caption : captions)
    {
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        // A dark copy one pixel lower serves as a shadow, so it has to be drawn before the white
        // text. Captions stay on one line and may be squeezed to 80 percent of their width.
        g.drawFittedText(caption.text, caption.x, 55, 70, 15, juce::Justification::centred, 1, 0.8f);
        g.setColour(juce::Colours::white);
        g.drawFittedText(caption.text, caption.x, 54, 70, 15, juce::Justification::centred, 1, 0.8f);
    }
}

} // namespace VynUI
