#pragma once

#include "dsp/effects/rack/FXModule.h"

namespace VynUI
{

// The rack page's module canvas. Its module table is the one source of every faceplate's natural
// width (and so of the whole rack layout), of each module's knob look and of the knob labels that
// the faceplates print and the knob readout keys its units on.
class ModularRackCanvas
{
public:
    struct ModuleDef
    {
        VynDSP::FXType type;
        const char* id;             // short lower-case key of the module kind
        const char* name;           // display name; prefix of the knob tooltips
        const char* subtitle;       // one-line description, empty for the empty slot
        float width;                // natural faceplate width in canvas pixels
        const char* knobStyle;      // component ID given to the module's knobs; picks their look
        const char* paramLabels[5]; // P1..P5
    };

    // The row of a module kind; any value outside 0..44 gives the empty slot's row, so a corrupt
    // or future type number still lays out and draws as an empty slot.
    static const ModuleDef& getDefForType(int type) noexcept;
};

} // namespace VynUI
