#pragma once

namespace VynDSP
{

// Polyphase IIR half-band down-samplers for the voice's oversampled path.
//
// Each branch is a chain of six first-order all-pass sections; the even-phase samples run
// through one branch, the odd-phase samples through the other, and their average is the
// low half of the band at half the rate. All-pass sections have unit gain everywhere, so
// DC passes exactly at unity; the upper half-band cancels between the branches.
class HalfBandDecimator2x
{
public:
    static constexpr int sectionsPerBranch = 6;
    // The all-pass coefficients of the two branches. Sorted ascending, the twelve alternate
    // between the branches.
    static constexpr float coefficients[2][sectionsPerBranch] = {
        {0.015110530f, 0.10013467f, 0.28185943f, 0.51887596f, 0.73831207f, 0.90682727f},
        {0.050445892f, 0.18173680f, 0.39252353f, 0.63491732f, 0.83167672f, 0.96985918f}};

    // x0 and x1 are two consecutive oversampled samples, x0 the earlier; returns one
    // sample at half the rate.
    float process(float x0, float x1) noexcept;

    void reset() noexcept;

    float allpassState[2 * sectionsPerBranch] = {}; // branch 0's sections, then branch 1's
    float heldOdd = 0.0f;                           // x1 of the previous call
};

// 4x down to 1x as two 2x stages in a row.
class HalfBandDecimator4x
{
public:
    // Four consecutive oversampled samples in time order; returns one base-rate sample.
    float process(float x0, float x1, float x2, float x3) noexcept;

    void reset() noexcept;

    HalfBandDecimator2x firstStage;
    HalfBandDecimator2x secondStage;
};

} // namespace VynDSP
