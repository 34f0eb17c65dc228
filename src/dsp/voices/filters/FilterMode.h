#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

namespace VynDSP
{

// The modes of the voltage-controlled filter of the synthesizer and brass voices, in the order of
// the filter-mode parameter's choices. Values outside the table behave as LowPass24.
//
// Four of the modes come from a four-stage saturating transistor-ladder model solved with one
// Newton step per sub-sample (zero-delay feedback; LadderKernel.h); the 12 dB low-pass and the
// notch come from a saturating two-pole state-variable filter (TwoPoleLanes.h). A slow "heat"
// state follows the signal energy and, scaled by the thermal amount, pulls the cutoff down and
// softens the stage saturation, the way a warmed-up transistor ladder drifts.
enum class FilterMode : int
{
    LowPass24 = 0,
    LowPass12 = 1,
    BandPass = 2,
    HighPass = 3,
    Notch = 4,
    LowPass18 = 5
};

// What the filter stages need to know of a mode: one row per mode, in the enum's order.
struct FilterModeRow
{
    FilterMode mode;
    bool twoPole;         // runs the two-pole filter rather than the ladder
    bool readsEveryStage; // the ladder's output reads the stage inputs other than the third
    bool notch;           // the two-pole filter gives its notch rather than its low-pass
};

inline constexpr FilterModeRow filterModes[] = {
    {FilterMode::LowPass24, false, false, false}, {FilterMode::LowPass12, true, false, false},
    {FilterMode::BandPass, false, true, false},   {FilterMode::HighPass, false, true, false},
    {FilterMode::Notch, true, false, true},       {FilterMode::LowPass18, false, true, false},
};

static_assert(
    []
    {
        for (unsigned i = 0; i < std::size(filterModes); ++i)
            if (static_cast<unsigned>(filterModes[i].mode) != i)
                return false;
        return true;
    }());

namespace filtermode
{
template <bool FilterModeRow::*field, std::size_t... row>
constexpr bool anyRow(FilterMode mode, std::index_sequence<row...>) noexcept
{
    return ((filterModes[row].*field && mode == filterModes[row].mode) || ...);
}
} // namespace filtermode

// Whether `mode` has `field` set in its row: the comparisons with the modes that set it, which
// fold into a test as cheap as one written by hand (a voice's filter asks every sample). A mode
// outside the table behaves as LowPass24, whose row sets nothing.
template <bool FilterModeRow::*field> constexpr bool modeHas(FilterMode mode) noexcept
{
    static_assert(!(filterModes[0].*field));
    return filtermode::anyRow<field>(mode, std::make_index_sequence<std::size(filterModes)> {});
}

constexpr bool twoPoleMode(FilterMode mode) noexcept
{
    return modeHas<&FilterModeRow::twoPole>(mode);
}

// The most filters held side by side, one a lane.
inline constexpr int maxFilterLanes = 16;

} // namespace VynDSP
