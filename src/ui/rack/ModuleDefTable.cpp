// The rack editor's module table, read from the module registry (FXModuleList.h): each module's
// row, next to its DSP, holds its key, knob labels and the editor's own display name, description
// and natural faceplate width. The editor's names are its own on purpose: the slot type list and
// the module menus carry different texts.

#include "ui/rack/ModularRackCanvas.h"

#include "dsp/effects/rack/FXModuleList.h"

#include <array>
#include <cstddef>
#include <utility>

namespace VynUI
{
namespace
{
using ModuleDef = ModularRackCanvas::ModuleDef;

constexpr ModuleDef joinRow(size_t i)
{
    const auto& dsp = VynDSP::FXModules::rows[i];
    const auto& ui = dsp.editor;
    // The knob look is keyed by the module's own key, so a new module with a look of its own
    // needs no second name for it.
    return {dsp.type,
            dsp.key,
            ui.name,
            ui.subtitle,
            ui.width,
            dsp.key,
            {dsp.knobLabels[0], dsp.knobLabels[1], dsp.knobLabels[2], dsp.knobLabels[3], dsp.knobLabels[4]}};
}

template <size_t... I> constexpr std::array<ModuleDef, sizeof...(I)> joinRows(std::index_sequence<I...>)
{
    return {{joinRow(I)...}};
}
} // namespace

const ModularRackCanvas::ModuleDef& ModularRackCanvas::getDefForType(int type) noexcept
{
    static constexpr auto defs = joinRows(std::make_index_sequence<VynDSP::FX_NUM_TYPES>());

    if (type < 0 || type >= VynDSP::FX_NUM_TYPES)
        type = VynDSP::FX_EMPTY;
    return defs[static_cast<size_t>(type)];
}

} // namespace VynUI
