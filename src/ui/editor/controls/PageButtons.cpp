/*
 * Draws the header's five page buttons and its menu button. The page buttons share one constructor
 * and one paint routine in PageButton; each subclass does no more than hand over its row of text,
 * colours and strengths. The menu button paints itself, but uses the same bezel and highlight
 * helpers, so the six match. PageButton keeps a reference to its row, which is why the rows are
 * constants at namespace scope that outlive the buttons.
 */
#include "ui/editor/controls/PageButtons.h"

namespace VynUI
{
namespace
{
// One row per page: everything that tells the five buttons apart.
const PageButtonStyle zenStyle {
    "ZenPageButton",
    "ZEN",
    "Zen / Performance View: Minimalist animated orbs view with audio-reactive fluid shaders",
    11.5f,
    0xff221438,
    0xff120920,
    0xffbc4dff,
    0.85f,
    0.20f,
    0.48f,
    0xfff3e8ff,
    0xffffffff,
    false};
// The values are matched to PageButtonStyle by position. Two neighbouring colours or strengths
// swapped by mistake still compile, so a field added or moved in the struct must be followed in
// each row.
const PageButtonStyle seqStyle {"SeqPageButton",
                                "SEQ",
                                "Toggle Shaper Step Tool Sequencer (32-Step Rhythmic Modulation)",
                                11.5f,
                                0xff221b12,
                                0xff110d08,
                                0xfff59e0b,
                                0.85f,
                                0.18f,
                                0.45f,
                                0xfffbbf24,
                                0xfffef3c7,
                                true};
// This is the one row whose LED has the same colour as the accent; the others give the LED a
// lighter shade of its own.
const PageButtonStyle fxStyle {"FxPageButton",
                               "FX RACK",
                               "Toggle between Synthesizer Panel and FX Modular Rack",
                               11.5f,
                               0xff1b222a,
                               0xff0d1116,
                               0xff00e5ff,
                               0.75f,
                               0.18f,
                               0.40f,
                               0xff00e5ff,
                               0xffe6f9ff,
                               true};
const PageButtonStyle scopeStyle {"ScopePageButton",
                                  "OSC",
                                  "Toggle Real-Time High-Resolution Oscilloscope & Vector Scope",
                                  11.5f,
                                  0xff15221b,
                                  0xff09110d,
                                  0xff10b981,
                                  0.85f,
                                  0.20f,
                                  0.45f,
                                  0xff34d399,
                                  0xffecfdf5,
                                  true};
const PageButtonStyle performStyle {"PerformPageButton",
                                    "PERF",
                                    "Toggle 4-Pad Performance XY Matrix (Real-Time Parameter Control)",
                                    11.0f,
                                    0xff221b12,
                                    0xff110d08,
                                    0xfff59e0b,
                                    0.85f,
                                    0.18f,
                                    0.45f,
                                    0xfffbbf24,
                                    0xfffef3c7,
                                    true};

// The colours are raw ARGB values, so the leading ff is the alpha: a constant written without it
// would be fully transparent.
juce::ColourGradient vertical(juce::uint32 top, juce::uint32 bottom, juce::Rectangle<float> r)
{
    return juce::ColourGradient::vertical(juce::Colour(top), r.getY(), juce::Colour(bottom), r.getBottom());
}

// Shadow and bezel shared by the page buttons and the menu button; returns the face.
juce::Rectangle<float> drawBezel(juce::Graphics& g, const juce::Component& button)
{
    // The one-pixel inset leaves room for the shadow, which is the same shape moved down by one.
    // In a 30-high button the bezel ends at 29 and the shadow at 30, still inside the component.
    auto r = button.getLocalBounds().toFloat().reduced(1.0f);
    r.setSize(juce::jmax(0.0f, r.getWidth()), juce::jmax(0.0f, r.getHeight()));
    g.setColour(juce::Colours::black.withAlpha(0.25f));
    g.fillRoundedRectangle(r.translated(0.0f, 1.0f), 3.0f);
    g.setGradientFill(vertical(0xff2d313a, 0xff16181d, r));
    g.fillRoundedRectangle(r, 3.0f);
    // The face lies 2.2 inside the component on each side: an 80 by 24 button gets a face of 75.6
    // by 19.6. The callers lay out everything else from this rectangle.
    auto face = r.reduced(1.2f);
    face.setSize(juce::jmax(0.0f, face.getWidth()), juce::jmax(0.0f, face.getHeight()));
    return face;
}

// The line is drawn over the face, so this has to be called after the face is filled. It stops 2
// pixels short at both ends, clear of the rounded corners.
void drawTopHighlight(juce::Graphics& g, juce::Rectangle<float> face, float alpha)
{
    g.setColour(juce::Colours::white.withAlpha(alpha));
    g.drawLine(face.getX() + 2.0f, face.getY() + 1.0f, face.getRight() - 2.0f, face.getY() + 1.0f, 0.8f);
}

// Fills with whatever colour or gradient is current, so the caller sets that first.
void disc(juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse(centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
}
} // namespace

// The base class gets its name from the parameter because the `style` member is not yet bound when
// the base is constructed. Only a reference is kept, so a temporary must not be passed.
PageButton::PageButton(const PageButtonStyle& s) : juce::Button(s.componentName), style(s)
{
    // The painting below reads the toggle state, so a click has to flip it; a plain juce::Button
    // would leave it unchanged.
    setClickingTogglesState(true);
    setTooltip(style.tooltip);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

PageButton::~PageButton() = default;

void PageButton::paintButton(juce::Graphics& g, bool hot, bool)
{
    const auto face = drawBezel(g, *this);
    const juce::Point<float> led(face.getX() + 11.0f, face.getCentreY());
    // The LED's centre is 11 pixels into the face and its widest glow is 10 across, ending at 16.
    // The caption starts at 23 and so keeps clear of it.
    const auto captionArea = face.withTrimmedLeft(23.0f);
    juce::Colour captionColour;

    // The toggle state decides first: a lit button looks the same with or without the mouse over
    // it. The pressed flag is not used in either branch.
    if (getToggleState())
    {
        const juce::Colour accent(style.accent);
        g.setGradientFill(vertical(style.faceTop, style.faceBottom, face));
        g.fillRoundedRectangle(face, 2.0f);
        g.setColour(accent.withAlpha(style.outlineAlpha));
        g.drawRoundedRectangle(face, 2.0f, 1.0f);
        // The wash goes over the face and the inner half of its outline, tinting both with the
        // accent.
        g.setColour(accent.withAlpha(style.washAlpha));
        g.fillRoundedRectangle(face.reduced(0.8f), 2.0f);
        g.setColour(accent.withAlpha(style.glowAlpha));
        // Glow, LED and white glint go from the largest to the smallest, each covering the middle
        // of the one before.
        disc(g, led, 10.0f);
        g.setColour(juce::Colour(style.led));
        disc(g, led, 6.0f);
        g.setColour(juce::Colours::white);
        g.fillEllipse(led.x - 1.0f, led.y - 1.0f, 1.8f, 1.6f);
        captionColour = juce::Colour(style.captionOn);
    }
    else
    {
        g.setGradientFill(hot ? vertical(0xff282c35, 0xff22252c, face) : vertical(0xff1e2127, 0xff16181e, face));
        g.fillRoundedRectangle(face, 2.0f);
        g.setColour(juce::Colour(0xff363c47));
        g.drawRoundedRectangle(face, 2.0f, 1.0f);
        drawTopHighlight(g, face, 0.35f);
        g.setColour(juce::Colour(0xff454a55));
        disc(g, led, 5.6f);
        if (style.unlitRing)
        {
            // The ring has the unlit disc's own diameter of 5.6, so it darkens the rim without
            // making the LED much larger.
            g.setColour(juce::Colour(0xff22252a));
            g.drawEllipse(led.x - 2.8f, led.y - 2.8f, 5.6f, 5.6f, 0.8f);
        }
        captionColour = hot ? juce::Colours::white : juce::Colour(0xffdce0ea);
    }

    g.setColour(captionColour);
    g.setFont(juce::Font(style.captionHeight, juce::Font::bold));
    g.drawText(style.caption, captionArea, juce::Justification::centredLeft, true);
}

ZenPageButton::ZenPageButton() : PageButton(zenStyle) {}
ZenPageButton::~ZenPageButton() = default;
SeqPageButton::SeqPageButton() : PageButton(seqStyle) {}
SeqPageButton::~SeqPageButton() = default;
FxPageButton::FxPageButton() : PageButton(fxStyle) {}
FxPageButton::~FxPageButton() = default;
ScopePageButton::ScopePageButton() : PageButton(scopeStyle) {}
ScopePageButton::~ScopePageButton() = default;
PerformPageButton::PerformPageButton() : PageButton(performStyle) {}
PerformPageButton::~PerformPageButton() = default;

MenuPageButton::MenuPageButton() : juce::Button("MenuPageButton")
{
    setTooltip("Open Global Menu (MPE, Views, Presets, Settings)");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

MenuPageButton::~MenuPageButton() = default;

void MenuPageButton::paintButton(juce::Graphics& g, bool hot, bool down)
{
    const auto face = drawBezel(g, *this);
    // Pressed is tested before hover, because the mouse is normally over the button while it is
    // held down and the hover shade would otherwise hide the press.
    g.setGradientFill(down  ? vertical(0xff14161a, 0xff181a20, face)
                      : hot ? vertical(0xff282c35, 0xff22252c, face)
                            : vertical(0xff1e2127, 0xff16181e, face));
    g.fillRoundedRectangle(face, 2.0f);
    g.setColour(hot ? juce::Colour(0xfff59e0b).withAlpha(0.7f) : juce::Colour(0xff363c47));
    g.drawRoundedRectangle(face, 2.0f, 1.0f);
    drawTopHighlight(g, face, 0.25f);
    // The caption reads "MENU" and a small down-pointing triangle. Inter has no glyph for the
    // triangle (U+25BE) and JUCE does not fall back to another typeface, so the triangle is drawn
    // as a path, with the space and size the glyph would take.
    const juce::Font font(11.0f, juce::Font::bold);
    // The trailing space is measured with the word and becomes the gap before the triangle; the
    // text drawn below leaves it out.
    const float wordWidth = font.getStringWidthFloat("MENU ");
    const float triangleWidth = 0.55f * font.getHeight();
    // Word, gap and triangle are centred as one group. With a face centre at 40, a measured word
    // of 32 and a triangle of 6.05, left is 40 - 19.025 = 20.975. If the group is wider than the
    // face, it starts at the face's left edge instead.
    const float left = juce::jmax(face.getX(), face.getCentreX() - (wordWidth + triangleWidth) / 2.0f);
    g.setColour(hot ? juce::Colours::white : juce::Colour(0xffdce0ea));
    g.setFont(font);
    g.drawText("MENU",
               juce::Rectangle<float>(left, face.getY(), juce::jmax(0.0f, face.getRight() - left), face.getHeight()),
               juce::Justification::centredLeft, true);
    const float tx = left + wordWidth, cy = face.getCentreY();
    // The triangle is left out when it would cross the face's right edge. The word needs no such
    // test, since drawText shortens it to its rectangle.
    if (tx + triangleWidth <= face.getRight())
    {
        juce::Path triangle;
        triangle.addTriangle(tx, cy - 1.6f, tx + triangleWidth, cy - 1.6f, tx + triangleWidth / 2.0f, cy + 2.0f);
        g.fillPath(triangle);
    }
}

} // namespace VynUI
