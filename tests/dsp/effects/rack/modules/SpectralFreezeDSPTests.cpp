#include "dsp/effects/rack/modules/SpectralFreezeDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VynDSP;
using orvelin::test::RackHarness;

// Frozen from the first sample, the held buffer is the silence it was prepared with; unfrozen,
// the same input makes a cloud.
TEST(SpectralFreezeDSP, FrozenRightAfterPreparationPlaysSilence)
{
    const auto in = orvelin::test::whiteNoise(48000, 9, 0.5f);
    RackHarness frozen, open;
    frozen.setSlot(0, FX_FREEZE, {10, 10, 5, 5, 10});
    open.setSlot(0, FX_FREEZE, {0, 10, 5, 5, 10});
    const auto a = frozen.run(in);
    const auto b = open.run(in);
    double energy = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_EQ(a.left[i], 0.0f) << i;
        ASSERT_EQ(a.right[i], 0.0f) << i;
        energy += static_cast<double>(b.left[i]) * b.left[i];
    }
    EXPECT_GT(energy / static_cast<double>(in.size()), 1e-3);
}

// Freezing holds the buffer: input after the freeze never reaches the output. Two runs that
// differ only after the freeze give the same output.
TEST(SpectralFreezeDSP, FreezingHoldsWhatWasPlaying)
{
    const auto first = orvelin::test::whiteNoise(48000, 11, 0.5f);
    const auto later = orvelin::test::whiteNoise(48000, 12, 0.5f);
    const auto other = orvelin::test::whiteNoise(48000, 13, 0.5f);
    RackHarness a, b;
    a.setSlot(0, FX_FREEZE, {0, 6, 0, 5, 10});
    b.setSlot(0, FX_FREEZE, {0, 6, 0, 5, 10});
    a.run(first);
    b.run(first);
    a.setKnobs(0, {10, 6, 0, 5, 10});
    b.setKnobs(0, {10, 6, 0, 5, 10});
    const auto x = a.run(later);
    const auto y = b.run(other);
    double energy = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ(x.left[i], y.left[i]) << i;
        energy += static_cast<double>(x.left[i]) * x.left[i];
    }
    EXPECT_GT(energy / static_cast<double>(x.size()), 1e-3); // the held sound keeps playing
}
