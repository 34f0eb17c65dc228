#include "dsp/effects/rack/modules/CassetteLoFiDSP.h"

#include "../RackHarness.h"
#include "dsp/core/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VynDSP;
using orvelin::test::RackHarness;

// The dropout generator restarts from its seed at every reset: the same input renders the same
// dropouts, and they do change the sound.
TEST(CassetteLoFiDSP, DropoutsRepeatAfterAReset)
{
    RackHarness h(48000.0);
    h.setSlot(0, FX_CASSETTE, {5, 5, 10, 5, 10});
    const auto noise = orvelin::test::whiteNoise(4 * 48000, 9, 0.5f);
    const auto first = h.run(noise);
    h.rack->resetSlotDSP(0, FX_CASSETTE);
    const auto second = h.run(noise);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);

    RackHarness clean(48000.0);
    clean.setSlot(0, FX_CASSETTE, {5, 5, 0, 5, 10});
    EXPECT_NE(clean.run(noise).left, first.left);
}

// DROPOUT at 0.5 or below neither moves nor applies the last dropout gain.
TEST(CassetteLoFiDSP, LowDropoutHoldsTheGainWithoutApplyingIt)
{
    const auto noise = orvelin::test::whiteNoise(9600, 4, 0.5f);
    RackHarness held(48000.0), fresh(48000.0);
    held.setSlot(0, FX_CASSETTE, {3, 3, 0.5f, 5, 10});
    fresh.setSlot(0, FX_CASSETTE, {3, 3, 0.5f, 5, 10});
    held.rack->modules.instance<FX_CASSETTE>(0).dropoutGain = 0.4f;
    EXPECT_EQ(held.run(noise).left, fresh.run(noise).left);
    EXPECT_EQ(held.rack->modules.instance<FX_CASSETTE>(0).dropoutGain, 0.4f);
}

// Steady input settles at the saturated level times the tone gain: 1 at TONE 0, 1.15 at TONE 10.
TEST(CassetteLoFiDSP, ToneGainAtTheKnobEnds)
{
    for (const float tone : {0.0f, 10.0f})
    {
        RackHarness h(48000.0);
        h.setSlot(0, FX_CASSETTE, {0, 0, 0, tone, 10});
        const auto out = h.run(std::vector<float>(9600, 0.1f)).left;
        EXPECT_NEAR(out.back() / fastTanh(0.135f), 1.0f + 0.015f * tone, 1e-4f) << tone;
    }
}

TEST(CassetteLoFiDSP, BufferHoldsFiftyMillisecondsAtThePreparedRate)
{
    const struct
    {
        double rate;
        size_t length;
    } cases[] = {{44100.0, 2205}, {48000.0, 2400}, {96000.0, 4800}, {384000.0, 19200}, {22050.0, 2048}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_CASSETTE);
        const auto& m = h.rack->modules.instance<FX_CASSETTE>(0);
        EXPECT_EQ(m.bufferLength, c.length) << c.rate;
        EXPECT_EQ(m.bufferL.size(), c.length) << c.rate;
        EXPECT_EQ(m.bufferR.size(), c.length) << c.rate;
    }
}
