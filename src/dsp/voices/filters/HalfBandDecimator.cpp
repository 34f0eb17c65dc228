#include "dsp/voices/filters/HalfBandDecimator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace VynDSP
{

namespace
{

constexpr const float* kBranch0 = HalfBandDecimator2x::coefficients[0];
constexpr const float* kBranch1 = HalfBandDecimator2x::coefficients[1];

// Six first-order all-pass sections in series: y = c x + s, s = x - c y.
inline float runBranch(const float* coefficients, float* state, float x) noexcept
{
    for (int i = 0; i < HalfBandDecimator2x::sectionsPerBranch; ++i)
    {
        const float y = coefficients[i] * x + state[i];
        state[i] = x - coefficients[i] * y;
        x = y;
    }
    return x;
}

} // namespace

float HalfBandDecimator2x::process(float x0, float x1) noexcept
{
    const float even = runBranch(kBranch0, allpassState, x0);
    const float odd = runBranch(kBranch1, allpassState + sectionsPerBranch, heldOdd);
    heldOdd = x1;
    const float out = 0.5f * (even + odd);
    // A non-finite sample would circulate in the all-pass states for ever: drop it and
    // start clean instead of silencing the voice for good.
    if (!std::isfinite(out))
    {
        reset();
        return 0.0f;
    }
    return out;
}

void HalfBandDecimator2x::reset() noexcept
{
    std::fill(std::begin(allpassState), std::end(allpassState), 0.0f);
    heldOdd = 0.0f;
}

float HalfBandDecimator4x::process(float x0, float x1, float x2, float x3) noexcept
{
    const float y0 = firstStage.process(x0, x1);
    const float y1 = firstStage.process(x2, x3);
    return secondStage.process(y0, y1);
}

void HalfBandDecimator4x::reset() noexcept
{
    firstStage.reset();
    secondStage.reset();
}

} // namespace VynDSP
