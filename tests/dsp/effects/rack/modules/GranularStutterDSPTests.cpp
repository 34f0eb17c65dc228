#include "dsp/effects/rack/modules/GranularStutterDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
// Normalised correlation of x with itself `lag` samples later, over [from, from + count).
double correlation(const std::vector<float>& x, size_t from, size_t count, size_t lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = from; i < from + count; ++i)
    {
        xy += static_cast<double>(x[i]) * x[i + lag];
        xx += static_cast<double>(x[i]) * x[i];
        yy += static_cast<double>(x[i + lag]) * x[i + lag];
    }
    return xy / std::sqrt(xx * yy + 1.0e-30);
}
} // namespace

// A slice of (20 + 43 RATE) ms of the input is captured and played again and again before the
// next is taken, BURST setting how many times: noise through it repeats itself one slice later,
// the more often the higher BURST, and not at any other spacing. JITTER 0 keeps every slice the
// same length; PITCH DROP 5 plays at the input's speed.
TEST(GranularStutterDSP, RepeatsACapturedSliceOfTheSetLength)
{
    const double rate = 48000.0;
    const auto noise = orvelin::test::whiteNoise(static_cast<size_t>(3.0 * rate), 5u, 0.5f);
    struct Case
    {
        float rateKnob, burst;
        double minCorrelation, maxCorrelation;
    };
    // BURST 0 takes a new slice every time (each plays once, just the input delayed); BURST 2
    // plays each slice four times, BURST 10 sixteen times.
    for (const Case c :
         {Case {0, 0, -0.1, 0.1}, Case {0, 2, 0.6, 0.9}, Case {0, 10, 0.85, 1.0}, Case {4, 10, 0.85, 1.0}})
    {
        RackHarness h(rate);
        h.setSlot(0, FX_STUTTER, {c.rateKnob, c.burst, 0, 5, 10});
        const auto out = h.run(noise).left;
        const auto slice = static_cast<size_t>((20.0 + 43.0 * c.rateKnob) * rate / 1000.0);
        const size_t from = static_cast<size_t>(1.0 * rate);
        const size_t count = static_cast<size_t>(1.5 * rate);
        const double atSlice = correlation(out, from, count, slice);
        EXPECT_GE(atSlice, c.minCorrelation) << c.rateKnob << "/" << c.burst;
        EXPECT_LE(atSlice, c.maxCorrelation) << c.rateKnob << "/" << c.burst;
        for (const double other : {0.5, 1.37, 2.5})
            EXPECT_LT(std::abs(correlation(out, from, count, static_cast<size_t>(other * slice))), 0.15)
                << c.rateKnob << "/" << c.burst << " at " << other << " slices";
    }
}
