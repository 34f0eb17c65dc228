/*
 * Thins a 2x or 4x oversampled mono stream to one output per call, each 2x stage carrying its
 * all-pass states and held odd sample forward.
 */
#include "dsp/voices/filters/HalfBandDecimator.h"

#include <algorithm>
#include <iterator>

namespace VynDSP
{

float HalfBandDecimator2x::process(float x0, float x1) noexcept
{
    float x = x0;
    halfBandStepN<1>(&allpassState, &heldOdd, &x, &x1);
    return x;
}

void HalfBandDecimator2x::reset() noexcept
{
    std::fill(std::begin(allpassState), std::end(allpassState), 0.0f);
    heldOdd = 0.0f;
}

float HalfBandDecimator4x::process(float x0, float x1, float x2, float x3) noexcept
{
    const float y0 = firstStage.process(x0, x1);
    // Must follow the first pair, because firstStage's states continue in time order.
    const float y1 = firstStage.process(x2, x3);
    return secondStage.process(y0, y1);
}

void HalfBandDecimator4x::reset() noexcept
{
    firstStage.reset();
    secondStage.reset();
}

} // namespace VynDSP
