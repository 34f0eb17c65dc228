// The parts every face shares, and the parts of faces that loop over repeated elements or show
// a live value, which the generated faces call in their drawing order.

#include "ui/rack/faceplates/FaceplateFaces.h"

#include "dsp/effects/rack/modules/WarpsModulatorDSP.h"

#include <algorithm>
#include <cmath>

namespace VynUI::faceplates
{
namespace
{
// Full precision matters little at these sizes; drawDebriatusWave and drawCrystalSpokes share this
// value for their angles in radians.
constexpr float pi = 3.14159265358979f;

// A tick ring around the P1 knob, whose centre sits 127 px below the face's top.
void drawScaleTicks(const FaceContext& f, float firstAngle, float step, float thickness, float alpha)
{
    f.g.setColour(juce::Colours::white.withAlpha(alpha));
    // Eleven ticks, both ends included. With the filter's -2.4 and 0.48 the middle tick, k = 5,
    // lands on 0 (straight up) and the last on +2.4, so a first angle of -5 steps is what keeps
    // the ring symmetrical.
    for (int k = 0; k <= 10; ++k)
    {
        const float theta = firstAngle + step * static_cast<float>(k);
        // Angles run clockwise from straight up, so x takes the sine and y subtracts the cosine
        // because y grows downward. Each tick reaches from radius 28 to radius 33.
        const float s = std::sin(theta), c = std::cos(theta);
        f.g.drawLine(f.cx + 28.0f * s, f.y + 127.0f - 28.0f * c, f.cx + 33.0f * s, f.y + 127.0f - 33.0f * c, thickness);
    }
}

void drawNeedle(const FaceContext& f, float pivotY, float length, float theta, float thickness, juce::Colour colour)
{
    f.g.setColour(colour);
    f.g.drawLine(f.cx, pivotY, f.cx + length * std::sin(theta), pivotY - length * std::cos(theta), thickness);
}
} // namespace

void drawPanelAndBorder(const FaceContext& f)
{
    const auto& fr = f.frame;
    const juce::Rectangle<float> bounds(f.x, f.y, f.w, f.h);
    if (fr.hasPanel)
    {
        // Both gradient points share the same x, which makes the blend purely vertical from the
        // top edge to the bottom one.
        f.g.setGradientFill(juce::ColourGradient(juce::Colour(fr.panelTop), f.x, f.y, juce::Colour(fr.panelBottom), f.x,
                                                 f.y + f.h, false));
        f.g.fillRoundedRectangle(bounds, 4.0f);
    }
    // Tested apart from the panel, so a frame can have an outline without a fill, or a fill
    // without an outline.
    if (fr.hasBorder)
    {
        // The inset comes off both sides, hence twice in the size. A face too small for it gets a
        // zero size instead of a negative one: width 3 with inset 2 gives 0, not -1.
        const float d = fr.borderInset;
        const juce::Rectangle<float> outline(f.x + d, f.y + d, std::max(0.0f, f.w - 2.0f * d),
                                             std::max(0.0f, f.h - 2.0f * d));
        f.g.setColour(juce::Colour(fr.border).withAlpha(fr.borderAlpha));
        f.g.drawRoundedRectangle(outline, fr.borderRadius, fr.borderThickness);
    }
}

void drawTitleAndSubtitle(const FaceContext& f)
{
    const auto& fr = f.frame;
    // Without a title the subtitle is skipped too, even when the frame has one.
    if (fr.title == nullptr)
        return;
    // Integer boxes: a face at a fractional x keeps its text on whole pixels (truncated toward
    // zero), while the artwork keeps the fraction.
    const int left = static_cast<int>(f.x + 14.0f);
    f.g.setColour(juce::Colour(fr.titleColour));
    f.g.setFont(juce::Font(fr.titleHeight, juce::Font::bold));
    f.g.drawText(fr.title, left, static_cast<int>(f.y + 14.0f), fr.titleWidth, 16, juce::Justification::centredLeft,
                 true);
    if (fr.subtitle == nullptr)
        return;
    f.g.setColour(juce::Colour(fr.subtitleColour));
    f.g.setFont(juce::Font(7.5f, fr.subtitleStyle));
    f.g.drawText(fr.subtitle, left, static_cast<int>(f.y + 29.0f), fr.subtitleWidth, 12,
                 juce::Justification::centredLeft, true);
}

// Radians for drawNeedle. The square root spreads out low levels: 0 rests at -0.75, 1.0 gives
// about 0.63 and the 1.5 ceiling about 0.93.
float tapeNeedleAngle(float driveLevel, bool enabled) noexcept
{
    // The finite test has to come before the clamp, since std::clamp passes a NaN through and the
    // needle's end point would become NaN as well. A disabled slot reads as level 0, the rest
    // position.
    const float level = enabled && std::isfinite(driveLevel) ? std::clamp(driveLevel, 0.0f, 1.5f) : 0.0f;
    return 1.45f * std::sqrt(0.9f * level) - 0.75f;
}

// Runs the opposite way to the tape needle: no reduction rests at the right, 0.58, and the needle
// swings left as reduction grows. 10 dB gives -0.07, and 20 dB or more stays at -0.72.
float compressorNeedleAngle(float gainReductionDb, bool enabled) noexcept
{
    const float db = enabled && std::isfinite(gainReductionDb) ? std::clamp(gainReductionDb, 0.0f, 20.0f) : 0.0f;
    return 0.58f - 1.3f * db / 20.0f;
}

// Clamping happens while the value is still a double, so a huge finite number never reaches the
// narrowing cast to float. NaN and infinities of either sign count as knob position 0.
int warpsAlgorithmIndex(double algoKnob) noexcept
{
    // The module's own rule, so the face names the algorithm that runs.
    const float knob = std::isfinite(algoKnob) ? static_cast<float>(std::clamp(algoKnob, 0.0, 10.0)) : 0.0f;
    return VynDSP::WarpsModulatorDSP::algorithmFor(knob);
}

void drawTapeNeedle(const FaceContext& f)
{
    // At rest the tip sits about 19 px left of centre and 64.5 px below the face's top.
    drawNeedle(f, f.y + 85.0f, 28.0f, tapeNeedleAngle(f.live.tapeDriveLevel, f.enabled), 1.8f,
               juce::Colour(0xff18120au));
}

void drawCompressorNeedle(const FaceContext& f)
{
    drawNeedle(f, f.y + 84.0f, 26.0f, compressorNeedleAngle(f.live.compressorGainReductionDb, f.enabled), 1.7f,
               juce::Colour(0xffb71c1cu));
}

void drawFilterScaleTicks(const FaceContext& f)
{
    drawScaleTicks(f, -2.4f, 0.48f, 1.0f, 0.7f);
}

void drawShifterScaleTicks(const FaceContext& f)
{
    drawScaleTicks(f, -2.25f, 0.45f, 1.2f, 0.65f);
}

void drawSpringCoils(const FaceContext& f)
{
    f.g.setColour(juce::Colour(0xffe53935u).withAlpha(0.6f));
    // Coils are 16 px wide on a 12 px pitch, so neighbours overlap by 4 px and read as one spring.
    // The row runs from cx - 44 to cx + 44, so a different count or pitch needs a new start to
    // stay centred.
    for (int i = 0; i < 7; ++i)
        f.g.drawEllipse({f.cx - 44.0f + 12.0f * static_cast<float>(i), f.y + 61.0f, 16.0f, 10.0f}, 1.2f);
}

void drawWarpsAlgorithm(const FaceContext& f)
{
    // knobs[1] is P2. The result indexes algoNames below without a further check, so it must stay
    // a valid row of that table, and within 0..3 for an LED to light.
    const int a = warpsAlgorithmIndex(f.live.knobs[1]);
    const juce::Colour cyan(0xff00e5ffu);
    // The lit LED shows the chosen algorithm whether or not the module runs.
    for (int i = 0; i < 4; ++i)
    {
        f.g.setColour(i == a ? cyan : cyan.withAlpha(0.18f));
        // The four dots end at cx - 26, just short of the name's box, which starts at cx - 24.
        f.g.fillEllipse({f.cx - 48.0f + 6.0f * static_cast<float>(i), f.y + 67.0f, 4.0f, 4.0f});
    }
    // Unlike the LED, the name does dim when the slot is disabled.
    f.g.setColour(f.enabled ? cyan : cyan.withAlpha(0.45f));
    f.g.setFont(juce::Font(9.5f, juce::Font::bold));
    f.g.drawText(algoNames[a], juce::Rectangle<float>(f.cx - 24.0f, f.y + 58.0f, 74.0f, 22.0f),
                 juce::Justification::centred, true);
}

void drawDecimatorCells(const FaceContext& f)
{
    static constexpr const char* bitDepths[4] = {"12B", "10B", "8B", "4B"};
    f.g.setFont(juce::Font(7.5f, juce::Font::bold));
    for (int i = 0; i < 4; ++i)
    {
        // Measured from the left edge, not from the centre: the last cell ends at x + 108 whatever
        // the face's width.
        const juce::Rectangle<float> cell(f.x + 16.0f + 24.0f * static_cast<float>(i), f.y + 56.0f, 20.0f, 14.0f);
        f.g.setColour(juce::Colour(0xff22252au));
        f.g.fillRoundedRectangle(cell, 2.0f);
        // The colour must be set again for every cell because the fill above replaced it; the font
        // set before the loop stays in force.
        f.g.setColour(juce::Colour(0xff00e676u));
        f.g.drawText(bitDepths[i], cell, juce::Justification::centred, true);
    }
}

void drawEmptySlotVents(const FaceContext& f)
{
    // Four vents under the top edge and four above the bottom one, whatever the face's height.
    const float tops[8] = {f.y + 45.0f,       f.y + 59.0f,       f.y + 73.0f,       f.y + 87.0f,
                           f.y + f.h - 95.0f, f.y + f.h - 81.0f, f.y + f.h - 67.0f, f.y + f.h - 53.0f};
    // Within a group the vents are 14 px apart. The upper group ends at y + 91 and the lower
    // starts at y + h - 95, so the two stay apart only on faces taller than 186 px.
    f.g.setColour(juce::Colour(0xff0b0d10u));
    for (float top : tops)
        f.g.fillRoundedRectangle({f.x + 24.0f, top, std::max(0.0f, f.w - 48.0f), 4.0f}, 2.0f);
}

void drawFlameTubes(const FaceContext& f)
{
    // Painted back to front: glow, then glass outline, then filament. Glow and glass share the
    // centre y + 63, so moving one means moving the other.
    for (float tx : {f.cx - 20.0f, f.cx + 20.0f})
    {
        f.g.setColour(juce::Colour(0xffff6d00u).withAlpha(0.35f));
        f.g.fillEllipse(juce::Rectangle<float>(24.0f, 24.0f).withCentre({tx, f.y + 63.0f}));
        f.g.setColour(juce::Colours::white.withAlpha(0.2f));
        f.g.drawEllipse({tx - 9.0f, f.y + 49.0f, 18.0f, 28.0f}, 1.0f);
        f.g.setColour(juce::Colour(0xffffd54fu));
        // Two strokes meeting at the bottom form a V, 6 px wide and 12 px deep.
        f.g.drawLine(tx - 3.0f, f.y + 57.0f, tx, f.y + 69.0f, 1.8f);
        f.g.drawLine(tx, f.y + 69.0f, tx + 3.0f, f.y + 57.0f, 1.8f);
    }
}

void drawDebriatusWave(const FaceContext& f)
{
    // Two and a half periods over 80 px, rising first.
    juce::Path wave;
    // This is also the curve's point at i = 0, where the sine is zero, so the first lineTo adds no
    // visible length.
    wave.startNewSubPath(f.cx - 40.0f, f.y + 63.0f);
    for (int i = 0; i <= 80; i += 2)
    {
        const float t = static_cast<float>(i);
        // One period is 32 px, drawn as 16 segments. Subtracting makes the wave rise first: at t =
        // 8 the sine is 1 and the point is at y + 51, at t = 24 it is at y + 75.
        wave.lineTo(f.cx - 40.0f + t, f.y + 63.0f - 12.0f * std::sin(2.0f * pi * 2.5f * t / 80.0f));
    }
    f.g.setColour(juce::Colour(0xfff43f5eu));
    f.g.strokePath(wave, juce::PathStrokeType(1.4f));
}

void drawLubadhReels(const FaceContext& f)
{
    const juce::Colour gold(0xffd4af37u);
    for (float rx : {f.cx - 28.0f, f.cx + 28.0f})
    {
        const juce::Point<float> c(rx, f.y + 62.0f);
        const auto disc = juce::Rectangle<float>(32.0f, 32.0f).withCentre(c);
        f.g.setColour(juce::Colour(0xff23242au));
        f.g.fillEllipse(disc);
        f.g.setColour(gold);
        f.g.drawEllipse(disc, 1.2f);
        // Three spokes of 14 px, 120 degrees apart, the first straight up.
        f.g.drawLine(c.x, c.y, c.x, c.y - 14.0f, 1.4f);
        // From 14 px at 120 degrees clockwise: 14 sin 120 = 12.12 to the right and 14 cos 120 =
        // -7, which is 7 px down on screen. The third spoke mirrors this one.
        f.g.drawLine(c.x, c.y, c.x + 12.124357f, c.y + 7.0f, 1.4f);
        f.g.drawLine(c.x, c.y, c.x - 12.124353f, c.y + 7.0f, 1.4f);
        // Drawn last, in the gold still set, so the hub covers the point where the spokes meet.
        f.g.fillEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(c));
    }
}

void drawBeadsOnThread(const FaceContext& f)
{
    const juce::Point<float> beads[4] = {{f.cx - 28.0f, f.y + 56.0f},
                                         {f.cx - 12.0f, f.y + 70.0f},
                                         {f.cx + 6.0f, f.y + 54.0f},
                                         {f.cx + 24.0f, f.y + 68.0f}};
    static constexpr std::uint32_t colours[4] = {0xff06b6d4u, 0xff10b981u, 0xfff59e0bu, 0xffec4899u};
    // The thread goes down before the beads, which then hide its joints. Three segments link four
    // beads, so i + 1 stays inside the array.
    f.g.setColour(juce::Colour(0xff06b6d4u).withAlpha(0.35f));
    for (int i = 0; i < 3; ++i)
        f.g.drawLine({beads[i], beads[i + 1]}, 1.2f);
    for (int i = 0; i < 4; ++i)
    {
        f.g.setColour(juce::Colour(colours[i]));
        f.g.fillEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(beads[i]));
        f.g.setColour(juce::Colours::white);
        f.g.fillEllipse(juce::Rectangle<float>(2.4f, 2.4f).withCentre(beads[i]));
    }
}

void drawOchdLights(const FaceContext& f)
{
    // Two columns of four, each light a little brighter than the one before.
    for (int i = 0; i < 8; ++i)
    {
        // The remainder picks the column and the integer quotient the row, so lights fill left to
        // right, then down: i = 5 is the right column of the third row, at cx + 20, y + 66.
        const juce::Point<float> c(f.cx - 20.0f + 40.0f * static_cast<float>(i % 2),
                                   f.y + 50.0f + 8.0f * static_cast<float>(i / 2));
        // Alpha runs from 0.35 to 0.91. A ninth light would still fit below 1, a tenth would not.
        f.g.setColour(juce::Colour(0xff00e676u).withAlpha(0.35f + 0.08f * static_cast<float>(i)));
        f.g.fillEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre(c));
    }
}

void drawGalaxySpiral(const FaceContext& f)
{
    // Nine stars on a flattened spiral around the window's centre.
    f.g.setColour(juce::Colour(0xffc7d2feu).withAlpha(0.85f));
    for (int i = 0; i < 9; ++i)
    {
        // The radius grows from 2 to 16.4 px while the angle goes from 0 to 6 radians, a little
        // less than one full turn.
        const float r = 2.0f + 1.8f * static_cast<float>(i);
        const float a = 0.75f * static_cast<float>(i);
        const juce::Point<float> c(f.cx + r * std::cos(a), f.y + 59.5f + 0.45f * r * std::sin(a));
        f.g.fillEllipse(juce::Rectangle<float>(2.0f, 2.0f).withCentre(c));
    }
}

void drawRescombTeeth(const FaceContext& f)
{
    juce::Path comb;
    comb.startNewSubPath(f.x + 22.0f, f.y + 68.0f);
    for (int k = 0; k < 6; ++k)
    {
        // Each tooth is 5 px wide and 16 px high on an 11 px pitch.
        const float left = f.x + 11.0f * static_cast<float>(k);
        comb.lineTo(left + 23.5f, f.y + 68.0f);
        comb.lineTo(left + 26.0f, f.y + 52.0f);
        comb.lineTo(left + 28.5f, f.y + 68.0f);
    }
    // The last tooth ends at x + 83.5, so the closing baseline runs on to the right only when the
    // face is wider than 105.5 px; below that it would double back over the teeth.
    comb.lineTo(f.x + f.w - 22.0f, f.y + 68.0f);
    f.g.setColour(juce::Colour(0xffff5252u));
    f.g.strokePath(comb, juce::PathStrokeType(1.2f));
}

void drawVocoderBars(const FaceContext& f)
{
    // A fixed two-formant silhouette, not a live spectrum.
    const float step = (f.w - 44.0f) / 16.0f;
    f.g.setColour(juce::Colour(0xff00e5ffu).withAlpha(0.85f));
    for (int i = 0; i < 16; ++i)
    {
        const float fi = static_cast<float>(i);
        // Two bell curves on a floor of 3 px, peaking near bars 4 to 5 and at bar 11: bar 4 comes
        // to about 15.4 px and bar 11 to 14.
        const float height = std::clamp(3.0f + 13.0f * std::exp(-(fi - 4.5f) * (fi - 4.5f) / 5.0f) +
                                            11.0f * std::exp(-(fi - 11.0f) * (fi - 11.0f) / 7.0f),
                                        2.0f, 18.0f);
        // Bars stand on the line y + 69 and grow upward, so the height is also taken off the top.
        // A 140 px face gives a 6 px step and 4.8 px bars.
        f.g.fillRect(
            juce::Rectangle<float>(f.x + 22.0f + fi * step, f.y + 69.0f - height, std::max(0.0f, step - 1.2f), height));
    }
}

void drawCrystalSpokes(const FaceContext& f)
{
    const juce::Point<float> centre(f.cx, f.y + 66.0f);
    for (int k = 0; k < 6; ++k)
    {
        const float angle = pi / 3.0f * static_cast<float>(k); // y grows downward; k = 0 points right
        const juce::Point<float> end(centre.x + 16.0f * std::cos(angle), centre.y + 16.0f * std::sin(angle));
        f.g.setColour(juce::Colour(0xff80d8ffu).withAlpha(f.enabled ? 0.75f : 0.35f));
        f.g.drawLine({centre, end}, 1.2f);
        f.g.setColour(juce::Colour(0xffe040fbu).withAlpha(f.enabled ? 0.85f : 0.4f));
        // The dot is centred on the spoke's tip and drawn after it, covering the line's end.
        f.g.fillEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre(end));
    }
}

void drawStutterBlocks(const FaceContext& f)
{
    // Eight grains centred on the window's middle, tall and short in turn; the last three fainter.
    const float width = std::max(0.0f, (f.w - 64.0f) / 8.0f);
    for (int i = 0; i < 8; ++i)
    {
        const bool tall = i % 2 == 0;
        const auto colour = i < 5 ? juce::Colour(0xff00e676u).withAlpha(f.enabled ? 0.9f : 0.4f)
                                  : juce::Colour(0xff76ff03u).withAlpha(f.enabled ? 0.6f : 0.2f);
        f.g.setColour(colour);
        // Tall and short blocks share the middle line y + 66: 55 to 77 and 59 to 73. Changing one
        // height means shifting its top by half as much.
        f.g.fillRoundedRectangle({f.x + 32.0f + static_cast<float>(i) * (width + 2.0f), f.y + (tall ? 55.0f : 59.0f),
                                  width, tall ? 22.0f : 14.0f},
                                 1.5f);
    }
}

void drawFreezeLayers(const FaceContext& f)
{
    static constexpr float enabledAlphas[4] = {0.35f, 0.5f, 0.65f, 0.8f};
    for (int j = 0; j < 4; ++j)
    {
        const float ly = f.y + 57.0f + 6.0f * static_cast<float>(j);
        // Enabled layers brighten downward; a disabled slot gives all four the same faint alpha.
        f.g.setColour(juce::Colour(0xff80d8ffu).withAlpha(f.enabled ? enabledAlphas[j] : 0.2f));
        f.g.drawLine(f.x + 26.0f, ly, f.x + f.w - 26.0f, ly, 1.5f);
    }
}

} // namespace VynUI::faceplates
