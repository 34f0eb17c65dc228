#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/simd/SimdPack.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace VynDSP
{

// A fractional read position in a circular line: the sample index and the fraction past it.
struct HermitePosition
{
    int32_t index = 0;
    float fraction = 0.0f;
};

// The position `delaySamples` behind `writeIndex` of a circular line of `length` samples (> 0).
// Lines of the same length read at the same delay share one position.
inline HermitePosition hermitePosition(int32_t length, int32_t writeIndex, double delaySamples) noexcept
{
    double p = static_cast<double>(writeIndex) - delaySamples;
    while (p < 0.0)
        p += length;
    while (p >= length)
        p -= length;
    // p is not negative here, so truncation is the floor.
    const auto i = static_cast<int32_t>(p);
    return {i, static_cast<float>(p - static_cast<double>(i))};
}

// The line at a position, 4-point Hermite interpolated with the neighbours wrapping round the
// line. A non-finite result reads as 0, so one bad sample in a line cannot spread through a
// feedback path.
inline float readHermiteAt(const float* line, int32_t length, HermitePosition position) noexcept
{
    const int32_t n = length;
    const int32_t i = position.index;
    float y;
    if (i >= 1 && i + 2 < n) // all four neighbours inside the line: no wrapping needed
    {
        const float* p = line + i;
        y = hermite4(position.fraction, p[-1], p[0], p[1], p[2]);
    }
    else
    {
        const auto at = [line, n](int32_t k) { return line[k < 0 ? k + n : (k >= n ? k - n : k)]; };
        y = hermite4(position.fraction, at(i - 1), at(i), at(i + 1), at(i + 2));
    }
    return std::isfinite(y) ? y : 0.0f;
}

// The sample `delaySamples` behind `writeIndex`. The chorus, the flanger, the delay and the
// reverb all read their lines this way.
inline float readHermite(const float* line, int32_t length, int32_t writeIndex, double delaySamples) noexcept
{
    if (length <= 0 || line == nullptr)
        return 0.0f;
    return readHermiteAt(line, length, hermitePosition(length, writeIndex, delaySamples));
}

namespace linereads
{
// The same side by side, for the effects that work out a run's reads together. Over a pack of
// double positions (`writeIndex - delaySamples` each): one step round the line each way, as
// hermitePosition's loops take it where one step is all they take. `inside` is cleared where a
// lane is still outside the line (hermitePosition must then take that run's reads), `clear`
// where a lane's four neighbours wrap round the line's ends.
template <typename D> ORVELIN_SIMD_INLINE D wrappedOnce(D position, double length, bool& inside, bool& clear) noexcept
{
    D q = simd::select(simd::lt(position, 0.0), position + length, position);
    q = simd::select(simd::ge(q, length), q - length, q);
    inside = inside && simd::laneBits(simd::ge(q, 0.0) & simd::lt(q, length)) == simd::everyLane(q);
    clear = clear && simd::laneBits(simd::ge(q, 1.0) & simd::lt(q, length - 2.0)) == simd::everyLane(q);
    return q;
}

// The indices of a double pack's lanes.
template <int W> struct IndexRegisterOf;
template <> struct IndexRegisterOf<2>
{
    using type = int32_t __attribute__((vector_size(8)));
};
template <> struct IndexRegisterOf<4>
{
    using type = simd::Register<int32_t, 4>;
};
template <typename D> using IndexRegister = typename IndexRegisterOf<D::width>::type;

// The four neighbours line[index - 1 .. index + 2] of four reads, each neighbour across the reads:
// one load a read and a transposition.
ORVELIN_SIMD_INLINE void neighbourRows(const float* line, const int32_t* index,
                                       simd::Register<float, 4> (&to)[4]) noexcept
{
    using R = simd::Register<float, 4>;
    R q[4];
    for (int j = 0; j < 4; ++j)
        std::memcpy(&q[j], line + index[j] - 1, sizeof(R));
    const R t0 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
    const R t1 = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
    const R t2 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
    const R t3 = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
    to[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    to[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    to[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    to[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The same for a float pack's worth of reads.
template <typename F> ORVELIN_SIMD_INLINE void neighbours(const float* line, const int32_t* index, F (&to)[4]) noexcept
{
    static_assert(F::registers == 1 && (F::width == 4 || F::width == 8));
    simd::Register<float, 4> low[4];
    neighbourRows(line, index, low);
    if constexpr (F::width == 4)
    {
        for (int m = 0; m < 4; ++m)
            to[m].r[0] = low[m];
    }
    else
    {
        simd::Register<float, 4> high[4];
        neighbourRows(line, index + 4, high);
        for (int m = 0; m < 4; ++m)
            to[m].r[0] = __builtin_shufflevector(low[m], high[m], 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// The same neighbours where some read's wrap round the line's ends, one by one.
template <typename F>
ORVELIN_SIMD_INLINE void wrappedNeighbours(const float* line, int32_t length, const int32_t* index, F (&to)[4]) noexcept
{
    alignas(32) float each[4][F::width];
    for (int j = 0; j < F::width; ++j)
        for (int m = 0; m < 4; ++m)
        {
            const int32_t i = index[j] - 1 + m;
            each[m][j] = line[i < 0 ? i + length : (i >= length ? i - length : i)];
        }
    for (int m = 0; m < 4; ++m)
        to[m] = simd::load<F>(each[m]);
}

// Each sample's distance from the first of a run, for runs of up to 64 samples.
alignas(64) inline constexpr double sampleOffsets[64] = {
    0.0,  1.0,  2.0,  3.0,  4.0,  5.0,  6.0,  7.0,  8.0,  9.0,  10.0, 11.0, 12.0, 13.0, 14.0, 15.0,
    16.0, 17.0, 18.0, 19.0, 20.0, 21.0, 22.0, 23.0, 24.0, 25.0, 26.0, 27.0, 28.0, 29.0, 30.0, 31.0,
    32.0, 33.0, 34.0, 35.0, 36.0, 37.0, 38.0, 39.0, 40.0, 41.0, 42.0, 43.0, 44.0, 45.0, 46.0, 47.0,
    48.0, 49.0, 50.0, 51.0, 52.0, 53.0, 54.0, 55.0, 56.0, 57.0, 58.0, 59.0, 60.0, 61.0, 62.0, 63.0};

// The write positions of a run's samples from `first` on, stepping round a line of `length`
// samples (more than the run) as its writes do: from sample j of the run, D::width of them.
template <typename D> ORVELIN_SIMD_INLINE D writePositions(int32_t first, int j, double length) noexcept
{
    const D r = static_cast<double>(first) + simd::load<D>(sampleOffsets + j);
    return simd::select(simd::ge(r, length), r - length, r);
}

// A wrapped position's index (into index[0 .. D::width)) and the fraction past it, each as
// hermitePosition gives them (while the position is inside the line).
template <typename D> ORVELIN_SIMD_INLINE D indexAndFraction(D position, int32_t* index) noexcept
{
    // The position is not negative, so truncation is the floor.
    const auto whole = __builtin_convertvector(position.r[0], IndexRegister<D>);
    std::memcpy(index, &whole, sizeof whole);
    D below;
    below.r[0] = __builtin_convertvector(whole, typename D::Reg);
    return position - below;
}
} // namespace linereads

} // namespace VynDSP
