#include "dsp/voices/osc/Wavefolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using VynDSP::WarpMode;
using VynDSP::Wavefolder;

namespace
{

constexpr double kPi = 3.14159265358979323846;

// The fold curve family written out directly (double precision), independent of the tables.
double foldCurve(double a, double x)
{
    const double b = x * (4.5 * a + 1.0);
    const double c = 1.6 * std::tanh(0.75 * b) - std::tanh(1.5 * b);
    return 1.02 *
           std::tanh(1.08 * (0.85 * a * std::sin((1.4 * a + 1.1) * c) + c * (1.0 - 0.45 * a)) / (0.35 * a + 1.0));
}

// The curve the folder uses at a warp amount: neighbouring curves blended, inputs beyond
// +-2.5 held at the end values.
double blendedCurve(float amount, double x)
{
    const double position = 20.0 * std::min(amount / 10.0, 1.0);
    const int r = std::min(static_cast<int>(position), 19);
    const double w = position - r;
    x = std::clamp(x, -2.5, 2.5);
    return (1.0 - w) * foldCurve(r / 20.0, x) + w * foldCurve((r + 1) / 20.0, x);
}

// Mean of the blended curve over [x0, x1] by Simpson's rule: what first-order antiderivative
// anti-aliasing should return for a step from x0 to x1.
double segmentMean(float amount, double x0, double x1)
{
    const int n = 20000;
    const double h = (x1 - x0) / n;
    double sum = blendedCurve(amount, x0) + blendedCurve(amount, x1);
    for (int i = 1; i < n; ++i)
        sum += blendedCurve(amount, x0 + i * h) * (i % 2 ? 4.0 : 2.0);
    return sum * h / 3.0 / (x1 - x0);
}

float step(Wavefolder& f, float from, float to, float amount, WarpMode mode = WarpMode::Fold)
{
    f.lastInput = from;
    return f.process(to, amount, mode);
}

// Amplitude of harmonic h of a folded sine with a whole number of cycles in the window.
double harmonic(const std::vector<float>& y, int cycles, int h)
{
    double re = 0.0, im = 0.0;
    const double n = static_cast<double>(y.size());
    for (size_t i = 0; i < y.size(); ++i)
    {
        const double ph = 2.0 * kPi * h * cycles * static_cast<double>(i) / n;
        re += y[i] * std::cos(ph);
        im += y[i] * std::sin(ph);
    }
    return 2.0 * std::sqrt(re * re + im * im) / n;
}

} // namespace

TEST(Wavefolder, BelowThresholdPassesInputUnchanged)
{
    const float inputs[] = {-40.0f, -2.7f, -0.3f, 0.0f, 0.01f, 1.0f, 3.5f};
    const float amounts[] = {0.0f, 0.0099f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
    for (int mode = 0; mode < 4; ++mode)
    {
        Wavefolder f;
        for (float amount : amounts)
            for (float x : inputs)
                EXPECT_EQ(f.process(x, amount, static_cast<WarpMode>(mode)), x)
                    << "mode " << mode << " amount " << amount;
    }
}

// Beyond +-2.5 the fold holds the curve's end value, whether the input keeps moving (the
// antiderivative continues as a straight line) or repeats (direct read).
TEST(Wavefolder, FoldHoldsEndValuesBeyondRange)
{
    const float amounts[] = {0.5f, 3.7f, 5.0f, 9.99f, 10.0f, 25.0f};
    const std::pair<float, float> steps[] = {{2.6f, 3.0f}, {3.0f, 3.0f}, {2.51f, 60.0f}, {80.0f, 2.7f}};
    for (float amount : amounts)
    {
        const double top = blendedCurve(amount, 2.5);
        ASSERT_GT(std::abs(top), 0.4) << amount;
        for (const auto& [from, to] : steps)
        {
            Wavefolder f;
            EXPECT_NEAR(step(f, from, to, amount), top, 1e-5) << amount << ": " << from << " -> " << to;
            EXPECT_NEAR(step(f, -from, -to, amount), -top, 1e-5) << amount << ": " << -from << " -> " << -to;
        }
    }
    // At full amount that is curve 20 alone.
    Wavefolder f;
    EXPECT_NEAR(step(f, 4.0f, 4.0f, 10.0f), foldCurve(1.0, 2.5), 1e-5);
}

// Successive inputs step across a segment; the result is the mean of the curve over it,
// computed here independently by numerical integration of the curve formula. Segments
// include ones crossing zero, crossing the table ends and the tiny ones that fall back to
// the direct read.
TEST(Wavefolder, FoldReturnsCurveMeanOverEachStep)
{
    struct Row
    {
        float amount;
        float from;
        float to;
    };
    const Row rows[] = {
        {10.0f, -0.4f, 0.9f},  {6.3f, 0.2f, 0.25f},    {6.3f, 0.25f, 0.2f},  {1.0f, -2.0f, 2.0f},
        {4.45f, 2.0f, 4.0f},   {8.0f, -3.0f, -1.5f},   {0.02f, 0.5f, 0.75f}, {2.5f, 0.1f, 0.10003f},
        {7.77f, -1.2f, -1.2f}, {3.3f, 0.333f, 0.333f},
    };
    for (const auto& r : rows)
    {
        Wavefolder f;
        const double expected = r.from == r.to ? blendedCurve(r.amount, r.from) : segmentMean(r.amount, r.from, r.to);
        EXPECT_NEAR(step(f, r.from, r.to, r.amount), expected, 2e-4) << r.amount << ": " << r.from << " -> " << r.to;
    }

    // Just above and just below the step size that switches to the direct read, the two
    // paths agree.
    Wavefolder a, b;
    EXPECT_NEAR(step(a, 0.3f, 0.3f + 2e-5f, 6.0f), step(b, 0.3f, 0.3f + 5e-6f, 6.0f), 1e-3);
}

// Fold and phase distortion are odd shapes and add only odd harmonics to a sine; the
// asymmetric mode bends the half-waves differently and adds even ones.
TEST(Wavefolder, HarmonicSymmetryByMode)
{
    const int length = 4096;
    const int cycles = 16;
    struct Row
    {
        WarpMode mode;
        bool evenHarmonics;
    };
    const Row rows[] = {{WarpMode::Fold, false}, {WarpMode::PhaseDistortion, false}, {WarpMode::Asymmetric, true}};
    for (float amount : {2.0f, 6.0f, 10.0f})
    {
        for (const auto& r : rows)
        {
            Wavefolder f;
            std::vector<float> y(length);
            for (int pass = 0; pass < 2; ++pass) // the first pass only primes lastInput
                for (int i = 0; i < length; ++i)
                    y[static_cast<size_t>(i)] =
                        f.process(0.9f * static_cast<float>(std::sin(2.0 * kPi * cycles * i / length)), amount, r.mode);
            const double fundamental = harmonic(y, cycles, 1);
            const double even = std::max(harmonic(y, cycles, 2), harmonic(y, cycles, 4));
            const double odd = harmonic(y, cycles, 3);
            ASSERT_GT(fundamental + odd, 0.01);
            if (r.evenHarmonics)
                EXPECT_GT(even / fundamental, 0.01) << static_cast<int>(r.mode) << " amount " << amount;
            else
                EXPECT_LT(even / fundamental, 1e-4) << static_cast<int>(r.mode) << " amount " << amount;
        }
    }
}

// The point of the antiderivative method: a fast folded sine aliases far less than reading
// the curve at each sample. The sine has a whole, prime number of cycles in the window, so
// everything outside its true harmonics is aliasing.
TEST(Wavefolder, FoldAliasesLessThanDirectCurveRead)
{
    const int length = 8192;
    auto aliasToHarmonicsDb = [&](const std::vector<float>& y, int cycles)
    {
        double total = 0.0;
        for (float v : y)
            total += static_cast<double>(v) * v;
        total /= length;
        double harmonics = 0.0;
        for (int h = 0; h * cycles < length / 2; ++h)
        {
            const double a = harmonic(y, cycles, h);
            harmonics += h == 0 ? a * a / 4.0 : a * a / 2.0;
        }
        return 10.0 * std::log10((total - harmonics) / harmonics);
    };

    const std::pair<int, float> rows[] = {{331, 10.0f}, {631, 6.0f}, {631, 10.0f}, {1031, 6.0f}};
    for (const auto& [cycles, amount] : rows)
    {
        std::vector<float> smoothed(length), direct(length);
        Wavefolder a, b;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < length; ++i)
            {
                const float x = 1.5f * static_cast<float>(std::sin(2.0 * kPi * cycles * i / length));
                smoothed[static_cast<size_t>(i)] = a.process(x, amount, WarpMode::Fold);
                b.lastInput = x; // a zero-length step reads the curve itself
                direct[static_cast<size_t>(i)] = b.process(x, amount, WarpMode::Fold);
            }
        EXPECT_LT(aliasToHarmonicsDb(smoothed, cycles), aliasToHarmonicsDb(direct, cycles) - 6.0)
            << cycles << " cycles, amount " << amount;
    }
}

// The other modes stay within the tanh's range for any input; a non-finite input is taken
// as silence and cannot poison the next step.
TEST(Wavefolder, OutputsBoundedAndNonFiniteInputIsSilence)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        Wavefolder f;
        for (float amount : {0.5f, 5.0f, 10.0f, 1000.0f})
            for (float x = -50.0f; x <= 50.0f; x += 0.37f)
            {
                const float y = f.process(x, amount, static_cast<WarpMode>(mode));
                ASSERT_TRUE(std::isfinite(y));
                ASSERT_LE(std::abs(y), 1.02f) << mode << " " << amount << " " << x;
            }

        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        {
            Wavefolder a, b;
            a.lastInput = b.lastInput = 0.7f;
            EXPECT_EQ(a.process(bad, 6.0f, static_cast<WarpMode>(mode)),
                      b.process(0.0f, 6.0f, static_cast<WarpMode>(mode)));
            EXPECT_EQ(a.process(0.4f, 6.0f, static_cast<WarpMode>(mode)),
                      b.process(0.4f, 6.0f, static_cast<WarpMode>(mode)));
        }
    }
}

TEST(Wavefolder, UnknownModesBehaveAsFold)
{
    for (int mode : {-1, 3, 17})
    {
        Wavefolder a, b;
        for (float x = -3.0f; x <= 3.0f; x += 0.013f)
            ASSERT_EQ(a.process(x, 7.5f, static_cast<WarpMode>(mode)), b.process(x, 7.5f, WarpMode::Fold)) << mode;
    }
}

// The tables are built once per process whichever thread asks first, and folding afterwards
// never allocates.
TEST(Wavefolder, TablesSharedAcrossThreadsAndFoldDoesNotAllocate)
{
    std::vector<const Wavefolder::Tables*> seen(8, nullptr);
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = &Wavefolder::tables(); });
        for (auto& t : threads)
            t.join();
    }
    for (const auto* t : seen)
        EXPECT_EQ(t, &Wavefolder::tables());
    EXPECT_EQ(Wavefolder::tables().curves.size(),
              static_cast<size_t>(Wavefolder::numCurves * Wavefolder::pointsPerCurve));

    Wavefolder f;
    float sink = 0.0f;
    orvelin::test::ScopedAllocationGuard guard;
    for (int i = 0; i < 10000; ++i)
        sink += f.process(std::sin(0.01f * static_cast<float>(i)) * 3.0f, static_cast<float>(i % 100) * 0.1f,
                          static_cast<WarpMode>(i % 3));
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_TRUE(std::isfinite(sink));
}
