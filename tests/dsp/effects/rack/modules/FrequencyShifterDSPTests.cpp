#include "dsp/effects/rack/modules/FrequencyShifterDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
// Amplitude of the component at `hz` over a whole number of its cycles (Goertzel-style sum).
double toneAmplitude(const std::vector<float>& x, size_t from, size_t n, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate;
        re += x[from + i] * std::cos(w);
        im += x[from + i] * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

double db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// SCALE at which the largest shift is 100 Hz.
const float scaleFor100Hz = static_cast<float>(10.0 * std::log(10.0) / std::log(200.0));
} // namespace

TEST(FrequencyShifterDSP, ShiftKnobsGiveTheShiftInHertz)
{
    EXPECT_FLOAT_EQ(FrequencyShifterDSP::shiftHz(5.0f, 7.0f), 0.0f);
    EXPECT_FLOAT_EQ(FrequencyShifterDSP::shiftHz(10.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(FrequencyShifterDSP::shiftHz(0.0f, 10.0f), -2000.0f);
    EXPECT_NEAR(FrequencyShifterDSP::shiftHz(10.0f, scaleFor100Hz), 100.0f, 1e-3f);
}

// The pair holds its quadrature over the audio band, so a shift moves a tone to one side only:
// the wanted sideband stands at least 30 dB above the other. DRY/WET 10 picks the lower
// sideband of the same carrier.
TEST(FrequencyShifterDSP, ShiftsAToneToOneSidebandOnly)
{
    struct Case
    {
        double tone;
        float shift, dryWet;
        double wanted, unwanted;
    };
    const Case cases[] = {
        {1000.0, 10.0f, 0.0f, 1100.0, 900.0},  {1000.0, 0.0f, 0.0f, 900.0, 1100.0},
        {1000.0, 10.0f, 10.0f, 900.0, 1100.0}, {200.0, 10.0f, 0.0f, 300.0, 100.0},
        {5000.0, 10.0f, 0.0f, 5100.0, 4900.0}, {12000.0, 10.0f, 0.0f, 12100.0, 11900.0},
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        RackHarness h(rate);
        h.setSlot(0, FX_BODE, {c.shift, scaleFor100Hz, 0, c.dryWet, 10});
        const auto out = h.run(orvelin::test::sineWave(24000, c.tone, rate, 0.5f)).left;
        const double wanted = toneAmplitude(out, 4800, 19200, c.wanted, rate);
        const double unwanted = toneAmplitude(out, 4800, 19200, c.unwanted, rate);
        EXPECT_NEAR(wanted, 0.5, 0.01) << c.tone << " shift " << c.shift;
        EXPECT_GT(db(wanted / unwanted), 30.0) << c.tone << " shift " << c.shift << " dry/wet " << c.dryWet;
    }
}

// At the centre setting the carrier stands still at phase 0 and the module is chain A alone:
// an allpass, so a tone keeps its frequency and level.
TEST(FrequencyShifterDSP, CentreSettingHoldsTheCarrierStill)
{
    const double rate = 48000.0;
    RackHarness h(rate);
    h.setSlot(0, FX_BODE, {5, 10, 0, 3, 10});
    const auto out = h.run(orvelin::test::sineWave(24000, 1000.0, rate, 0.5f)).left;
    EXPECT_EQ(h.rack->modules.instance<FX_BODE>(0).carrierPhase, 0.0);
    EXPECT_NEAR(toneAmplitude(out, 4800, 19200, 1000.0, rate), 0.5, 1e-3);
    EXPECT_LT(toneAmplitude(out, 4800, 19200, 900.0, rate), 1e-3);
}

// The phase stays within one turn either way for the largest shifts at any rate.
TEST(FrequencyShifterDSP, CarrierPhaseStaysWithinOneTurn)
{
    for (const double rate : {44100.0, 384000.0})
        for (const float shift : {0.0f, 10.0f})
        {
            RackHarness h(rate);
            h.setSlot(0, FX_BODE, {shift, 10, 5, 5, 10});
            const auto& module = h.rack->modules.instance<FX_BODE>(0);
            double widest = 0.0;
            for (int block = 0; block < 50; ++block)
            {
                h.run(orvelin::test::whiteNoise(97, static_cast<unsigned>(block), 0.5f));
                widest = std::max(widest, std::abs(module.carrierPhase));
            }
            EXPECT_LE(widest, 6.283185307179586) << rate << " " << shift;
            EXPECT_GT(widest, 1.0) << rate << " " << shift;
        }
}
