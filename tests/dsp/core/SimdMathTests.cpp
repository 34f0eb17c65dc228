#include "dsp/simd/SimdMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using namespace VynDSP;

// Doubles as integers in their order (negative ones below zero), so that the distance of two
// values counts the floats between them.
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
TEST(SimdMath, PackLanesEqualThePlainFunction)
{
    using D = simd::Pack<double, 2, 2>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    alignas(32) double in[4];
    alignas(32) double out[4];
    for (int round = 0; round < 5000; ++round)
    {
        for (int l = 0; l < 4; ++l)
            in[l] = std::sin(round * 7.1 + l * 1.3) * (round % 2 == 0 ? 0.7 : 6.0);
        if (round == 0)
        {
            in[0] = -0.0;
            in[1] = nan;
            in[2] = inf;
            in[3] = -inf;
        }
        simd::store(out, simd::preciseExp2(simd::load<D>(in)));
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ(std::bit_cast<uint64_t>(out[l]), std::bit_cast<uint64_t>(simd::preciseExp2(in[l]))) << in[l];
    }
}

namespace
{
// Floats as integers in their order, for distances in ulps.
int32_t orderedFloatBits(float x)
{
    const int32_t bits = std::bit_cast<int32_t>(x);
    return bits < 0 ? -(bits & 0x7fffffff) : bits;
}
} // namespace

// The oscillators' sine against the library over the phases they pass and well beyond, each
// range on both sides of zero: every float next to the zero crossings at 0, pi and 2 pi, and every
// so many floats elsewhere (each one of 0..2 pi is too many for a test). Within 2 ulp everywhere,
// and so within 1e-7 absolute next to a zero crossing, where a relative measure means nothing.
TEST(SimdMath, SineMatchesTheLibraryInFloat)
{
    struct Range
    {
        const char* what;
        float from, to; // 0 <= from < to
        int32_t stride; // in floats
    };
    const float pi = 3.14159265f;
    const Range ranges[] = {
        {"one cycle", 0.0f, 2.0f * pi, 101},          {"near zero", 0.0f, 1e-3f, 1009},
        {"at pi", pi - 1e-4f, pi + 1e-4f, 1},         {"at 2 pi", 2.0f * pi - 1e-4f, 2.0f * pi + 1e-4f, 1},
        {"many cycles", 2.0f * pi, 64.0f * pi, 4099},
    };
    for (const Range& range : ranges)
    {
        int64_t worst = 0;
        double worstAbsolute = 0.0;
        float worstAt = 0.0f;
        for (int32_t bits = std::bit_cast<int32_t>(range.from); std::bit_cast<float>(bits) <= range.to;
             bits += range.stride)
            for (const float x : {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)})
            {
                const float ours = simd::sine(x);
                const int64_t d = std::abs(int64_t {orderedFloatBits(ours)} - orderedFloatBits(std::sin(x)));
                if (d > worst)
                {
                    worst = d;
                    worstAt = x;
                }
                worstAbsolute = std::max(worstAbsolute, std::abs(double {ours} - std::sin(double {x})));
            }
        EXPECT_LE(worst, 2) << range.what << " at " << worstAt;
        EXPECT_LE(worstAbsolute, 1e-7) << range.what;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(simd::sine(0.0f), 0.0f);
    EXPECT_EQ(simd::sine(-0.0f), 0.0f);
    for (const float special : {nan, inf, -inf})
        EXPECT_TRUE(std::isnan(simd::sine(special))) << special;
}

// Cutoff exponents: a filter swept over its whole range by envelope, keyboard, LFO and audio-rate
// FM together stays well inside +-40 octaves. The float form gives the float nearest to the exact
// value (worked out in double), as the library does, subnormals and whole octaves included.
TEST(SimdMath, FloatExp2IsTheNearestFloat)
{
    const struct
    {
        const char* what;
        double from, to;
        int points;
    } sweeps[] = {
        {"cutoff octaves", -40.0, 40.0, 4000000},
        {"near zero", -1e-3, 1e-3, 200000},
        {"whole float range", -160.0, 130.0, 1000000},
    };
    for (const auto& sweep : sweeps)
    {
        int differing = 0;
        for (int i = 0; i <= sweep.points; ++i)
        {
            const float x = static_cast<float>(sweep.from + (sweep.to - sweep.from) * i / sweep.points);
            const float nearest = static_cast<float>(std::exp2(static_cast<double>(x)));
            differing += std::bit_cast<uint32_t>(simd::exp2Float(x)) != std::bit_cast<uint32_t>(nearest) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << sweep.what;
    }
    for (int n = -149; n <= 127; ++n)
        ASSERT_EQ(simd::exp2Float(static_cast<float>(n)), std::ldexp(1.0f, n)) << n;

    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float x, expected;
    } edges[] = {
        {0.0f, 1.0f}, {-0.0f, 1.0f},   {128.0f, inf},  {1e30f, inf},
        {inf, inf},   {-150.0f, 0.0f}, {-1e30f, 0.0f}, {-inf, 0.0f},
    };
    for (const auto& edge : edges)
        EXPECT_EQ(simd::exp2Float(edge.x), edge.expected) << edge.x;
    EXPECT_TRUE(std::isnan(simd::exp2Float(std::numeric_limits<float>::quiet_NaN())));
}

// The saturators' tanh: relative error within a few float ulp of the exact value everywhere a
// signal can take it (a small signal keeps its shape, not only a loud one), exactly odd, and the
// edges callers can pass (zero of either sign, the range ends, infinities, NaN) as the library
// gives them.
TEST(SimdMath, PreciseTanhMatchesTheLibraryInFloat)
{
    struct TanhSweep
    {
        const char* what;
        double from, to;
        int points;
    };
    const TanhSweep sweeps[] = {
        {"whole curve", -12.0, 12.0, 2400000},
        {"small signals", -1e-3, 1e-3, 200000},
        {"around the range split", 0.3, 0.4, 100000},
    };
    double worst = 0.0;
    for (const auto& sweep : sweeps)
    {
        for (int i = 0; i <= sweep.points; ++i)
        {
            const auto x = static_cast<float>(sweep.from + (sweep.to - sweep.from) * i / sweep.points);
            const float ours = simd::preciseTanh(x);
            const double exact = std::tanh(static_cast<double>(x));
            const double error = exact == 0.0 ? std::abs(ours) : std::abs(ours - exact) / std::abs(exact);
            worst = std::max(worst, error);
            ASSERT_EQ(std::bit_cast<uint32_t>(simd::preciseTanh(-x)), std::bit_cast<uint32_t>(-ours))
                << sweep.what << " " << x;
        }
    }
    // The library's own tanhf is 1.6e-7 off at worst; ours 2.1e-7.
    EXPECT_LT(worst, 3e-7);

    const float inf = std::numeric_limits<float>::infinity();
    struct Edge
    {
        float x, expected;
    };
    const Edge edges[] = {{0.0f, 0.0f},    {-0.0f, -0.0f}, {1e-30f, 1e-30f}, {-1e-30f, -1e-30f}, {10.0f, 1.0f},
                          {-10.0f, -1.0f}, {9.5f, 1.0f},   {50.0f, 1.0f},    {inf, 1.0f},        {-inf, -1.0f}};
    for (const auto& edge : edges)
        EXPECT_EQ(std::bit_cast<uint32_t>(simd::preciseTanh(edge.x)), std::bit_cast<uint32_t>(edge.expected)) << edge.x;
    EXPECT_TRUE(std::isnan(simd::preciseTanh(std::numeric_limits<float>::quiet_NaN())));
}

// The console's antialiased shaper divides the difference of two log cosh values by a step of
// at least 0.03: absolute errors near 1e-16 keep that quotient far inside one float ulp.
TEST(SimdMath, LogCoshMatchesTheLibraryFormulaInDouble)
{
    const auto library = [](double t)
    {
        const double a = std::abs(t);
        return a - 0.6931471805599453 + std::log1p(std::exp(-2.0 * a));
    };
    struct Range
    {
        const char* what;
        double from, to;
        int points;
    };
    const Range ranges[] = {
        {"shaper inputs", -4.0, 4.0, 400000}, {"near zero", -1e-3, 1e-3, 100000}, {"up to the cut", 4.0, 25.5, 200000}};
    for (const auto& range : ranges)
    {
        double worst = 0.0;
        for (int i = 0; i <= range.points; ++i)
        {
            const double t = range.from + (range.to - range.from) * i / range.points;
            worst = std::max(worst, std::abs(simd::logCosh(t) - library(t)));
        }
        // Worst found: 4.4e-16 (one ulp of the result) near |t| = 4.5.
        EXPECT_LT(worst, 1e-15) << range.what;
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Edge
    {
        double t, expected;
    };
    const Edge edges[] = {{0.0, 0.0},
                          {-0.0, 0.0},
                          {1e300, 1e300},
                          {-1e300, 1e300},
                          {inf, inf},
                          {-inf, inf},
                          {30.0, 30.0 - 0.6931471805599453}};
    for (const auto& edge : edges)
        EXPECT_EQ(std::bit_cast<uint64_t>(simd::logCosh(edge.t)), std::bit_cast<uint64_t>(edge.expected)) << edge.t;
    EXPECT_TRUE(std::isnan(simd::logCosh(nan)));

    using D = simd::Pack<double, 2, 2>;
    alignas(32) double in[4];
    alignas(32) double out[4];
    for (int round = 0; round < 5000; ++round)
    {
        for (int l = 0; l < 4; ++l)
            in[l] = std::sin(round * 3.7 + l * 1.9) * (round % 2 == 0 ? 1.5 : 40.0);
        if (round == 0)
        {
            in[0] = -0.0;
            in[1] = nan;
            in[2] = inf;
            in[3] = 25.0;
        }
        simd::store(out, simd::logCosh(simd::load<D>(in)));
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ(std::bit_cast<uint64_t>(out[l]), std::bit_cast<uint64_t>(simd::logCosh(in[l]))) << in[l];
    }
}

namespace
{
// Every lane of the float pack F gives exactly what the plain function gives: eight inputs a
// round from `input(round, lane)`, the first round the specials.
template <typename F, typename Packed, typename Plain, typename Input>
void expectLanesEqualThePlainFunction(Packed packed, Plain plain, Input input, const float (&specials)[8],
                                      int rounds = 5000)
{
    alignas(32) float in[8];
    alignas(32) float out[8];
    for (int round = 0; round < rounds; ++round)
    {
        for (int l = 0; l < 8; ++l)
            in[l] = round == 0 ? specials[l] : input(round, l);
        for (int start = 0; start < 8; start += F::width)
            simd::store(out + start, packed(simd::load<F>(in + start)));
        for (int l = 0; l < 8; ++l)
            ASSERT_EQ(std::bit_cast<uint32_t>(out[l]), std::bit_cast<uint32_t>(plain(in[l]))) << in[l];
    }
}
} // namespace

TEST(SimdMath, FloatPackLanesEqualThePlainFunction)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Two = simd::Pack<float, 4, 2>;
    {
        SCOPED_TRACE("sine");
        expectLanesEqualThePlainFunction<Two>(
            [](Two x) { return simd::sine(x); }, [](float x) { return simd::sine(x); },
            [](int round, int l) {
                return static_cast<float>(std::fmod(round * 0.71 + l * 1.37, 6.283185307179586)) *
                       (round % 3 == 0 ? -1.0f : 1.0f) * (round % 7 == 0 ? 31.0f : 1.0f);
            },
            {0.0f, -0.0f, nan, inf, -inf, 3.14159265f, 6.28318548f, 1e-30f}, 20000);
    }
    {
        // exp2Float works over one register at a time (it widens to double inside).
        using One = simd::Pack<float, 4>;
        SCOPED_TRACE("exp2Float");
        expectLanesEqualThePlainFunction<One>(
            [](One x) { return simd::exp2Float(x); }, [](float x) { return simd::exp2Float(x); },
            [](int round, int l) {
                return static_cast<float>(std::sin(round * 7.1 + l * 1.3) * (round % 2 == 0 ? 0.7 : 40.0));
            },
            {-0.0f, nan, inf, -inf, 127.5f, -126.5f, 200.0f, -300.0f});
    }
    {
        SCOPED_TRACE("preciseTanh");
        expectLanesEqualThePlainFunction<Two>(
            [](Two x) { return simd::preciseTanh(x); }, [](float x) { return simd::preciseTanh(x); },
            [](int round, int l) {
                return static_cast<float>(std::sin(round * 7.1 + l * 1.3) * (round % 3 == 0 ? 0.4 : 12.0));
            },
            {0.0f, -0.0f, nan, inf, -inf, 10.0f, -9.99f, 1e-30f});
    }
}

// The LFOs' and vibratos' sine of a phase in cycles, taken to float, against the library's
// sin(2 pi phase) over phases -4..4: within 2 float ulp, or within 4e-15 absolute next to a zero
// crossing, where the library's own product 2 pi phase is off by that much and ours is not.
TEST(SimdMath, SineOfCyclesMatchesTheLibraryInFloat)
{
    const double twoPi = 6.283185307179586;
    int64_t worst = 0;
    double worstAt = 0.0;
    double worstAbsolute = 0.0;
    const auto check = [&](double phase)
    {
        const float ours = static_cast<float>(simd::sineOfCycles(phase));
        const double library = std::sin(twoPi * phase);
        const double absolute = std::abs(double {ours} - library);
        const int64_t d = std::abs(int64_t {orderedFloatBits(ours)} - orderedFloatBits(static_cast<float>(library)));
        worstAbsolute = std::max(worstAbsolute, absolute);
        if (absolute > 4e-15 && d > worst)
        {
            worst = d;
            worstAt = phase;
        }
    };
    // An even sweep with a step that lands on no simple fraction, then every quarter cycle's
    // neighbourhood from far to next to it on both sides.
    for (int i = 0; i <= 4000000; ++i)
        check(-4.0 + 8.0 * i / 4000000.0 + 1.234567e-7);
    for (int q = -16; q <= 16; ++q)
        for (double offset = 1e-15; offset < 0.13; offset *= 1.37)
        {
            check(q * 0.25 + offset);
            check(q * 0.25 - offset);
        }
    EXPECT_LE(worst, 2) << "at " << worstAt;
    EXPECT_LE(worstAbsolute, 1e-7);

    // Quarter cycles land exactly on the peaks and the crossings.
    const struct
    {
        double phase;
        float expected;
    } edges[] = {{0.0, 0.0f},    {0.25, 1.0f}, {0.5, 0.0f},   {0.75, -1.0f}, {1.0, 0.0f},
                 {-0.25, -1.0f}, {-0.5, 0.0f}, {-0.75, 1.0f}, {-1.0, 0.0f},  {3.75, -1.0f}};
    for (const auto& edge : edges)
        EXPECT_EQ(static_cast<float>(simd::sineOfCycles(edge.phase)), edge.expected) << edge.phase;
    const double inf = std::numeric_limits<double>::infinity();
    for (const double special : {std::numeric_limits<double>::quiet_NaN(), inf, -inf})
        EXPECT_TRUE(std::isnan(simd::sineOfCycles(special))) << special;
}

// Every lane of a double pack gives exactly the plain value, specials included.
TEST(SimdMath, SineOfCyclesPackLanesEqualThePlainFunction)
{
    using D = simd::Pack<double, 2, 2>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    alignas(32) double in[4];
    alignas(32) double out[4];
    for (int round = 0; round < 20000; ++round)
    {
        for (int l = 0; l < 4; ++l)
            in[l] = std::sin(round * 7.1 + l * 1.3) * (round % 2 == 0 ? 1.0 : 4.0);
        if (round == 0)
        {
            in[0] = -0.0;
            in[1] = nan;
            in[2] = inf;
            in[3] = 0.75;
        }
        simd::store(out, simd::sineOfCycles(simd::load<D>(in)));
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ(std::bit_cast<uint64_t>(out[l]), std::bit_cast<uint64_t>(simd::sineOfCycles(in[l]))) << in[l];
    }
}

// The cross modulation's pitch ratios summed in a tree: within the library's exp2 by the ulps
// below over the +-3.5 octaves it passes and well beyond, whole octaves and the edges exact, and
// every lane of a pack (one at a time or many at once) equal to the plain value, specials too.
TEST(SimdMath, ShallowExp2MatchesTheLibraryAndItsLanes)
{
    const Sweep sweeps[] = {
        {"pitch octaves", -10.0, 10.0, 2000000, 2},
        {"near zero", -1e-6, 1e-6, 200000, 1},
        {"range ends", -1022.0, -1000.0, 20000, 2},
    };
    for (const auto& sweep : sweeps)
    {
        const auto [worst, differing] = worstOver<double>(
            sweep, [](double x) { return simd::shallowExp2(x); }, [](double x) { return std::exp2(x); });
        EXPECT_LE(worst, sweep.maxUlps) << sweep.what;
        (void)differing;
    }
    for (int n = -1022; n <= 1023; ++n)
        ASSERT_EQ(simd::shallowExp2(static_cast<double>(n)), std::ldexp(1.0, n)) << n;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double x;
        double expected;
    } edges[] = {{0.0, 1.0},     {-0.0, 1.0}, {1023.0, std::ldexp(1.0, 1023)}, {1024.0, inf}, {inf, inf},
                 {-1100.0, 0.0}, {-inf, 0.0}};
    for (const auto& e : edges)
        EXPECT_EQ(simd::shallowExp2(e.x), e.expected) << e.x;
    EXPECT_TRUE(std::isnan(simd::shallowExp2(nan)));

    using D = simd::Pack<double, 2, 2>;
    alignas(32) double in[3][4];
    alignas(32) double out[4];
    for (int round = 0; round < 5000; ++round)
    {
        D many[3];
        for (int k = 0; k < 3; ++k)
        {
            for (int l = 0; l < 4; ++l)
                in[k][l] = std::sin(round * 7.1 + l * 1.3 + k) * (k == 2 ? 300.0 : 4.0 + k);
            if (round == 0 && k == 0)
            {
                in[0][0] = -0.0;
                in[0][1] = nan;
                in[0][2] = inf;
                in[0][3] = -inf;
            }
            many[k] = simd::load<D>(in[k]);
        }
        simd::store(out, simd::shallowExp2(many[1]));
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ(std::bit_cast<uint64_t>(out[l]), std::bit_cast<uint64_t>(simd::shallowExp2(in[1][l])))
                << in[1][l];
        simd::shallowExp2N(many);
        for (int k = 0; k < 3; ++k)
        {
            simd::store(out, many[k]);
            for (int l = 0; l < 4; ++l)
                ASSERT_EQ(std::bit_cast<uint64_t>(out[l]), std::bit_cast<uint64_t>(simd::shallowExp2(in[k][l])))
                    << in[k][l];
        }
    }
}

// The short form for exponents within +-1/2 skips the reduction: it must give the full form's bits
// there, the ends and signed zeros included.
TEST(SimdMath, ShallowExp2NearZeroGivesTheFullFormsBits)
{
    using D = simd::Pack<double, 2, 2>;
    alignas(32) double in[2][4];
    alignas(32) double out[4];
    const double ends[] = {0.5, -0.5, 0.0, -0.0, std::nextafter(0.5, 0.0), std::nextafter(-0.5, 0.0), 1e-300, -5e-324};
    for (int round = 0; round < 20000; ++round)
    {
        D many[2];
        for (int k = 0; k < 2; ++k)
        {
            for (int l = 0; l < 4; ++l)
                in[k][l] = round == 0 ? ends[4 * k + l] : 0.5 * std::sin(round * 0.37 + l * 1.3 + k * 2.1);
            many[k] = simd::load<D>(in[k]);
        }
        simd::shallowExp2N<true>(many);
        for (int k = 0; k < 2; ++k)
        {
            simd::store(out, many[k]);
            for (int l = 0; l < 4; ++l)
                ASSERT_EQ(std::bit_cast<uint64_t>(out[l]), std::bit_cast<uint64_t>(simd::shallowExp2(in[k][l])))
                    << in[k][l];
        }
    }
}
