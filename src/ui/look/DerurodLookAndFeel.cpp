/*
 * Paints the dark house style of a JUCE interface: text buttons, toggle switches, alert boxes,
 * text editors, popup menus, combo boxes and tooltips, with one accent colour running through
 * them. Building the object creates two typefaces from font data, makes the bold one the default
 * sans-serif face and fills the colour table; the drawing methods then take their fonts from the
 * getters here. Many painted colours are written in place, so the table governs just the spots
 * that call findColour. A text button is painted in two calls, background and then text, which
 * must agree on the kind of face. Sliders are handed on to drawKnob and drawStepSelector.
 */
#include "ui/look/DerurodLookAndFeel.h"

#include "ui/look/SliderRenderers.h"
#include "ui/look/SymbolText.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace VynUI
{

const juce::Colour DerurodLookAndFeel::textSilkscreen {0xffe8ecf4};

namespace
{
using juce::Colour;
using juce::Rectangle;

// Corner radius of the toggleable text-button face. The flat, save and plain faces round their
// bodies by 4 pixels instead, written in place.
constexpr float buttonCorner = 3.0f;

// Turns raw font data into a typeface, or returns null when there is none. The null is a normal
// result: the constructor and the two font getters test for it and fall back to a font looked up
// by name.
juce::Typeface::Ptr makeTypeface(const TypefaceData& source)
{
    if (source.data == nullptr || source.size == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(source.data, source.size);
}

// Fills r with a vertical gradient from `top` at its top edge to `bottom` at its bottom edge.
void fillVertical(juce::Graphics& g, Rectangle<float> r, Colour top, Colour bottom, float corner)
{
    // Both gradient points share x = 0, so the colour varies with y alone. The points come from
    // the rectangle itself, so a moved or resized rectangle keeps its full range from top to
    // bottom colour.
    g.setGradientFill(juce::ColourGradient(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
}

// The thickness is centred on y: a 1 pixel line at y = 3 covers 2.5 to 3.5.
void horizontalLine(juce::Graphics& g, float y, float x0, float x1, float thickness)
{
    g.drawLine(x0, y, x1, y, thickness);
}

// Only the preset and effect-chain save buttons wear the orange face; the comparison is exact.
bool isSaveButtonText(const juce::String& text)
{
    return text == "Save" || text == "SAVE AS...";
}

// Text size of a push button, chosen by its height: 23 pixels gives 10.5 and 24 gives 12. The
// house toggleable face uses a fixed 10 instead.
float textButtonFontHeight(const juce::Component& button)
{
    return button.getHeight() < 24 ? 10.5f : 12.0f;
}

// The colour a button set on itself under `id`, if any. Only a colour the button chose counts:
// the table's defaults must not replace the house faces, which draw in colours of their own.
std::optional<Colour> ownColour(const juce::Button& button, int id)
{
    if (!button.isColourSpecified(id))
        return std::nullopt;
    return button.findColour(id);
}

// The face and text colours a button set for its current toggle state (a push button is "off").
std::optional<Colour> ownFaceColour(const juce::Button& button)
{
    return ownColour(button,
                     button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
}

// Returns nothing when the button set no text colour for its current state, and leaves the
// fallback to the caller: white on a flat or save face, dark or white by state on a toggleable
// one, white or the accent on a plain one.
std::optional<Colour> ownTextColour(const juce::Button& button)
{
    return ownColour(button,
                     button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
}

// The one place that decides between the two combo sizes: 79 pixels is compact, 80 is not. The
// chevron, the font and the label bounds all ask here, so they change together and the text keeps
// clear of the chevron.
bool isCompactCombo(const juce::ComboBox& box)
{
    return box.getWidth() < 80;
}

// Strokes two joined segments with b as the tip, in whatever colour is current on g, so the caller
// must set the colour first.
void strokeChevron(juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, float line)
{
    juce::Path p;
    p.startNewSubPath(a);
    p.lineTo(b);
    p.lineTo(c);
    g.strokePath(p, juce::PathStrokeType(line, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

// The entries point straight at the arrays compiled into the program, so nothing is copied here
// and nothing needs freeing. They are matched by position: swapping the two lines would swap the
// weights.
LookAndFeelFonts LookAndFeelFonts::embedded()
{
    return {{BinaryData::InterBold_ttf, static_cast<size_t>(BinaryData::InterBold_ttfSize)},
            {BinaryData::InterExtraBold_ttf, static_cast<size_t>(BinaryData::InterExtraBold_ttfSize)}};
}

// Typefaces come first, because the default may be replaced only if the bold one could be made.
// Colours set afterwards are defaults for components that did not choose their own.
DerurodLookAndFeel::DerurodLookAndFeel(const LookAndFeelFonts& fonts)
    : interBold(makeTypeface(fonts.bold)), interExtraBold(makeTypeface(fonts.extraBold))
{
    // Fonts that name no typeface of their own then draw in Inter Bold while this is the default.
    if (interBold != nullptr)
        setDefaultSansSerifTypeface(interBold);

    const Colour amber(accent);
    const Colour panel(0xff16181d), edge(0xff252932), white(0xffffffff);
    setColour(juce::Slider::textBoxOutlineColourId, Colour(0x00000000));
    setColour(juce::Slider::textBoxTextColourId, textSilkscreen);
    // Of these four combo colours drawComboBox reads just the arrow colour. Its background
    // gradient and frames are written in place, so a new panel or edge colour has to be carried
    // over there by hand.
    setColour(juce::ComboBox::backgroundColourId, panel);
    setColour(juce::ComboBox::outlineColourId, edge);
    setColour(juce::ComboBox::textColourId, white);
    setColour(juce::ComboBox::arrowColourId, white);
    setColour(juce::PopupMenu::backgroundColourId, Colour(0xff14161a));
    setColour(juce::PopupMenu::textColourId, white);
    setColour(juce::PopupMenu::headerTextColourId, amber);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, amber);
    setColour(juce::PopupMenu::highlightedTextColourId, Colour(0xff0e1014));
    // drawAlertBox reads the text colour from here but paints the box and its rims with values of
    // its own.
    setColour(juce::AlertWindow::backgroundColourId, Colour(0xff14161a));
    setColour(juce::AlertWindow::textColourId, white);
    setColour(juce::AlertWindow::outlineColourId, edge);
    // fillTextEditorBackground and drawTextEditorOutline repeat the background, outline and focus
    // colours instead of reading them from the table, so a change here needs the same change there
    // to show.
    setColour(juce::TextEditor::backgroundColourId, Colour(0xff111216));
    setColour(juce::TextEditor::textColourId, white);
    setColour(juce::TextEditor::highlightColourId, amber.withAlpha(0.35f));
    setColour(juce::TextEditor::highlightedTextColourId, white);
    setColour(juce::TextEditor::outlineColourId, edge);
    setColour(juce::TextEditor::focusedOutlineColourId, amber);
    setColour(juce::TextEditor::shadowColourId, Colour(0x00000000));
    // The button drawing below does not pick up these four defaults, since ownColour accepts a
    // colour only from the button itself. They still answer a findColour on a button that set
    // none.
    setColour(juce::TextButton::buttonColourId, panel);
    setColour(juce::TextButton::buttonOnColourId, edge);
    setColour(juce::TextButton::textColourOffId, white);
    setColour(juce::TextButton::textColourOnId, white);
}

DerurodLookAndFeel::~DerurodLookAndFeel()
{
    // Fonts resolved after this point must not reach a typeface that is about to go.
    setDefaultSansSerifTypeface(nullptr);
    // The pointers are reference counted: clearing them gives up this object's share, and a font
    // that still holds the typeface keeps it alive.
    interBold = nullptr;
    interExtraBold = nullptr;
}

// Uses the embedded typeface if there is one, otherwise asks the system for a font named Inter. A
// machine without it gets whatever substitute the system picks, so text widths may differ.
juce::Font DerurodLookAndFeel::getInterBoldFont(float height) const
{
    // A font built from a typeface starts at a default height, so the wanted height has to be
    // applied afterwards.
    if (interBold != nullptr)
        return juce::Font(interBold).withHeight(height);
    return juce::Font("Inter", height, juce::Font::bold);
}

// Without its typeface this falls back to the same bold system font as getInterBoldFont, and the
// two weights then look alike.
juce::Font DerurodLookAndFeel::getInterExtraBoldFont(float height) const
{
    if (interExtraBold != nullptr)
        return juce::Font(interExtraBold).withHeight(height);
    return juce::Font("Inter", height, juce::Font::bold);
}

// ---- Text buttons ----------------------------------------------------------------------------

void DerurodLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const auto W = static_cast<float>(button.getWidth());
    const auto H = static_cast<float>(button.getHeight());
    // The 2 pixel inset leaves room for shadow and glow, which would be clipped at the component's
    // edge. An 80 x 24 button gets a body of 76 x 20 at (2, 2). The clamps turn a button smaller
    // than 4 pixels into an empty body rather than a negative one.
    const Rectangle<float> body(2.0f, 2.0f, std::max(0.0f, W - 4.0f), std::max(0.0f, H - 4.0f));

    // A button that chose its face for this state wears it flat, ringed in its text colour, so
    // pages that mark a choice by colour (a selected category, an armed mode) keep showing it
    // once the mouse has gone.
    if (const auto face = ownFaceColour(button))
    {
        // Pressed is tested before hovered, because a button held down under the mouse reports
        // both.
        auto fill = *face;
        if (down)
            fill = fill.darker(0.3f);
        else if (highlighted)
            fill = fill.brighter(0.25f);
        g.setColour(fill);
        g.fillRoundedRectangle(body, 4.0f);
        // The same white fallback is used for the text in drawButtonText, so ring and label match
        // when the button set no text colour.
        g.setColour(ownTextColour(button).value_or(juce::Colours::white).withAlpha(0.35f));
        g.drawRoundedRectangle(body.reduced(0.5f), 4.0f, 1.0f);
        return;
    }

    // The order of the tests matters: own face, toggleable, save, plain. drawButtonText tests in
    // the same order, and a change in one without the other would put, say, dark toggle text on a
    // dark face. Hovering makes no difference to this face.
    if (button.isToggleable())
    {
        const bool on = button.getToggleState();
        // The shadow goes down before the body, which then covers it except for the 1.5 pixels
        // that stick out below.
        g.setColour(juce::Colours::black.withAlpha(0.22f));
        g.fillRoundedRectangle(body.translated(0.0f, 1.5f), buttonCorner);

        // Pressing darkens just the upper gradient colour; the lower one depends on the toggle
        // state alone.
        auto top = Colour(on ? 0xfffff2de : 0xff22252c);
        if (down)
            top = top.darker(0.08f);
        fillVertical(g, body, top, Colour(on ? 0xfff7dcba : 0xff16181f), buttonCorner);

        g.setColour(Colour(on ? 0xffffa024 : 0xff353b47));
        g.drawRoundedRectangle(body, buttonCorner, 1.2f);

        // A thin highlight one pixel below the top edge, held 3 pixels in from both sides to stay
        // off the rounded corners.
        g.setColour(juce::Colours::white.withAlpha(on ? 0.85f : 0.15f));
        horizontalLine(g, body.getY() + 1.0f, body.getX() + 3.0f, body.getRight() - 3.0f, 1.0f);

        // The lamp is 7.5 wide, so half of that is taken from the centre: a 60 pixel button has it
        // from 26.25 to 33.75.
        const float ledX = W / 2.0f - 3.75f, ledY = body.getY() + 2.5f;
        if (on)
        {
            // The glow is the lamp grown by 1.5 at the sides and 1 above and below: 7.5 + 3 = 10.5
            // wide and 2.8 + 2 = 4.8 high.
            g.setColour(Colour(0xffff9911).withAlpha(0.4f));
            g.fillRoundedRectangle(ledX - 1.5f, ledY - 1.0f, 10.5f, 4.8f, 1.5f);
            g.setColour(Colour(0xffffaa22));
            g.fillRoundedRectangle(ledX, ledY, 7.5f, 2.8f, 1.0f);
            g.setColour(juce::Colours::white.withAlpha(0.85f));
            // Rounding y puts the one-pixel glint on a whole row instead of smearing it over two.
            // The body starts at 2, so the lamp starts at 4.5 and the glint at 5.
            g.fillRect(ledX + 1.0f, std::floor(ledY + 0.5f), 5.5f, 1.0f);
        }
        else
        {
            g.setColour(Colour(0xff121417));
            g.fillRoundedRectangle(ledX, ledY, 7.5f, 2.8f, 1.0f);
        }
        return;
    }

    if (isSaveButtonText(button.getButtonText()))
    {
        if (highlighted)
        {
            // Growing the body by 2 uses up the whole inset and reaches the component's edges
            // exactly; a wider glow would be cut off.
            g.setColour(Colour(0xffff9900).withAlpha(0.38f));
            g.fillRoundedRectangle(body.expanded(2.0f), 5.0f);
        }
        else
        {
            g.setColour(Colour(0xffff8800).withAlpha(0.2f));
            g.fillRoundedRectangle(body.expanded(1.2f), 4.5f);
        }
        g.setColour(juce::Colours::black.withAlpha(0.3f));
        g.fillRoundedRectangle(body.translated(0.0f, 1.2f), 4.0f);
        if (down)
            fillVertical(g, body, Colour(0xffd95300), Colour(0xffb83800), 4.0f);
        else if (highlighted)
            fillVertical(g, body, Colour(0xffff981a), Colour(0xffea4c00), 4.0f);
        else
            fillVertical(g, body, Colour(0xffff7700), Colour(0xffcc3a00), 4.0f);
        // The rim follows the hover state alone, so a button pressed under the mouse keeps its
        // bright rim while the face goes dark.
        g.setColour(Colour(highlighted ? 0xffffe600 : 0xffffc107));
        g.drawRoundedRectangle(body.reduced(0.5f), 4.0f, 1.2f);
        g.setColour(juce::Colours::white.withAlpha(down ? 0.18f : 0.45f));
        horizontalLine(g, body.getY() + 1.0f, body.getX() + 3.0f, body.getRight() - 3.0f, 0.8f);
        return;
    }

    g.setColour(juce::Colours::black.withAlpha(0.25f));
    g.fillRoundedRectangle(body.translated(0.0f, 1.2f), 4.0f);
    if (down)
        fillVertical(g, body, Colour(0xff0e1014), Colour(0xff090a0d), 4.0f);
    else if (highlighted)
        fillVertical(g, body, Colour(0xff222630), Colour(0xff171920), 4.0f);
    else
        fillVertical(g, body, Colour(0xff16181d), Colour(0xff111216), 4.0f);
    // Here hovering outranks pressing, the reverse of the face colours above. The pressed rim
    // colour therefore appears only on a button that is down without being highlighted.
    g.setColour(Colour(highlighted ? accent : (down ? 0xff1e222a : 0xff2d323e)));
    g.drawRoundedRectangle(body.reduced(0.5f), 4.0f, 1.0f);
    g.setColour(Colour(0xff353b47).withAlpha(0.4f));
    horizontalLine(g, body.getY() + 1.0f, body.getX() + 3.0f, body.getRight() - 3.0f, 0.8f);
}

void DerurodLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const int W = button.getWidth(), H = button.getHeight();
    const auto text = button.getButtonText();
    // Own text colour and own face are looked up separately: a button may set just its text colour
    // and still wear a house face, and the branches below honour that.
    const auto ownText = ownTextColour(button);
    const bool ownFace = ownFaceColour(button).has_value();

    if (ownFace)
    {
        const auto colour = ownText.value_or(juce::Colours::white);
        g.setFont(getInterBoldFont(button.isToggleable() ? 10.0f : textButtonFontHeight(button)));
        g.setColour(highlighted ? colour.brighter(0.3f) : colour);
        SymbolText::drawFittedText(g, text, {4, 1, std::max(0, W - 8), std::max(0, H - 2)},
                                   juce::Justification::centred, 1, button.isToggleable() ? 0.7f : 0.0f);
        return;
    }

    if (button.isToggleable())
    {
        // The text box starts at y = 6 to leave the lamp its space at the top. At a height of 30
        // it runs from 6 to 28, so the label centres on 17 instead of 15.
        g.setFont(getInterBoldFont(10.0f));
        g.setColour(ownText.value_or(button.getToggleState() ? Colour(0xff18120a) : juce::Colours::white));
        SymbolText::drawFittedText(g, text, {2, 6, std::max(0, W - 4), std::max(0, H - 8)},
                                   juce::Justification::centred, 1, 0.7f);
        return;
    }

    g.setFont(getInterBoldFont(textButtonFontHeight(button)));
    if (isSaveButtonText(text))
    {
        // While pressed, the label and its shadow both move down one pixel, which keeps the shadow
        // one pixel below the text.
        const int d = down ? 1 : 0;
        g.setColour(Colour(0x88000000));
        SymbolText::drawFittedText(g, text, {0, d + 1, W, H}, juce::Justification::centred, 1);
        g.setColour(ownText.value_or(juce::Colours::white));
        SymbolText::drawFittedText(g, text, {0, d, W, H}, juce::Justification::centred, 1);
        return;
    }

    // A button's own text colour is brightened on hover, while one without turns to the accent
    // colour. The press darkening below is applied on top of either.
    auto colour = ownText.has_value() ? (highlighted ? ownText->brighter(0.3f) : *ownText)
                                      : (highlighted ? Colour(accent) : juce::Colours::white);
    if (down)
        colour = colour.darker(0.15f);
    g.setColour(colour);
    SymbolText::drawFittedText(g, text, {4, 1, std::max(0, W - 8), std::max(0, H - 2)}, juce::Justification::centred,
                               1);
}

void DerurodLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // Draws an upright rocker switch with a lamp above it, picked by the toggle state alone. Hover
    // and press are ignored, and the button's text is not drawn.
    const auto W = static_cast<float>(button.getWidth());
    const auto H = static_cast<float>(button.getHeight());
    const bool on = button.getToggleState();

    // The rocker follows the component's size within limits. At 40 x 30 it is 18 x 20 with its
    // corner at (11, 6.5); the extra 1.5 in T moves it down to make room for the lamp.
    const float sw = juce::jlimit(12.0f, 18.0f, W - 4.0f);
    const float sh = juce::jlimit(14.0f, 20.0f, H - 6.0f);
    const float L = W / 2.0f - sw / 2.0f;
    const float T = H / 2.0f - sh / 2.0f + 1.5f;

    const Rectangle<float> bezel(L - 1.5f, T - 1.5f, sw + 3.0f, sh + 3.0f);
    g.setColour(Colour(0xff121417));
    g.fillRoundedRectangle(bezel, 2.5f);
    g.setColour(Colour(0xff2a2e36));
    g.drawRoundedRectangle(bezel, 2.5f, 1.0f);

    // S is the height at which the two halves meet, and the larger half is the one facing the
    // viewer. With T = 6.5 and sh = 20 it lies at 18.1 when on and 14.9 when off, and the shading
    // swaps halves with it.
    const float S = T + sh * (on ? 0.58f : 0.42f);
    const Rectangle<float> upper(L, T, sw, S - T), lower(L, S, sw, T + sh - S);
    if (on)
    {
        fillVertical(g, upper, juce::Colours::white, Colour(0xfff2f4f8), 1.5f);
        fillVertical(g, lower, Colour(0xffd4d8e0), Colour(0xffbec2cb), 1.5f);
    }
    else
    {
        fillVertical(g, upper, Colour(0xffc8ccd4), Colour(0xffdcdfe5), 1.5f);
        fillVertical(g, lower, juce::Colours::white, Colour(0xfff0f2f6), 1.5f);
    }

    // Rounding down to a whole row keeps the dark crease and the light line beneath it one crisp
    // pixel each: 18.1 gives rows 18 and 19.
    const float crease = std::floor(S);
    g.setColour(Colour(0xff181a1e).withAlpha(0.6f));
    g.fillRect(L + 1.0f, crease, sw - 2.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.fillRect(L + 1.0f, crease + 1.0f, sw - 2.0f, 1.0f);

    g.setColour(Colour(0xff181a1e));
    g.drawRoundedRectangle(L, T, sw, sh, 1.5f, 1.0f);

    const juce::Point<float> led(L + sw / 2.0f, T - 2.5f);
    // Fills a circle centred on the lamp in the current colour. The calls go from large to small,
    // since a later circle covers the middle of an earlier one.
    auto ellipseAt = [&](float size) { g.fillEllipse(led.x - size / 2.0f, led.y - size / 2.0f, size, size); };
    if (on)
    {
        g.setColour(Colour(0xffff9911).withAlpha(0.4f));
        ellipseAt(6.2f);
        g.setColour(Colour(0xffffaa22));
        ellipseAt(3.2f);
        g.setColour(juce::Colours::white.withAlpha(0.95f));
        ellipseAt(1.2f);
    }
    else
    {
        g.setColour(Colour(0xff181a1e));
        ellipseAt(3.2f);
    }
}

// ---- Alert windows -----------------------------------------------------------------------------

void DerurodLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    // The text area JUCE passes in is ignored; the layout is placed from the window's size and the
    // button height further down.
    const auto W = static_cast<float>(alert.getWidth());
    const auto H = static_cast<float>(alert.getHeight());
    const Rectangle<float> whole(0.0f, 0.0f, W, H);

    fillVertical(g, whole, Colour(0xff16181d), Colour(0xff111216), 8.0f);
    g.setColour(Colour(0xff2d323e));
    g.drawRoundedRectangle(0.5f, 0.5f, W - 1.0f, H - 1.0f, 8.0f, 1.0f);
    g.setColour(Colour(0xff353b47).withAlpha(0.4f));
    g.drawRoundedRectangle(1.2f, 1.2f, W - 2.4f, H - 2.4f, 7.5f, 0.7f);

    // Only the top corners are rounded, so the bar follows the window's outline above and ends
    // straight below. It ends at y = 34.5, which is also the lower edge of the separator line
    // centred on 34.
    juce::Path titleBar;
    titleBar.addRoundedRectangle(0.5f, 0.5f, W - 1.0f, 34.0f, 8.0f, 8.0f, true, true, false, false);
    g.setColour(Colour(0xff1c1f26));
    g.fillPath(titleBar);
    g.setColour(Colour(0xff252934));
    horizontalLine(g, 34.0f, 4.0f, W - 4.0f, 1.0f);

    const Colour amber(accent);
    g.setColour(amber.withAlpha(0.35f));
    // Three discs around the same centre, (18, 17): halo, lamp and glint. Moving the lamp means
    // changing all three by the same amount.
    g.fillEllipse(13.0f, 12.0f, 10.0f, 10.0f);
    g.setColour(amber);
    g.fillEllipse(15.0f, 14.0f, 6.0f, 6.0f);
    g.setColour(juce::Colours::white);
    g.fillEllipse(17.0f, 16.0f, 2.0f, 2.0f);

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    // The button row's height is taken off the text area. A 400 x 200 window gives the text 364 x
    // 152 from (18, 10), ending at 162 and leaving 38 pixels for 28 pixel buttons.
    const float buttonHeight = static_cast<float>(getAlertWindowButtonHeight());
    textLayout.draw(
        g, Rectangle<float>(18.0f, 10.0f, std::max(0.0f, W - 36.0f), std::max(0.0f, H - buttonHeight - 20.0f)));
}

juce::Array<int> DerurodLookAndFeel::getWidthsForTextButtons(juce::AlertWindow&,
                                                             const juce::Array<juce::TextButton*>& buttons)
{
    // This must be the size drawButtonText uses. Alert buttons are 28 high, above the limit of 24
    // in textButtonFontHeight, so push buttons there draw at 12 as well.
    const auto font = getInterBoldFont(12.0f);
    juce::Array<int> widths;
    for (auto* button : buttons)
    {
        const auto textWidth = button != nullptr ? font.getStringWidthFloat(button->getButtonText()) : 0.0f;
        // Text plus 36 pixels of padding, with a floor of 80: a 60 pixel label gives 96 and a 40
        // pixel one gives 80. A null entry also adds a width, so the results stay in step with the
        // buttons.
        widths.add(std::max(80, static_cast<int>(textWidth + 36.0f)));
    }
    return widths;
}

// drawAlertBox subtracts this height from its text area, so a larger value leaves less room for
// the message.
int DerurodLookAndFeel::getAlertWindowButtonHeight()
{
    return 28;
}
juce::Font DerurodLookAndFeel::getAlertWindowTitleFont()
{
    return getInterBoldFont(13.5f);
}
juce::Font DerurodLookAndFeel::getAlertWindowMessageFont()
{
    return getInterBoldFont(12.0f);
}
juce::Font DerurodLookAndFeel::getAlertWindowFont()
{
    return getInterBoldFont(11.0f);
}

// ---- Text editors ------------------------------------------------------------------------------

void DerurodLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(Colour(0xff111216));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 3.5f);
}

void DerurodLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true counts focus held by a child of the editor too. A read-only editor keeps the
    // quiet outline even when focused.
    const bool focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    g.setColour(Colour(focused ? accent : 0xff252932));
    g.drawRoundedRectangle(0.5f, 0.5f, static_cast<float>(width) - 1.0f, static_cast<float>(height) - 1.0f, 3.5f,
                           focused ? 1.4f : 1.0f);
}

// ---- Popup menus -------------------------------------------------------------------------------

void DerurodLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto W = static_cast<float>(width), H = static_cast<float>(height);
    fillVertical(g, {0.0f, 0.0f, W, H}, Colour(0xff16181d), Colour(0xff111216), 5.0f);
    g.setColour(Colour(0xff252932));
    g.drawRoundedRectangle(0.5f, 0.5f, W - 1.0f, H - 1.0f, 5.0f, 1.0f);
    g.setColour(Colour(0xff303642).withAlpha(0.4f));
    g.drawRoundedRectangle(1.2f, 1.2f, W - 2.4f, H - 2.4f, 4.5f, 0.7f);
}

void DerurodLookAndFeel::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                            const juce::PopupMenu::Options&)
{
    drawPopupMenuBackground(g, width, height);
}

void DerurodLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour(Colour(0xff252932));
        // Puts the line on the middle row: an item 9 pixels high gets it at offset 4, with four
        // rows on either side.
        g.fillRect(area.getX() + 8, area.getY() + juce::roundToInt(area.getHeight() * 0.5f - 0.5f),
                   std::max(0, area.getWidth() - 16), 1);
        return;
    }

    // The highlight box, inset from the item. The code below cuts strips off r for the tick or
    // icon, the arrow and the margin, and what is left holds the text, so the order of those cuts
    // fixes the layout.
    auto r = Rectangle<int>(area.getX() + 3, area.getY() + 1, std::max(0, area.getWidth() - 6),
                            std::max(0, area.getHeight() - 2));
    // A disabled item under the mouse is not lit, so it does not look as if it could be chosen.
    const bool lit = isHighlighted && isActive;

    // The divider of icon rows lies on the item's last pixel row, just below the highlight box,
    // and is left out while the item is highlighted.
    if (icon != nullptr && !isHighlighted)
    {
        g.setColour(Colour(0xff22252c));
        g.fillRect(area.getX() + 1, area.getBottom() - 1, std::max(0, area.getWidth() - 2), 1);
    }

    const auto rf = r.toFloat();
    if (lit && icon != nullptr)
    {
        g.setColour(Colour(0xff333842));
        g.fillRoundedRectangle(rf, 3.0f);
        g.setColour(Colour(0xff4b5563));
        g.drawRoundedRectangle(rf.reduced(0.5f), 3.0f, 0.8f);
        // This branch and the two after it end by setting the text colour. It has to come last,
        // because the drawing below relies on the current colour.
        g.setColour(juce::Colours::white);
    }
    else if (lit)
    {
        fillVertical(g, rf, Colour(accent), Colour(0xffd97706), 4.0f);
        g.setColour(Colour(0xfffbbf24));
        g.drawRoundedRectangle(rf.reduced(0.5f), 4.0f, 0.8f);
        g.setColour(Colour(0xff0e1014));
    }
    else
    {
        // An item's own text colour applies only while it is not lit; the lit faces bring their
        // own contrasting colours. Disabled items are dimmed through alpha, so their hue stays.
        const auto base = textColour != nullptr ? *textColour : juce::Colours::white;
        g.setColour(base.withMultipliedAlpha(isActive ? 1.0f : 0.45f));
    }

    auto font = getPopupMenuFont();
    // The largest font height the row can hold. A 24 pixel item has a 22 pixel box and m of about
    // 16.9, so the 12.5 font stays; a 15 pixel item gives m = 10 and the font shrinks to 10.
    const float m = static_cast<float>(r.getHeight()) / 1.3f;
    if (font.getHeight() > m)
        font.setHeight(m);
    g.setFont(font);

    // The left column scales with the row: with m at 16.9 it is 20 pixels wide, or 37 with an
    // icon. It is taken whether or not the item is ticked, so the labels of a menu line up.
    const int column = std::min(r.getWidth(), juce::roundToInt(m * (icon != nullptr ? 2.2f : 1.2f)));
    auto iconArea = r.removeFromLeft(column);
    if (icon != nullptr)
    {
        // Icons are scaled down to fit but not enlarged, so a small one keeps its size in the
        // middle of the column.
        icon->drawWithin(g,
                         Rectangle<float>(static_cast<float>(iconArea.getX() + 2),
                                          static_cast<float>(iconArea.getY() + 1),
                                          static_cast<float>(std::max(0, column - 4)),
                                          static_cast<float>(std::max(0, iconArea.getHeight() - 2))),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft(std::min(6, r.getWidth()));
    }
    else if (isTicked)
    {
        // An item with an icon shows no tick. The colour set here stays current for what is drawn
        // afterwards, so the submenu chevron of a ticked, unlit item takes the accent colour.
        g.setColour(lit ? Colour(0xff0e1014) : Colour(accent));
        const float side = 0.45f * static_cast<float>(column);
        const auto square = Rectangle<float>(side, side).withCentre(iconArea.toFloat().getCentre());
        const auto tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(square, true));
    }

    if (hasSubMenu)
    {
        // The arrow's strip is cut off before the text is drawn, so a long label stops short of
        // the chevron. Its vertical centre comes from rf, the uncut copy of the row.
        const auto strip = r.removeFromRight(std::min(16, r.getWidth())).toFloat();
        const float arrowH = 0.55f * font.getAscent();
        const float cx = strip.getCentreX(), cy = rf.getY() + rf.getHeight() / 2.0f;
        strokeChevron(g, {cx - 2.5f, cy - arrowH / 2.0f}, {cx + 2.5f, cy}, {cx - 2.5f, cy + arrowH / 2.0f}, 1.6f);
    }

    r.removeFromRight(std::min(4, r.getWidth()));
    SymbolText::drawFittedText(g, text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font.withHeight(font.getHeight() * 0.85f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void DerurodLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    // The first row of a menu has no row above it to separate from.
    if (area.getY() > 6)
    {
        g.setColour(Colour(0xff252932));
        g.fillRect(area.getX() + 4, area.getY(), std::max(0, area.getWidth() - 8), 1);
    }
    // Headers use the accent directly and a font smaller than the items'; the header colour in the
    // table is not consulted.
    g.setColour(Colour(accent));
    g.setFont(getInterBoldFont(10.5f));
    g.drawFittedText(sectionName, area.getX() + 8, area.getY(), std::max(0, area.getWidth() - 16), area.getHeight(),
                     juce::Justification::centredLeft, 1);
}

void DerurodLookAndFeel::drawPopupMenuSectionHeaderWithOptions(juce::Graphics& g, const Rectangle<int>& area,
                                                               const juce::String& sectionName,
                                                               const juce::PopupMenu::Options&)
{
    drawPopupMenuSectionHeader(g, area, sectionName);
}

juce::Font DerurodLookAndFeel::getPopupMenuFont()
{
    return getInterBoldFont(12.5f);
}

// ---- Combo boxes -------------------------------------------------------------------------------

void DerurodLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto W = static_cast<float>(width), H = static_cast<float>(height);
    // Passing true includes the child components. The text label covers much of the box, and
    // without it the hover look would vanish while the mouse is over the text.
    const bool lit = isButtonDown || box.isMouseOver(true);

    const Rectangle<float> whole(0.0f, 0.0f, W, H);
    g.setGradientFill(juce::ColourGradient(Colour(isButtonDown ? 0xff101115 : 0xff16181d), 0.0f, 0.0f,
                                           Colour(isButtonDown ? 0xff0b0c0f : 0xff111216), 0.0f, H, false));
    g.fillRect(whole);

    g.setColour(Colour(lit ? 0xff3a404e : 0xff252932));
    g.drawRect(Rectangle<float>(0.5f, 0.5f, W - 1.0f, H - 1.0f), 1.0f);
    g.setColour(Colour(0xff303642).withAlpha(0.4f));
    g.drawRect(Rectangle<float>(1.2f, 1.2f, W - 2.4f, H - 2.4f), 0.7f);

    const bool compact = isCompactCombo(box);
    // The chevron's centre is measured from the right edge. At a width of 120 it spans 102.25 to
    // 109.75, while positionComboBoxText ends the label at 96; at 60 it spans 47.25 to 52.75 and
    // the label ends at 43. Change these offsets and the label widths together.
    const float cx = compact ? W - 10.0f : W - 14.0f;
    const float a = compact ? 5.5f : 7.5f;
    const float b = compact ? 3.6f : 4.5f;
    const float cy = H / 2.0f;
    g.setColour(lit ? Colour(accent) : box.findColour(juce::ComboBox::arrowColourId));
    strokeChevron(g, {cx - a / 2.0f, cy - 0.4f * b}, {cx, cy + 0.6f * b}, {cx + a / 2.0f, cy - 0.4f * b},
                  compact ? 1.4f : 1.8f);
}

juce::Font DerurodLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return getInterBoldFont(isCompactCombo(box) ? 10.5f : 12.0f);
}

void DerurodLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const bool compact = isCompactCombo(box);
    // The text may run up to the chevron; the label keeps its left inset only.
    label.setBounds(compact ? 5 : 9, 0, std::max(0, box.getWidth() - (compact ? 22 : 33)), box.getHeight());
    // The order is top, left, bottom, right, so the zero is the right side.
    label.setBorderSize({1, 5, 1, 0});
    // drawLabel starts from the font stored in the label, so the size set here is the one it fits
    // to the available room.
    label.setFont(getComboBoxFont(box));
    label.setJustificationType(juce::Justification::centredLeft);
}

void DerurodLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // Only the resting label of a combo box is drawn here. Other labels, and a combo label while
    // its text is being edited, go to the stock drawing.
    if (dynamic_cast<juce::ComboBox*>(label.getParentComponent()) == nullptr || label.isBeingEdited())
    {
        LookAndFeel_V4::drawLabel(g, label);
        return;
    }
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    // The text area is the label less its border, the same border positionComboBoxText sets.
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    const auto text = label.getText();
    auto font = getLabelFont(label);
    const float width = font.getStringWidthFloat(text);
    const float room = static_cast<float>(area.getWidth());
    // Down to 80 % of its height, then squeezed to no less than 85 % of its width.
    if (width > room && width > 0.0f)
        font = font.withHeight(font.getHeight() * std::max(0.8f, room / (0.85f * width)));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
    g.setFont(font);
    g.drawFittedText(text, area, label.getJustificationType(), 1, 0.85f);
}

// ---- Sliders -----------------------------------------------------------------------------------

void DerurodLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Linear sliders of whatever style are drawn as step selectors. The positions and the style
    // JUCE passes are dropped, and the renderer gets the slider itself instead.
    drawStepSelector(g, *this, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                     static_cast<float>(height), slider);
}

void DerurodLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Unlike the linear case, the position and both end angles are passed on, so the knob follows
    // the rotary range set on the slider.
    drawKnob(g, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height),
             sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
}

// ---- Tooltips ----------------------------------------------------------------------------------

void DerurodLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto W = static_cast<float>(width), H = static_cast<float>(height);
    // The alpha is 0xfa, just short of opaque. This light panel with dark text reverses the scheme
    // used for menus and alerts.
    g.setColour(Colour(0xfafafcfc));
    g.fillRoundedRectangle(0.0f, 0.0f, W, H, 4.0f);
    g.setColour(Colour(0xff2d3139));
    g.drawRoundedRectangle(0.5f, 0.5f, W - 1.0f, H - 1.0f, 4.0f, 1.0f);
    g.setColour(Colour(0xff16181c));
    // No typeface name: the default sans-serif one, Inter Bold while this look is the default.
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    SymbolText::drawFittedText(g, text, {8, 4, std::max(0, width - 16), std::max(0, height - 8)},
                               juce::Justification::centred, 2);
}

} // namespace VynUI
