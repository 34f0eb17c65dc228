/*
 * Checks the stereo width maths of an FX_MSMATRIX slot from the difference between its outputs,
 * then compares the two ways of running it: whole buffers through the rack and single samples
 * through the slot call.
 */
#include "dsp/effects/rack/modules/MidSideMatrixDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VynDSP;
using namespace orvelin::test;

TEST(MidSideMatrixDSP, ZeroWidthIsMono)
{
    RackHarness h;
    h.setSlot(0, FX_MSMATRIX, {0, 7, 10, 2, 10});
    // The channels get different noise, so equal outputs can only come from the side being
    // removed.
    const auto out = h.run(StereoBuffer(whiteNoise(4096, 1, 0.7f), whiteNoise(4096, 2, 0.3f)));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out.left[i], out.right[i]) << i;
}

// With the tilt centred the side path is a plain gain: the output difference is the input
// difference times the side gain and the width.
TEST(MidSideMatrixDSP, CentredTiltScalesTheSideByWidthAndGain)
{
    struct Case
    {
        float width, sideGain;
    };
    for (const Case c : {Case {10, 5}, Case {4, 10}, Case {2, 0}})
    {
        RackHarness h;
        h.setSlot(0, FX_MSMATRIX, {c.width, 5, c.sideGain, 5, 10});
        const StereoBuffer in(whiteNoise(2048, 5, 0.5f), whiteNoise(2048, 6, 0.5f));
        const auto out = h.run(in);
        // Width 4 with side gain 10 gives (0.5 + 1.0) * 0.25 * 4 = 1.5, and width 2 with gain 0
        // gives 0.25.
        const float scale = (0.5f + 0.1f * c.sideGain) * 0.25f * c.width;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out.left[i] - out.right[i], (in.left[i] - in.right[i]) * scale, 1e-5f) << c.width << " " << i;
    }
}

TEST(MidSideMatrixDSP, ProcessorSlotAndRackAgree)
{
    RackHarness h;
    h.setSlot(0, FX_MSMATRIX, {8, 6, 4, 9, 6});
    const StereoBuffer in(whiteNoise(512, 7, 0.5f), whiteNoise(512, 8, 0.5f));
    const auto viaRack = h.run(in);
    // Both passes must start from the same state for the exact comparison below, so what the first
    // run left behind is cleared.
    h->resetSlotDSP(0, FX_MSMATRIX);
    for (size_t i = 0; i < in.size(); ++i)
    {
        float l = in.left[i], r = in.right[i];
        h->processSlotDSP(0, FX_MSMATRIX, l, r, 8, 6, 4, 9, 6);
        ASSERT_EQ(l, viaRack.left[i]);
        ASSERT_EQ(r, viaRack.right[i]);
    }
}
