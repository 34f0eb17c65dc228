#include "dsp/voices/filters/TwoPoleLanes.h"

#include "dsp/simd/SimdPack.h"

#include <bit>

namespace VynDSP
{

TwoPoleLanes::TwoPoleLanes() noexcept
{
    for (int l = 0; l < maxLanes; ++l)
    {
        g[l] = 0.0f;
        damping[l] = 2.0f;
        norm[l] = 1.0f;
    }
}

void TwoPoleLanes::copyLane(const TwoPoleLanes& source, int from, int to) noexcept
{
    state[0][to] = source.state[0][from];
    state[1][to] = source.state[1][from];
    g[to] = source.g[from];
    damping[to] = source.damping[from];
    norm[to] = source.norm[from];
}

void TwoPoleLanes::settle(LadderLanes& ladders, uint32_t lanes) noexcept
{
    for (uint32_t due = ladders.coefficientsSet & lanes; due != 0u; due &= due - 1u)
    {
        const int l = std::countr_zero(due);
        ladder::CoefficientValues<float> c;
        ladder::coefficientsFor(ladders.lastCutoff[l], ladders.lastResonance[l], &ladders.radiansPerHz[l], c);
        g[l] = c.svfG;
        damping[l] = c.svfDamping;
        norm[l] = c.svfNorm;
    }
    ladders.coefficientsSet &= ~lanes;
}

void TwoPoleLanes::process(uint32_t lanes, const float* in, float* out, int count, FilterMode mode,
                           LadderLanes& ladders) noexcept
{
    settle(ladders, lanes);
    const bool notch = modeHas<&FilterModeRow::notch>(mode);
    const float* compensation = ladders.gainCompensation;
    // A lane alone.
    if ((lanes & (lanes - 1u)) == 0u)
    {
        const int l = std::countr_zero(lanes);
        for (int k = 0; k < count; ++k)
            out[k * maxLanes + l] = ladder::twoPoleStep(in[k * maxLanes + l], notch, state[0][l], state[1][l], g[l],
                                                        damping[l], norm[l], compensation[l]);
        return;
    }
    // A register of four lanes at a time: the step is short, and every instruction set has it.
    using P = simd::Pack<float, 4, 1>;
    using M = simd::MaskOf<float, 4, 1>;
    constexpr int W = P::width;
    for (int at = 0; at < maxLanes; at += W)
    {
        const auto mine = static_cast<int32_t>((lanes >> at) & ((1u << W) - 1u));
        if (mine == 0)
            continue;
        M bit;
        for (int j = 0; j < W; ++j)
            bit.r[0][j] = 1 << j;
        const M member = ~simd::eq(bit & mine, 0);
        const P before[2] = {simd::load<P>(state[0] + at), simd::load<P>(state[1] + at)};
        P s1 = before[0];
        P s2 = before[1];
        const P gain = simd::load<P>(g + at);
        const P d = simd::load<P>(damping + at);
        const P n = simd::load<P>(norm + at);
        const P c = simd::load<P>(compensation + at);
        for (int k = 0; k < count; ++k)
        {
            float* y = out + maxLanes * k + at;
            const P result = ladder::twoPoleStep(simd::load<P>(in + maxLanes * k + at), notch, s1, s2, gain, d, n, c);
            simd::store(y, simd::select(member, result, simd::load<P>(y)));
        }
        simd::store(state[0] + at, simd::select(member, s1, before[0]));
        simd::store(state[1] + at, simd::select(member, s2, before[1]));
    }
}

} // namespace VynDSP
