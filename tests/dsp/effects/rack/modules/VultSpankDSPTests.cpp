#include "dsp/effects/rack/modules/VultSpankDSP.h"

#include "../RackHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
using orvelin::test::windowRms;
// Bursts of a 1 kHz tone, 50 ms on and 150 ms off, so every burst has an onset and a body.
std::vector<float> bursts(size_t n, float amplitude)
{
    auto v = orvelin::test::sineWave(n, 1000.0, 48000.0, amplitude);
    for (size_t i = 0; i < n; ++i)
        if (i % 9600 >= 2400)
            v[i] = 0.0f;
    return v;
}

} // namespace

// At ATTACK and SUSTAIN 5 both gains are exactly 1: with CLIP at or under 0.5 the signal comes
// out bit for bit, whatever PUNCH (and, at a partial MIX, up to the rounding of the blend).
TEST(VultSpankDSP, CentreSettingsPassTheSignalUnchanged)
{
    const auto noise = orvelin::test::whiteNoise(9600, 21, 0.9f);
    const auto tone = bursts(19200, 0.7f);
    for (const float punch : {0.0f, 5.0f, 10.0f})
        for (const float clip : {0.0f, 0.5f})
            for (const float mix : {10.0f, 3.0f})
                for (const auto* in : {&noise, &tone})
                {
                    RackHarness h;
                    h.setSlot(0, FX_SPANK, {5, 5, punch, clip, mix});
                    const auto out = h.run(*in);
                    if (mix == 10.0f)
                    {
                        EXPECT_EQ(out.left, *in) << punch << " " << clip;
                        EXPECT_EQ(out.right, *in) << punch << " " << clip;
                    }
                    for (size_t i = 0; i < in->size(); ++i) // blending a signal with itself: rounding only
                        ASSERT_NEAR(out.left[i], (*in)[i], 1e-6f) << punch << " " << clip << " " << mix;
                }
}

// ATTACK moves the first milliseconds of each burst against its body; SUSTAIN moves the body.
TEST(VultSpankDSP, AttackShapesOnsetsAndSustainShapesBodies)
{
    struct Case
    {
        float attack, sustain;
        float emphasisMin, emphasisMax; // onset gain (1 to 5 ms) over body gain (last 10 ms)
        float bodyMin, bodyMax;         // body gain
    };
    const Case cases[] = {
        {10, 5, 1.1f, 4.0f, 0.9f, 1.5f},  // onsets stand out
        {0, 5, 0.05f, 0.8f, 0.6f, 1.1f},  // onsets softened
        {5, 10, 0.3f, 0.95f, 1.3f, 1.8f}, // body lifted
        {5, 0, 1.05f, 3.0f, 0.3f, 0.7f},  // body pulled down
    };
    const float amplitude = 0.5f;
    const auto in = bursts(3 * 9600, amplitude);
    const size_t start = 2 * 9600; // the third burst
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(0, FX_SPANK, {c.attack, c.sustain, 5, 0, 10});
        const auto out = h.run(in).left;
        const float onset = windowRms(out, start + 48, start + 240) / windowRms(in, start + 48, start + 240);
        const float body = windowRms(out, start + 1920, start + 2400) / windowRms(in, start + 1920, start + 2400);
        EXPECT_GE(onset / body, c.emphasisMin) << c.attack << " " << c.sustain;
        EXPECT_LE(onset / body, c.emphasisMax) << c.attack << " " << c.sustain;
        EXPECT_GE(body, c.bodyMin) << c.attack << " " << c.sustain;
        EXPECT_LE(body, c.bodyMax) << c.attack << " " << c.sustain;
    }
}

TEST(VultSpankDSP, ClipBoundsTheOutputAndSilenceStaysSilent)
{
    RackHarness h;
    h.setSlot(0, FX_SPANK, {10, 10, 10, 10, 10});
    const auto out = h.run(orvelin::test::whiteNoise(48000, 4, 1.0f));
    EXPECT_LE(orvelin::test::peak(out.left.data(), static_cast<int>(out.size())), 1.0f / 1.5f + 1e-6f);
    const auto silent = h.run(std::vector<float>(4800, 0.0f));
    for (const float x : silent.left)
        ASSERT_EQ(x, 0.0f);
}
