#include "ScalarHalfBand.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using VynTest::ScalarHalfBand2x;
using VynTest::ScalarHalfBand4x;

namespace
{

// Feeds a unit sine at `frequency` (a fraction of the output rate; above 0.5 it lies in the
// band the decimator must remove before it folds down) through a decimator with the given
// factor and returns the settled output level in dB relative to the input.
double levelDb(int factor, double frequency)
{
    ScalarHalfBand2x d2;
    ScalarHalfBand4x d4;
    const int settle = 4000;
    const int measure = 40000;
    double sumSquares = 0.0;
    float in[4];
    for (int n = 0; n < settle + measure; ++n)
    {
        for (int k = 0; k < factor; ++k)
            in[k] = static_cast<float>(
                std::sin((2.0 * std::numbers::pi) * frequency * (n + static_cast<double>(k) / factor)));
        const float y = factor == 2 ? d2.process(in[0], in[1]) : d4.process(in[0], in[1], in[2], in[3]);
        if (n >= settle)
            sumSquares += static_cast<double>(y) * y;
    }
    const double rms = std::sqrt(sumSquares / measure);
    return 20.0 * std::log10(rms / std::sqrt(0.5) + 1e-30);
}

} // namespace

TEST(HalfBandDecimator, DcPassesAtUnity)
{
    ScalarHalfBand2x d2;
    ScalarHalfBand4x d4;
    float y2 = 0.0f, y4 = 0.0f;
    for (int n = 0; n < 2000; ++n)
    {
        y2 = d2.process(1.0f, 1.0f);
        y4 = d4.process(-0.5f, -0.5f, -0.5f, -0.5f);
    }
    EXPECT_NEAR(y2, 1.0f, 1e-5f);
    EXPECT_NEAR(y4, -0.5f, 1e-5f);
}

// Frequencies as fractions of the output rate. The pass band is flat to well within 0.01 dB
// up to 0.48; from 0.52 up the 12-coefficient design removes at least 55 dB. The 4x
// decimator's first stage removes the band from 1.04 to 2, its second stage the band from
// 0.52 to 1, so the whole upper range never folds back.
TEST(HalfBandDecimator, PassBandFlatAndUpperBandRejected)
{
    struct Row
    {
        int factor;
        double frequency;
        double maxDb;
        double minDb;
    };
    const Row rows[] = {
        {2, 0.01, 0.01, -0.01},  {2, 0.2, 0.01, -0.01},   {2, 0.45, 0.01, -0.01},  {2, 0.48, 0.01, -0.01},
        {2, 0.523, -54.0, -200}, {2, 0.541, -54.0, -200}, {2, 0.6, -54.0, -200},   {2, 0.73, -54.0, -200},
        {2, 0.87, -54.0, -200},  {2, 0.97, -54.0, -200},  {4, 0.01, 0.01, -0.01},  {4, 0.3, 0.01, -0.01},
        {4, 0.48, 0.01, -0.01},  {4, 0.523, -54.0, -200}, {4, 0.61, -54.0, -200},  {4, 0.89, -54.0, -200},
        {4, 0.97, -54.0, -200},  {4, 1.03, -54.0, -200},  {4, 1.061, -54.0, -200}, {4, 1.37, -54.0, -200},
        {4, 1.73, -54.0, -200},  {4, 1.97, -54.0, -200},
    };
    for (const auto& r : rows)
    {
        const double db = levelDb(r.factor, r.frequency);
        EXPECT_LE(db, r.maxDb) << r.factor << "x at " << r.frequency;
        EXPECT_GE(db, r.minDb) << r.factor << "x at " << r.frequency;
    }
}

// The half-band split sits at a quarter of the input rate: there the two branches meet at
// half power.
TEST(HalfBandDecimator, HalfPowerAtBandEdge)
{
    EXPECT_NEAR(levelDb(2, 0.5 - 1e-4), -3.0, 0.3);
}

// An impulse dies away (the all-pass chains are stable), and a non-finite sample is dropped
// rather than left circulating in the states.
TEST(HalfBandDecimator, ImpulseDecaysAndNonFiniteInputIsDropped)
{
    ScalarHalfBand2x d2;
    ScalarHalfBand4x d4;
    d2.process(1.0f, 0.0f);
    d4.process(1.0f, 0.0f, 0.0f, 0.0f);
    float tail2 = 1.0f, tail4 = 1.0f;
    for (int n = 0; n < 400; ++n)
    {
        tail2 = d2.process(0.0f, 0.0f);
        tail4 = d4.process(0.0f, 0.0f, 0.0f, 0.0f);
    }
    EXPECT_LT(std::abs(tail2), 1e-6f);
    EXPECT_LT(std::abs(tail4), 1e-6f);

    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        ScalarHalfBand2x a;
        ScalarHalfBand4x b;
        bool allFinite = true;
        for (int n = 0; n < 100; ++n)
        {
            const float x = n == 10 ? bad : 0.3f;
            allFinite = allFinite && std::isfinite(a.process(x, 0.3f)) && std::isfinite(b.process(0.3f, x, 0.3f, 0.3f));
        }
        float y2 = 0.0f, y4 = 0.0f;
        for (int n = 0; n < 1000; ++n)
        {
            y2 = a.process(0.3f, 0.3f);
            y4 = b.process(0.3f, 0.3f, 0.3f, 0.3f);
        }
        EXPECT_TRUE(allFinite);
        EXPECT_NEAR(y2, 0.3f, 1e-5f);
        EXPECT_NEAR(y4, 0.3f, 1e-5f);
    }
}

TEST(HalfBandDecimator, ResetClearsHistory)
{
    ScalarHalfBand4x used;
    for (int n = 0; n < 50; ++n)
        used.process(0.9f, -0.2f, 0.4f, 0.1f);
    used.reset();
    ScalarHalfBand4x fresh;
    for (int n = 0; n < 50; ++n)
    {
        const float x = std::sin(0.3f * static_cast<float>(n));
        ASSERT_EQ(used.process(x, -x, 0.5f * x, 0.0f), fresh.process(x, -x, 0.5f * x, 0.0f));
    }
}

TEST(HalfBandDecimator, DoesNotAllocate)
{
    ScalarHalfBand2x d2;
    ScalarHalfBand4x d4;
    float sink = 0.0f;
    orvelin::test::ScopedAllocationGuard guard;
    for (int n = 0; n < 10000; ++n)
        sink += d2.process(0.1f, 0.2f) + d4.process(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_TRUE(std::isfinite(sink));
}
