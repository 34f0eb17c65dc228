#pragma once

#include "presets/PresetData.h"
#include "processor/ParameterIds.h"

namespace VynDSP::PresetApplyTable
{

// How a record field becomes its parameter's plain value. Capturing uses the inverse of each.
enum class Law
{
    Unchanged,
    Index,        // an integer field as a choice index or integer value
    Scaled,       // the field times `a` (fractions to knobs 0..10, detune -1..1 to -5..5)
    Flag,         // a boolean field
    FlagInverted, // the record holds an off flag
    EnvelopeTime, // seconds to knob: 10 x (max(t - a, 0) / b)^0.4
    Oversampling, // voice oversampling factor code to the choice order of the parameter
    SilenceNote,  // held-key count 2/4/6/8 to its choice index
    DelayTime     // above 2 taken as milliseconds, else as seconds
};

struct Conversion
{
    Law law;
    float a = 0.0f;
    float b = 1.0f;
};

inline constexpr Conversion unchanged {Law::Unchanged};
inline constexpr Conversion index {Law::Index};
inline constexpr Conversion flag {Law::Flag};
inline constexpr Conversion flagInverted {Law::FlagInverted};
inline constexpr Conversion oversampling {Law::Oversampling};
inline constexpr Conversion silenceNote {Law::SilenceNote};
inline constexpr Conversion delayTime {Law::DelayTime};
constexpr Conversion times(float n)
{
    return {Law::Scaled, n};
}
// The offset is the shortest time the envelope makes; the span is what the knob adds at 10.
constexpr Conversion envelope(float offsetSeconds, float spanSeconds)
{
    return {Law::EnvelopeTime, offsetSeconds, spanSeconds};
}

// The rack slot parameters, slot n = 0..5 (and knob k = 1..5).
inline constexpr ParamFamily slotOn = paramFamily("FX_SLOT_{n}_ON");
inline constexpr ParamFamily slotType = paramFamily("FX_SLOT_{n}_TYPE");
inline constexpr ParamFamily slotParallel = paramFamily("FX_SLOT_{n}_PARALLEL");
inline constexpr ParamFamily slotKnob = paramFamily("FX_SLOT_{n}_P{k}");

} // namespace VynDSP::PresetApplyTable

// The rows themselves, one per parameter the preset carries, come from the catalogue's data.
#include "presets/PresetApplyTable.generated.h"
