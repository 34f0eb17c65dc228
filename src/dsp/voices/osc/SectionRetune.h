#pragma once

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// How the brass and string sections retune an oscillator. The frequency an oscillator at
// `current` takes for `target`, into `frequency`; false when it stays where it is (a move under
// half a millihertz, or a target that is not a number). The target is held to 1 Hz .. 0.49 x rate.
inline bool sectionMovedFrequency(double current, double target, double rate, double& frequency) noexcept
{
    if (!(std::abs(target - current) >= 0.0005))
        return false;
    frequency = target < 1.0 ? 1.0 : std::min(target, 0.49 * rate);
    return true;
}

} // namespace VynDSP
