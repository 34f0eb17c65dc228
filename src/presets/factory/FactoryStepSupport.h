#pragma once

#include "presets/PresetData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

// Small pieces every category's finishing step uses.
namespace VynDSP::FactoryStep
{
// The rack type a finishing step puts in a slot for tape colour.
inline constexpr int32_t chowTape = 0;

// A knob counts as unset at or below this, so the record default of -1 counts as well.
constexpr float unsetAtOrBelow = 0.001f;

inline bool isUnset(float value)
{
    return value <= unsetAtOrBelow;
}

// Keywords are matched case-sensitively anywhere in the code-stage name, inside words as well
// ("Runner" holds "Run").
inline bool nameHas(const PresetData& preset, std::initializer_list<const char*> keywords)
{
    return std::any_of(keywords.begin(), keywords.end(),
                       [&preset](const char* keyword) { return preset.name.contains(keyword); });
}

// Writes one rack slot (type, on, in series, the knobs given from the first) and switches the
// rack on; the other slots keep what the preset built.
inline void setRackSlot(PresetData& preset, int slotIndex, int32_t type, const float* knobs, size_t count)
{
    auto& slot = preset.fxSlots[slotIndex];
    slot.type = type;
    slot.on = true;
    slot.parallel = false;
    std::copy(knobs, knobs + std::min<size_t>(count, PresetFXSlot::numKnobs), slot.params);
    preset.fxRackOn = true;
}

inline void setRackSlot(PresetData& preset, int slotIndex, int32_t type, std::initializer_list<float> knobs)
{
    setRackSlot(preset, slotIndex, type, knobs.begin(), knobs.size());
}

// A sounding oscillator whose LFO route is "OFF" takes `route`, so it follows the LFOs just set up.
inline void floorLfoRoutes(PresetData& preset, int32_t route = 1)
{
    auto& s = preset.synth;
    if (s.vco1LfoRoute <= 0)
        s.vco1LfoRoute = route;
    if (s.vco2On && s.vco2LfoRoute <= 0)
        s.vco2LfoRoute = route;
    if (s.vco3On && s.vco3LfoRoute <= 0)
        s.vco3LfoRoute = route;
}

// What a finishing step sets on an LFO the preset left off; a delay or fade left empty keeps the
// preset's own.
struct LfoFill
{
    int32_t wave = 0;
    int32_t target = 0;
    float speed = 5.0f;
    float depth = 0.0f;
    std::optional<float> delay = std::nullopt;
    std::optional<float> fadeTime = std::nullopt;
};

// For presets that bring no modulation of their own: LFO 1 takes `lfo1` and oscillator 1 follows
// it on `route1` (while the synthesizer sounds); LFO 2 takes `lfo2` and oscillators 2 and 3 follow
// it on `route2` (while oscillator 2 sounds as well). Afterwards no sounding oscillator is left on
// the route "OFF".
inline void fillUnsetLfos(PresetData& preset, const LfoFill& lfo1, int32_t route1, const LfoFill& lfo2, int32_t route2)
{
    auto& s = preset.synth;
    const auto fill = [](LFOParams& lfo, const LfoFill& with)
    {
        lfo.on = true;
        lfo.wave = with.wave;
        lfo.target = with.target;
        lfo.speed = with.speed;
        lfo.depth = with.depth;
        lfo.delay = with.delay.value_or(lfo.delay);
        lfo.fadeTime = with.fadeTime.value_or(lfo.fadeTime);
    };
    if (!s.lfo1.on && s.output)
    {
        fill(s.lfo1, lfo1);
        s.vco1LfoRoute = route1;
    }
    if (!s.lfo2.on && s.output && s.vco2On)
    {
        fill(s.lfo2, lfo2);
        s.vco2LfoRoute = route2;
        if (s.vco3On)
            s.vco3LfoRoute = route2;
    }
    floorLfoRoutes(preset, route1);
}

} // namespace VynDSP::FactoryStep
