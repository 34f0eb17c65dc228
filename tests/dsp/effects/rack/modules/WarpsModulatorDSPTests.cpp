#include "dsp/effects/rack/modules/WarpsModulatorDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

// Each boundary belongs to the algorithm above it.
TEST(WarpsModulatorDSP, AlgoKnobThresholds)
{
    const std::pair<float, int> cases[] = {{0.0f, 0},  {2.49f, 0}, {2.5f, 1},  {4.99f, 1}, {5.0f, 2},
                                           {7.49f, 2}, {7.5f, 3},  {10.0f, 3}, {-1.0f, 0}, {12.0f, 3}};
    for (const auto& [algo, expected] : cases)
        EXPECT_EQ(WarpsModulatorDSP::algorithmFor(algo), expected) << algo;
}

// The first output sample of each algorithm from a fresh start, with the carrier one step in.
// Chebyshev shaping starts its DC blocker on the first value, so only the third-order term is
// heard at first.
TEST(WarpsModulatorDSP, FirstOutputOfEachAlgorithm)
{
    const double rate = 48000.0;
    const float l = 0.5f, r = 0.25f;
    const float drive = 1.0f + 7.0f * 0.2f;                               // DRIVE 2
    const float t = 0.4f;                                                 // TIMBRE 4
    const double phase = (40.0 + 600.0 * 0.5) * 6.283185307179586 / rate; // FREQ 5
    const float s = std::sin(static_cast<float>(phase));
    const float c = std::cos(static_cast<float>(phase));
    const float k = 1.0f + 4.0f * t;
    auto cheb = [&](float x)
    {
        const float a = fastTanh(drive * x);
        return (1.0f - t) * (4.0f * a * a * a - 3.0f * a);
    };
    struct Case
    {
        float algo, left, right;
    };
    const Case cases[] = {
        {0.0f, drive * l * s, drive * r * s},
        {2.5f, std::sin(k * l) + 0.35f * std::sin(2.0f * k * l), std::sin(k * r) + 0.35f * std::sin(2.0f * k * r)},
        {5.0f, drive * (l * s + t * r * c), drive * (r * c - t * l * s)},
        {7.5f, cheb(l), cheb(r)},
        {10.0f, cheb(l), cheb(r)},
    };
    for (const auto& cs : cases)
    {
        RackHarness h(rate);
        h.setSlot(0, FX_WARPS, {2, cs.algo, 5, 4, 10});
        const auto out = h.run(orvelin::test::StereoBuffer({l}, {r}));
        EXPECT_NEAR(out.left[0], cs.left, 1e-5f) << cs.algo;
        EXPECT_NEAR(out.right[0], cs.right, 1e-5f) << cs.algo;
    }
}

// Sine folding does not use the carrier: a constant in gives a constant out. Chebyshev shaping
// of a constant stays at its first value, the second-harmonic path blocked as DC.
TEST(WarpsModulatorDSP, ConstantInputGivesConstantOutputWithoutTheCarrier)
{
    for (const float algo : {2.5f, 7.5f})
    {
        RackHarness h(48000.0);
        h.setSlot(0, FX_WARPS, {7, algo, 8, 6, 10});
        const auto out = h.run(orvelin::test::constant(2000, 0.3f));
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_NEAR(out.left[i], out.left[0], 1e-6f) << algo << " at " << i;
    }
}

// Entering Chebyshev shaping again restarts the DC blocker cleanly: no step from the memories of
// the earlier visit.
TEST(WarpsModulatorDSP, ChebyshevRestartsCleanlyWhenEnteredAgain)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_WARPS, {3, 7.5f, 5, 5, 10});
    h.run(orvelin::test::constant(500, -0.6f));
    h.setKnobs(0, {3, 0, 5, 5, 10});
    h.run(orvelin::test::constant(100, 0.2f));
    h.setKnobs(0, {3, 7.5f, 5, 5, 10});
    const auto out = h.run(orvelin::test::constant(10, 0.2f));
    const float a = fastTanh((1.0f + 7.0f * 0.3f) * 0.2f);
    EXPECT_NEAR(out.left[0], 0.5f * (4.0f * a * a * a - 3.0f * a), 1e-6f);
}
