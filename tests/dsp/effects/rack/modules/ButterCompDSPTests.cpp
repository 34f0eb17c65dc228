#include "dsp/effects/rack/modules/ButterCompDSP.h"

#include "../RackHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VynDSP;
using orvelin::test::constant;
using orvelin::test::RackHarness;

namespace
{
using orvelin::test::gainToDb;
} // namespace

// A held level settles where each half's control is the inverse square of that half's power:
// the meter shows the reduction against the normalised drive, the level itself also carries the
// input gain. At COMP 10 even silence reads 11.4 dB, the drive the normaliser takes back.
TEST(ButterCompDSP, HeldLevelsSettleOnTheStaticCurve)
{
    struct Case
    {
        float level, comp;
        float readoutDb, gainDb; // the settled controls worked out by hand
    };
    const Case cases[] = {
        {0.001f, 10, 11.3910f, 2.6090f}, //
        {0.01f, 10, 12.1548f, 1.8452f},  //
        {0.1f, 10, 19.3239f, -5.3239f},  //
        {-0.1f, 10, 19.3239f, -5.3239f}, // the negative half alike
        {0.5f, 10, 46.0206f, -40.8885f}, // the meter stops at 46 dB
        {0.1f, 5, 8.8276f, -1.8276f},    //
        {0.5f, 5, 31.3255f, -24.3255f},  //
        {0.5f, 0, 0.0f, 0.0f},           // no compression at all
    };
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(0, FX_BUTTERCOMP, {c.comp, 10, 0, 5, 10});
        const auto out = h.run(constant(10 * 48000, c.level));
        EXPECT_NEAR(h->getGainReductionDbForSlot(0), c.readoutDb, 0.05f) << c.level << " " << c.comp;
        EXPECT_NEAR(gainToDb(out.left.back() / c.level), c.gainDb, 0.05f) << c.level << " " << c.comp;
        EXPECT_EQ(out.left.back(), out.right.back());
    }
}

// Louder programme, more reduction; a slower SPEED gets there later.
TEST(ButterCompDSP, MusicLikeLevelsAreCompressedAtTheChosenSpeed)
{
    auto settledGainDb = [](float amplitude, float speed, int samples)
    {
        RackHarness h;
        h.setSlot(0, FX_BUTTERCOMP, {10, speed, 0, 5, 10});
        const auto in = orvelin::test::sineWave(static_cast<size_t>(samples), 220.0, 48000.0, amplitude);
        const auto out = h.run(in);
        double inPower = 0.0, outPower = 0.0;
        for (size_t i = in.size() - 4800; i < in.size(); ++i)
        {
            inPower += static_cast<double>(in[i]) * in[i];
            outPower += static_cast<double>(out.left[i]) * out.left[i];
        }
        return 10.0f * static_cast<float>(std::log10(outPower / inPower));
    };
    const float quiet = settledGainDb(0.02f, 10, 6 * 48000);
    const float medium = settledGainDb(0.2f, 10, 6 * 48000);
    const float loud = settledGainDb(0.8f, 10, 6 * 48000);
    EXPECT_GT(quiet, medium + 3.0f);
    EXPECT_GT(medium, loud + 3.0f);
    // 20 dB more in gives well under 20 dB more out.
    EXPECT_LT((loud + gainToDb(0.8f)) - (medium + gainToDb(0.2f)), 8.0f);

    const float fastEarly = settledGainDb(0.8f, 10, 48000 / 2);
    const float slowEarly = settledGainDb(0.8f, 0, 48000 / 2);
    EXPECT_GT(slowEarly, fastEarly + 1.0f);
}

TEST(ButterCompDSP, WithoutCompressionOutputIsTheInputTimesTheOutputKnob)
{
    struct Case
    {
        float output, gainDb;
    };
    const auto noise = orvelin::test::whiteNoise(4800, 3, 0.9f);
    for (const Case c : {Case {5, 0.0f}, Case {0, -8.0f}, Case {10, 8.0f}, Case {7.5f, 4.0f}})
    {
        RackHarness h;
        h.setSlot(0, FX_BUTTERCOMP, {0, 5, 5, c.output, 10});
        const auto out = h.run(noise);
        const float gain = std::pow(10.0f, c.gainDb / 20.0f);
        for (size_t i = 0; i < noise.size(); ++i)
        {
            if (c.gainDb == 0.0f)
            {
                ASSERT_EQ(out.left[i], noise[i]) << i;
            }
            else
            {
                ASSERT_NEAR(out.left[i], noise[i] * gain, 1e-6f) << c.output << " " << i;
            }
        }
        EXPECT_EQ(h->getGainReductionDbForSlot(0), 0.0f);
    }
}

// Seconds of input on one side of zero starve the other half's power; the first samples back on
// that side must not be thrown out at many times their level.
TEST(ButterCompDSP, ReturningFromALongOffsetStaysNearItsLevel)
{
    RackHarness h;
    h.setSlot(0, FX_BUTTERCOMP, {10, 10, 0, 5, 10});
    h.run(constant(4 * 48000, -0.5f));
    const auto out = h.run(constant(48000, 0.5f));
    float peak = 0.0f;
    for (const float x : out.left)
        peak = std::max(peak, std::abs(x));
    EXPECT_LT(peak, 1.25f); // the input gain alone gives 0.68 before the controls catch up
    EXPECT_LT(out.left.back(), 0.2f);
}

// The side-chain high-pass keeps a held offset from driving the compressor.
TEST(ButterCompDSP, SideChainHighPassIgnoresAnOffset)
{
    RackHarness h;
    h.setSlot(0, FX_BUTTERCOMP, {10, 10, 10, 5, 10});
    const auto out = h.run(constant(4 * 48000, 0.3f));
    EXPECT_NEAR(gainToDb(out.left.back() / 0.3f), 2.697f, 0.05f); // the uncompressed drive, as for silence
}

TEST(ButterCompDSP, TinyMixBypassesAndClearsTheReadout)
{
    RackHarness h;
    h.setSlot(0, FX_BUTTERCOMP, {10, 10, 0, 5, 10});
    h.run(constant(48000, 0.5f));
    ASSERT_GT(h->getGainReductionDbForSlot(0), 20.0f);

    h.setKnobs(0, {10, 10, 0, 5, 0.009f});
    const auto noise = orvelin::test::whiteNoise(480, 5);
    EXPECT_EQ(h.run(noise).left, noise);
    EXPECT_EQ(h->getGainReductionDbForSlot(0), 0.0f);
}

// The rack's meters read both compressors by slot: each slot its own, and the editor's single
// readout the lowest-numbered enabled compressor slot whatever the display order.
TEST(ButterCompDSP, ReadoutsReachTheRackGettersBySlot)
{
    RackHarness h;
    h.setSlot(3, FX_BOGAUDIO_PRESSOR, {0, 10, 0, 0, 10});
    h.setSlot(1, FX_BUTTERCOMP, {5, 10, 0, 5, 10});
    h->moveSlot(0, 5);
    h.run(constant(10 * 48000, 0.5f));

    const float pressor = h->getGainReductionDbForSlot(3);
    const float butter = h->getGainReductionDbForSlot(1);
    EXPECT_GT(pressor, 1.0f);
    EXPECT_GT(butter, 1.0f);
    EXPECT_NE(pressor, butter);
    EXPECT_EQ(h->getCompressorGR(), butter);
    EXPECT_EQ(h->getGainReductionDbForSlot(0), 0.0f);

    h->slots[1].enabled = false;
    EXPECT_EQ(h->getGainReductionDbForSlot(1), 0.0f);
    EXPECT_EQ(h->getCompressorGR(), pressor);
}
