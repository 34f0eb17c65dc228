#include "dsp/effects/rack/modules/SpringReverbDSP.h"

#include "../RackHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;
using orvelin::test::StereoBuffer;

namespace
{
using orvelin::test::firstNonZero;
} // namespace

// At 44.1 kHz TIME 0 scales the base delays by 0.55: 654, 921, 1237 and 1673 samples. Lines 1 and
// 2 are the first echoes of the left and the right input; each side hears only its own input.
TEST(SpringReverbDSP, LineLengthsAt44100)
{
    struct Case
    {
        float time;
        size_t delays[4];
    };
    for (const Case c : {Case {0.0f, {654, 921, 1237, 1673}}, Case {10.0f, {1726, 2429, 3261, 4412}}})
    {
        RackHarness h(44100.0);
        h.setSlot(0, FX_BEFACO_SPRING, {5, c.time, 5, 5, 10});
        std::vector<float> impulse(5000, 0.0f), silence(5000, 0.0f);
        impulse[0] = 1.0f;
        const auto outL = h.run(StereoBuffer(impulse, silence));
        EXPECT_EQ(firstNonZero(outL.left), c.delays[0]) << c.time;
        EXPECT_EQ(firstNonZero(outL.right), outL.size()) << c.time;
        const auto& spring = h->modules.instance<FX_BEFACO_SPRING>(0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(spring.delayOf(i), c.delays[i]) << c.time << " line " << i + 1;

        h.setSlot(0, FX_BEFACO_SPRING, {5, c.time, 5, 5, 10});
        const auto outR = h.run(StereoBuffer(silence, impulse));
        EXPECT_EQ(firstNonZero(outR.right), c.delays[1]) << c.time;
        EXPECT_EQ(firstNonZero(outR.left), outR.size()) << c.time;
    }
}
