#include "dsp/core/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using VynDSP::accurateLog1p;
using VynDSP::fastExp;
using VynDSP::fastExpNonPositive;

namespace
{

// The float `steps` floats above `x` (x >= 0 and finite): non-negative floats are ordered as their
// bit patterns, so this is `steps` calls of std::nextafter towards infinity at the cost of one.
float stepUp(float x, int steps)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits += static_cast<uint32_t>(steps);
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

double relativeError(float approx, float exact)
{
    return std::abs(static_cast<double>(approx) - static_cast<double>(exact)) / std::abs(static_cast<double>(exact));
}

} // namespace

// The saturators' antiderivatives divide a difference of two log1p values by a small input step,
// so their log1p has to be as good as the library's: within one float step everywhere on the
// range they use (0..3, checked at every 97th float), and equal to it in nearly every case.
TEST(DspMath, AccurateLog1pMatchesTheLibraryToOneUlp)
{
    int64_t tested = 0;
    int64_t differing = 0;
    double worst = 0.0;
    for (float y = 0.0f; y <= 3.0f;)
    {
        const float approx = accurateLog1p(y);
        const float exact = std::log1p(y);
        ++tested;
        if (approx != exact)
        {
            ++differing;
            worst = std::max(worst, relativeError(approx, exact));
        }
        y = stepUp(y, 97);
    }
    EXPECT_LE(worst, 1.2e-7);
    EXPECT_LT(static_cast<double>(differing) / static_cast<double>(tested), 0.01);
}

TEST(DspMath, AccurateLog1pOutsideTheSaturatorRange)
{
    const float cases[] = {-0.999f, -0.5f, -1e-3f, -1e-6f, -1e-30f, 1e-30f, 3.0001f, 17.0f, 1e6f, 3e38f};
    for (float y : cases)
        EXPECT_LE(relativeError(accurateLog1p(y), std::log1p(y)), 1.2e-7) << y;
    EXPECT_EQ(accurateLog1p(0.0f), 0.0f);
    EXPECT_EQ(accurateLog1p(-1.0f), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(accurateLog1p(-2.0f)));
    EXPECT_TRUE(std::isnan(accurateLog1p(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(accurateLog1p(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

TEST(DspMath, FastExpMatchesTheLibraryToOneUlp)
{
    double worst = 0.0;
    for (float x = -87.0f; x <= 88.0f; x += 0.00731f)
        worst = std::max(worst, relativeError(fastExp(x), std::exp(x)));
    EXPECT_LE(worst, 1.2e-7);
    EXPECT_EQ(fastExp(0.0f), 1.0f);
    EXPECT_EQ(fastExp(-100.0f), 0.0f);
    EXPECT_EQ(fastExp(100.0f), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(fastExp(std::numeric_limits<float>::quiet_NaN())));
}

// On -87..0 the branch-free form is fastExp exactly; below it (and for NaN) it stays a tiny
// positive number rather than misbehaving, so 1 - c e^x is exactly 1 there, as with expf.
TEST(DspMath, FastExpNonPositiveEqualsFastExpOnItsRange)
{
    for (float x = -87.0f; x <= 0.0f; x += 0.00517f)
        ASSERT_EQ(fastExpNonPositive(x), fastExp(x)) << x;
    for (float x : {-87.5f, -1000.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        const float e = fastExpNonPositive(x);
        EXPECT_TRUE(e >= 0.0f && e < 1e-37f) << x;
        EXPECT_EQ(1.0f - 0.5f * e, 1.0f);
    }
    EXPECT_EQ(fastExpNonPositive(0.5f), 1.0f);
}
