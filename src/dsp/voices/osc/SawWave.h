#pragma once

// The free-running sawtooth oscillator's wave and pitch-drift generator, written once over the
// sample type: a plain float (the phase a double) for one oscillator, or a float pack with its
// phases in double packs (SimdPack.h) for many oscillators side by side in lanes. Both run the
// same operations in the same order, so every lane gives exactly what the oscillator alone gives.

#include "dsp/simd/LaneCompare.h"
#include "dsp/simd/SimdPack.h"

#include <cstdint>
#include <type_traits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP::saw
{

#define ORVELIN_SAW ORVELIN_SIMD_INLINE

// Registers of eight doubles (AVX-512) keep their comparisons in mask registers, one bit a lane
// (LaneCompare.h): a select is one masked move, and a test of all lanes one instruction.
template <typename D> constexpr bool masksInRegister = std::is_same_v<D, simd::Pack<double, 8>>;

// Where x is within one increment of the wrap: below dt (low), or else above edge (high). Two
// functions rather than one returning a pair: a pair of packs built in a function compiled for the
// baseline keeps a slot in memory after it is inlined into a kernel for a wider set, where the
// registers would do.
template <typename D> ORVELIN_SAW auto belowEdge(D x, D dt) noexcept
{
    if constexpr (masksInRegister<D>)
        return simd::ltLanes(x, dt);
    else
        return simd::lt(x, dt);
}
template <typename D, typename M> ORVELIN_SAW M aboveEdge(M low, D x, D edge) noexcept
{
    if constexpr (masksInRegister<D>)
        return simd::andNotLanes(low, simd::gtLanes(x, edge));
    else
        return simd::andNot(low, simd::gt(x, edge));
}

// low ? a : (high ? b : 0) for belowEdge's and aboveEdge's masks.
template <typename D, typename M> ORVELIN_SAW D eitherSide(M low, D a, M high, D b) noexcept
{
    if constexpr (masksInRegister<D>)
        return simd::selectLanes(low, a, simd::keepLanes(high, b));
    else
        return simd::select(low, a, simd::keep(high, b));
}

// The saw's step and ramp residuals at phase 0 (the two-sided polynomial band-limited step and
// its integral) for phase x and increment dt in (0, 1), edge = 1 - dt.
template <typename D> ORVELIN_SAW void residuals(D x, D dt, D edge, D& step, D& ramp) noexcept
{
    const auto low = belowEdge(x, dt);
    const auto high = aboveEdge(low, x, edge);
    // Both sides divide the distance from the edge by dt.
    const D t = x / dt;
    const D u = 1.0 - t;
    const D stepLow = (-2.0 * t - 1.0) * u * u * u;
    const D rampLow = u * u * u * u * dt / 12.0;
    const D m = (x - 1.0) / dt;
    const D v = 1.0 + m;
    const D stepHigh = (1.0 - 2.0 * m) * v * v * v;
    const D rampHigh = v * v * v * v * dt / 12.0;
    // low and high never hold together: each lane takes one of the two, or 0.
    step = eitherSide(low, stepLow, high, stepHigh);
    ramp = eitherSide(low, rampLow, high, rampHigh);
}

// The saw between its edges, where both residuals are zero.
template <typename F> ORVELIN_SAW F betweenEdges(F u) noexcept
{
    // The small parabola rounds the ramp a little, as a real integrator's does.
    const F curve = (u * u - 0.3333f) * -0.08f;
    return u + curve;
}

// The saw's value before the output smoother, at `phase` with increment `dt` and edge = 1 - dt,
// each given as the sample type's double parts (simd::DoubleParts). The band-limiting
// corrections are non-zero only within one increment of the wrap, and are worked out only when
// some lane is there.
template <typename F, typename D> ORVELIN_SAW F wave(const D* phase, const D* dt, const D* edge) noexcept
{
    constexpr int parts = simd::DoubleParts<F>::count;
    D centred[parts];
    for (int p = 0; p < parts; ++p)
        centred[p] = 2.0 * phase[p] - 1.0;
    const F u = simd::fromDoubleParts(centred);
    bool nearEdge = false;
    if constexpr (masksInRegister<D>)
    {
        unsigned near = 0;
        for (int p = 0; p < parts; ++p)
            near |= simd::ltLanes(phase[p], dt[p]) | simd::gtLanes(phase[p], edge[p]);
        nearEdge = near != 0;
    }
    else
    {
        // Every part's lanes in one mask, and one test of it.
        auto near = simd::lt(phase[0], dt[0]) | simd::gt(phase[0], edge[0]);
        for (int p = 1; p < parts; ++p)
            near = near | simd::lt(phase[p], dt[p]) | simd::gt(phase[p], edge[p]);
        nearEdge = simd::laneBits(near) != 0;
    }
    if (!nearEdge)
        return betweenEdges(u);
    D step[parts];
    D ramp[parts];
    for (int p = 0; p < parts; ++p)
        residuals(phase[p], dt[p], edge[p], step[p], ramp[p]);
    const F curve = (u * u - 0.3333f) * -0.08f;
    return u - simd::fromDoubleParts(step) + curve + 0.64f * simd::fromDoubleParts(ramp);
}

// The pitch drift's next value (a relative frequency deviation): pink-ish noise from six leaky
// integrators of a xorshift generator's white noise, a very slow wander of a fraction of a cent
// like an analogue oscillator's temperature drift. `scale` is the drift amount x 0.00065 x 0.22.
template <typename F, typename I> ORVELIN_SAW F driftStep(I& noise, F (&filter)[6], F scale) noexcept
{
    noise = noise ^ simd::shiftRight(noise, 13);
    noise = noise ^ simd::shiftLeft(noise, 17);
    noise = noise ^ simd::shiftRight(noise, 5);
    const F white = simd::toFloat(noise) * 4.656612873077393e-10f; // 2^-31
    constexpr float keepFactor[6] = {0.997f, 0.985f, 0.95f, 0.85f, 0.62f, 0.25f};
    constexpr float gain[6] = {0.029591f, 0.032534f, 0.048056f, 0.079097f, 0.14122f, 0.21318f};
    for (int j = 0; j < 6; ++j)
        filter[j] = filter[j] * keepFactor[j] + white * gain[j];
    const F sum = filter[0] + filter[1] + filter[2] + filter[3] + filter[4] + filter[5];
    return scale * sum;
}

#undef ORVELIN_SAW

} // namespace VynDSP::saw

#pragma GCC diagnostic pop
