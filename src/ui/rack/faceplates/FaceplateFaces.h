#pragma once

// Inside the faceplate painter: the frame record of each face, the context a face is painted
// with, the parts every face shares and the parts drawn by hand because they loop or show a live
// value. The faces themselves are generated (FaceplateFaces.generated.cpp).

#include "ui/rack/faceplates/ModuleFaceplatePainter.h"

#include <cstdint>

namespace VynUI::faceplates
{

// Panel, border, title and label colours of one face.
struct FaceplateFrame
{
    const char* title; // nullptr: no title and no subtitle
    float titleHeight;
    int titleWidth;
    const char* subtitle;
    int subtitleStyle; // juce::Font style flags
    int subtitleWidth;
    bool hasPanel; // false: the face paints its own panel as artwork
    std::uint32_t panelTop, panelBottom;
    bool hasBorder;
    std::uint32_t border;
    float borderAlpha, borderThickness;
    float borderInset;  // 0: the border outlines the bounds
    float borderRadius; // corner radius of the border
    std::uint32_t titleColour, subtitleColour;
    bool hasLabels;
    std::uint32_t labelColour, shadowColour;
};

struct FaceContext
{
    juce::Graphics& g;
    float x, y, w, h, cx;
    bool enabled;
    int slot;
    const FaceplateLiveValues& live;
    const FaceplateFrame& frame;
};

using FacePainter = void (*)(const FaceContext&);

// Generated: the frame and the painter of a type, nullptr for a type without a face.
const FaceplateFrame* frameForType(int type) noexcept;
FacePainter painterForType(int type) noexcept;

// Generated: the static tables of the live displays.
extern const char* const algoNames[4];      // type 12, by algorithm
extern const char* const baseChordNames[8]; // type 35, by chord
extern const float baseVoicings[8][4];      // type 35, semitones above the root, as the module plays them
extern const float thresholds[6];           // type 43, decibels that light LEDs 1..6
extern const std::uint32_t ledColors[7];    // type 43, by LED
extern const char* const ledLabels[7];      // type 43, by LED

// Shared by every face.
void drawPanelAndBorder(const FaceContext& f);
void drawTitleAndSubtitle(const FaceContext& f);

// Drawn by hand: loops and live values.
void drawTapeNeedle(const FaceContext& f);
void drawCompressorNeedle(const FaceContext& f);
void drawFilterScaleTicks(const FaceContext& f);
void drawSpringCoils(const FaceContext& f);
void drawWarpsAlgorithm(const FaceContext& f);
void drawShifterScaleTicks(const FaceContext& f);
void drawDecimatorCells(const FaceContext& f);
void drawEmptySlotVents(const FaceContext& f);
void drawFlameTubes(const FaceContext& f);
void drawDebriatusWave(const FaceContext& f);
void drawLubadhReels(const FaceContext& f);
void drawBeadsOnThread(const FaceContext& f);
void drawOchdLights(const FaceContext& f);
void drawGalaxySpiral(const FaceContext& f);
void drawRescombTeeth(const FaceContext& f);
void drawVocoderBars(const FaceContext& f);
void drawCrystalSpokes(const FaceContext& f);
void drawStutterBlocks(const FaceContext& f);
void drawFreezeLayers(const FaceContext& f);
void drawChordDisplay(const FaceContext& f);
void drawPressorLadder(const FaceContext& f);
void drawButterBar(const FaceContext& f);

// The needle angles, in radians from straight up, positive to the right.
float tapeNeedleAngle(float driveLevel, bool enabled) noexcept;
float compressorNeedleAngle(float gainReductionDb, bool enabled) noexcept;
// The algorithm a MI WARPS face names for its ALGO knob (0..3).
int warpsAlgorithmIndex(double algoKnob) noexcept;

} // namespace VynUI::faceplates
