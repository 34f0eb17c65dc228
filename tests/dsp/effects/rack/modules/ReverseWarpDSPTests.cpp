/*
 * Feeds five seconds or so of noise into the module itself, one sample at a time, and records
 * which slice directions appear at each ratio.
 */
#include "dsp/effects/rack/modules/ReverseWarpDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

using namespace VynDSP;

// REV RATIO at 9.5 or more reverses every slice, at 0.5 or less none; in between both occur.
TEST(ReverseWarpDSP, RevRatioChoosesReversedSlices)
{
    struct Case
    {
        float ratio;
        bool someReversed;
        bool someForward;
    };
    const Case cases[] = {
        {10.0f, true, false}, {9.5f, true, false}, {0.5f, false, true}, {0.0f, false, true}, {5.0f, true, true}};
    const auto in = orvelin::test::whiteNoise(96000, 5, 0.5f);
    for (const auto& c : cases)
    {
        // A fresh module per ratio keeps grains from the previous case out of the tally.
        ReverseWarpDSP m;
        m.prepare(48000.0);
        bool reversed = false, forward = false;
        int spawned = 0;
        for (const float x : in)
        {
            float l = x, r = x;
            // Read before process() because a spawn counts only when the counter goes from
            // non-zero to zero; one that stays at zero adds nothing.
            const int before = m.spawnCounter;
            m.process(l, r, c.ratio, 2, 5, 10, 10);
            if (m.spawnCounter == 0 && before != 0)
                ++spawned;
            for (const auto& g : m.grains)
                if (g.active && g.age == 1.0f)
                    (g.reverse ? reversed : forward) = true;
        }
        EXPECT_GT(spawned, 20) << c.ratio;
        EXPECT_EQ(reversed, c.someReversed) << c.ratio;
        EXPECT_EQ(forward, c.someForward) << c.ratio;
    }
}
