#pragma once

#include <iterator>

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

constexpr const FilterModeRow& filterModeRow(FilterMode mode) noexcept
{
    const auto at = static_cast<unsigned>(mode);
    return filterModes[at < std::size(filterModes) ? at : 0u];
}

constexpr bool twoPoleMode(FilterMode mode) noexcept
{
    return filterModeRow(mode).twoPole;
}

// The most filters held side by side, one a lane.
inline constexpr int maxFilterLanes = 16;

} // namespace VynDSP
