/*
 * Runs the rotary speaker until both rotor speeds settle, then resets the slot and checks the
 * restart.
 */
#include "dsp/effects/rack/modules/RotarySpeakerDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VynDSP;
using namespace orvelin::test;

TEST(RotarySpeakerDSP, RotorsGlideToTheKnobAndRestartAfterReset)
{
    RackHarness h;
    h.setSlot(0, FX_ROTARY, {10, 5, 0, 10, 10});
    h.run(whiteNoise(96000, 2, 0.3f)); // two seconds: long past both glides
    const auto& m = h.rack->modules.instance<FX_ROTARY>(0);
    // Gives 6.8, so the horn should settle near 7.82 and the drum near 5.78.
    const float rate = 0.8f + 0.6f * 10.0f;
    EXPECT_NEAR(m.hornSpeed, 1.15f * rate, 0.01f);
    EXPECT_NEAR(m.drumSpeed, 0.85f * rate, 0.01f);

    h->resetSlotDSP(0, FX_ROTARY);
    EXPECT_EQ(m.hornSpeed, 1.0f);
    EXPECT_EQ(m.drumSpeed, 0.8f);
    h.run(whiteNoise(100, 2, 0.3f));
    // Far below 7.82, so the horn climbs gradually.
    EXPECT_GT(m.hornSpeed, 1.0f);
    EXPECT_LT(m.hornSpeed, 1.5f);
}
