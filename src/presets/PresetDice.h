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

// The continuous sound-shaping parameters, in the order they are thrown (one random draw each,
// none for a modulation amount that is off). Bounds keep each away from the extremes that
// would silence or overload the sound: filters never quite close, resonance stays short of
// self-oscillation, envelopes never become clicks or endless tails, feedback stays below
// runaway, effect mixes stay short of fully wet. Choices, switches, the section and master
// levels, tuning, the oscillator settings not listed, the rack, the sequencer, the pads and the
// output trim are never thrown.
inline constexpr std::array<Row, 65> rows {{
    {pid("SYNTH_VCF_CUTOFF"), Rule::range, 0.9f, 0.15f, 0.98f},
    {pid("SYNTH_VCF_RESO"), Rule::range, 0.5f, 0.0f, 0.68f},
    {pid("SYNTH_VCF_EG_INT"), Rule::range, 0.8f, 0.0f, 1.0f},
    {pid("SYNTH_VEL_TO_FILTER"), Rule::range, 0.7f, 0.0f, 1.0f},
    {pid("SYNTH_CUTOFF_FINE"), Rule::range, 0.4f, 0.2f, 0.8f},
    {pid("SYNTH_VCF_DRIVE"), Rule::range, 0.4f, 0.0f, 0.55f},
    {pid("SYNTH_VCA_CROSSOVER"), Rule::range, 0.3f, 0.0f, 0.35f},
    {pid("SYNTH_VCF_THERMAL"), Rule::range, 0.3f, 0.0f, 0.4f},
    {pid("SYNTH_CROSS_MOD"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("SYNTH_FILTER_FM"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("SYNTH_VCO2_CROSS_MOD"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("SYNTH_VCO2_FILTER_FM"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("SYNTH_VCO3_CROSS_MOD"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("SYNTH_VCO3_FILTER_FM"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("SYNTH_VCO2_DETUNE"), Rule::range, 0.5f, 0.2f, 0.8f},
    {pid("SYNTH_VCO1_PW"), Rule::range, 0.8f, 0.05f, 0.95f},
    {pid("SYNTH_VCO1_PWM_SPEED"), Rule::range, 0.7f, 0.0f, 1.0f},
    {pid("SYNTH_SUB_LEVEL"), Rule::range, 0.6f, 0.0f, 1.0f},
    {pid("SYNTH_ANALOG_DRIFT"), Rule::range, 0.5f, 0.0f, 0.6f},
    {pid("SYNTH_UNISON_DETUNE"), Rule::range, 0.5f, 0.0f, 0.6f},
    {pid("SYNTH_UNISON_SPREAD"), Rule::range, 0.7f, 0.0f, 1.0f},
    {pid("SYNTH_PORTA_TIME"), Rule::range, 0.4f, 0.0f, 0.7f},
    {pid("SYNTH_EG_ATTACK"), Rule::range, 0.75f, 0.0f, 0.75f},
    {pid("SYNTH_EG_DECAY"), Rule::range, 0.75f, 0.05f, 0.95f},
    {pid("SYNTH_EG_SUSTAIN"), Rule::range, 0.75f, 0.05f, 1.0f},
    {pid("SYNTH_EG_RELEASE"), Rule::range, 0.75f, 0.02f, 0.8f},
    {pid("LFO_SPEED"), Rule::range, 0.7f, 0.0f, 1.0f},
    {pid("LFO_DEPTH"), Rule::range, 0.7f, 0.0f, 0.9f},
    {pid("LFO_DELAY"), Rule::range, 0.5f, 0.0f, 0.8f},
    {pid("LFO_FADE_TIME"), Rule::range, 0.5f, 0.0f, 0.8f},
    {pid("BRASS_VCF_CUTOFF"), Rule::range, 0.8f, 0.15f, 0.98f},
    {pid("BRASS_VCF_RESO"), Rule::range, 0.5f, 0.0f, 0.65f},
    {pid("BRASS_VCF_EG_INT"), Rule::range, 0.7f, 0.0f, 1.0f},
    {pid("BRASS_EG_ATTACK"), Rule::range, 0.7f, 0.0f, 0.75f},
    {pid("BRASS_EG_DECAY"), Rule::range, 0.7f, 0.05f, 0.95f},
    {pid("BRASS_EG_SUSTAIN"), Rule::range, 0.7f, 0.05f, 1.0f},
    {pid("BRASS_EG_RELEASE"), Rule::range, 0.7f, 0.02f, 0.8f},
    {pid("BRASS_CROSS_MOD"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("BRASS_FILTER_FM"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("STRINGS_ATTACK"), Rule::range, 0.7f, 0.0f, 0.8f},
    {pid("STRINGS_DECAY"), Rule::range, 0.7f, 0.05f, 0.95f},
    {pid("STRINGS_SUSTAIN"), Rule::range, 0.7f, 0.05f, 1.0f},
    {pid("STRINGS_RELEASE"), Rule::range, 0.7f, 0.02f, 0.8f},
    {pid("STRINGS_EQ_HIGH"), Rule::range, 0.5f, 0.1f, 0.9f},
    {pid("STRINGS_EQ_LOW"), Rule::range, 0.5f, 0.1f, 0.9f},
    {pid("STRINGS_VIB_SPEED"), Rule::range, 0.5f, 0.1f, 0.9f},
    {pid("STRINGS_VIB_INT"), Rule::range, 0.5f, 0.0f, 0.7f},
    {pid("FLANGER_SPEED"), Rule::range, 0.6f, 0.0f, 1.0f},
    {pid("FLANGER_INTENSITY"), Rule::range, 0.6f, 0.0f, 0.85f},
    {pid("FLANGER_FEEDBACK"), Rule::range, 0.4f, 0.0f, 0.6f},
    {pid("ARP_GATE"), Rule::range, 0.6f, 0.15f, 0.9f},
    {pid("ARP_SWING"), Rule::range, 0.5f, 0.0f, 0.75f},
    {pid("ARP_RATCHET"), Rule::range, 0.7f, 0.0f, 0.8f},
    {pid("DELAY_TIME"), Rule::range, 0.5f, 0.0f, 1.0f},
    {pid("DELAY_FEEDBACK"), Rule::range, 0.4f, 0.0f, 0.58f},
    {pid("DELAY_DAMP"), Rule::range, 0.5f, 0.0f, 1.0f},
    {pid("DELAY_MIX"), Rule::range, 0.5f, 0.0f, 0.65f},
    {pid("REVERB_SIZE"), Rule::range, 0.5f, 0.1f, 0.9f},
    {pid("REVERB_DAMP"), Rule::range, 0.5f, 0.0f, 1.0f},
    {pid("REVERB_MIX"), Rule::range, 0.5f, 0.0f, 0.65f},
    {pid("AT_VCF_CUTOFF"), Rule::range, 0.6f, 0.0f, 0.8f},
    {pid("AT_VIBRATO"), Rule::range, 0.6f, 0.0f, 0.7f},
    {pid("AT_CROSS_MOD"), Rule::modulationAmount, modulationSpread, 0.0f, modulationCeiling},
    {pid("AT_BOWING"), Rule::range, 0.6f, 0.0f, 0.8f},
    {pid("MPE_TIMBRE_CUTOFF"), Rule::range, 0.6f, 0.0f, 0.8f},
}};

// The normalised value a row moves to from `origin` for a throw of `amount`, drawing one number
// from `random` unless the row is a modulation amount that is off.
float mutate(const Row& row, float origin, float amount, juce::Random& random);

} // namespace VynDSP::PresetDice
