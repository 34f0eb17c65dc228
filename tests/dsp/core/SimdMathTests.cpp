#include "dsp/simd/SimdMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using namespace VynDSP;

// Floats as integers in their order (negative ones below zero), so that the distance of two
// values counts the floats between them.
int64_t orderedBits(float x)
{
    const int32_t bits = std::bit_cast<int32_t>(x);
    return bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : static_cast<int64_t>(bits);
}

int64_t ulpsApart(float a, float b)
{
    return std::abs(orderedBits(a) - orderedBits(b));
}

int64_t orderedBits(double x)
{
    const int64_t bits = std::bit_cast<int64_t>(x);
    return bits < 0 ? -(bits & 0x7fffffffffffffff) : bits;
}

int64_t ulpsApart(double a, double b)
{
    return std::abs(orderedBits(a) - orderedBits(b));
}

struct Sweep
{
    const char* what;
    double from, to;
    int points;
    int64_t maxUlps;
};

// The worst distance in ulps of `ours` from `library` over an even sweep of from..to, and how
// many points differ at all.
template <typename T, typename Ours, typename Library>
std::pair<int64_t, int> worstOver(const Sweep& sweep, Ours ours, Library library)
{
    int64_t worst = 0;
    int differing = 0;
    for (int i = 0; i <= sweep.points; ++i)
    {
        const T x = static_cast<T>(sweep.from + (sweep.to - sweep.from) * i / sweep.points);
        const int64_t d = ulpsApart(ours(x), library(x));
        worst = std::max(worst, d);
        differing += d != 0 ? 1 : 0;
    }
    return {worst, differing};
}

} // namespace

// The oscillators' sine takes 2 pi x phase (0..2 pi); beyond that a few periods either way and a
// far argument. Within 1 ulp of sinf everywhere; sinf itself is not always the nearest float (it
// is 1 ulp off at about 1 % of these points), so the share that must be the same float is taken
// against the double sine rounded once.
TEST(SimdMath, SineMatchesTheLibraryWithinOneUlp)
{
    const Sweep sweeps[] = {
        {"one cycle", 0.0, 6.283185307179586, 2000000, 1},
        {"near zero", -1e-3, 1e-3, 200000, 1},
        {"a few cycles either way", -40.0, 40.0, 2000000, 1},
        {"far out", 1e5, 1e5 + 50.0, 200000, 1},
    };
    for (const auto& sweep : sweeps)
    {
        const auto ours = [](float x) { return simd::fastSin(x); };
        const auto [worst, differing] = worstOver<float>(sweep, ours, [](float x) { return std::sin(x); });
        EXPECT_LE(worst, sweep.maxUlps) << sweep.what;
        EXPECT_LT(differing, sweep.points / 50) << sweep.what;
        const auto [worstNearest, notNearest] = worstOver<float>(
            sweep, ours, [](float x) { return static_cast<float>(std::sin(static_cast<double>(x))); });
        EXPECT_LE(worstNearest, 1) << sweep.what;
        EXPECT_LT(notNearest, sweep.points / 1000) << sweep.what;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(simd::fastSin(0.0f)), 0u);
    EXPECT_EQ(simd::fastSin(-0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(simd::fastSin(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(simd::fastSin(-std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(simd::fastSin(std::numeric_limits<float>::quiet_NaN())));
}

// Pitch ratios: the cross modulation's +-3.5 octaves and well beyond. Within 1 ulp of exp2 (a
// relative error near 2e-16, far below any audible pitch change); whole octaves come out exact.
TEST(SimdMath, PreciseExp2MatchesTheLibraryInDouble)
{
    const Sweep sweeps[] = {
        {"pitch octaves", -10.0, 10.0, 2000000, 1},
        {"near zero", -1e-6, 1e-6, 200000, 1},
    };
    for (const auto& sweep : sweeps)
    {
        const auto [worst, differing] = worstOver<double>(
            sweep, [](double x) { return simd::preciseExp2(x); }, [](double x) { return std::exp2(x); });
        EXPECT_LE(worst, sweep.maxUlps) << sweep.what;
        (void)differing;
    }
    for (int n = -1022; n <= 1023; ++n)
        ASSERT_EQ(simd::preciseExp2(static_cast<double>(n)), std::ldexp(1.0, n)) << n;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(simd::preciseExp2(1024.0), inf);
    EXPECT_EQ(simd::preciseExp2(inf), inf);
    EXPECT_EQ(simd::preciseExp2(-1100.0), 0.0);
    EXPECT_EQ(simd::preciseExp2(-inf), 0.0);
    EXPECT_TRUE(std::isnan(simd::preciseExp2(std::numeric_limits<double>::quiet_NaN())));
}

// Every lane of a pack gives exactly what the plain value gives, specials included.
TEST(SimdMath, PackLanesEqualThePlainFunctions)
{
    using F = simd::Pack<float, 4>;
    using D = simd::Pack<double, 2, 2>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    alignas(32) float in[4];
    alignas(32) float out[4];
    alignas(32) double inD[4];
    alignas(32) double outD[4];
    for (int round = 0; round < 5000; ++round)
    {
        for (int l = 0; l < 4; ++l)
            in[l] = static_cast<float>(std::sin(round * 7.1 + l * 1.3) * (round % 2 == 0 ? 7.0 : 60.0));
        if (round == 0)
        {
            in[0] = -0.0f;
            in[1] = nan;
            in[2] = inf;
            in[3] = -inf;
        }
        simd::store(out, simd::fastSin(simd::load<F>(in)));
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ(std::bit_cast<uint32_t>(out[l]), std::bit_cast<uint32_t>(simd::fastSin(in[l]))) << in[l];
        for (int l = 0; l < 4; ++l)
            inD[l] = static_cast<double>(in[l]) * 0.1;
        simd::store(outD, simd::preciseExp2(simd::load<D>(inD)));
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ(std::bit_cast<uint64_t>(outD[l]), std::bit_cast<uint64_t>(simd::preciseExp2(inD[l]))) << inD[l];
    }
}
