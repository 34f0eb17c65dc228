/*
 * Checks the tape module through the rack harness, both by its output and by the state it exposes:
 * meter, tone filter and flutter phase. The tests cover the bypass at tiny mixes, the harmonics
 * measured from a power spectrum, the output limit, the idle state after silence and the drive
 * meter. Several hold a reference to the live module across runs, so the order of runs and of
 * copied values matters.
 */
#include "dsp/effects/rack/modules/TapeDriveDSP.h"

#include "../RackHarness.h"
#include "Spectrum.h"
#include "dsp/core/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
// Level of the partial at `hz` relative to the one at `fundamental`, in decibels.
double partialDb(const std::vector<float>& x, double hz, double fundamental, double rate)
{
    const auto power = orvelin::test::windowedPowerSpectrum(x);
    auto bin = [&](double f)
    {
        // Nearest bin to the frequency: 750 Hz in 8192 samples at 48 kHz is bin 128. It must be at
        // least 2, or the unsigned k - 2 below wraps around.
        const auto k = static_cast<size_t>(std::lround(f * static_cast<double>(x.size()) / rate));
        double p = 0.0;
        // Five bins are summed because the window spreads a partial over its neighbours.
        for (size_t j = k - 2; j <= k + 2; ++j)
            p += power[j];
        return p;
    };
    // The tiny addend keeps the logarithm finite when the partial has no power, giving -300 dB.
    return 10.0 * std::log10(bin(hz) / bin(fundamental) + 1e-30);
}
} // namespace

TEST(TapeDriveDSP, TinyMixLeavesEverythingAsItWas)
{
    RackHarness h;
    h.setSlot(0, FX_CHOW, {8, 5, 5, 10, 10});
    h.run(orvelin::test::whiteNoise(4800, 6, 0.5f));
    auto& tape = h.rack->modules.instance<FX_CHOW>(0);
    // The meter must first show a signal, or the zero readings below would prove nothing.
    ASSERT_GT(tape.meterReading(), 0.1f);
    // Copied by value, since tape refers to the running module and would show later changes.
    const float toneL = tape.toneL;
    const double phase = tape.flutterPhase;

    const auto noise = orvelin::test::whiteNoise(480, 7, 0.5f);
    for (const float mix : {0.0f, 0.005f, 0.0099f})
    {
        h.setKnobs(0, {8, 5, 5, 10, mix});
        EXPECT_EQ(h.run(noise).left, noise) << mix;
        EXPECT_EQ(tape.meterReading(), 0.0f);
        EXPECT_EQ(tape.toneL, toneL);
        EXPECT_EQ(tape.flutterPhase, phase);
    }
    h.setKnobs(0, {8, 5, 5, 10, 0.011f});
    EXPECT_NE(h.run(noise).left, noise);
}

// The shaper is odd without bias; the bias brings in the even harmonics.
TEST(TapeDriveDSP, BiasAddsEvenHarmonics)
{
    const double rate = 48000.0;
    const double f0 = 375.0; // on a bin of the 8192-point transform
    const auto in = orvelin::test::sineWave(16384, f0, rate, 0.5f);
    for (const float sat : {0.0f, 10.0f})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_CHOW, {6, sat, 10, 0, 10});
        const auto out = h.run(in).left;
        // The last 8192 samples leave out the start-up and hold exactly 64 cycles of 375 Hz.
        const std::vector<float> tail(out.end() - 8192, out.end());
        const double second = partialDb(tail, 2.0 * f0, f0, rate);
        const double third = partialDb(tail, 3.0 * f0, f0, rate);
        EXPECT_GT(third, -40.0) << sat; // driven: odd harmonics either way
        if (sat == 0.0f)
            EXPECT_LT(second, -90.0);
        else
            EXPECT_GT(second, -40.0);
    }
}

TEST(TapeDriveDSP, OutputStaysWithinTheShapersReachAndSilenceIsExact)
{
    RackHarness h;
    h.setSlot(0, FX_CHOW, {10, 10, 10, 10, 10});
    // Two shaper values add up here, so the limit lies a little above 1.
    const float reach = fastTanh(1.4375f) + fastTanh(0.1725f);
    const auto out = h.run(orvelin::test::whiteNoise(48000, 8, 8.0f));
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_LE(std::abs(out.left[i]), reach + 1e-6f) << i;
        ASSERT_LE(std::abs(out.right[i]), reach + 1e-6f) << i;
    }

    auto& tape = h.rack->modules.instance<FX_CHOW>(0);
    const auto quiet = h.run(orvelin::test::constant(4800, 0.0f));
    EXPECT_EQ(quiet.left.back(), 0.0f);
    EXPECT_EQ(quiet.right.back(), 0.0f);
    EXPECT_EQ(tape.meterReading(), 0.0f);
    // Taken only after the first silent run has brought the meter to zero.
    const double phase = tape.flutterPhase;
    h.run(orvelin::test::constant(480, 0.0f));
    EXPECT_EQ(tape.flutterPhase, phase); // the flutter waits while the tape is silent

    // A channel too small to reach the shaper gives no bias offset at all, while the other
    // channel keeps the tape running.
    RackHarness small;
    small.setSlot(0, FX_CHOW, {0, 10, 5, 0, 10});
    const auto split = small.run({orvelin::test::constant(480, 5e-10f), orvelin::test::constant(480, 0.5f)});
    EXPECT_EQ(split.left.back(), 0.0f);
    EXPECT_GT(split.right.back(), 0.1f);
}

TEST(TapeDriveDSP, DriveMeterRisesWithDrive)
{
    // Below zero, so that even a zero level passes the first comparison.
    float previous = -1.0f;
    for (const float drive : {0.0f, 3.0f, 6.0f, 10.0f})
    {
        RackHarness h;
        h.setSlot(0, FX_CHOW, {drive, 0, 5, 0, 10});
        h.run(orvelin::test::sineWave(9600, 220.0, 48000.0, 0.3f));
        const float level = h->getDriveLevel();
        EXPECT_GT(level, previous) << drive;
        EXPECT_LT(level, 1.0f);
        previous = level;
    }
}
