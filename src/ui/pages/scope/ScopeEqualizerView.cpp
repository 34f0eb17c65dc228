// The scope page's EQ view: the master equalizer's response over a logarithmic grid, with the
// analyser as a soft backdrop, the band nodes and the selected band's badge. Painting only reads
// the equalizer; it never writes a band.

#include "processor/EditorLink.h"
#include "ui/pages/scope/OscilloscopeComponent.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{

namespace
{
using VynDSP::MasterEqualizer;
// The node position's index limit of 9 rests on the same count, so both need changing if the
// number of bands does.
static_assert(MasterEqualizer::maxBands == 10, "the curve layer's key holds ten bands");

const juce::Colour totalYellow {0xfffacc15};
const juce::Colour labelGrey {0xff64748b};
const juce::Colour labelChip {0xe00a0c11};
using ScopeLook::boldFont;
using ScopeLook::mutedText;
const juce::Colour brightText {0xfff1f5f9};
const juce::Colour slate {0xff334155};

// Text boxes are laid on whole pixels so labels do not shimmer as values move.
juce::Rectangle<int> truncated(float x, float y, float w, float h)
{
    // Converting to int drops the fraction: x = 100.7 becomes 100 and stays there until the value
    // reaches 101, so the text moves in whole pixels.
    return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

juce::Font plainFont(float height)
{
    return juce::Font(height);
}

juce::PathStrokeType roundStroke(float width)
{
    return juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

// plotBounds has to be set first, because the axis conversions used by the painters, and the hit
// tests between paints, read it. The order after that is the stacking order: gain labels over the
// curves, nodes over the labels, and the badge on top, as the press handler assumes.
void OscilloscopeComponent::paintEQ(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    plotBounds = B;
    paintEQGrid(g, B);
    paintEQSpectrum(g, B);
    paintCurveLayer(g, B);
    paintEQGainLabels(g, B);
    paintNodes(g);
    paintFloatingBadge(g, B);
}

// Gathers whatever the picture of the curves depends on. Anything new that paintBandCurves draws
// from must be added here, or the stored layer will go on showing the old state.
OscilloscopeComponent::CurveKey OscilloscopeComponent::makeCurveKey(const juce::Rectangle<float>& B, float scale) const
{
    CurveKey key;
    const auto& eqBands = link.equalizerBands();
    for (size_t i = 0; i < MasterEqualizer::maxBands; ++i)
    {
        const auto& b = eqBands[i];
        // Each band takes three values and two flags in a row: band 2 fills values 6 to 8 and
        // flags 4 and 5.
        key.type[i] = b.type;
        key.values[3 * i] = b.freqHz;
        key.values[3 * i + 1] = b.gainDb;
        key.values[3 * i + 2] = b.q;
        key.colour[i] = b.colour.getARGB();
        key.flags[2 * i] = b.active;
        key.flags[2 * i + 1] = b.enabled;
    }
    // The same settings give other filter coefficients at another sample rate, so the rate is part
    // of the key.
    key.rate = link.equalizerSampleRate();
    key.plot = B;
    key.scale = scale;
    return key;
}

// Keeps the curves as an image and redraws it when the key or the pixel size changes. Repaints for
// the moving spectrum or a hovered node then cost one image draw instead of the response at each
// point.
void OscilloscopeComponent::paintCurveLayer(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    if (B.isEmpty())
        return;
    // The geometric mean of the horizontal and vertical factors, 2 when both are 2. It never goes
    // below 1, so the layer has at least one pixel per unit of the plot.
    const float scale =
        std::max(1.0f, std::sqrt(layerKey.placement.toPicture.mat00 * layerKey.placement.toPicture.mat11));
    const auto key = makeCurveKey(B, scale);
    // Rounded up with a pixel to spare for a fractional edge: 400.5 units at scale 2 give 801 + 1
    // = 802 pixels.
    const int pw = std::max(1, static_cast<int>(std::ceil(B.getWidth() * scale)) + 1);
    const int ph = std::max(1, static_cast<int>(std::ceil(B.getHeight() * scale)) + 1);
    if (!(key == curveKey) || !curveLayer.isValid() || curveLayer.getWidth() != pw || curveLayer.getHeight() != ph)
    {
        curveKey = key;
        // An image of the right size is wiped and used again, which saves an allocation on each
        // step of a drag. Without the wipe, the translucent strokes would pile up on the old ones.
        if (curveLayer.isValid() && curveLayer.getWidth() == pw && curveLayer.getHeight() == ph)
            curveLayer.clear(curveLayer.getBounds());
        else
            curveLayer = juce::Image(juce::Image::ARGB, pw, ph, true);
        juce::Graphics layer(curveLayer);
        // Moves the plot's corner to the image's origin and then scales, so paintBandCurves can
        // work in page coordinates. A point 10 units right of the plot's left edge lands on pixel
        // 20 at scale 2.
        layer.addTransform(juce::AffineTransform::translation(-B.getX(), -B.getY()).scaled(scale));
        paintBandCurves(layer, B);
    }
    // Images are drawn at the context's opacity, which the last colour set would otherwise give.
    g.setOpacity(1.0f);
    // The reverse of the layer's transform, in reverse order: shrink first, then move to the
    // plot's corner. Moving first would scale the offset too.
    g.drawImageTransformed(curveLayer, juce::AffineTransform::scale(1.0f / scale).translated(B.getX(), B.getY()));
}

void OscilloscopeComponent::paintEQGrid(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    const float X = B.getX(), Y = B.getY(), W = B.getWidth(), H = B.getHeight();
    g.setFont(plainFont(9.5f));

    // Axis-aligned lines are filled as thin rectangles: the picture of a stroked line without
    // building a stroke outline for each.
    for (const int db : {12, 9, 6, 3, 0, -3, -6, -9, -12})
    {
        // Using the curves' own scale puts the 12 dB line at 0.44 x 12 / 15 = 0.352 of the height
        // from the centre, 70.4 px in a plot 200 px high.
        const float y = gainToY(static_cast<float>(db));
        const float thickness = db == 0 ? 1.2f : 0.8f;
        g.setColour(db == 0 ? ScopeLook::amber.withAlpha(0.65f) : juce::Colour(0xff222838).withAlpha(0.5f));
        g.fillRect(X, y - thickness / 2.0f, W, thickness);
    }

    // 56 px in from the right and 48 px wide, the tag keeps the same 8 px from the right edge as
    // from the top.
    const juce::Rectangle<float> tag {X + W - 56.0f, Y + 8.0f, 48.0f, 18.0f};
    g.setColour(juce::Colour(0xff181b22));
    g.fillRoundedRectangle(tag, 3.0f);
    g.setColour(slate);
    g.drawRoundedRectangle(tag.reduced(0.5f), 3.0f, 1.0f);
    g.setColour(juce::Colour(0xffcbd5e1));
    g.drawText("12 dB", tag, juce::Justification::centred, false);

    // These unlabelled lines leave out 50, 100, 200 and 500 and their counterparts a decade up,
    // which the labelled set below draws; drawing both would darken them.
    g.setColour(juce::Colour(0xff1a1e28).withAlpha(0.35f));
    for (const float hz : {30.0f, 40.0f, 60.0f, 70.0f, 80.0f, 90.0f, 300.0f, 400.0f, 600.0f, 700.0f, 800.0f, 900.0f,
                           3000.0f, 4000.0f, 6000.0f, 7000.0f, 8000.0f, 9000.0f})
        g.fillRect(frequencyToX(hz) - 0.3f, Y, 0.6f, H);

    struct Major
    {
        float hz;
        const char* label;
    };
    static const Major majors[] = {{20.0f, "20"},     {50.0f, "50"},    {100.0f, "100"}, {200.0f, "200"},
                                   {500.0f, "500"},   {1000.0f, "1k"},  {2000.0f, "2k"}, {5000.0f, "5k"},
                                   {10000.0f, "10k"}, {20000.0f, "20k"}};
    for (const auto& m : majors)
    {
        const float x = frequencyToX(m.hz);
        g.setColour(juce::Colour(0xff2a3040).withAlpha(0.55f));
        // The lines stop 18 px above the bottom, leaving a row for the labels. In a plot lower
        // than that the height is held at 0 instead of turning negative.
        g.fillRect(x - 0.4f, Y, 0.8f, std::max(0.0f, H - 18.0f));
        g.setColour(labelGrey);
        // Centred on its line, but kept whole inside the frame: "20" and "20k" sit on its edges.
        const float textWidth = g.getCurrentFont().getStringWidthFloat(m.label) + 2.0f;
        // std::clamp needs its upper bound to be no less than its lower. In a plot narrower than
        // the label it would be, so the inner max raises it and the label starts at the left
        // margin.
        const float left = std::clamp(x - textWidth / 2.0f, X + 3.0f, std::max(X + 3.0f, X + W - 3.0f - textWidth));
        g.drawText(m.label, juce::Rectangle<float>(left, Y + H - 17.0f, textWidth, 15.0f), juce::Justification::centred,
                   false);
    }

    // The selected band's frequency shares the label row, in amber and centred under its node, and
    // is painted after the fixed labels.
    if (isActiveBand(selectedBand))
    {
        const float hz = link.equalizerBands()[static_cast<size_t>(selectedBand)].freqHz;
        g.setColour(ScopeLook::amber);
        g.drawText(formatBandFrequency(hz, true),
                   juce::Rectangle<float>(frequencyToX(hz) - 30.0f, Y + H - 17.0f, 60.0f, 15.0f),
                   juce::Justification::centred, false);
    }
}

void OscilloscopeComponent::paintEQGainLabels(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    // Over the curve, each on a chip of the screen's colour, so a curve along a grid line never
    // runs through its label.
    const float right = B.getRight() - 4.0f;
    g.setFont(plainFont(9.5f));
    for (const int db : {12, 9, 6, 3, 0, -3, -6, -9, -12})
    {
        const float y = gainToY(static_cast<float>(db));
        // A negative number brings its own minus, so the texts read "+3", "0" and "-3".
        const auto text = db == 0 ? juce::String("0") : (db > 0 ? "+" : "") + juce::String(db);
        const float textWidth = g.getCurrentFont().getStringWidthFloat(text);
        g.setColour(labelChip);
        // The chip follows the measured text, 3 px wider on the left and 2 px on the right, so
        // "+12" gets a longer one than "0".
        g.fillRoundedRectangle(juce::Rectangle<float>(right - textWidth - 3.0f, y - 6.0f, textWidth + 5.0f, 12.0f),
                               2.0f);
        g.setColour(db == 0 ? ScopeLook::amber : labelGrey);
        g.drawText(text, truncated(right - 20.0f, y - 8.0f, 20.0f, 16.0f), juce::Justification::centredRight, false);
    }
}

void OscilloscopeComponent::paintEQSpectrum(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    const float X = B.getX(), Y = B.getY(), W = B.getWidth(), H = B.getHeight();
    // The spectrum stands on the top of the label row, where the labelled grid lines also end.
    const float yb = Y + H - 18.0f;
    // A level of 1 would reach 74 % of the height left after taking off 36 px: in a plot 236 px
    // high, 148 px.
    const float hs = (H - 36.0f) * 0.74f;
    // Reads one analyser level with its index held in range. A value that is not finite counts as
    // silence, so it cannot spoil the path.
    const auto level = [this](int band)
    {
        const float v = spectrumLevels[static_cast<size_t>(juce::jlimit(0, numBands - 1, band))];
        return std::isfinite(v) ? v : 0.0f;
    };

    juce::Path backdrop;
    backdrop.startNewSubPath(X, yb);
    for (int i = 0; i < 128; ++i)
    {
        // Dividing by 127 puts the first of the 128 points on the left edge and the last on the
        // right.
        const float x = X + static_cast<float>(i) * W / 127.0f;
        const float f = juce::jlimit(20.0f, 20000.0f, xToFrequency(x));
        // Position among 64 levels taken as evenly spaced on the logarithmic axis, 21 to a decade:
        // 200 Hz falls on level 21, 2 kHz on level 42.
        const float pos = 63.0f * std::log10(f / 20.0f) / 3.0f;
        const int j = juce::jlimit(0, 63, static_cast<int>(pos));
        const float frac = pos - static_cast<float>(j);
        // Blends the two neighbouring levels, so the outline has no steps. For j = 63 the second
        // index is min(63, 62) + 1 = 63 again, which keeps the read inside the 64 levels.
        const float v = (1.0f - frac) * level(j) + frac * level(std::min(j, 62) + 1);
        backdrop.lineTo(x, yb - std::min(v, 0.98f) * hs);
    }
    // Brings the outline back down to the baseline so that it can be filled. The stroke below
    // follows the closed shape, sides and base included.
    backdrop.lineTo(X + W, yb);
    backdrop.closeSubPath();

    g.setGradientFill(juce::ColourGradient(juce::Colour(0x35ffffff), B.getCentreX(), Y + 30.0f,
                                           juce::Colour(0x06000000), B.getCentreX(), yb, false));
    g.fillPath(backdrop);
    g.setColour(juce::Colour(0x65ffffff));
    g.strokePath(backdrop, juce::PathStrokeType(1.0f));
}

void OscilloscopeComponent::paintBandCurves(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    const auto& eqBands = link.equalizerBands();
    const float X = B.getX(), W = B.getWidth(), yc = B.getCentreY(), xc = B.getCentreX();

    // The total response is the sum of the bands' decibels, the same sum getTotalMagnitudeDb
    // makes. Each band's coefficients are worked out once per paint and each point's phasor once
    // for all bands, not once per point and band.
    std::array<VynDSP::BiquadCoeffs, MasterEqualizer::maxBands> coeffs;
    // Enabled bands are packed to the front of coeffs, and this gives the way back: with bands 0
    // and 3 enabled, count is 2 and drawn begins 0, 3. Colours and gains must be looked up through
    // it.
    std::array<int, MasterEqualizer::maxBands> drawn {};
    int count = 0;
    for (int band = 0; band < MasterEqualizer::maxBands; ++band)
    {
        const auto& b = eqBands[static_cast<size_t>(band)];
        // A disabled band adds nothing to the total and has no curve here, though paintNodes still
        // shows its node, dimmed.
        if (!b.active || !b.enabled)
            continue;
        coeffs[static_cast<size_t>(count)].calculate(b.type, b.freqHz, b.gainDb, b.q, link.equalizerSampleRate());
        drawn[static_cast<size_t>(count++)] = band;
    }

    // One point every 2 px plus the first: a width of 400 gives 201, the last exactly on the right
    // edge. A negative width gives none.
    const int points = W >= 0.0f ? static_cast<int>(W / 2.0f) + 1 : 0;
    std::array<juce::Path, MasterEqualizer::maxBands> curves;
    juce::Path total;
    for (int i = 0; i < points; ++i)
    {
        const float x = X + 2.0f * static_cast<float>(i);
        const auto at = VynDSP::BiquadCoeffs::phasorAt(xToFrequency(x), link.equalizerSampleRate());
        double sum = 0.0;
        for (int k = 0; k < count; ++k)
        {
            const double db = coeffs[static_cast<size_t>(k)].magnitudeDb(at);
            // Added before odd points are skipped, or the total would lack the bands there. The
            // sum is of unclamped decibels; gainToY limits what is drawn, so two bands of +12 dB
            // add up to 24 and are shown at 18.75.
            sum += db;
            // The bands' own curves take every other point, 4 px apart.
            if (i % 2 != 0)
                continue;
            auto& curve = curves[static_cast<size_t>(k)];
            const float y = gainToY(static_cast<float>(db));
            if (i == 0)
                curve.startNewSubPath(x, y);
            else
                curve.lineTo(x, y);
        }
        // With no band enabled the sum stays 0 and the total is a straight line along the centre.
        const float y = gainToY(static_cast<float>(sum));
        if (i == 0)
            total.startNewSubPath(x, y);
        else
            total.lineTo(x, y);
    }

    // Band curves use even points, so it takes three points for one to hold a line and not just
    // its start.
    for (int k = 0; k < count && points >= 3; ++k)
    {
        const auto& b = eqBands[static_cast<size_t>(drawn[static_cast<size_t>(k)])];
        auto& curve = curves[static_cast<size_t>(k)];
        g.setColour(b.colour.withAlpha(0.65f));
        // Stroked while still open; closing the path first would also draw a line along the
        // centre.
        g.strokePath(curve, juce::PathStrokeType(1.2f));
        // Closing along the centre line makes the fill cover the area between the curve and 0 dB,
        // above it for a boost and below it for a cut in level.
        curve.lineTo(X + W, yc);
        curve.lineTo(X, yc);
        curve.closeSubPath();
        // A flat band would give the gradient no length; one pixel keeps it defined.
        float gainY = gainToY(b.gainDb);
        if (std::abs(gainY - yc) < 1.0f)
            gainY = yc - 1.0f;
        // Strongest at the height of the band's gain and almost gone at the centre line.
        g.setGradientFill(
            juce::ColourGradient(b.colour.withAlpha(0.22f), xc, gainY, b.colour.withAlpha(0.02f), xc, yc, false));
        g.fillPath(curve);
    }

    if (total.isEmpty())
        return;
    // Three strokes of one path, widest first: a faint glow, the yellow line, and a thin pale
    // core. In another order the wide ones would cover the narrow.
    g.setColour(totalYellow.withAlpha(0.2f));
    g.strokePath(total, roundStroke(6.0f));
    g.setColour(totalYellow.withAlpha(0.95f));
    g.strokePath(total, roundStroke(2.2f));
    g.setColour(juce::Colour(0xfffffbeb).withAlpha(0.7f));
    g.strokePath(total, roundStroke(0.8f));
}

// Active bands get a node even when disabled, so they can still be found and switched on again.
void OscilloscopeComponent::paintNodes(juce::Graphics& g)
{
    const auto& eqBands = link.equalizerBands();
    g.setFont(plainFont(9.5f));
    for (int band = 0; band < MasterEqualizer::maxBands; ++band)
    {
        const auto& b = eqBands[static_cast<size_t>(band)];
        if (!b.active)
            continue;
        const auto n = getNodePosition(band);
        const auto disc = [n](float diameter) { return juce::Rectangle<float>(diameter, diameter).withCentre(n); };

        // Halo for the selected or hovered node. A band that is both gets the stronger fill of the
        // selection.
        if (band == selectedBand || band == hoveredBand)
        {
            g.setColour(b.colour.withAlpha(band == selectedBand ? 0.45f : 0.25f));
            g.fillEllipse(disc(28.0f));
            g.setColour(juce::Colours::white.withAlpha(0.6f));
            g.drawEllipse(disc(28.0f), 1.0f);
        }
        const float radius = band == selectedBand ? 7.5f : 6.5f;
        g.setColour(b.enabled ? b.colour : b.colour.withAlpha(0.4f));
        g.fillEllipse(disc(2.0f * radius));
        g.setColour(juce::Colours::white);
        g.drawEllipse(disc(2.0f * radius), 1.5f);
        g.setColour(b.enabled ? juce::Colours::white : slate);
        g.fillEllipse(disc(4.4f));
        g.setColour(brightText);
        // Bands count from 0 in the code and from 1 on screen.
        g.drawText(juce::String(band + 1), truncated(n.x - 12.0f, n.y - 24.0f, 24.0f, 12.0f),
                   juce::Justification::centred, false);
    }
}

// A round gauge with its label and value below. The position runs from 0 to 1, and each caller
// maps its own range onto that; the text is passed separately and can show values beyond the
// dial's range.
void OscilloscopeComponent::paintMiniDial(juce::Graphics& g, const juce::Rectangle<float>& box, float position,
                                          const juce::String& label, const juce::String& value, juce::Colour colour)
{
    const float cx = box.getCentreX(), cy = box.getY() + 15.0f;
    const auto dial = juce::Rectangle<float>(24.0f, 24.0f).withCentre({cx, cy});
    g.setColour(juce::Colour(0xff181d28));
    g.fillEllipse(dial);
    g.setColour(juce::Colour(0xff2d3748));
    g.drawEllipse(dial, 1.0f);

    const float p = std::isfinite(position) ? juce::jlimit(0.0f, 1.0f, position) : 0.0f;
    // Angles are in radians, clockwise from the top. The sweep starts at -135 degrees and covers
    // 270, so position 0.5 gives an angle of 0 and points straight up.
    const float start = -2.3561945f;
    const float a = p * 4.712389f + start;
    juce::Path arc;
    arc.addCentredArc(cx, cy, 10.0f, 10.0f, 0.0f, start, a, true);
    g.setColour(colour);
    g.strokePath(arc, juce::PathStrokeType(2.0f));
    g.setColour(juce::Colours::white);
    // With the angle measured from the top and y growing downward, x takes the sine and y the
    // negative cosine: angle 0 ends 10 px above the centre.
    g.drawLine(cx, cy, cx + 10.0f * std::sin(a), cy - 10.0f * std::cos(a), 1.4f);

    g.setColour(mutedText);
    g.setFont(boldFont(8.5f));
    g.drawText(label, truncated(box.getX(), box.getY() + 29.0f, box.getWidth(), 11.0f), juce::Justification::centred,
               false);
    g.setColour(brightText);
    g.setFont(boldFont(9.5f));
    g.drawText(value, truncated(box.getX(), box.getY() + 40.0f, box.getWidth(), 12.0f), juce::Justification::centred,
               false);
}

// Besides painting, this sets the rectangles that the press handler tests, so the clickable areas
// are those of the last paint. With no band selected it shows the hint instead and leaves the
// rectangles alone.
void OscilloscopeComponent::paintFloatingBadge(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    const float X = B.getX(), Y = B.getY(), W = B.getWidth(), H = B.getHeight();
    const float xc = B.getCentreX();

    if (selectedBand >= 0 && selectedBand < MasterEqualizer::maxBands && !isActiveBand(selectedBand))
    {
        // Removed elsewhere (a state restore): nothing left to show.
        selectedBand = -1;
        return;
    }
    if (!isActiveBand(selectedBand))
    {
        const juce::Rectangle<float> hint {xc - 250.0f, Y + H - 36.0f, 500.0f, 20.0f};
        g.setColour(juce::Colour(0xbb10131a));
        g.fillRoundedRectangle(hint, 10.0f);
        g.setColour(juce::Colour(0x44334155));
        g.drawRoundedRectangle(hint.reduced(0.5f), 10.0f, 0.8f);
        g.setColour(mutedText);
        g.setFont(plainFont(10.0f));
        g.drawText(eqHintText, hint, juce::Justification::centred, false);
        return;
    }

    const auto& b = link.equalizerBands()[static_cast<size_t>(selectedBand)];
    // Centred, half of 390 being 195, with its lower edge 70 - 58 = 12 px above the plot's.
    const float bx = X + W / 2.0f - 195.0f, by = Y + H - 70.0f;
    badgeBounds = {bx, by, 390.0f, 58.0f};
    badgePowerBounds = {bx + 12.0f, by + 17.0f, 24.0f, 24.0f};
    badgeTypeBounds = {bx + 46.0f, by + 16.0f, 88.0f, 26.0f};
    // The three dials are 60 px wide and 64 px apart. Painting and hit testing share these boxes,
    // so a field moved here moves its drag area too.
    badgeFreqBounds = {bx + 142.0f, by + 4.0f, 60.0f, 50.0f};
    badgeGainBounds = {bx + 206.0f, by + 4.0f, 60.0f, 50.0f};
    badgeQBounds = {bx + 270.0f, by + 4.0f, 60.0f, 50.0f};
    badgeDeleteBounds = {bx + 358.0f, by + 17.0f, 24.0f, 24.0f};

    g.setColour(juce::Colour(0xee11141c));
    g.fillRoundedRectangle(badgeBounds, 8.0f);
    g.setColour(b.colour.withAlpha(0.35f));
    g.drawRoundedRectangle(badgeBounds.reduced(0.5f), 8.0f, 1.2f);

    {
        const auto power = b.enabled ? juce::Colour(0xff22c55e) : juce::Colour(0xffef4444);
        g.setColour(power.withAlpha(b.enabled ? 0.2f : 0.15f));
        g.fillEllipse(badgePowerBounds);
        g.setColour(power);
        g.drawEllipse(badgePowerBounds.reduced(0.5f), 1.2f);
        // The power sign: a ring 10 px across with a bar running from 7 px to 1 px above its
        // centre.
        const auto c = badgePowerBounds.getCentre();
        g.drawEllipse(juce::Rectangle<float>(10.0f, 10.0f).withCentre(c), 1.4f);
        g.fillRect(juce::Rectangle<float>(c.x - 0.7f, c.y - 7.0f, 1.4f, 6.0f));
    }

    {
        const auto& t = badgeTypeBounds;
        g.setColour(juce::Colour(0xff181d28));
        g.fillRoundedRectangle(t, 4.0f);
        g.setColour(slate);
        g.drawRoundedRectangle(t.reduced(0.5f), 4.0f, 1.0f);
        g.setColour(b.colour);
        g.strokePath(getFilterIconPath(b.type, t.getX() + 6.0f, t.getY() + 5.0f, 18.0f, 16.0f), roundStroke(1.8f));
        const int type = static_cast<int>(b.type);
        // Values outside this range, 0 among them, are labelled "Bell" without asking for a name.
        const bool named = type >= 1 && type < VynDSP::numFilterTypes;
        g.setColour(juce::Colours::white);
        g.setFont(boldFont(10.0f));
        g.drawText(named ? VynDSP::filterTypeName(b.type) : "Bell",
                   juce::Rectangle<float>(t.getX() + 27.0f, t.getY(), t.getWidth() - 29.0f, t.getHeight()),
                   juce::Justification::centredLeft, false);
    }

    // The same three-decade scale as the axis, so the dial's sweep matches the node's place across
    // the plot: 200 Hz is a third of the way.
    const float freqPosition = std::log10(juce::jlimit(20.0f, 20000.0f, b.freqHz) / 20.0f) / 3.0f;
    paintMiniDial(g, badgeFreqBounds, freqPosition, "FREQ", formatBandFrequency(b.freqHz, false), b.colour);
    // The dial spans -18 to +18 dB, so 0 dB points straight up. A band at +24 dB stays at the stop
    // while the text shows its true gain.
    paintMiniDial(g, badgeGainBounds, juce::jlimit(0.0f, 1.0f, (b.gainDb + 18.0f) / 36.0f), "GAIN",
                  formatBandGain(b.gainDb), b.colour);
    // Linear from 0.1 to 10.1, so a Q of 5.1 stands in the middle. Higher values, up to 18, rest
    // at the stop and are told apart by the number.
    paintMiniDial(g, badgeQBounds, juce::jlimit(0.0f, 1.0f, (b.q - 0.1f) / 10.0f), "Q", juce::String(b.q, 2), b.colour);

    g.setColour(juce::Colour(0xff1e2330));
    g.fillEllipse(badgeDeleteBounds);
    g.setColour(juce::Colour(0xff3b4356));
    g.drawEllipse(badgeDeleteBounds.reduced(0.5f), 1.0f);
    g.setColour(juce::Colour(0xffef4444));
    g.setFont(boldFont(11.0f));
    g.drawText("X", badgeDeleteBounds, juce::Justification::centred, false);
}

} // namespace VynUI
