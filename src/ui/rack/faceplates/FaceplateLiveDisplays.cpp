// The live displays of the later faces: the CHORD ENGINE's chord read from its knobs, and the
// gain-reduction ladder and bar of the two compressors, read from the slot's own compressor.

#include "ui/rack/faceplates/FaceplateFaces.h"

#include <algorithm>
#include <cmath>

namespace VynUI::faceplates
{
namespace
{
constexpr int numSlots = 6;

enum class ChordEngineMode
{
    harmonizer,
    hybrid,
    modal
};

// What the CHORD ENGINE face shows.
struct ChordReading
{
    int chord = 0;     // row of baseChordNames and baseVoicings
    int inversion = 0; // 0 root, 1 first, 2 second, 3 drop-2
    ChordEngineMode mode = ChordEngineMode::harmonizer;
};

float finiteOrZero(double v) noexcept
{
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

// The module's own choice from the same knobs (floor of 0.8 x CHORD and of 0.4 x INVERT), so the
// face names the chord that sounds.
ChordReading readChord(const FaceContext& f) noexcept
{
    if (f.slot < 0 || f.slot >= numSlots)
        return {3, 3, ChordEngineMode::hybrid}; // no knobs to read
    const float chordKnob = finiteOrZero(f.live.knobs[0]);
    const float invertKnob = finiteOrZero(f.live.knobs[1]);
    const float engineKnob = finiteOrZero(f.live.knobs[3]);
    ChordReading r;
    r.chord = std::clamp(static_cast<int>(std::floor(std::clamp(0.8f * chordKnob, -1.0f, 8.0f))), 0, 7);
    r.inversion = std::clamp(static_cast<int>(std::floor(std::clamp(0.4f * invertKnob, -1.0f, 4.0f))), 0, 3);
    r.mode = engineKnob < 4.0f    ? ChordEngineMode::harmonizer
             : engineKnob <= 6.0f ? ChordEngineMode::hybrid
                                  : ChordEngineMode::modal;
    return r;
}

// The slot's gain reduction when it runs; a missing, negative or broken reading counts as none.
float readGainReduction(const FaceContext& f)
{
    if (!f.enabled || !f.live.gainReductionDbForSlot)
        return 0.0f;
    const float db = f.live.gainReductionDbForSlot(f.slot);
    return std::isfinite(db) ? std::max(0.0f, db) : 0.0f;
}
} // namespace

void drawChordDisplay(const FaceContext& f)
{
    static constexpr const char* inversionSuffixes[4] = {" (Root)", " (1st Inv)", " (2nd Inv)", " (Drop-2)"};
    struct ModeLook
    {
        const char* text;
        std::uint32_t colour;
    };
    static constexpr ModeLook modes[3] = {
        {"[HARMONIZER]", 0xff81d4fau}, {"[HYBRID RESONATOR]", 0xff80cbc4u}, {"[MODAL RESONATOR]", 0xffffcc80u}};

    const auto reading = readChord(f);
    const int left = static_cast<int>(f.x + 22.0f);
    f.g.setColour(juce::Colour(0xffffe082u));
    f.g.setFont(juce::Font(9.5f, juce::Font::bold));
    f.g.drawText(juce::String(baseChordNames[reading.chord]) + inversionSuffixes[reading.inversion], left,
                 static_cast<int>(f.y + 51.0f), 110, 11, juce::Justification::centredLeft, true);
    const auto& mode = modes[static_cast<int>(reading.mode)];
    f.g.setColour(juce::Colour(mode.colour));
    f.g.setFont(juce::Font(7.0f, juce::Font::bold));
    f.g.drawText(mode.text, left, static_cast<int>(f.y + 61.0f), 110, 10, juce::Justification::centredLeft, true);

    // The voicing after the inversion: the lower notes go up an octave, drop-2 lowers the third.
    float notes[4];
    std::copy(std::begin(baseVoicings[reading.chord]), std::end(baseVoicings[reading.chord]), notes);
    if (reading.inversion == 1 || reading.inversion == 2)
        notes[0] += 12.0f;
    if (reading.inversion == 2)
        notes[1] += 12.0f;
    if (reading.inversion == 3)
        notes[2] -= 12.0f;

    // Higher notes sit higher, held inside the window's inner band.
    juce::Point<float> dots[4];
    for (int k = 0; k < 4; ++k)
        dots[k] = {f.x + f.w - 82.0f + 15.5f * static_cast<float>(k),
                   std::clamp(f.y + 61.0f - 0.7f * (notes[k] - 7.0f), f.y + 52.5f, f.y + 69.5f)};
    juce::Path trace;
    trace.startNewSubPath(dots[0]);
    for (int k = 1; k < 4; ++k)
        trace.lineTo(dots[k]);
    f.g.setColour(juce::Colour(0xffffb300u).withAlpha(0.55f));
    f.g.strokePath(trace, juce::PathStrokeType(1.2f));
    for (const auto dot : dots)
    {
        f.g.setColour(juce::Colour(0xffffca28u));
        f.g.fillEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre(dot));
        f.g.setColour(juce::Colours::white);
        f.g.fillEllipse(juce::Rectangle<float>(2.0f, 2.0f).withCentre(dot));
    }
}

void drawPressorLadder(const FaceContext& f)
{
    // A bar graph: "0" alone while nothing is reduced, then every step the reduction reaches.
    const float db = readGainReduction(f);
    f.g.setFont(juce::Font(6.5f, juce::Font::plain));
    for (int i = 0; i < 7; ++i)
    {
        const float left = f.cx - 48.0f + 14.0f * static_cast<float>(i);
        const juce::Colour colour(ledColors[i]);
        const bool lit = f.enabled && (i == 0 ? db < 0.5f : db >= thresholds[i - 1]);
        const juce::Rectangle<float> body(left, f.y + 63.0f, 11.0f, 8.0f);
        if (lit)
        {
            f.g.setColour(colour.withAlpha(0.35f));
            f.g.fillRoundedRectangle({left - 1.5f, f.y + 61.5f, 14.0f, 11.0f}, 2.0f);
            f.g.setColour(colour);
            f.g.fillRoundedRectangle(body, 1.5f);
        }
        else
        {
            f.g.setColour(juce::Colour(0xff181b22u));
            f.g.fillRoundedRectangle(body, 1.5f);
            f.g.setColour(colour.withAlpha(0.2f));
            f.g.drawRoundedRectangle(body, 1.5f, 0.7f);
        }
        f.g.setColour(lit ? colour : juce::Colour(0xff64748bu));
        f.g.drawText(ledLabels[i], static_cast<int>(left - 3.0f), static_cast<int>(f.y + 73.0f), 17, 9,
                     juce::Justification::centred, true);
    }
}

void drawButterBar(const FaceContext& f)
{
    // Grows to the right, full at 15 dB of reduction.
    const float fraction = std::clamp(readGainReduction(f) / 15.0f, 0.0f, 1.0f);
    if (!f.enabled || fraction <= 0.01f)
        return;
    const float left = f.cx - 44.0f, top = f.y + 65.0f, length = 88.0f * fraction;
    f.g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff59e0bu), left, top, juce::Colour(0xffd97706u),
                                             left + length, top, false));
    f.g.fillRoundedRectangle({left, top, length, 7.0f}, 2.0f);
    f.g.setColour(juce::Colour(0xfffef08au));
    f.g.fillEllipse({left + length - 2.5f, f.y + 66.0f, 5.0f, 5.0f});
}

} // namespace VynUI::faceplates
