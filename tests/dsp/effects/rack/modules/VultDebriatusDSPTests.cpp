#include "dsp/effects/rack/modules/VultDebriatusDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

namespace
{
// A slow ramp from -1 to 1, so that the folder passes through every step of its range.
std::vector<float> ramp(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n - 1);
    return v;
}
} // namespace

// CRUSH sets both the step size and how long each value is held: 2^16 steps per unit and a new
// value every sample at 0, 32 steps and a new value every 16th sample at 10.
TEST(VultDebriatusDSP, CrushSetsStepsAndHold)
{
    struct Case
    {
        float crush;
        float stepsPerUnit; // 0: not a whole number of steps, not checked
        size_t period;      // samples between new values
        size_t minLevels;   // distinct values the ramp must reach
    };
    const Case cases[] = {
        {0, 65536, 1, 20000},
        {10, 32, 16, 40},
        {4, 0, 7, 500},
        {5, 0, 8, 150},
    };
    const auto in = ramp(96000);
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(0, FX_DEBRIATUS, {0, 0, 0, c.crush, 10});
        const auto out = h.run(in).left;
        std::set<float> levels(out.begin(), out.end());
        EXPECT_GE(levels.size(), c.minLevels) << c.crush;
        if (c.stepsPerUnit > 0.0f)
        {
            // Far fewer levels than the held values would allow were they not rounded.
            EXPECT_LE(levels.size(), static_cast<size_t>(2.0f * c.stepsPerUnit + 1.0f)) << c.crush;
            for (const float y : out)
            {
                ASSERT_EQ(y * c.stepsPerUnit, std::round(y * c.stepsPerUnit)) << c.crush << " " << y;
            }
        }
        // The first new value comes at sample period - 1 after a reset, then every period samples.
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_TRUE(out[i] == out[i - 1] || (i + 1) % c.period == 0) << c.crush << " at " << i;
    }
}

// MIX only blends: at 0 the input passes untouched, even while the crusher runs underneath.
TEST(VultDebriatusDSP, MixOnlyBlendsAndSilenceEndsExactlyAfterTheHold)
{
    const auto noise = orvelin::test::whiteNoise(4800, 8, 0.9f);
    RackHarness h;
    h.setSlot(0, FX_DEBRIATUS, {7, 7, 7, 10, 0});
    EXPECT_EQ(h.run(noise).left, noise);

    h.setKnobs(0, {7, 7, 7, 10, 6});
    h.run(noise);
    const auto out = h.run(std::vector<float>(64, 0.0f)).left;
    for (size_t i = 16; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

// FOLD and DRIVE push the sine folder over its crest: a gentle sine comes out with more
// zero crossings as they rise.
TEST(VultDebriatusDSP, FoldAndDriveAddFolds)
{
    const auto in = orvelin::test::sineWave(4800, 100.0, 48000.0, 0.9f);
    auto crossings = [&](float fold, float drive)
    {
        RackHarness h;
        h.setSlot(0, FX_DEBRIATUS, {fold, drive, 0, 0, 10});
        const auto out = h.run(in).left;
        int n = 0;
        for (size_t i = 1; i < out.size(); ++i)
            n += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
        return n;
    };
    const int gentle = crossings(0, 0);
    EXPECT_LE(gentle, 22); // 10 cycles
    EXPECT_GT(crossings(5, 0), 2 * gentle);
    EXPECT_GT(crossings(10, 10), crossings(5, 0));
}
