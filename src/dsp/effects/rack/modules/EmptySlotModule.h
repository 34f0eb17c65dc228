#pragma once

#include "dsp/effects/rack/FXModule.h"

namespace VynDSP
{

// The empty slot: its row names it in the type list; the rack never prepares, resets or runs it.
struct EmptySlotModule
{
    static constexpr FXModuleInfo info {FX_EMPTY,     "empty",
                                        "EMPTY SLOT", "EMPTY SLOT",
                                        "",           {"", "", "", "", ""},
                                        0.0f,         FXMeter::None,
                                        false,        {"EMPTY SLOT", "", 175.0f, FXFamily::None, 0, "", ""}};
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void process(float&, float&, float, float, float, float, float) noexcept {}
};

} // namespace VynDSP
