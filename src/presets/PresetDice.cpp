/*
 * Offsets a normalised value by a uniform random step scaled by the throw's amount, then clamps
 * it.
 */
#include "presets/PresetDice.h"

#include <algorithm>
#include <cmath>

namespace VynDSP::PresetDice
{

float mutate(const Row& row, float origin, float amount, juce::Random& random)
{
    if (row.rule == Rule::modulationAmount)
    {
        if (origin < modulationOffBelow)
            return 0.0f;
        const float x = origin + (2.0f * random.nextFloat() - 1.0f) * amount * modulationSpread;
        // From 0.5 with amount 0.1, x is at least 0.46, so the result is 0.2.
        return x < 0.0f ? 0.0f : std::min(x, modulationCeiling);
    }
    const float x = origin + (2.0f * random.nextFloat() - 1.0f) * amount * row.spread;
    // Even at amount 0, an origin outside the bounds moves to the nearer one.
    return x < row.low ? row.low : std::min(x, row.high);
}

} // namespace VynDSP::PresetDice
