#pragma once

// The half-band decimators as scalar objects over one voice's samples: the reference the lane
// decimators (halfBandStepN over packs) are proved against.

#include "dsp/voices/filters/HalfBandDecimator.h"

#include <algorithm>
#include <iterator>

namespace VynTest
{

// 2x down: one step of halfBandStepN at width one.
class ScalarHalfBand2x
{
public:
    static constexpr int sections = VynDSP::HalfBandDecimator2x::sectionsPerBranch;

    // x0 and x1 are two consecutive oversampled samples, x0 the earlier; returns one sample at
    // half the rate.
    float process(float x0, float x1) noexcept
    {
        float x = x0;
        VynDSP::halfBandStepN<1>(&allpassState, &heldOdd, &x, &x1);
        return x;
    }

    void reset() noexcept
    {
        std::fill(std::begin(allpassState), std::end(allpassState), 0.0f);
        heldOdd = 0.0f;
    }

    float allpassState[2 * sections] = {}; // branch 0's sections, then branch 1's
    float heldOdd = 0.0f;                  // x1 of the previous call
};

// 4x down to 1x as two 2x stages in a row.
class ScalarHalfBand4x
{
public:
    // Four consecutive oversampled samples in time order; returns one base-rate sample.
    float process(float x0, float x1, float x2, float x3) noexcept
    {
        const float y0 = firstStage.process(x0, x1);
        const float y1 = firstStage.process(x2, x3);
        return secondStage.process(y0, y1);
    }

    void reset() noexcept
    {
        firstStage.reset();
        secondStage.reset();
    }

    ScalarHalfBand2x firstStage;
    ScalarHalfBand2x secondStage;
};

} // namespace VynTest
