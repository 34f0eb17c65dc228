#include "dsp/effects/rack/modules/VocoderFilterBankDSP.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace VynDSP;
using orvelin::test::noiseResponseDb;
using orvelin::test::RackHarness;
using orvelin::test::sineGainDb;

// Gains from quiet noise around a few bands: a low RESO Q gives a nearly even comb, a high one
// separates the bands into peaks and dips, and FORMANT at 10 moves the peaks where the dips were.
TEST(VocoderFilterBankDSP, ResponseFromNoise)
{
    const std::vector<double> probeHz = {850.0, 1000.0, 1180.0, 1400.0, 1640.0};
    struct Case
    {
        std::array<float, 5> knobs;
        double expected[5]; // dB at probeHz
    };
    const Case cases[] = {
        {{5, 0, 5, 0, 10}, {9.1, 8.5, 9.1, 8.7, 9.2}},
        {{5, 10, 5, 0, 10}, {15.5, 5.2, 14.5, 6.5, 13.2}},
        {{10, 10, 5, 0, 10}, {4.8, 15, 4.9, 13.5, 6}},
    };
    for (const auto& c : cases)
    {
        const auto gains = noiseResponseDb(FX_VOCODER, c.knobs, probeHz, 48000.0, 0.005f);
        for (size_t i = 0; i < probeHz.size(); ++i)
            EXPECT_NEAR(gains[i], c.expected[i], 1.5)
                << "formant " << c.knobs[0] << " Q " << c.knobs[1] << " at " << probeHz[i] << " Hz";
    }
}

// SPREAD 0 weighs every band alike on both sides; at 10 even bands lean left (1.6 against 0.4)
// and odd bands right, so neighbouring peaks land on opposite sides.
TEST(VocoderFilterBankDSP, SpreadSendsEvenAndOddBandsToOppositeSides)
{
    for (const double hz : {850.0, 1180.0})
    {
        const auto centred = sineGainDb(FX_VOCODER, {5, 10, 5, 0, 10}, hz, 48000.0, 0.005f);
        EXPECT_EQ(centred[0], centred[1]) << hz;
    }
    const auto first = sineGainDb(FX_VOCODER, {5, 10, 5, 10, 10}, 850.0, 48000.0, 0.005f);
    const auto second = sineGainDb(FX_VOCODER, {5, 10, 5, 10, 10}, 1180.0, 48000.0, 0.005f);
    EXPECT_GT(std::abs(first[0] - first[1]), 6.0);
    EXPECT_GT(std::abs(second[0] - second[1]), 6.0);
    EXPECT_LT((first[0] - first[1]) * (second[0] - second[1]), 0.0); // opposite sides
}

// DECAY sets how fast each band's envelope lifts its output: after a sine starts, a short decay
// reaches the lifted level sooner than a long one, and both settle to the same level.
TEST(VocoderFilterBankDSP, DecaySetsHowFastTheEnvelopesFollow)
{
    auto render = [](float decay)
    {
        RackHarness h;
        h.setSlot(0, FX_VOCODER, {5, 4, decay, 0, 10});
        return h.run(orvelin::test::sineWave(96000, 850.0, 48000.0, 0.3f)).left;
    };
    auto rmsBetween = [](const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    const auto quick = render(0.0f);
    const auto slow = render(10.0f);
    EXPECT_GT(rmsBetween(quick, 2400, 4800), 1.05 * rmsBetween(slow, 2400, 4800));
    EXPECT_NEAR(rmsBetween(quick, 86400, 96000), rmsBetween(slow, 86400, 96000),
                0.01 * rmsBetween(quick, 86400, 96000));
}

// Loud noise at the highest Q stays within the output saturator, and a non-finite input clears
// the bank instead of sticking in it.
TEST(VocoderFilterBankDSP, BoundedAndRecoversFromNonFiniteInput)
{
    RackHarness h;
    h.setSlot(0, FX_VOCODER, {3, 10, 10, 10, 10});
    for (const float x : h.run(orvelin::test::whiteNoise(48000, 61, 4.0f)).left)
        ASSERT_LE(std::abs(x), 1.000001f); // the saturator rounds to just above 1 near its knee
    std::vector<float> bad(64, 0.1f);
    bad[3] = std::numeric_limits<float>::quiet_NaN();
    h.run(bad);
    for (const float x : h.run(orvelin::test::whiteNoise(256, 62, 0.5f)).left)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(VocoderFilterBankDSP, KeepsRunningAtMixZero)
{
    orvelin::test::expectStateFollowsAtMixZero(FX_VOCODER, {6, 7, 3, 8, 10});
}

TEST(VocoderFilterBankDSP, PreparingAtAnotherRateRetunes)
{
    orvelin::test::expectPrepareRetunes(FX_VOCODER, {6, 7, 3, 8, 10});
}
