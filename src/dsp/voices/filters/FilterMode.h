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

// The kernels the modes run on, each its own lanes (VoiceFilterLanes holds one of each per path
// and runs a mode on its row's kernel).
enum class FilterKernel : int
{
    ladder,
    twoPole
};

// What the filter stages need to know of a mode: row i is the mode of value i.
struct FilterModeRow
{
    FilterKernel kernel;
    bool readsEveryStage; // the ladder's output reads the stage inputs other than the third
    bool notch;           // the two-pole filter gives its notch rather than its low-pass
};

inline constexpr FilterModeRow filterModes[] = {
    {FilterKernel::ladder, false, false},  // LowPass24
    {FilterKernel::twoPole, false, false}, // LowPass12
    {FilterKernel::ladder, true, false},   // BandPass
    {FilterKernel::ladder, true, false},   // HighPass
    {FilterKernel::twoPole, false, true},  // Notch
    {FilterKernel::ladder, true, false},   // LowPass18
};

namespace filtermode
{
template <bool FilterModeRow::*field, std::size_t... row>
constexpr bool anyRow(FilterMode mode, std::index_sequence<row...>) noexcept
{
    return ((filterModes[row].*field && mode == static_cast<FilterMode>(row)) || ...);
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

// The kernel `mode` runs on; a mode outside the table runs as LowPass24.
constexpr FilterKernel kernelOf(FilterMode mode) noexcept
{
    const auto row = static_cast<unsigned>(mode);
    return filterModes[row < std::size(filterModes) ? row : 0].kernel;
}

// The most filters held side by side, one a lane.
inline constexpr int maxFilterLanes = 16;

} // namespace VynDSP
