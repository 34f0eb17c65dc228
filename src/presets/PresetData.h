#pragma once

#include "dsp/voices/ParameterBlocks.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

namespace VynDSP
{

// One effect-rack slot of a preset, in slot-number order (not processing order).
struct PresetFXSlot
{
    static constexpr int numKnobs = 5;
    static constexpr int32_t emptyType = 16; // the rack's "no module" type

    int32_t type = emptyType; // FXType value; the reader stores what the file holds
    bool on = false;
    bool parallel = false;
    float params[numKnobs] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f}; // knobs 0..10
};

// One patch: the engine blocks in engine units and the record's own fields in the knob units
// of the parameter that carries them. A plain value type, read and written on the message
// thread only.
//
// The synth block may hold the path 2 and 3 inherit sentinels until the record is read from
// an element or resolved; compare or show those fields only after resolving them.
struct PresetData
{
    static constexpr int numFXSlots = 6;

    PresetData()
    {
        // The record keeps the arpeggiator's knob values, not the engine's converted ones.
        arp.octave = 0;
        arp.gate = 75.0f;
        arp.swing = 50.0f;
    }

    juce::String name;
    juce::String category {"Keys"};
    juce::String tags {"Vintage"};
    bool isFavorite = false; // mirrors the preset manager's favourite-name set

    SynthParams synth;
    BrassParams brass;
    StringsParams strings;

    float flangerSpeed = 0.5f; // 0.1..10
    float flangerIntensity = 0.0f;
    float flangerFeedback = 0.0f;
    float flangerManual = 0.5f;
    bool flangerRouteSynth = false;
    bool flangerRouteBrass = false;
    bool flangerRouteStrings = false;

    bool delayVibratoOn = false;
    float delayVibratoIntensity = 0.0f;
    float joystickIntensity = 3.0f;
    float joystickSpeed = 4.0f; // 0.1..12
    bool joystickBounce = false;
    float totalTune = 0.0f; // -100..100
    float totalVolume = 5.0f;
    float outputTrimDb = 0.0f; // applied as a linear gain of 10^(dB/20)

    ArpParams arp;

    float atVcfCutoff = 3.5f;
    float atVibrato = 2.5f;
    float atCrossMod = 0.0f;
    float atBowing = 4.0f;
    float mpeTimbreCutoff = 3.0f;
    bool mpeEnabled = true;

    float delayTimeMs = 320.0f; // milliseconds; the delay-time parameter holds seconds
    float delayFeedback = 3.5f;
    float delayDamp = 5.0f;
    float delayMix = 0.0f;
    bool delayPingPong = true;
    float reverbSize = 7.0f;
    float reverbDamp = 4.0f;
    float reverbMix = 0.0f;
    int32_t transposeIndex = 2; // index into the five master-transpose choices

    bool seqOn = false;
    int32_t seqPattern = -1; // step-shaper pattern index; -1 names no pattern

    bool fxRackOn = false;
    float fxRackOutVol = 7.0f;
    bool fxRackSoftClip = true;
    PresetFXSlot fxSlots[numFXSlots];
    // The rack's processing order when the user saved the preset (slot numbers, first processed
    // first). Absent in the factory presets and in files from before presets kept it: those run
    // their modules in slot-number order.
    std::optional<std::array<int, numFXSlots>> fxOrder;
};

} // namespace VynDSP
