#pragma once

#include "dsp/simd/SimdPack.h"

namespace VynDSP
{

// Polyphase IIR half-band down-samplers for the voice's oversampled path.
//
// Each branch is a chain of six first-order all-pass sections; the even-phase samples run
// through one branch, the odd-phase samples through the other, and their average is the
// low half of the band at half the rate. All-pass sections have unit gain everywhere, so
// DC passes exactly at unity; the upper half-band cancels between the branches. 4x down to 1x
// is two 2x stages in a row. The stages' states live in the lanes of their voices (halfBandStepN).
struct HalfBandDecimator2x
{
    static constexpr int sectionsPerBranch = 6;
    // The all-pass coefficients of the two branches. Sorted ascending, the twelve alternate
    // between the branches.
    static constexpr float coefficients[2][sectionsPerBranch] = {
        {0.015110530f, 0.10013467f, 0.28185943f, 0.51887596f, 0.73831207f, 0.90682727f},
        {0.050445892f, 0.18173680f, 0.39252353f, 0.63491732f, 0.83167672f, 0.96985918f}};
};

// One step of N 2x stages, written once over the sample type: a plain float for one decimator,
// or a float pack (SimdPack.h) for many side by side in lanes, which then give exactly what each
// gives alone. state[k] holds stage k's twelve all-pass states (branch 0's sections, then branch
// 1's) and held[k] its held odd sample; x[k] comes in as the earlier of the two new samples and
// leaves as the output, next[k] is the later one. Each section runs for all N stages before the
// next, so that their chains of dependent steps overlap in the processor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <int N, typename V>
ORVELIN_SIMD_INLINE void halfBandStepN(V (*state)[2 * HalfBandDecimator2x::sectionsPerBranch], V* held, V* x,
                                       const V* next) noexcept
{
    constexpr int sections = HalfBandDecimator2x::sectionsPerBranch;
    V even[N];
    V odd[N];
    for (int k = 0; k < N; ++k)
    {
        even[k] = x[k];
        odd[k] = held[k];
        held[k] = next[k];
    }
    // Each section is a first-order all-pass: y = c x + s, s = x - c y.
    for (int j = 0; j < sections; ++j)
    {
        const float c0 = HalfBandDecimator2x::coefficients[0][j];
        const float c1 = HalfBandDecimator2x::coefficients[1][j];
        for (int k = 0; k < N; ++k)
        {
            const V y0 = c0 * even[k] + state[k][j];
            const V y1 = c1 * odd[k] + state[k][sections + j];
            state[k][j] = even[k] - c0 * y0;
            state[k][sections + j] = odd[k] - c1 * y1;
            even[k] = y0;
            odd[k] = y1;
        }
    }
    for (int k = 0; k < N; ++k)
    {
        V y = 0.5f * (even[k] + odd[k]);
        // A non-finite sample would circulate in the all-pass states for ever: drop it and start
        // clean instead of silencing the voice for good.
        const auto ok = simd::finite(y);
        if (simd::laneBits(ok) != simd::everyLane(ok))
        {
            for (auto& st : state[k])
                st = simd::keep(ok, st);
            held[k] = simd::keep(ok, held[k]);
            y = simd::keep(ok, y);
        }
        x[k] = y;
    }
}
#pragma GCC diagnostic pop

} // namespace VynDSP
