#pragma once

#include "processor/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <array>

namespace VynDSP::PresetDice
{

enum class Rule
{
    range,           // anywhere within [low, high] around the origin
    modulationAmount // a cross-modulation or filter-FM amount: kept subtle, and off stays off
};

// One parameter the dice move. Spread, low and high are on the parameter's normalised 0..1
// scale; the amount of a throw scales the spread.
struct Row
{
    ParamId id;
    Rule rule;
    float spread;
    float low;
    float high;
};

// A modulation amount at or above this is moved within [0, modulationCeiling]; below it, it is
// treated as off and stays off.
inline constexpr float modulationOffBelow = 0.04f;
inline constexpr float modulationSpread = 0.4f;
inline constexpr float modulationCeiling = 0.2f;

// The continuous sound-shaping parameters are thrown in the order of `rows` (generated from the
// catalogue's data, below), one random draw each, none for a modulation amount that is off.
// Bounds keep each away from the extremes that would silence or overload the sound: filters
// never quite close, resonance stays short of self-oscillation, envelopes never become clicks or
// endless tails, feedback stays below runaway, effect mixes stay short of fully wet. Choices,
// switches, the section and master levels, tuning, the oscillator settings not listed, the rack,
// the sequencer, the pads and the output trim are never thrown.

// The normalised value a row moves to from `origin` for a throw of `amount`, drawing one number
// from `random` unless the row is a modulation amount that is off.
float mutate(const Row& row, float origin, float amount, juce::Random& random);

} // namespace VynDSP::PresetDice

#include "presets/PresetDice.generated.h"
