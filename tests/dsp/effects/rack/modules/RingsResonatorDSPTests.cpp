#include "dsp/effects/rack/modules/RingsResonatorDSP.h"

#include "../RackHarness.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
// Frequency of the strongest bin between lo and hi Hz.
double peakHz(const std::vector<double>& power, double binHz, double lo, double hi)
{
    size_t best = static_cast<size_t>(lo / binHz);
    for (size_t k = best; k <= static_cast<size_t>(hi / binHz) && k < power.size(); ++k)
        if (power[k] > power[best])
            best = k;
    return static_cast<double>(best) * binHz;
}
} // namespace

// The stretch knob takes the modes from the harmonic 1, 2, 3, 4 to 1, 3.8, 10.2, 20.2 times the
// first mode (720 Hz at the highest tuning). Modes 1 and 3 ring on the left, 2 and 4 on the right.
TEST(RingsResonatorDSP, ModeRatiosAtTheStretchEnds)
{
    struct Case
    {
        float stretchKnob;
        double ratios[4];
    };
    const double rate = 44100.0;
    const double f0 = 720.0;
    const size_t n = 1 << 16;
    for (const Case c : {Case {0.0f, {1, 2, 3, 4}}, Case {10.0f, {1, 3.8, 10.2, 20.2}}})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_RINGS, {10, 10, c.stretchKnob, 1.5f, 10});
        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        const auto out = h.run(impulse);
        const auto left = orvelin::test::windowedPowerSpectrum(out.left);
        const auto right = orvelin::test::windowedPowerSpectrum(out.right);
        const double binHz = rate / static_cast<double>(n);
        for (int m = 0; m < 4; ++m)
        {
            const double expected = f0 * c.ratios[m];
            const auto& power = m % 2 == 0 ? left : right;
            EXPECT_NEAR(peakHz(power, binHz, 0.8 * expected, 1.2 * expected), expected, 0.01 * expected + binHz)
                << "stretch " << c.stretchKnob << " mode " << m + 1;
        }
    }
}

// However loud the input, each mode's state stays within +-4.
TEST(RingsResonatorDSP, ModeStatesStayWithinFour)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_RINGS, {3, 10, 0, 5, 10});
    const auto out = h.run(orvelin::test::sineWave(48000, 91.0, 48000.0, 50.0f));
    const auto& rings = h->modules.instance<FX_RINGS>(0);
    for (const auto& mode : rings.modeState)
    {
        EXPECT_LE(std::abs(mode[0]), 4.0f);
        EXPECT_LE(std::abs(mode[1]), 4.0f);
    }
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_LE(std::abs(out.left[i]), 8.0f) << i;
}
