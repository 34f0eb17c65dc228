/*
 * Checks the wavetable screening of AudioSampleMatcher on synthesized signals whose pitch is
 * known. Each test builds samples with sawtooth() or from silence and passes them through
 * screen(), which supplies the shared sample rate. The returned wave indices are then checked for
 * count, range, order or emptiness. No state passes between tests, so they can run in any order.
 */
#include "matching/AudioSampleMatcher.h"

#include "MatchSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using VynDSP::AudioSampleMatcher;
namespace sig = orvelin::test::signals;

namespace
{
constexpr double screeningRate = 44100.0;

// A band-limited sawtooth: all harmonics at 1/k.
std::vector<float> sawtooth(double hz, int length)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        double s = 0.0;
        // Harmonics stop below 0.45 of the sample rate, 19845 Hz, so none folds back: at 220 Hz
        // the last is k = 90 (19800 Hz). The pitch must be above zero, or this bound would not end
        // the loop.
        for (int k = 1; k * hz < 0.45 * screeningRate; ++k)
            s += std::sin(sig::twoPi * k * hz * i / screeningRate) / k;
        x[static_cast<size_t>(i)] = static_cast<float>(0.4 * s);
    }
    return x;
}

std::vector<int> screen(const std::vector<float>& x, double hz, int maxCandidates)
{
    return AudioSampleMatcher::screenCandidateWavetables(x.data(), static_cast<int>(x.size()), screeningRate,
                                                         static_cast<float>(hz), maxCandidates);
}
} // namespace

TEST(WavetableScreening, WaveRangeFollowsThePitchAndTheCountIsLimited)
{
    const struct
    {
        double hz;
        int maxCandidates;
        size_t count;
        // Highest index allowed in the result; -1 goes with the rows that expect no waves, where
        // the range loop has nothing to check.
        int highestWave;
    } rows[] = {
        {150.0, 8, 8, 11}, {150.0, 48, 12, 11}, {160.0, 48, 12, 11}, {161.0, 48, 48, 47},
        {161.0, 8, 8, 47}, {440.0, 0, 0, -1},   {440.0, -3, 0, -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.hz);
        SCOPED_TRACE(row.maxCandidates);
        const auto waves = screen(sawtooth(row.hz, 8192), row.hz, row.maxCandidates);
        // Pitch and request both cap the count: 150 Hz with 48 requested gives 12, with 8
        // requested gives 8.
        ASSERT_EQ(waves.size(), row.count);
        EXPECT_EQ(std::set<int>(waves.begin(), waves.end()).size(), waves.size()); // no repeats
        for (int w : waves)
            EXPECT_TRUE(w >= 0 && w <= row.highestWave) << w;
    }
}

TEST(WavetableScreening, ASawtoothRanksTheSawtoothFirst)
{
    const auto waves = screen(sawtooth(220.0, 8192), 220.0, 8);
    ASSERT_FALSE(waves.empty());
    EXPECT_EQ(waves[0], 0);
}

TEST(WavetableScreening, NothingToMeasureGivesAnEmptyList)
{
    const auto saw = sawtooth(220.0, 8192);
    EXPECT_TRUE(screen(std::vector<float>(8192, 0.0f), 220.0, 8).empty()); // silent
    EXPECT_TRUE(screen(saw, 19.0, 8).empty());                             // too low
    EXPECT_TRUE(screen(saw, 0.48 * screeningRate, 8).empty());             // no harmonic below the limit
    EXPECT_TRUE(screen(saw, std::nan(""), 8).empty());
    EXPECT_TRUE(screen(std::vector<float>(saw.begin(), saw.begin() + 1023), 220.0, 8).empty()); // too short
    // Shorter than the 2048-sample frame of the next test, yet still enough to give candidates.
    EXPECT_FALSE(screen(std::vector<float>(saw.begin(), saw.begin() + 1500), 220.0, 8).empty());
}

TEST(WavetableScreening, AnalysesTheFrameAtAFifthOfTheSample)
{
    // Silence except for a tone over [toneStart, toneEnd): the result shows whether the one
    // analysed frame saw it.
    const struct
    {
        int length;
        int toneStart;
        int toneEnd;
        bool heard;
    } rows[] = {
        {441000, 88200, 88200 + 2048, true}, // ten seconds: from its two-second point
        {441000, 44100, 46148, false},
        {2100, 52, 2100, true}, // the last 2048 samples
        {2100, 0, 52, false},
        {2048, 0, 2048, true},
    };
    // A fifth of 441000 is 88200. For 2100 samples it is 420, but 420 + 2048 would pass the end,
    // so the expected frame starts at 2100 - 2048 = 52.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.length);
        SCOPED_TRACE(row.toneStart);
        std::vector<float> x(static_cast<size_t>(row.length), 0.0f);
        const auto saw = sawtooth(220.0, row.toneEnd - row.toneStart);
        // Each row must keep toneEnd within length, or this copy would write past the buffer.
        std::copy(saw.begin(), saw.end(), x.begin() + row.toneStart);
        EXPECT_EQ(!screen(x, 220.0, 8).empty(), row.heard);
    }
}
