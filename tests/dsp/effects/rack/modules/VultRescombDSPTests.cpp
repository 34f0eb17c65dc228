#include "dsp/effects/rack/modules/VultRescombDSP.h"

#include "dsp/core/DspMath.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

// At the lowest pitch (25 Hz) and 44.1 kHz the comb is 1764 samples long; with DAMPING 0 the
// feedback low-pass stays at 0, so an impulse comes back once, saturated, and never again.
TEST(VultRescombDSP, LowestPitchIsOneDelayedCopyWithoutDamping)
{
    RackHarness h(44100.0);
    h.setSlot(0, FX_RESCOMB, {0, 10, 0, 0, 10});
    std::vector<float> impulse(6000, 0.0f);
    impulse[0] = 0.5f;
    const auto out = h.run(impulse);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float expected = i == 1764 ? fastTanh(0.5f) : 0.0f;
        ASSERT_EQ(out.left[i], expected) << i;
        ASSERT_EQ(out.right[i], expected) << i;
    }
}

// Delays stay between 2 samples and the buffer length less 4 at every pitch and spread.
TEST(VultRescombDSP, DelaysStayInsideTheBuffer)
{
    for (const double rate : {44100.0, 384000.0})
        for (const float pitch : {0.0f, 10.0f})
            for (const float spread : {0.0f, 10.0f})
            {
                RackHarness h(rate);
                h.setSlot(0, FX_RESCOMB, {pitch, 5, 5, spread, 10});
                h.run(std::vector<float>(4, 0.1f));
                const auto& comb = h->modules.instance<FX_RESCOMB>(0);
                const double top = static_cast<double>(comb.bufferLength) - 4.0;
                EXPECT_GE(comb.delayRight(), 2.0);
                EXPECT_LE(comb.delayLeft(), top);
                EXPECT_GE(comb.delayLeft(), 2.0);
                EXPECT_LE(comb.delayRight(), top);
            }
}

// With MIX at 0 the comb keeps recording: the input passes untouched, and raising MIX later plays
// what was heard.
TEST(VultRescombDSP, KeepsRecordingWhileMixIsZero)
{
    RackHarness h(44100.0);
    h.setSlot(0, FX_RESCOMB, {0, 0, 0, 0, 0});
    std::vector<float> impulse(100, 0.0f);
    impulse[0] = 0.5f;
    const auto dry = h.run(impulse);
    EXPECT_EQ(dry.left, impulse);
    h.setKnobs(0, {0, 0, 0, 0, 10});
    const auto later = h.run(std::vector<float>(2000, 0.0f));
    EXPECT_EQ(later.left[1764 - 100], fastTanh(0.5f));
}
