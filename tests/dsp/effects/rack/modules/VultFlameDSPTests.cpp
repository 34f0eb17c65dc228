#include "dsp/effects/rack/modules/VultFlameDSP.h"

#include "../RackHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
using orvelin::test::windowRms;
constexpr double rate = 48000.0;

// Amplitude of the component at `hz` over a whole number of its cycles.
float toneLevel(const std::vector<float>& x, size_t from, size_t n, double hz)
{
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < from + n; ++i)
    {
        const double phase = 2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate;
        s += x[i] * std::sin(phase);
        c += x[i] * std::cos(phase);
    }
    return static_cast<float>(2.0 * std::sqrt(s * s + c * c) / static_cast<double>(n));
}

} // namespace

// A tail that fades below the envelope's floor ends in exact zeros, at any MIX and BIAS, and the
// module is then as fresh: the next note comes out as from a new instance.
TEST(VultFlameDSP, SilenceAfterADecayedTailIsExactlyZero)
{
    for (const float bias : {0.0f, 5.0f, 10.0f})
        for (const float mix : {10.0f, 3.0f})
        {
            RackHarness h;
            h.setSlot(0, FX_FLAME, {8, 6, bias, 5, mix});
            h.run(orvelin::test::whiteNoise(4800, 1));
            h.run(orvelin::test::whiteNoise(2 * 48000, 2, 1e-8f)); // a faint tail: the envelope falls under 1e-6
            const auto out = h.run(std::vector<float>(480, 0.0f));
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(out.left[i] == 0.0f && out.right[i] == 0.0f) << bias << " " << mix << " " << i;

            const auto note = orvelin::test::sineWave(960, 440.0, rate, 0.5f);
            RackHarness fresh;
            fresh.setSlot(0, FX_FLAME, {8, 6, bias, 5, mix});
            EXPECT_EQ(h.run(note).left, fresh.run(note).left) << bias << " " << mix;
        }
}

// DRIVE adds odd harmonics; BIAS off centre tilts the curve and adds even ones, which a centred
// bias leaves out entirely.
TEST(VultFlameDSP, DriveAndBiasShapeTheHarmonics)
{
    struct Case
    {
        float drive, bias;
        float secondMin, secondMax, thirdMin, thirdMax; // relative to the fundamental
    };
    const Case cases[] = {
        {0, 5, 0.0f, 1e-3f, 0.0f, 0.03f},    // gentle and symmetric
        {10, 5, 0.0f, 1e-3f, 0.25f, 1.0f},   // driven hard, still symmetric
        {0, 10, 0.015f, 1.0f, 0.0f, 0.03f},  // biased: even harmonics
        {0, 0, 0.015f, 1.0f, 0.0f, 0.03f},   // ... either way
        {3, 7.5f, 0.015f, 1.0f, 0.2f, 1.0f}, // both
    };
    const auto in = orvelin::test::sineWave(48000, 200.0, rate, 0.3f);
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(0, FX_FLAME, {c.drive, 0, c.bias, 10, 10});
        const auto out = h.run(in).left;
        const size_t from = 24000, n = 24000; // 100 whole cycles after the envelope settles
        const float fundamental = toneLevel(out, from, n, 200.0);
        const float second = toneLevel(out, from, n, 400.0) / fundamental;
        const float third = toneLevel(out, from, n, 600.0) / fundamental;
        EXPECT_GE(second, c.secondMin) << c.drive << " " << c.bias;
        EXPECT_LE(second, c.secondMax) << c.drive << " " << c.bias;
        EXPECT_GE(third, c.thirdMin) << c.drive << " " << c.bias;
        EXPECT_LE(third, c.thirdMax) << c.drive << " " << c.bias;
    }
}

// HEAT lets the stage sag under a sustained level; TONE 0 keeps only the low-passed output.
TEST(VultFlameDSP, HeatSagsAndToneDarkens)
{
    const auto in = orvelin::test::sineWave(48000, 200.0, rate, 0.3f);
    auto render = [&](float heat, float tone, const std::vector<float>& x)
    {
        RackHarness h;
        h.setSlot(0, FX_FLAME, {0, heat, 5, tone, 10});
        return h.run(x).left;
    };
    EXPECT_LT(windowRms(render(10, 10, in), 24000, 48000), 0.9f * windowRms(render(0, 10, in), 24000, 48000));

    const auto high = orvelin::test::sineWave(48000, 6000.0, rate, 0.2f);
    EXPECT_LT(windowRms(render(0, 0, high), 24000, 48000), 0.5f * windowRms(render(0, 10, high), 24000, 48000));
}
