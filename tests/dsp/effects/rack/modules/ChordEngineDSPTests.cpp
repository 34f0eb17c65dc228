/*
 * Tells which path ENGINE runs by reading the module's internal state after a render, and checks
 * that a near-zero mix returns the input exactly.
 */
#include "dsp/effects/rack/modules/ChordEngineDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VynDSP;
using namespace orvelin::test;

// ENGINE crossfades shifters into resonators; at the ends only one of them runs.
TEST(ChordEngineDSP, EngineCrossfadeEndsRunOnePath)
{
    struct Case
    {
        float engine;
        bool shifter, resonator;
    };
    for (const Case c : {Case {0, true, false}, Case {5, true, true}, Case {10, false, true}})
    {
        RackHarness h;
        h.setSlot(0, FX_CHORD, {0, 0, 0, c.engine, 10});
        const auto out = h.run(sineWave(9600, 220.0, 48000.0, 0.5f));
        const auto& m = h.rack->modules.instance<FX_CHORD>(0);
        // A state still at exactly zero after the render is taken as proof that its path did not
        // run.
        EXPECT_EQ(m.shifterPhase[1] != 0.0f, c.shifter) << c.engine;
        EXPECT_EQ(m.ic2[0] != 0.0f, c.resonator) << c.engine;
        double energy = 0.0;
        for (const float s : out.left)
            energy += s * s;
        // The input's own energy is about 9600 * 0.125 = 1200, so this only rules out near
        // silence.
        EXPECT_GT(energy, 1.0) << c.engine;
    }
}

TEST(ChordEngineDSP, TinyMixLeavesTheSignalUntouched)
{
    RackHarness h;
    h.setSlot(0, FX_CHORD, {3, 3, 3, 3, 0.005f});
    // Different seeds per channel make a channel swap or mono sum fail the exact comparison.
    const StereoBuffer in(whiteNoise(512, 1, 0.5f), whiteNoise(512, 2, 0.5f));
    const auto out = h.run(in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}
