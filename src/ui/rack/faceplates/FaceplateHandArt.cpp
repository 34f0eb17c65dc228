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
constexpr float pi = 3.14159265358979f;

// A tick ring around the P1 knob, whose centre sits 127 px below the face's top.
void drawScaleTicks(const FaceContext& f, float firstAngle, float step, float thickness, float alpha)
{
    f.g.setColour(juce::Colours::white.withAlpha(alpha));
    for (int k = 0; k <= 10; ++k)
    {
        const float theta = firstAngle + step * static_cast<float>(k);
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
        f.g.setGradientFill(juce::ColourGradient(juce::Colour(fr.panelTop), f.x, f.y, juce::Colour(fr.panelBottom), f.x,
                                                 f.y + f.h, false));
        f.g.fillRoundedRectangle(bounds, 4.0f);
    }
    if (fr.hasBorder)
    {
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

float tapeNeedleAngle(float driveLevel, bool enabled) noexcept
{
    const float level = enabled && std::isfinite(driveLevel) ? std::clamp(driveLevel, 0.0f, 1.5f) : 0.0f;
    return 1.45f * std::sqrt(0.9f * level) - 0.75f;
}

float compressorNeedleAngle(float gainReductionDb, bool enabled) noexcept
{
    const float db = enabled && std::isfinite(gainReductionDb) ? std::clamp(gainReductionDb, 0.0f, 20.0f) : 0.0f;
    return 0.58f - 1.3f * db / 20.0f;
}

int warpsAlgorithmIndex(double algoKnob) noexcept
{
    // The module's own rule, so the face names the algorithm that runs.
    const float knob = std::isfinite(algoKnob) ? static_cast<float>(std::clamp(algoKnob, 0.0, 10.0)) : 0.0f;
    return VynDSP::WarpsModulatorDSP::algorithmFor(knob);
}

void drawTapeNeedle(const FaceContext& f)
{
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
    for (int i = 0; i < 7; ++i)
        f.g.drawEllipse({f.cx - 44.0f + 12.0f * static_cast<float>(i), f.y + 61.0f, 16.0f, 10.0f}, 1.2f);
}

void drawWarpsAlgorithm(const FaceContext& f)
{
    static constexpr const char* algoNames[4] = {"RING MOD", "WAVEFOLD", "FREQ SHIFT", "CHEBYSHEV"};
    const int a = warpsAlgorithmIndex(f.live.knobs[1]);
    const juce::Colour cyan(0xff00e5ffu);
    // The lit LED shows the chosen algorithm whether or not the module runs.
    for (int i = 0; i < 4; ++i)
    {
        f.g.setColour(i == a ? cyan : cyan.withAlpha(0.18f));
        f.g.fillEllipse({f.cx - 48.0f + 6.0f * static_cast<float>(i), f.y + 67.0f, 4.0f, 4.0f});
    }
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
        const juce::Rectangle<float> cell(f.x + 16.0f + 24.0f * static_cast<float>(i), f.y + 56.0f, 20.0f, 14.0f);
        f.g.setColour(juce::Colour(0xff22252au));
        f.g.fillRoundedRectangle(cell, 2.0f);
        f.g.setColour(juce::Colour(0xff00e676u));
        f.g.drawText(bitDepths[i], cell, juce::Justification::centred, true);
    }
}

void drawEmptySlotVents(const FaceContext& f)
{
    // Four vents under the top edge and four above the bottom one, whatever the face's height.
    const float tops[8] = {f.y + 45.0f,       f.y + 59.0f,       f.y + 73.0f,       f.y + 87.0f,
                           f.y + f.h - 95.0f, f.y + f.h - 81.0f, f.y + f.h - 67.0f, f.y + f.h - 53.0f};
    f.g.setColour(juce::Colour(0xff0b0d10u));
    for (float top : tops)
        f.g.fillRoundedRectangle({f.x + 24.0f, top, std::max(0.0f, f.w - 48.0f), 4.0f}, 2.0f);
}

void drawFlameTubes(const FaceContext& f)
{
    for (float tx : {f.cx - 20.0f, f.cx + 20.0f})
    {
        f.g.setColour(juce::Colour(0xffff6d00u).withAlpha(0.35f));
        f.g.fillEllipse(juce::Rectangle<float>(24.0f, 24.0f).withCentre({tx, f.y + 63.0f}));
        f.g.setColour(juce::Colours::white.withAlpha(0.2f));
        f.g.drawEllipse({tx - 9.0f, f.y + 49.0f, 18.0f, 28.0f}, 1.0f);
        f.g.setColour(juce::Colour(0xffffd54fu));
        f.g.drawLine(tx - 3.0f, f.y + 57.0f, tx, f.y + 69.0f, 1.8f);
        f.g.drawLine(tx, f.y + 69.0f, tx + 3.0f, f.y + 57.0f, 1.8f);
    }
}

void drawDebriatusWave(const FaceContext& f)
{
    // Two and a half periods over 80 px, rising first.
    juce::Path wave;
    wave.startNewSubPath(f.cx - 40.0f, f.y + 63.0f);
    for (int i = 0; i <= 80; i += 2)
    {
        const float t = static_cast<float>(i);
        wave.lineTo(f.cx - 40.0f + t, f.y + 63.0f - 12.0f * std::sin(2.0f * pi * 2.5f * t / 80.0f));
    }
    f.g.setColour(juce::Colour(0xfff43f5eu));
    f.g.strokePath(wave, juce::PathStrokeType(1.4f));
}

} // namespace VynUI::faceplates
