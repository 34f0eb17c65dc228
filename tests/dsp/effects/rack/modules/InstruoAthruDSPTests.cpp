#include "dsp/effects/rack/modules/InstruoAthruDSP.h"

#include "../RackHarness.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

// Once the input stops, the feedback fades and the tail ends in exact zeros, at any MIX, even
// where the loop would otherwise keep itself going (the last three cases).
TEST(InstruoAthruDSP, SilenceAfterSoundIsExactlyZero)
{
    struct Case
    {
        float drive, fold, feedback, mix;
    };
    for (const Case c :
         {Case {5, 5, 0, 10}, Case {10, 10, 3, 10}, Case {3, 7, 5, 4}, Case {8, 2, 10, 1}, Case {2.5f, 5, 10, 10}})
    {
        RackHarness h;
        h.setSlot(0, FX_ATHRU, {c.drive, c.fold, 5, c.feedback, c.mix});
        h.run(orvelin::test::whiteNoise(4800, 9));
        const auto out = h.run(std::vector<float>(48000, 0.0f));
        size_t firstZeroRun = out.size();
        for (size_t i = out.size(); i-- > 0 && out.left[i] == 0.0f && out.right[i] == 0.0f;)
            firstZeroRun = i;
        EXPECT_LT(firstZeroRun, 4800u) << c.drive << " " << c.fold << " " << c.feedback << " " << c.mix;
        // and it stays there, the state cleared: a new note starts as on a fresh module
        const auto again = h.run(orvelin::test::whiteNoise(480, 10));
        RackHarness fresh;
        fresh.setSlot(0, FX_ATHRU, {c.drive, c.fold, 5, c.feedback, c.mix});
        EXPECT_EQ(again.left, fresh.run(orvelin::test::whiteNoise(480, 10)).left);
    }
}

// An off-centre SYMMETRY leaves a constant offset in the fold that the DC blocker takes out; in
// the processor, which flushes denormals, the tail still ends in exact zeros.
TEST(InstruoAthruDSP, OffCentreSymmetryLeavesNoOffsetAndEndsInZeros)
{
    juce::ScopedNoDenormals noDenormals;
    RackHarness h;
    h.setSlot(0, FX_ATHRU, {6, 4, 9, 2, 10});
    const auto out = h.run(orvelin::test::sineWave(96000, 110.0, 48000.0, 0.5f));
    double mean = 0.0;
    for (size_t i = 48000; i < out.size(); ++i)
        mean += out.left[i];
    mean /= 48000.0;
    EXPECT_LT(std::abs(mean), 0.01);
    const auto tail = h.run(std::vector<float>(96000, 0.0f));
    EXPECT_EQ(tail.left.back(), 0.0f);
    EXPECT_EQ(tail.right.back(), 0.0f);
}

// Each whole fold reflects the wave back once more: a sine gains zero crossings as FOLD rises.
TEST(InstruoAthruDSP, FoldAddsCrossings)
{
    const auto in = orvelin::test::sineWave(4800, 100.0, 48000.0, 0.9f);
    auto crossings = [&](float fold)
    {
        RackHarness h;
        h.setSlot(0, FX_ATHRU, {5, fold, 5, 0, 10});
        const auto out = h.run(in).left;
        int n = 0;
        for (size_t i = 1; i < out.size(); ++i)
            n += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
        return n;
    };
    const int none = crossings(0);
    const int some = crossings(5);
    const int most = crossings(10);
    EXPECT_LE(none, 24);
    EXPECT_GT(some, none + 20);
    EXPECT_GT(most, none + 20);
}
