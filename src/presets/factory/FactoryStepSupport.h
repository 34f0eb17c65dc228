#pragma once

#include "presets/PresetData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Small pieces every category's finishing step uses.
namespace VynDSP::FactoryStep
{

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

} // namespace VynDSP::FactoryStep
