#pragma once

// The face of one rack slot: the panel of the module in it, with its title, its artwork, its live
// meter where it has one and the labels of its five knobs. The rack canvas calls it once per
// slot from its paint, between the slot's drop shadow and its bypass veil; the slot's knobs and
// switches are child components painted over the face.
//
// Every face is drawn straight with the graphics primitives (no cached images), so a whole rack
// repaints on every knob movement.

#include "dsp/effects/rack/FXModule.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace VynUI
{

// What a face shows that is not fixed artwork. The canvas fills it from its own fields and from
// the knobs of the slot being painted.
struct FaceplateLiveValues
{
    float tapeDriveLevel = 0.0f;            // drive of the first enabled tape slot (type 0's needle)
    float compressorGainReductionDb = 0.0f; // reduction of the first enabled compressor (type 1's needle)
    std::array<double, 5> knobs {5.0, 5.0, 5.0, 5.0, 5.0}; // the slot's P1..P5 on 0..10
    // The gain reduction (dB) of a slot's own compressor, asked by the faces of types 43 and 44
    // at most once per paint and only while their slot is enabled. Empty: no reduction.
    std::function<float(int slot)> gainReductionDbForSlot;
};

class ModuleFaceplatePainter
{
public:
    // Paints the face of `type` into `bounds`; a type outside 0..44 paints nothing. Leaves the
    // colour, fill and font of `g` changed.
    static void paintModuleFaceplate(juce::Graphics& g, int slot, VynDSP::FXType type, juce::Rectangle<float> bounds,
                                     bool enabled, const FaceplateLiveValues& live = {});

    // Letters the five knobs of a face: P1 alone, then P2 and P3, then P4 and P5, each with a
    // shadow one pixel lower.
    static void drawModuleParamLabels(juce::Graphics& g, juce::Rectangle<float> bounds,
                                      const char* const (&paramLabels)[5], juce::Colour labelColour,
                                      juce::Colour shadowColour);

    // The face a module without artwork of its own gets: a plain panel with the title, description
    // and knob labels of its editor row. A type outside 0..44 paints nothing.
    static void paintPlainFace(juce::Graphics& g, VynDSP::FXType type, juce::Rectangle<float> bounds);

    // True when `type` has artwork of its own; a type without gets the plain face.
    static bool hasFace(int type) noexcept;
};

} // namespace VynUI
