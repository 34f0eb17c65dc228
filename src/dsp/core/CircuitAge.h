#pragma once

#include <cstdint>

namespace VynDSP
{

// How far a voice's component tolerances stray from nominal for each circuit age: 0, 1, 2.2 or 4
// for ages 0..3 ("Pristine" to "Dusty Relic"); any other value counts as age 1. A tolerance
// factor c then acts as 1 + a (c - 1) and an offset x as a x. The synthesizer, brass and strings
// voices share it, so one setting ages them alike.
constexpr float ageFactorFor(int32_t circuitAge) noexcept
{
    switch (circuitAge)
    {
    case 0:
        return 0.0f;
    case 2:
        return 2.2f;
    case 3:
        return 4.0f;
    default:
        return 1.0f;
    }
}

} // namespace VynDSP
