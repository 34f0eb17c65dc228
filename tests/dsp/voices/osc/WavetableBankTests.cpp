/*
 * Checks a process-wide bank of single-cycle wavetables by measuring the stored samples rather
 * than trusting how they were built. Two helpers reduce a table to harmonic amplitudes or to its
 * peak, and the tests compare those with band limits, hand-written partial ratios and closed-form
 * shapes. The harmonic recipes are also called directly, both to predict a table's phase and to
 * prove that they respect the caller's array length. The last test covers the read path: phase
 * wrapping, linear interpolation and out-of-range arguments. Tests after the first share the one
 * bank and leave it unmodified.
 */
#include "dsp/voices/osc/WavetableBank.h"

#include "Spectrum.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

using VynDSP::WavetableBank;

namespace
{
constexpr int kSize = WavetableBank::tableSize;

// Amplitude of every harmonic 0..kSize/2 of one table (radix-2 FFT; a full-scale sine at
// harmonic k reads as its peak value at index k).
std::vector<double> harmonicAmplitudes(const float* table)
{
    const auto power = orvelin::test::powerSpectrum(std::vector<double>(table, table + kSize));
    std::vector<double> amplitudes(kSize / 2 + 1);
    // A sine splits its energy between bins k and -k, hence the factor 2; DC has no mirror bin and
    // is not doubled. With 2048 samples, a sine peaking at 0.92 has a bin magnitude of 0.92 *
    // 1024, and times 2 / 2048 that reads 0.92 again.
    for (int k = 0; k <= kSize / 2; ++k)
        amplitudes[k] = std::sqrt(power[k]) * (k == 0 ? 1.0 : 2.0) / kSize;
    return amplitudes;
}

float tablePeak(const float* table)
{
    float p = 0.0f;
    for (int i = 0; i < kSize; ++i)
        p = std::max(p, std::abs(table[i]));
    return p;
}
} // namespace

// Kept first in the file so that, when the whole binary runs in one process, these really are
// the first calls; run on its own (as ctest does) it always is.
TEST(WavetableBank, ConcurrentFirstCallsBuildOneCompleteBank)
{
    constexpr int numThreads = 8;
    std::latch start(numThreads);
    std::array<const WavetableBank*, numThreads> seen {};
    std::array<float, numThreads> lastTablePeak {};
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Holds each thread until all eight have arrived, so the getInstance calls overlap
                // as closely as possible. Without it the first thread could finish the build
                // before the others had started.
                start.arrive_and_wait();
                const auto& bank = WavetableBank::getInstance();
                // Each thread writes just its own slot, so the arrays need no lock; the main
                // thread reads them after the joins.
                seen[t] = &bank;
                // The last table built must already be complete when getInstance returns.
                lastTablePeak[t] = tablePeak(bank.getTable(WavetableBank::numWaves - 1, WavetableBank::numLevels - 1));
            });
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < numThreads; ++t)
    {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_NEAR(lastTablePeak[t], 0.92f, 1e-6f);
    }
    EXPECT_EQ(&WavetableBank::getInstance(), seen[0]);
}

TEST(WavetableBank, EveryLevelIsBandLimitedAndPeaksAtPointNineTwo)
{
    const auto& bank = WavetableBank::getInstance();
    for (int wave = 0; wave < WavetableBank::numWaves; ++wave)
    {
        for (int level = 0; level < WavetableBank::numLevels; ++level)
        {
            SCOPED_TRACE("wave " + std::to_string(wave) + " level " + std::to_string(level));
            const float* table = bank.getTable(wave, level);
            // Each level halves the harmonic limit: 128 at level 0, 8 at level 4, 4 at level 5 and
            // 1 at level 7.
            const int limit = WavetableBank::maxHarmonics >> level;
            const auto amplitudes = harmonicAmplitudes(table);

            double above = 0.0;
            for (int k = limit + 1; k <= kSize / 2; ++k)
                above = std::max(above, amplitudes[k]);
            EXPECT_LT(above, 1e-5) << "partial above harmonic " << limit;
            EXPECT_LT(amplitudes[0], 1e-5) << "no recipe has DC";

            const float p = tablePeak(table);
            // Wave 34 starts at harmonic 6, and from level 5 the limit is 4 or lower, so nothing
            // is left to sum. The table must then be exact silence; scaling a zero peak up to 0.92
            // would divide by zero.
            if (wave == 34 && level >= 5)
                EXPECT_EQ(p, 0.0f) << "shimmer has no partial below 6";
            else
                EXPECT_NEAR(p, 0.92f, 1e-6f);
        }
    }
}

TEST(WavetableBank, ShimmerStartsAtItsSixthHarmonic)
{
    // Level 4 is the highest level that still holds some of this wave: its limit of 8 leaves
    // harmonics 6, 7 and 8.
    const auto amplitudes = harmonicAmplitudes(WavetableBank::getInstance().getTable(34, 4));
    for (int k = 1; k <= 5; ++k)
        EXPECT_LT(amplitudes[k], 1e-5) << k;
    for (int k = 6; k <= 8; ++k)
        EXPECT_GT(amplitudes[k], 0.1) << k;
}

// The measured spectrum of level 0 against partial ratios written out by hand from the recipes.
TEST(WavetableBank, RecipesGiveTheirPartialRatios)
{
    // Tables are scaled to a fixed peak, so absolute amplitudes say little about the recipe.
    // Dividing by the fundamental cancels that scale, which means a wave listed here must have a
    // fundamental.
    struct Case
    {
        int wave;
        int harmonic;
        double ratioToFundamental;
    };
    // The 25 % pulse follows sin(n * pi / 4) / n: harmonic 2 gives 0.5 against sqrt(0.5) for the
    // fundamental, about 0.707, and multiples of 4 vanish. For wave 29, 16^0.75 is 8, hence 1/8.
    const Case cases[] = {
        {0, 2, 1.0 / 2.0},     {0, 3, 1.0 / 3.0},
        {0, 100, 1.0 / 100.0},                    // saw
        {1, 2, 0.0},           {1, 5, 1.0 / 5.0}, // pulse
        {2, 4, 0.0},           {2, 2, 0.5 / std::sqrt(0.5)},
        {2, 8, 0.0},                         // 25 % pulse
        {4, 3, 1.0 / 9.0},     {4, 2, 0.0},  // triangle
        {5, 2, 0.0},                         // sine
        {8, 8, 0.475 / 1.5},                 // alpha juno
        {12, 49, 0.12 / 0.95}, {12, 2, 0.0}, // fm bell
        {16, 55, 0.13484},                   // digital glass
        {20, 5, 1.05 / 1.25},  {20, 3, 0.0}, // comb clang
        {24, 3, 0.8},          {24, 4, 0.0}, // drawbar
        {27, 5, 0.05},                       // church pipe
        {29, 16, 1.0 / 8.0},                 // 1/n^0.75
        {35, 16, 0.18},        {35, 3, 0.0}, // octaves
    };
    const auto& bank = WavetableBank::getInstance();
    for (const auto& c : cases)
    {
        const auto amplitudes = harmonicAmplitudes(bank.getTable(c.wave, 0));
        EXPECT_NEAR(amplitudes[c.harmonic] / amplitudes[1], c.ratioToFundamental, 2e-4)
            << "wave " << c.wave << " harmonic " << c.harmonic;
    }
}

TEST(WavetableBank, WaveShapesMatchTheirClosedForms)
{
    const auto& bank = WavetableBank::getInstance();
    for (int level = 0; level < WavetableBank::numLevels; ++level)
    {
        // A lone fundamental survives even the limit of 1, so the same sine is expected at every
        // level.
        const float* sine = bank.getTable(5, level);
        for (int i = 0; i < kSize; i += 7)
            ASSERT_NEAR(sine[i], 0.92 * std::sin(2.0 * M_PI * i / kSize), 1e-6) << level << " " << i;
    }

    // 128 harmonics of a 1/n^2 series: within a few thousandths of the ideal triangle,
    // peaking at a quarter cycle.
    const float* triangle = bank.getTable(4, 0);
    for (int i = 0; i < kSize; ++i)
    {
        const double t = static_cast<double>(i) / kSize;
        // The three pieces meet at 1 for t = 0.25 and at -1 for t = 0.75, crossing zero at t =
        // 0.5.
        const double ideal = t < 0.25 ? 4.0 * t : (t < 0.75 ? 2.0 - 4.0 * t : 4.0 * t - 4.0);
        ASSERT_NEAR(triangle[i], 0.92 * ideal, 0.006) << i;
    }

    // Pulse and "odd harmonics" share their recipe but not their storage.
    for (int level = 0; level < WavetableBank::numLevels; ++level)
    {
        // Compares addresses, not samples: the two waves must occupy separate tables even though
        // the loop below finds them equal.
        EXPECT_NE(bank.getTable(1, level), bank.getTable(30, level));
        for (int i = 0; i < kSize; ++i)
            ASSERT_EQ(bank.getTable(1, level)[i], bank.getTable(30, level)[i]);
    }
}

TEST(WavetableBank, TopLevelIsTheFundamentalAtItsRecipePhase)
{
    const auto& bank = WavetableBank::getInstance();
    for (int wave = 0; wave < WavetableBank::numWaves; ++wave)
    {
        // Harmonic n lives at index n and slot 0 goes unused, hence one extra element.
        std::array<float, WavetableBank::maxHarmonics + 1> amplitudes {}, phases {};
        WavetableBank::computeHarmonics(wave, amplitudes.data(), phases.data(), WavetableBank::maxHarmonics);
        // Without a fundamental, the one-harmonic top level has no sine to compare against.
        if (amplitudes[1] <= 0.0001f)
            continue;
        const float* table = bank.getTable(wave, WavetableBank::numLevels - 1);
        // Peak scaling removes the recipe's amplitude, so a fundamental of any strength ends up at
        // 0.92 and just its phase still matters.
        for (int i = 0; i < kSize; i += 5)
            ASSERT_NEAR(table[i], 0.92 * std::sin(phases[1] + 2.0 * M_PI * i / kSize), 2e-6)
                << "wave " << wave << " sample " << i;
    }

    // The two waves whose fundamental is shifted, written out.
    const float* noise = bank.getTable(3, 7);
    const float* supersaw = bank.getTable(6, 7);
    // At sample 0 the sine's argument is the phase alone. That gives about -0.132 for wave 3 and
    // 0.171 for wave 6, where an unshifted fundamental would give 0.
    EXPECT_NEAR(noise[0], 0.92 * std::sin(3.1415927 * std::sin(11.3)), 1e-5);
    EXPECT_NEAR(supersaw[0], 0.92 * std::sin(0.25 * std::sin(2.3)), 1e-5);
}

TEST(WavetableBank, ComputeHarmonicsHandlesUnknownWavesAndShortArrays)
{
    // Valid waves are 0 to 47, so -1 and 48 sit just outside either end. An unknown wave yields a
    // plain sine: amplitude 1 at harmonic 1, zero elsewhere, all phases zero.
    for (int wave : {-1, 48, 1000, std::numeric_limits<int>::min()})
    {
        std::array<float, 130> amplitudes, phases;
        // No expected result is 7, so a surviving 7 marks a slot that was not written. This
        // catches both skipped entries within the count and writes beyond it.
        amplitudes.fill(7.0f);
        phases.fill(7.0f);
        WavetableBank::computeHarmonics(wave, amplitudes.data(), phases.data(), 128);
        EXPECT_EQ(amplitudes[1], 1.0f) << wave;
        for (int n = 2; n <= 128; ++n)
            ASSERT_EQ(amplitudes[n], 0.0f) << wave << " " << n;
        for (int n = 1; n <= 128; ++n)
            ASSERT_EQ(phases[n], 0.0f) << wave << " " << n;
        EXPECT_EQ(amplitudes[129], 7.0f) << "wrote past count";
    }

    // Fixed partial lists write only the partials within count, and nothing past it.
    for (int wave = 0; wave < WavetableBank::numWaves; ++wave)
    {
        // A count of 10 fills indices 1 to 10; index 11 is the guard slot.
        std::array<float, 12> amplitudes, phases;
        amplitudes.fill(7.0f);
        phases.fill(7.0f);
        WavetableBank::computeHarmonics(wave, amplitudes.data(), phases.data(), 10);
        EXPECT_EQ(amplitudes[11], 7.0f) << wave;
        EXPECT_EQ(phases[11], 7.0f) << wave;
        EXPECT_EQ(amplitudes[0], 7.0f) << "index 0 is not used";
    }
    std::array<float, 11> amplitudes {}, phases {};
    // Wave 12 also has a partial at 49, far beyond this count, which has to be dropped while the
    // one at 7 is kept.
    WavetableBank::computeHarmonics(12, amplitudes.data(), phases.data(), 10);
    EXPECT_FLOAT_EQ(amplitudes[7], 0.6f);
    EXPECT_EQ(amplitudes[8], 0.0f);
}

TEST(WavetableBank, ReadingWrapsAndInterpolates)
{
    const auto& bank = WavetableBank::getInstance();
    const float* saw = bank.getTable(0, 0);

    EXPECT_EQ(bank.read(0, 0, 1.0), bank.read(0, 0, 0.0));
    EXPECT_EQ(bank.read(0, 0, 0.0), saw[0]);
    // Position 2047.5 lies halfway between the last sample and the first, so interpolation has to
    // wrap its second index to 0 instead of reading index 2048.
    EXPECT_FLOAT_EQ(bank.read(0, 0, 2047.5 / 2048.0), 0.5f * (saw[2047] + saw[0]));
    EXPECT_FLOAT_EQ(bank.read(0, 0, 100.25 / 2048.0), saw[100] + 0.25f * (saw[101] - saw[100]));
    EXPECT_FLOAT_EQ(bank.read(0, 0, -0.25), bank.read(0, 0, 0.75));
    EXPECT_FLOAT_EQ(bank.read(0, 0, 3.75), bank.read(0, 0, 0.75));

    // Bad input falls back to something defined instead of reading out of the table.
    EXPECT_EQ(bank.read(0, 0, std::numeric_limits<double>::quiet_NaN()), saw[0]);
    EXPECT_EQ(bank.read(0, 0, std::numeric_limits<double>::infinity()), saw[0]);
    // Wrapping such a tiny negative phase by adding 1 rounds to exactly 1.0 in double precision,
    // which would index one past the last sample; it must land on sample 0.
    EXPECT_EQ(bank.read(0, 0, -1e-30), saw[0]);
    // Out-of-range waves and levels clamp to the nearest valid index, unlike computeHarmonics,
    // which answers an unknown wave with a sine.
    EXPECT_EQ(bank.read(-5, 0, 0.3), bank.read(0, 0, 0.3));
    EXPECT_EQ(bank.read(99, 0, 0.3), bank.read(47, 0, 0.3));
    EXPECT_EQ(bank.read(10, -1, 0.3), bank.read(10, 0, 0.3));
    EXPECT_EQ(bank.read(10, 12, 0.3), bank.read(10, 7, 0.3));
}
