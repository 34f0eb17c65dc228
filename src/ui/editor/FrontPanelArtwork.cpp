/*
 * Paints the still parts of the front panel: background, logo, power lamp, frames, sub-headers and
 * captions. Each draw function works only from its arguments and the constant artwork table, and
 * positions that depend on the layout come from artworkBounds(), childBounds() and
 * captionBounds(). drawBackground() fills the whole area opaquely, so it has to be painted before
 * the rest. The logo takes two steps: buildEmbossedLogo() makes the layers pixel by pixel, and
 * drawLogo() then stacks them.
 */
#include "ui/editor/FrontPanelArtwork.h"

#include "BinaryData.h"

#include <cmath>

namespace VynUI::PanelArt
{
namespace
{
// Both gradient points share one height, so the colour varies only across. `from` sits at x1 and
// `to` at x2, and x1 may lie to the right of x2, as it does for the right-hand wood.
void fillHorizontalGradient(juce::Graphics& g, juce::Colour from, float x1, juce::Colour to, float x2,
                            juce::Rectangle<float> area)
{
    g.setGradientFill(juce::ColourGradient(from, x1, 0.0f, to, x2, 0.0f, false));
    g.fillRect(area);
}

juce::Image loadImage(const void* data, int size)
{
    // The cache decodes the data once and shares the image between callers while it stays cached.
    return juce::ImageCache::getFromMemory(data, size);
}

// JUCE's roundToInt: nearest, halves to even in the FPU's default rounding mode.
int roundHalfEven(float value)
{
    // So 12.5 gives 12 and 13.5 gives 14.
    return static_cast<int>(std::nearbyint(value));
}
} // namespace

PanelImages PanelImages::embedded()
{
    // The values are matched to the struct's fields by position, so their order matters.
    return {loadImage(BinaryData::BLACK_TEXTURE_png, BinaryData::BLACK_TEXTURE_pngSize),
            loadImage(BinaryData::WOOD_LEFT_7_png, BinaryData::WOOD_LEFT_7_pngSize),
            loadImage(BinaryData::WOOD_RIGHT_7_png, BinaryData::WOOD_RIGHT_7_pngSize),
            loadImage(BinaryData::ORVELIN_3_png, BinaryData::ORVELIN_3_pngSize)};
}

// The tests mirror those in drawCaptions(), so a change to what is lettered there belongs here
// too. Header captions are left out because drawHeaderLabels() draws them.
int captionCount() noexcept
{
    int count = 0;
    for (const auto& item : panelArtwork)
        count += item.kind == ArtworkKind::effectBox && *item.text != 0 ? 1 : 0;
    for (const auto& control : panelControls)
        count += control.placed && *control.caption != 0 && control.section != PanelSection::header ? 1 : 0;
    return count;
}

juce::Colour logoRowColour(int row, int height)
{
    // Runs from 1 at the top row down towards 0, so the top is pure white (228 + 27, 232 + 23, 238
    // + 17) and lower rows turn a cool grey. Halfway down, the colour is 241, 243, 246. The height
    // must not be 0.
    const float d = 1.0f - static_cast<float>(row) / static_cast<float>(height);
    // The limit keeps the value within what a uint8 can hold before the cast.
    const auto channel = [d](float base, float span)
    { return static_cast<juce::uint8>(juce::jmin(255.0f, base + span * d)); };
    return juce::Colour(channel(228.0f, 27.0f), channel(232.0f, 23.0f), channel(238.0f, 17.0f));
}

bool isLogoAccent(juce::PixelARGB pixel) noexcept
{
    // Unpremultiplied: the artwork's red accents are told apart by their own colour.
    pixel.unpremultiply();
    // A red stored as 100 at alpha 128 is 199 once unpremultiplied and passes, while the stored
    // 100 would not. The pixel is a copy, so the image keeps its own value.
    return pixel.getRed() >= 141 && pixel.getGreen() < 70;
}

LogoLayers buildEmbossedLogo(const juce::Image& sourceImage)
{
    // The empty layers this returns make drawLogo() fall back to plain text.
    if (!sourceImage.isValid())
        return {};
    // The loop reads raw pixels as PixelARGB, which holds only for this format.
    const auto source = sourceImage.convertedToFormat(juce::Image::ARGB);
    const int w = source.getWidth(), h = source.getHeight();
    // The three images start cleared, because the loop skips fully transparent pixels and leaves
    // them as they are.
    LogoLayers layers {juce::Image(juce::Image::ARGB, w, h, true), juce::Image(juce::Image::ARGB, w, h, true),
                       juce::Image(juce::Image::ARGB, w, h, true)};
    const juce::Image::BitmapData src(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData face(layers.face, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData highlight(layers.highlight, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData shadow(layers.dropShadow, juce::Image::BitmapData::writeOnly);
    const auto shadowColour = juce::Colour(0xff06080c);
    for (int i = 0; i < h; ++i)
    {
        const auto rowColour = logoRowColour(i, h);
        for (int j = 0; j < w; ++j)
        {
            const auto pixel = *reinterpret_cast<const juce::PixelARGB*>(src.getPixelPointer(j, i));
            if (pixel.getAlpha() == 0)
                continue;
            // The source alpha scales each layer, which keeps the soft edges of the letters. At
            // alpha 128, a is about 0.5, giving the highlight 0.45 and the shadow 0.4.
            const float a = pixel.getAlpha() / 255.0f;
            highlight.setPixelColour(j, i, juce::Colours::white.withAlpha(0.9f * a));
            shadow.setPixelColour(j, i, shadowColour.withAlpha(0.8f * a));
            // Red accents keep their own colour; all other pixels keep only their alpha and take
            // the shade of their row.
            face.setPixelColour(j, i,
                                isLogoAccent(pixel) ? src.getPixelColour(j, i) : rowColour.withAlpha(pixel.getAlpha()));
        }
    }
    return layers;
}

float lampFlicker(double t) noexcept
{
    // The three weights add up to 1, so the result stays within 0.76 to 1.0 around a middle of
    // 0.88. At t = 0 it is exactly 0.88.
    return static_cast<float>(0.88 +
                              0.12 * (0.5 * std::sin(2.1 * t) + 0.32 * std::sin(5.7 * t) + 0.18 * std::sin(0.75 * t)));
}

void drawBackground(juce::Graphics& g, const PanelImages& images, int width, int height)
{
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    g.fillAll(juce::Colour(0xff141518));
    // The validity test also keeps the loops finite: an invalid image has a width and height of 0,
    // and the steps would never advance.
    if (images.texture.isValid() && width > 0 && height > 0)
    {
        g.setOpacity(0.3f);
        for (int x = 0; x < width; x += images.texture.getWidth())
            for (int y = 0; y < height; y += images.texture.getHeight())
                g.drawImageAt(images.texture, x, y);
        g.setOpacity(1.0f);
    }
    // A faint white at the top passing into a faint black at the bottom shades the whole surface,
    // texture included.
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0x18ffffff), W / 2, 0.0f, juce::Colour(0x24000000), W / 2, H, false));
    g.fillAll();

    // Stretches the image to the strip whatever its proportions. Without an image, a brown
    // gradient stands in, light at the outer edge (lightX) and dark where it meets the panel
    // (darkX).
    const auto drawSide = [&](const juce::Image& image, juce::Rectangle<float> area, float darkX, float lightX)
    {
        if (image.isValid())
            g.drawImage(image, area, juce::RectanglePlacement::fillDestination);
        else
            fillHorizontalGradient(g, juce::Colour(0xff6e3618), lightX, juce::Colour(0xff2c130a), darkX, area);
    };
    drawSide(images.woodLeft, {0.0f, 0.0f, 44.0f, H}, 44.0f, 0.0f);
    drawSide(images.woodRight, {W - 44.0f, 0.0f, 44.0f, H}, W - 44.0f, W);

    // Each side is built inwards: 44 px of wood, a 3 px edge up to 47, then an 11 px shadow fading
    // out at 58. The right side mirrors these distances from W, and the header rule below runs
    // between the two 47 px marks.
    fillHorizontalGradient(g, juce::Colour(0xff30343c), 44.0f, juce::Colour(0xff16181b), 47.0f, {44.0f, 0.0f, 3.0f, H});
    fillHorizontalGradient(g, juce::Colour(0xff16181b), W - 47.0f, juce::Colour(0xff30343c), W - 44.0f,
                           {W - 47.0f, 0.0f, 3.0f, H});
    fillHorizontalGradient(g, juce::Colours::black.withAlpha(0.14f), 47.0f, juce::Colours::transparentBlack, 58.0f,
                           {47.0f, 0.0f, 11.0f, H});
    fillHorizontalGradient(g, juce::Colours::transparentBlack, W - 58.0f, juce::Colours::black.withAlpha(0.14f),
                           W - 47.0f, {W - 58.0f, 0.0f, 11.0f, H});

    // The header rule fades in over its first 35 % and out over its last 35 %.
    const float w = W - 94.0f;
    // Two fills are needed, as each gradient has only two colours. For W = 1560, w is 1466: the
    // rule reaches full colour at about x = 560, holds it because a gradient keeps its end colour
    // beyond its last point, and fades from about 1000 to 1513.
    const auto ruleColour = juce::Colour(0x802a2d34);
    g.setGradientFill(
        juce::ColourGradient(ruleColour.withAlpha(0.0f), 47.0f, 78.0f, ruleColour, 47.0f + 0.35f * w, 78.0f, false));
    g.fillRect(47.0f, 78.0f, 0.65f * w, 1.0f);
    g.setGradientFill(juce::ColourGradient(ruleColour, 47.0f + 0.65f * w, 78.0f, ruleColour.withAlpha(0.0f), 47.0f + w,
                                           78.0f, false));
    g.fillRect(47.0f + 0.65f * w, 78.0f, 0.35f * w, 1.0f);
}

void drawLogo(juce::Graphics& g, const LogoLayers& logo)
{
    if (!logo.face.isValid())
    {
        g.setColour(juce::Colour(0xfff0f3f8));
        g.setFont(juce::Font(34.0f, juce::Font::bold));
        g.drawText("ORVELIN", juce::Rectangle<float>(59.0f, 15.0f, 280.0f, 52.0f), juce::Justification::centredLeft,
                   true);
        return;
    }
    // The width that goes with a height of 52 in the image's own proportions: 1040 x 208 gives
    // 260.
    const float lw = static_cast<float>(logo.face.getWidth()) / static_cast<float>(logo.face.getHeight()) * 52.0f;
    // Centred in its box and only ever shrunk, so an image less than 52 px high keeps its size.
    const juce::RectanglePlacement placement(juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid |
                                             juce::RectanglePlacement::onlyReduceInSize);
    const auto layer = [&](const juce::Image& image, float opacity, float x, float y)
    {
        g.setOpacity(opacity);
        g.drawImage(image, {x, y, lw, 52.0f}, placement);
    };
    // The order and the small offsets make the relief. Against the face at (59, 15), the shadows
    // sit up to 2 px lower and the highlights up to 1.5 px higher; with the face painted last,
    // they show mainly along its edges.
    layer(logo.dropShadow, 0.55f, 59.6f, 17.0f);
    layer(logo.dropShadow, 0.65f, 59.2f, 16.0f);
    layer(logo.highlight, 0.9f, 58.6f, 14.2f);
    layer(logo.highlight, 0.2f, 59.0f, 13.5f);
    layer(logo.face, 0.98f, 59.0f, 15.0f);
    g.setOpacity(1.0f);
}

// Draws the lamp from the outside in around (cx, 39). f is the brightness, on the scale
// lampFlicker() returns; the glow, bulb and core follow it, while the metal ring and the main
// glint stay the same.
void drawPowerLamp(juce::Graphics& g, const DerurodLookAndFeel& look, float cx, float f)
{
    constexpr float cy = 39.0f;
    // The glow's size moves far less than its strength: at f = 0.76 the radius is still about 16.8
    // of 17.
    const float r = 17.0f * (0.94f + 0.06f * f);
    // In a radial gradient the distance between the points is the radius, here r times the square
    // root of 2. The circle therefore ends about 71 % of the way out, with some 29 % of the glow's
    // strength left at its rim.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffff9900).withAlpha(0.24f * f), cx, cy,
                                           juce::Colour(0x00ff9900), cx + r, cy + r, true));
    g.fillEllipse(cx - r, cy - r, 2 * r, 2 * r);

    const float r2 = 10.5f * (0.95f + 0.05f * f);
    g.setColour(juce::Colour(0xffffa61a).withAlpha(0.4f * f));
    g.fillEllipse(cx - r2, cy - r2, 2 * r2, 2 * r2);

    // The ring covers the middle of the glow, so it must come after it. Its 18 px circle from y =
    // 30 is centred on cy, and so are the smaller ones inside.
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff454b57), cx - 5, 34.0f, juce::Colour(0xff14161a), cx + 6, 45.0f, false));
    g.fillEllipse(cx - 9, 30.0f, 18.0f, 18.0f);
    g.setColour(juce::Colour(0xff0e1014));
    g.fillEllipse(cx - 7, 32.0f, 14.0f, 14.0f);
    g.setColour(juce::Colour(0xff687282).withAlpha(0.6f));
    g.drawEllipse(cx - 8.5f, 30.5f, 17.0f, 17.0f, 0.8f);

    // At f = 1 the bulb's centre is the lighter amber; as f falls, it moves towards the deeper
    // orange. The centre lies up and to the left, which makes the bulb look round.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffffaa22).interpolatedWith(juce::Colour(0xffff8800), 1 - f),
                                           cx - 1.5f, 37.0f, juce::Colour(0xff6e3800), cx + 3.8f, 42.8f, true));
    g.fillEllipse(cx - 6, 33.0f, 12.0f, 12.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfffff0cc).withAlpha(0.85f * f), cx - 0.5f, 38.2f,
                                           juce::Colour(0x00ff9900), cx + 3.2f, 42.2f, true));
    g.fillEllipse(cx - 3.2f, 35.8f, 6.4f, 6.4f);

    // Four thin lines through the centre form a faint star, its diagonals reaching 3.2 px each
    // way.
    g.setColour(juce::Colours::white.withAlpha(0.16f * f));
    g.drawLine(cx - 4.5f, cy, cx + 4.5f, cy, 0.6f);
    g.drawLine(cx, 34.5f, cx, 43.5f, 0.6f);
    g.drawLine(cx - 3.2f, 35.8f, cx + 3.2f, 42.2f, 0.6f);
    g.drawLine(cx - 3.2f, 42.2f, cx + 3.2f, 35.8f, 0.6f);

    g.setColour(juce::Colours::white.withAlpha(0.92f));
    g.fillEllipse(cx - 2.8f, 35.8f, 2.8f, 2.0f);
    g.setColour(juce::Colour(0xffffe8b3).withAlpha(0.4f * f));
    g.fillEllipse(cx + 1.2f, 40.5f, 2.0f, 1.4f);

    // The label warms only slightly: f = 1 mixes in 12.5 % of the second colour, f = 0.88 about
    // 6.5 %. At 0.75 or below it keeps the first colour.
    g.setColour(juce::Colour(0xff848e9f).interpolatedWith(juce::Colour(0xffd4b08c), (f - 0.75f) * 0.5f));
    g.setFont(look.getInterBoldFont(10.0f));
    g.drawText("POWER", juce::Rectangle<float>(cx - 18, 49.0f, 36.0f, 13.0f), juce::Justification::centred, true);
}

void drawHeaderLabels(juce::Graphics& g, const DerurodLookAndFeel& look, std::span<const PanelControl> controls,
                      std::span<const PanelChild> children)
{
    g.setFont(look.getInterBoldFont(11.5f));
    g.setColour(juce::Colour(0xffd5dbe4));
    // childBounds() takes the position in the table, hence the counted loop. The caption box is
    // relative to the child's corner, and a child without a place gets no caption.
    for (size_t i = 0; i < children.size(); ++i)
        if (*children[i].caption != 0)
            if (const auto place = childBounds(i, controls, children))
                g.drawText(children[i].caption, children[i].captionBox + place->getPosition(),
                           juce::Justification::centredLeft, true);
    // Above the option selectors: their captions, which follow them.
    for (const auto& control : controls)
        if (control.section == PanelSection::header && control.placed && *control.caption != 0)
            g.drawText(control.caption, captionBounds(control), juce::Justification::centred, true);
}

void drawFrame(juce::Graphics& g, const DerurodLookAndFeel& look, juce::Rectangle<float> r, const juce::String& title,
               bool highlighted)
{
    // The frame is painted back to front: shadow, tinted body, outlines, title strip and title. A
    // highlighted frame gets a darker body, an extra outer outline and a title set to the left.
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    g.setColour(juce::Colours::black.withAlpha(0.14f));
    // The shadow reaches 1 px beyond both sides and 3 px below the frame. Here and for the inner
    // outline, the lower limit of 0 keeps a very small frame from giving a negative size.
    g.fillRect(x - 1, y + 1, juce::jmax(0.0f, w + 2), juce::jmax(0.0f, h + 2));
    g.setColour(juce::Colour(highlighted ? 0x20000000u : 0x15000000u));
    g.fillRect(r);
    if (highlighted)
    {
        g.setColour(juce::Colour(0xff363c47).withAlpha(0.4f));
        g.drawRect(x - 1, y - 1, w + 2, h + 2, 1.5f);
    }
    g.setColour(juce::Colour(highlighted ? 0xff2d323bu : 0xff23262eu));
    g.drawRect(x + 0.5f, y + 0.5f, juce::jmax(0.0f, w - 1), juce::jmax(0.0f, h - 1), 1.2f);

    // The gradient covers just the 24 px title strip, from y + 0.5 to y + 24.5. An untitled frame
    // still gets the strip and the line under it.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff181a1f), x + 0.5f, y + 0.5f, juce::Colour(0xff0e0f12),
                                           x + 0.5f, y + 24.5f, false));
    g.fillRect(x + 0.5f, y + 0.5f, w - 1, 24.0f);
    g.setColour(juce::Colour(0xff252932));
    g.drawHorizontalLine(static_cast<int>(y + 24), x + 0.5f, x + w - 0.5f);

    if (title.isEmpty())
        return;
    g.setFont(look.getInterExtraBoldFont(14.0f));
    // Gives the same box at two heights, for the shadow and for the white text over it. At y = 100
    // the shadow's box starts at 102 (from 101.5) and the text's at 100 (from 100.5). Highlighted
    // titles have a fixed 110 px, others the frame's width.
    const auto titleBox = [&](float dy)
    {
        return highlighted
                   ? juce::Rectangle<int>(roundHalfEven(x + 12), roundHalfEven(y + dy), 110, 24)
                   : juce::Rectangle<int>(roundHalfEven(x + 0.5f), roundHalfEven(y + dy), roundHalfEven(w - 1), 24);
    };
    const auto justification = highlighted ? juce::Justification::centredLeft : juce::Justification::centred;
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    // A long title is kept to one line and squeezed to no less than 78 % of its width before it is
    // cut short.
    g.drawFittedText(title, titleBox(1.5f), justification, 1, 0.78f);
    g.setColour(juce::Colours::white);
    g.drawFittedText(title, titleBox(0.5f), justification, 1, 0.78f);
}

void drawFrames(juce::Graphics& g, const DerurodLookAndFeel& look, std::span<const PanelControl> controls)
{
    // artworkBounds() needs the index in panelArtwork, so the loop counts instead of walking the
    // items. An item for which it gives no bounds is not drawn; the same holds for the panels and
    // sub-headers.
    for (size_t i = 0; i < panelArtwork.size(); ++i)
        if (const auto& item = panelArtwork[i]; item.kind == ArtworkKind::frame)
            if (const auto box = artworkBounds(i, controls))
                drawFrame(g, look, box->toFloat(), item.text, item.highlighted);
}

void drawPanel(juce::Graphics& g, juce::Rectangle<float> panel)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff171a21), panel.getX(), panel.getY(),
                                           juce::Colour(0xff0f1116), panel.getX(), panel.getBottom(), false));
    g.fillRoundedRectangle(panel, 4.0f);
    // The amber line follows the edge itself; the grey one lies 0.8 px further in, with a slightly
    // smaller corner radius to match.
    g.setColour(juce::Colour(0xffff9922).withAlpha(0.24f));
    g.drawRoundedRectangle(panel, 4.0f, 1.2f);
    g.setColour(juce::Colour(0xff2b303c));
    g.drawRoundedRectangle(panel.reduced(0.8f), 3.5f, 0.8f);
}

void drawOscillatorPanel(juce::Graphics& g, std::span<const PanelControl> controls)
{
    for (size_t i = 0; i < panelArtwork.size(); ++i)
        if (panelArtwork[i].kind == ArtworkKind::panel)
            if (const auto box = artworkBounds(i, controls))
                drawPanel(g, box->toFloat());
}

void drawSubHeader(juce::Graphics& g, const DerurodLookAndFeel& look, float left, float right, float y,
                   const juce::String& text, bool highlighted)
{
    const float centre = (left + right) / 2;
    const auto font = look.getInterExtraBoldFont(11.5f);
    // The pill allows 12 px on each side of the text, and the lines stop 4 px short of it. Between
    // 100 and 300, a text 56 px wide gives a pill from 160 to 240 and lines from 100 to 156 and
    // 244 to 300. The font measured here must be the one drawn with below.
    const float pw = font.getStringWidthFloat(text) + 24.0f;
    // A light line one pixel under a dark one looks like a cut groove; drawCaptions() draws its
    // grooves with the same pair.
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.drawHorizontalLine(static_cast<int>(y + 1), left, centre - pw / 2 - 4);
    g.drawHorizontalLine(static_cast<int>(y + 1), centre + pw / 2 + 4, right);
    g.setColour(juce::Colour(0xff090a0d));
    g.drawHorizontalLine(static_cast<int>(y), left, centre - pw / 2 - 4);
    g.drawHorizontalLine(static_cast<int>(y), centre + pw / 2 + 4, right);

    const juce::Rectangle<float> pill(centre - pw / 2, y - 8.5f, pw, 17.0f);
    g.setColour(juce::Colour(highlighted ? 0xff222733u : 0xff181a1fu));
    g.fillRoundedRectangle(pill, 3.5f);
    g.setColour(highlighted ? juce::Colour(0xffff9933).withAlpha(0.75f) : juce::Colour(0xff2d313a));
    g.drawRoundedRectangle(pill, 3.5f, highlighted ? 1.0f : 0.9f);
    g.setColour(highlighted ? juce::Colour(0xffffddaa) : juce::Colours::white);
    g.setFont(font);
    g.drawText(text, pill, juce::Justification::centred, true);
}

void drawSubHeaders(juce::Graphics& g, const DerurodLookAndFeel& look, std::span<const PanelControl> controls)
{
    // Only the left, right and top of the bounds are used; the height has no effect.
    for (size_t i = 0; i < panelArtwork.size(); ++i)
        if (const auto& item = panelArtwork[i]; item.kind == ArtworkKind::subHeader)
            if (const auto line = artworkBounds(i, controls))
                drawSubHeader(g, look, static_cast<float>(line->getX()), static_cast<float>(line->getRight()),
                              static_cast<float>(line->getY()), item.text, item.highlighted);
}

void drawCaptions(juce::Graphics& g, const DerurodLookAndFeel& look, std::span<const PanelControl> controls)
{
    // Set once for all captions, since `letter` changes only the colour. Anything that sets
    // another font further down would change the captions after it.
    g.setFont(look.getInterBoldFont(11.5f));
    const auto shadow = juce::Colours::black.withAlpha(0.4f);
    // Draws the text twice, first dark and 1 px lower, then white on top. Both need the same box
    // size and squeeze limit to stay in line.
    const auto letter = [&](const char* text, juce::Rectangle<int> box)
    {
        g.setColour(shadow);
        g.drawFittedText(text, box.translated(0, 1), juce::Justification::centred, 1, 0.72f);
        g.setColour(juce::Colours::white);
        g.drawFittedText(text, box, juce::Justification::centred, 1, 0.72f);
    };
    // The grooves and effect boxes lie under the captions; an effect box carries its own title.
    for (size_t i = 0; i < panelArtwork.size(); ++i)
    {
        const auto& item = panelArtwork[i];
        if (item.kind != ArtworkKind::groove && item.kind != ArtworkKind::effectBox)
            continue;
        const auto place = artworkBounds(i, controls);
        if (!place)
            continue;
        if (item.kind == ArtworkKind::groove)
        {
            const auto left = static_cast<float>(place->getX()), right = static_cast<float>(place->getRight());
            g.setColour(juce::Colours::white.withAlpha(0.12f));
            g.drawHorizontalLine(place->getY() + 1, left, right);
            g.setColour(juce::Colour(0xff090a0d));
            g.drawHorizontalLine(place->getY(), left, right);
            continue;
        }
        const auto box = place->toFloat();
        g.setColour(juce::Colour(0x0a000000));
        g.fillRoundedRectangle(box, 4.0f);
        g.setColour(juce::Colour(0xff2d313a));
        g.drawRoundedRectangle(box, 4.0f, 1.0f);
        // The title's box is relative to the effect box's corner: one at (0, 4) in a box at (200,
        // 300) is lettered at (200, 304).
        if (*item.text != 0)
            letter(item.text, item.textBox + place->getPosition());
    }
    // Runs after the whole artwork loop, so that no box or groove is painted over a control's
    // caption.
    for (const auto& control : controls)
        if (control.placed && *control.caption != 0 && control.section != PanelSection::header)
            letter(control.caption, captionBounds(control));
}
} // namespace VynUI::PanelArt
