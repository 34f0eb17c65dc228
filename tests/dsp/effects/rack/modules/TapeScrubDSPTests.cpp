#include "dsp/effects/rack/modules/TapeScrubDSP.h"

#include "dsp/core/DspMath.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

// SCRUB centred holds the head one splice behind the write head: an impulse returns after
// exactly one splice, driven and shaped, and nowhere else.
TEST(TapeScrubDSP, CentredScrubDelaysAnImpulseByOneSplice)
{
    struct Case
    {
        double rate;
        float splice; // P2
        float drive;  // P4
        size_t delay; // (50 + 115 P2) ms
    };
    const Case cases[] = {{48000.0, 0.0f, 0.0f, 2400}, {48000.0, 2.0f, 10.0f, 13440}, {96000.0, 10.0f, 4.0f, 115200}};
    for (const auto& c : cases)
    {
        RackHarness h(c.rate);
        h.setSlot(0, FX_SCRUB, {5, c.splice, 10, c.drive, 10});
        std::vector<float> in(c.delay + 200, 0.0f);
        in[10] = 0.5f;
        const auto out = h.run(in).left;
        const float v = fastTanh(0.5f * (1.0f + 0.35f * c.drive));
        const float expected = fastTanh(v + 0.12f * v * v);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i == c.delay + 10 ? expected : 0.0f) << "splice " << c.splice << " at " << i;
    }
}

// Off centre the head moves: the same impulse no longer returns after one splice.
TEST(TapeScrubDSP, OffCentreTheHeadScrubs)
{
    RackHarness h;
    h.setSlot(0, FX_SCRUB, {10, 0, 0, 0, 10});
    std::vector<float> in(3000, 0.0f);
    in[10] = 0.5f;
    const auto out = h.run(in).left;
    EXPECT_LT(std::abs(out[2410]), 0.1f);
}
