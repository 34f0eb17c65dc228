/*
 * Checks a single oscillator by rendering it sample by sample and either measuring the collected
 * output (pitch, duty cycle, alias energy, repetition) or reading its members between renders. The
 * oscillators come from a helper that turns drift and smoothing off, and a test switches back on
 * what it needs. Rendering moves the oscillator's own state, so the order of copies and renders
 * matters: a copy taken before a render is a twin from the same state, one taken later starts
 * further on. The last test runs one lane of a lane set in lockstep with an oscillator and
 * requires equal bits in output and state after each step.
 */
#include "PolyBLEPOscillator.h"
#include "dsp/voices/osc/WavetableBank.h"

#include "Spectrum.h"
#include "TestSignals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using orvelin::test::windowedPowerSpectrum;
using orvelin::test::zeroCrossingFrequency;
using VynDSP::WavetableBank;
using VynTest::PolyBLEPOscillator;

namespace
{
using orvelin::test::sameBits;
// Sample counts in the tests are written against this rate: 48000 renders are one second, so a
// whole-number frequency completes whole cycles in them.
constexpr double kRate = 48000.0;

// A drift-free oscillator whose output is the raw corrected waveform (no smoother), so that
// measurements see the band-limiting itself.
PolyBLEPOscillator makeOscillator(uint32_t wave, double frequency, double rate = kRate)
{
    PolyBLEPOscillator osc;
    osc.sampleRate = rate;
    osc.frequency = frequency;
    // The increment is in cycles per sample: 4800 Hz at 48000 Hz gives 0.1. It is stored apart
    // from the frequency, so a test that changes one by hand has to keep the other in step itself.
    osc.phaseIncrement = frequency / rate;
    osc.waveIndex = wave;
    // Wave numbers from 5 up share shape 5, while waveIndex keeps the full number: wave 29 becomes
    // shape 5 with index 29.
    osc.shape = std::min(wave, 5u);
    osc.driftAmount = 0.0f;
    osc.outputCoefficient = 1.0f;
    return osc;
}

std::vector<float> renderSamples(PolyBLEPOscillator& osc, int count)
{
    // The oscillator is taken by reference and left where the last sample put it, so a second call
    // continues the same signal. The aliasing test relies on this for its warm-up.
    std::vector<float> out(static_cast<size_t>(count));
    for (auto& s : out)
        s = osc.render(false, 0.0, nullptr, nullptr);
    return out;
}

// Energy that lies away from the true harmonics of f, relative to the energy on them, in dB.
double aliasToHarmonicDb(const std::vector<float>& signal, double f, double rate)
{
    const auto power = windowedPowerSpectrum(signal);
    const double binWidth = rate / static_cast<double>(signal.size());
    std::vector<bool> onHarmonic(power.size(), false);
    // Harmonics are marked up to half the rate. Those above it fold back and count as alias unless
    // they land near a marked bin: at 4567.8 Hz and 48 kHz the fifth harmonic (22839 Hz) is
    // marked, while the sixth (27406.8 Hz) folds to 20593.2 Hz, away from the marks.
    for (double h = f; h < rate * 0.5; h += f)
    {
        const int centre = static_cast<int>(std::lround(h / binWidth));
        // A windowed harmonic spreads over neighbouring bins, so five on either side are counted
        // with it rather than as alias. For 4567.8 Hz in 16384 samples at 48 kHz the centre is bin
        // 1559, and bins 1554 to 1564 are marked.
        for (int b = centre - 5; b <= centre + 5; ++b)
            if (b >= 0 && b < static_cast<int>(power.size()))
                onHarmonic[static_cast<size_t>(b)] = true;
    }
    double harmonic = 0.0, alias = 0.0;
    for (size_t b = 6; b < power.size(); ++b) // skip the DC leakage
        (onHarmonic[b] ? harmonic : alias) += power[b];
    // Both sums are powers, hence the factor 10. A lower result means less aliasing, and the tests
    // compare two such results rather than rely on an absolute level.
    return 10.0 * std::log10(alias / harmonic);
}

// The plain formulas, sampled with no band-limiting, as the baseline for the aliasing test. The
// saw rises from -1 to 1 over the cycle; the triangle starts at 1, crosses 0 at phase 0.25 and
// reaches -1 at 0.5. Shapes without a formula here give silence.
float naiveShape(uint32_t shape, double phase, float width)
{
    switch (shape)
    {
    case PolyBLEPOscillator::saw:
        return static_cast<float>(2.0 * phase - 1.0);
    case PolyBLEPOscillator::pulse:
        return phase < width ? 1.0f : -1.0f;
    case PolyBLEPOscillator::triangle:
        return static_cast<float>(2.0 * std::abs(2.0 * phase - 1.0) - 1.0);
    default:
        return 0.0f;
    }
}
} // namespace

// Shape 3 is left out because the noise test below renders it as noise, which has no pitch to
// measure.
TEST(PolyBLEPOscillator, AnalogShapesPlayTheirPitchCentredAndAtFullLevel)
{
    for (uint32_t shape : {0u, 1u, 2u, 4u, 5u})
    {
        SCOPED_TRACE("shape " + std::to_string(shape));
        auto osc = makeOscillator(shape, 440.0);
        osc.outputCoefficient = 0.85f; // the constructed smoother, as a voice would leave it
        const auto out = renderSamples(osc, 48000);

        EXPECT_NEAR(zeroCrossingFrequency(out, kRate), 440.0, 0.05);
        // The second of audio holds 440 whole cycles, so a partial cycle at the end cannot pass
        // for an offset in the mean.
        double sum = 0.0;
        float peakValue = 0.0f;
        for (float s : out)
        {
            sum += s;
            peakValue = std::max(peakValue, std::abs(s));
        }
        EXPECT_LT(std::abs(sum / out.size()), 0.03) << "DC";
        EXPECT_GT(peakValue, 0.85f);
        EXPECT_LT(peakValue, 1.2f);
    }
}

TEST(PolyBLEPOscillator, PulseWidthSetsTheDutyCycle)
{
    for (float width : {0.1f, 0.25f, 0.5f, 0.8f})
    {
        auto osc = makeOscillator(PolyBLEPOscillator::pulse, 100.0);
        osc.pulseWidth = width;
        const auto out = renderSamples(osc, 48000);
        const auto high = std::count_if(out.begin(), out.end(), [](float s) { return s > 0.0f; });
        // At 100 Hz a cycle is 480 samples, so one sample more or less in the high part shifts the
        // duty by about 0.002. The tolerance of 0.005 thus allows about two samples per cycle at
        // the corrected edges.
        EXPECT_NEAR(static_cast<double>(high) / out.size(), width, 0.005) << width;
    }
}

TEST(PolyBLEPOscillator, PwmWidthSweepsAndNeverLeavesItsRange)
{
    struct Case
    {
        float depth;
        float lowest, highest;
    };
    // The rows fit a swing of 0.44 times the depth around 0.5, held to 0.05 to 0.95. Depth 0.5
    // gives 0.5 ± 0.22, so 0.28 to 0.72; depth 5 would give ± 2.2 and ends at both limits. A
    // negative depth turns the swing round but covers the same range, and a NaN depth must settle
    // at the lower limit.
    const Case cases[] = {
        {0.0f, 0.5f, 0.5f},   {0.5f, 0.28f, 0.72f},  {1.0f, 0.06f, 0.94f},
        {5.0f, 0.05f, 0.95f}, {-5.0f, 0.05f, 0.95f}, {std::numeric_limits<float>::quiet_NaN(), 0.05f, 0.05f},
    };
    for (const auto& c : cases)
    {
        auto osc = makeOscillator(PolyBLEPOscillator::pwm, 220.0);
        osc.pwmRate = 4.0f;
        osc.pwmDepth = c.depth;
        // The extremes start at the opposite ends of the range so that the first width read
        // replaces both.
        float lowest = 1.0f, highest = 0.0f;
        for (int i = 0; i < 24000; ++i) // two PWM cycles
        {
            const float y = osc.render(false, 0.0, nullptr, nullptr);
            ASSERT_TRUE(std::isfinite(y));
            // A NaN width would lose both comparisons and leave 1 and 0 standing, which the checks
            // after the loop reject.
            lowest = std::min(lowest, osc.currentPulseWidth);
            highest = std::max(highest, osc.currentPulseWidth);
        }
        EXPECT_NEAR(lowest, c.lowest, 1e-4) << c.depth;
        EXPECT_NEAR(highest, c.highest, 1e-4) << c.depth;
    }
}

TEST(PolyBLEPOscillator, WavetableLevelFollowsTheBandLimit)
{
    struct Case
    {
        double rate;
        double frequency;
        int level;
    };
    // The expected levels follow from 128 harmonics at level 0, halved at each level up, and a
    // limit of 0.475 times the rate. For 10000 Hz at 44100 Hz the limit is 20947.5 Hz: four
    // harmonics (level 5) would reach 40000 Hz, two (level 6) reach 20000 Hz, so level 6 is the
    // first to fit.
    const Case cases[] = {
        {44100.0, 163.0, 0}, // 128 x 163 = 20864 <= 20947.5
        {44100.0, 164.0, 1}, // 128 x 164 = 20992
        {96000.0, 356.0, 0}, // limit 45600
        {96000.0, 357.0, 1},   {44100.0, 10000.0, 6},
        {44100.0, 20000.0, 7}, {44100.0, 30000.0, 7}, // nothing fits: the fundamental alone
        {44100.0, 0.25, 0},                           // read as 1 Hz
        {1000.0, 163.0, 0},                           // at 1 kHz and below the limit is 20947.5 Hz whatever the rate
        {1000.0, 164.0, 1},    {500.0, 164.0, 1},
    };
    constexpr uint32_t wave = 29; // every harmonic present, so each level differs
    constexpr double probe = 0.3;
    const auto& bank = WavetableBank::getInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz rate, " + std::to_string(c.frequency) + " Hz");
        auto osc = makeOscillator(wave, c.frequency, c.rate);
        // The first render reads at the phase it finds and advances afterwards, so the sample can
        // be compared with a direct read of the bank at the same point. Exact equality works
        // because the smoother is off.
        osc.phase = probe;
        const float y = osc.render(false, 0.0, nullptr, nullptr);
        EXPECT_EQ(y, bank.read(wave, c.level, probe));
        // The neighbouring levels must differ at the probe phase, or the equality above would not
        // prove which level was read. Levels 0 and 7 are the ends, with a neighbour on one side.
        if (c.level > 0)
        {
            EXPECT_NE(y, bank.read(wave, c.level - 1, probe));
        }
        if (c.level < 7)
        {
            EXPECT_NE(y, bank.read(wave, c.level + 1, probe));
        }
    }
}

TEST(PolyBLEPOscillator, NoiseShapeWinsOverTheWaveNumber)
{
    auto a = makeOscillator(20, 440.0);
    // The helper would have given wave 20 shape 5. Overwriting the shape alone leaves the two in
    // conflict, which is the case under test.
    a.shape = PolyBLEPOscillator::noise;
    // The copy is taken before the first render, so both start from the same noise state and must
    // produce the same sequence.
    auto b = a;
    const auto out = renderSamples(a, 48000);
    EXPECT_EQ(out, renderSamples(b, 48000)) << "fixed seed";

    double sum = 0.0, squares = 0.0, lagProduct = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        sum += out[i];
        squares += out[i] * out[i];
        // 48000 / 440 is about 109.09 samples. Divided by the sum of squares, this product would
        // be near 1 for a wave of that period and is near 0 for white noise.
        if (i >= 109) // one cycle of 440 Hz: a periodic wave would repeat here
            lagProduct += out[i] * out[i - 109];
    }
    const double n = static_cast<double>(out.size());
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    // A uniform distribution over -1 to 1 has a root mean square of 1/√3, about 0.577.
    EXPECT_NEAR(std::sqrt(squares / n), 1.0 / std::sqrt(3.0), 0.01) << "uniform white noise";
    EXPECT_LT(std::abs(lagProduct / squares), 0.02);

    // A lower colour coefficient darkens it: far less sample-to-sample movement.
    auto dark = makeOscillator(3, 440.0);
    dark.noiseCoefficient = 0.02f;
    const auto darkOut = renderSamples(dark, 48000);
    // Sums the distance travelled from sample to sample. Filtering out fast changes shrinks it, so
    // the darker noise must fall below a twentieth of the bright one.
    auto roughness = [](const std::vector<float>& x)
    {
        double d = 0.0;
        for (size_t i = 1; i < x.size(); ++i)
            d += std::abs(x[i] - x[i - 1]);
        return d;
    };
    EXPECT_LT(roughness(darkOut), 0.05 * roughness(out));
}

TEST(PolyBLEPOscillator, ZeroIncrementHoldsThePhaseWithoutCorrections)
{
    for (uint32_t shape : {0u, 1u, 4u, 5u, 12u})
    {
        auto osc = makeOscillator(shape, 0.0);
        osc.phaseIncrement = 0.0;
        osc.phase = 0.0;
        // Both outputs start with the opposite of what is expected, so the test fails if a render
        // without a wrap leaves them unwritten.
        bool wrapped = true;
        double fraction = 1.0;
        for (int i = 0; i < 4; ++i)
        {
            const float y = osc.render(false, 0.0, &wrapped, &fraction);
            EXPECT_EQ(osc.phase, 0.0) << shape;
            EXPECT_FALSE(wrapped) << shape;
            EXPECT_EQ(fraction, 0.0) << shape;
            // These two shapes go through the saturating stage, so their output differs from the
            // bare waveform even when no correction is applied.
            if (shape != PolyBLEPOscillator::pulse && shape != PolyBLEPOscillator::triangle) // saturated
            {
                EXPECT_EQ(y, osc.naiveValue(0.0)) << shape;
            }
        }
    }
}

TEST(PolyBLEPOscillator, WrapReportsTheFractionAfterTheWrap)
{
    auto osc = makeOscillator(PolyBLEPOscillator::saw, 4800.0); // dt = 0.1
    // One step takes the phase from 0.95 to 1.05, which wraps to 0.05. That is half of the 0.1
    // step, hence the fraction 0.5: the part of the sample that lies after the wrap.
    osc.phase = 0.95;
    bool wrapped = false;
    double fraction = 0.0;
    osc.render(false, 0.0, &wrapped, &fraction);
    EXPECT_TRUE(wrapped);
    EXPECT_NEAR(fraction, 0.5, 1e-9);
    EXPECT_NEAR(osc.phase, 0.05, 1e-12);
    osc.render(false, 0.0, &wrapped, &fraction);
    EXPECT_FALSE(wrapped);
    // The fraction still held 0.5 from the first render, so a zero here shows that it is rewritten
    // on samples without a wrap.
    EXPECT_EQ(fraction, 0.0);
}

TEST(PolyBLEPOscillator, HardSyncLocksTheSlaveToTheMaster)
{
    constexpr double rate = 44000.0; // 220 Hz: exactly 200 samples per master cycle
    for (uint32_t shape : {0u, 1u, 4u, 5u, 23u})
    {
        SCOPED_TRACE("shape " + std::to_string(shape));
        auto master = makeOscillator(PolyBLEPOscillator::saw, 220.0, rate);
        // In 200 samples this frequency covers about 1.58 cycles, so without sync the slave is at
        // a different point of its wave after each master cycle.
        auto slave = makeOscillator(shape, 347.3, rate);
        auto free = slave;
        std::vector<float> synced, unsynced;
        for (int i = 0; i < 4000; ++i)
        {
            bool wrapped = false;
            double fraction = 0.0;
            // The master has to render first: its wrap and fraction drive the slave's reset within
            // the same sample.
            master.render(false, 0.0, &wrapped, &fraction);
            synced.push_back(slave.render(wrapped, fraction, nullptr, nullptr));
            unsynced.push_back(free.render(false, 0.0, nullptr, nullptr));
        }
        double syncedDiff = 0.0, freeDiff = 0.0;
        // The first 1000 samples, five master cycles, are skipped as start-up. The bound keeps the
        // partner 200 samples later inside the vector.
        for (size_t i = 1000; i + 200 < synced.size(); ++i)
        {
            syncedDiff = std::max(syncedDiff, static_cast<double>(std::abs(synced[i + 200] - synced[i])));
            freeDiff = std::max(freeDiff, static_cast<double>(std::abs(unsynced[i + 200] - unsynced[i])));
        }
        EXPECT_LT(syncedDiff, 0.01);
        // The free-running copy is the control: it shows that the comparison does notice a slave
        // that is not locked.
        EXPECT_GT(freeDiff, 0.3);
    }
}

TEST(PolyBLEPOscillator, SyncResetCarriesHalfItsCorrectionIntoTheNextSample)
{
    auto osc = makeOscillator(PolyBLEPOscillator::saw, 480.0); // dt = 0.01
    osc.phase = 0.6;
    bool wrapped = false;
    double fraction = 0.0;
    const float atReset = osc.render(true, 0.25, &wrapped, &fraction);

    EXPECT_TRUE(wrapped);
    EXPECT_DOUBLE_EQ(fraction, 0.25);
    // The reset lies a quarter of a sample before the end of the step, so the new cycle has
    // advanced by a quarter of dt, to 0.0025. Without sync the phase would have gone on to 0.61.
    EXPECT_DOUBLE_EQ(osc.phase, 0.25 * 0.01);
    EXPECT_TRUE(osc.syncedLastSample);
    const float owed = osc.pendingResidual;
    // The saw falls from about 0.2 to -1 at the reset; the correction pulls the two samples on
    // either side of it towards each other.
    EXPECT_LT(atReset, osc.naiveValue(0.6));
    EXPECT_GT(owed, 0.0f);

    // Next sample: the carried residual and no second correction at the cycle start.
    auto withoutResidual = osc;
    withoutResidual.pendingResidual = 0.0f;
    auto corrected = withoutResidual;
    corrected.syncedLastSample = false;

    const float next = osc.render(false, 0.0, nullptr, nullptr);
    const float bare = withoutResidual.render(false, 0.0, nullptr, nullptr);
    const float usual = corrected.render(false, 0.0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(next - bare, owed);
    // With the residual gone and the flag still set, the sample is the bare saw at the phase left
    // by the reset, about -0.995.
    EXPECT_FLOAT_EQ(bare, osc.naiveValue(0.0025));
    EXPECT_NE(usual, bare) << "a normal sample this close to the cycle start is corrected";
    // Flag and residual last for one sample. If either stayed, the correction would be added again
    // or the next ordinary cycle start would go uncorrected.
    EXPECT_FALSE(osc.syncedLastSample);
    EXPECT_EQ(osc.pendingResidual, 0.0f);

    // No increment, no sync: the phase stays where it is.
    auto still = makeOscillator(PolyBLEPOscillator::saw, 0.0);
    still.phaseIncrement = 0.0;
    still.phase = 0.4;
    still.render(true, 0.5, &wrapped, &fraction);
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(still.phase, 0.4);
}

TEST(PolyBLEPOscillator, CorrectionsCutAliasingAgainstNaiveShapes)
{
    struct Case
    {
        uint32_t shape;
        double frequency;
        double minimumGainDb;
    };
    const Case cases[] = {
        {PolyBLEPOscillator::saw, 4567.8, 14.0},
        {PolyBLEPOscillator::saw, 9876.5, 13.0},
        {PolyBLEPOscillator::pulse, 3456.7, 18.0},
        {PolyBLEPOscillator::triangle, 4567.8, 12.0},
    };
    constexpr int n = 16384;
    for (const auto& c : cases)
    {
        SCOPED_TRACE("shape " + std::to_string(c.shape) + " at " + std::to_string(c.frequency));
        auto osc = makeOscillator(c.shape, c.frequency);
        // The samples are dropped; the call moves the oscillator past its start-up state before
        // anything is measured.
        renderSamples(osc, 1000);
        std::vector<float> naive(n);
        // The naive signal is computed from the current phase before the corrected one is
        // rendered, since that render moves the phase. Both signals then cover the same stretch of
        // the wave.
        for (int i = 0; i < n; ++i)
            naive[static_cast<size_t>(i)] =
                naiveShape(c.shape, std::fmod(osc.phase + i * osc.phaseIncrement, 1.0), 0.5f);
        const auto corrected = renderSamples(osc, n);

        const double naiveDb = aliasToHarmonicDb(naive, c.frequency, kRate);
        const double correctedDb = aliasToHarmonicDb(corrected, c.frequency, kRate);
        RecordProperty("naive_db", std::to_string(naiveDb));
        RecordProperty("blep_db", std::to_string(correctedDb));
        EXPECT_LT(correctedDb, naiveDb - c.minimumGainDb)
            << "naive " << naiveDb << " dB, corrected " << correctedDb << " dB";
    }
}

TEST(PolyBLEPOscillator, DriftWandersSlightlyAndRepeatably)
{
    auto steady = makeOscillator(PolyBLEPOscillator::saw, 1000.0);
    auto drifting = steady;
    drifting.driftAmount = 1.0f;
    // Copied before any render, so the twin has the same drift state and must wander identically.
    auto twin = drifting;

    double steadyCycles = 0.0, driftingCycles = 0.0;
    float largest = 0.0f;
    int changes = 0;
    float previous = 0.0f;
    for (int i = 0; i < 480000; ++i) // 10 s
    {
        bool w1 = false, w2 = false;
        steady.render(false, 0.0, &w1, nullptr);
        drifting.render(false, 0.0, &w2, nullptr);
        // The twin renders after the drifting oscillator because it is compared with the output
        // that one has just stored. Rendering it first would compare neighbouring samples.
        ASSERT_EQ(twin.render(false, 0.0, nullptr, nullptr), drifting.outputState);
        steadyCycles += w1 ? 1.0 : 0.0;
        driftingCycles += w2 ? 1.0 : 0.0;
        largest = std::max(largest, std::abs(drifting.driftValue));
        changes += drifting.driftValue != previous ? 1 : 0;
        previous = drifting.driftValue;
    }
    // Wraps count whole cycles and the final phase adds the part cycle. The sum therefore stays
    // near 10000 even if rounding puts the last wrap just after the end of the run.
    steadyCycles += steady.phase;
    driftingCycles += drifting.phase;

    EXPECT_NEAR(steadyCycles, 10000.0, 1e-6) << "no drift: exact pitch";
    EXPECT_NE(driftingCycles, steadyCycles);
    // A ratio of 1.0002 is about 0.35 cents.
    EXPECT_LT(std::abs(driftingCycles - steadyCycles) / steadyCycles, 2e-4) << "well under a cent";
    EXPECT_GT(largest, 0.0f);
    EXPECT_LT(largest, 1e-3f);
    // At most 60000 changes in 480000 samples. The bound is an upper one, since a drift step may
    // also leave the value as it was.
    EXPECT_LE(changes, 480000 / 8) << "the drift steps only every eighth sample";
}

TEST(PolyBLEPOscillator, SurvivesHostileSettingsWithoutAllocating)
{
    WavetableBank::getInstance(); // built before the guarded section, as the processor does
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e9, 1e12,
                          -0.5};

    PolyBLEPOscillator osc;
    // Counts allocations from here on, so everything inside the loop has to work without the heap.
    orvelin::test::ScopedAllocationGuard guard;
    for (int block = 0; block < 400; ++block)
    {
        // Wave and shape are drawn independently, so they often disagree, and shapes 6 and 7 lie
        // beyond those the helper sets.
        osc.waveIndex = static_cast<uint32_t>(rng() % 60);
        osc.shape = static_cast<uint32_t>(rng() % 8);
        osc.sampleRate = block % 50 == 7 ? 0.0 : 22050.0 + unit(rng) * 170000.0;
        osc.frequency = unit(rng) * 30000.0;
        // The bad values come at different block intervals so that they also meet: block 31, for
        // example, gets both a bad increment and a bad phase. The ordinary increment ignores the
        // random sample rate and reaches 0.625, more than half a cycle per sample.
        osc.phaseIncrement = block % 9 == 4 ? bad[rng() % 5] : osc.frequency / 48000.0;
        if (block % 13 == 5)
            osc.phase = bad[rng() % 5];
        osc.pulseWidth = block % 11 == 3 ? static_cast<float>(bad[rng() % 5]) : static_cast<float>(unit(rng));
        osc.pwmDepth = static_cast<float>(unit(rng) * 4.0 - 2.0);
        osc.pwmRate = static_cast<float>(unit(rng) * 40.0 - 5.0);
        osc.driftAmount = static_cast<float>(unit(rng) * 3.0);
        osc.outputCoefficient = static_cast<float>(0.05 + unit(rng) * 0.95);
        osc.noiseCoefficient = static_cast<float>(0.001 + unit(rng) * 0.999);

        for (int i = 0; i < 256; ++i)
        {
            const bool sync = rng() % 17 == 0;
            const double fraction = block % 7 == 2 ? bad[rng() % 5] : unit(rng);
            bool wrapped = false;
            double wrapFraction = 0.0;
            const float y = osc.render(sync, fraction, &wrapped, &wrapFraction);
            ASSERT_TRUE(std::isfinite(y)) << "block " << block << " sample " << i;
            ASSERT_LT(std::abs(y), 3.0f) << "block " << block << " sample " << i;
            // For these shapes the phase must be back in [0, 1) after a single render, even
            // straight after a bad phase was set.
            if (osc.shape != PolyBLEPOscillator::noise)
            {
                ASSERT_GE(osc.phase, 0.0);
                ASSERT_LT(osc.phase, 1.0);
                ASSERT_GE(wrapFraction, 0.0);
                ASSERT_LE(wrapFraction, 1.0);
            }
        }
        // Owners keep a usable increment; put one back so each block starts sane.
        osc.phaseIncrement = 0.01;
    }
    EXPECT_EQ(guard.allocations(), 0);
}

namespace
{
// Every piece of state a render may touch, compared bit for bit (so NaNs and signed zeros too),
// but the pulse width last recorded (the sawtooth lanes' own step leaves it: every other wave
// records it before it reads it).
::testing::AssertionResult sameState(const PolyBLEPOscillator& a, const PolyBLEPOscillator& b)
{
    // Compares what rendering changes, not the settings such as the increment, so callers have to
    // change those on both sides alike. Comparing bits lets a NaN match the same NaN, which an
    // ordinary comparison would reject.
    bool same = sameBits(a.phase, b.phase) && sameBits(a.pwmPhase, b.pwmPhase) && a.noiseState == b.noiseState &&
                sameBits(a.noiseFilterState, b.noiseFilterState) && sameBits(a.outputState, b.outputState) &&
                sameBits(a.pendingResidual, b.pendingResidual) && a.syncedLastSample == b.syncedLastSample &&
                a.shaperPrimed == b.shaperPrimed && sameBits(a.shaperLastInput, b.shaperLastInput) &&
                sameBits(a.shaperLastIntegral, b.shaperLastIntegral) && a.driftState == b.driftState &&
                sameBits(a.driftValue, b.driftValue) && a.driftCounter == b.driftCounter;
    for (int k = 0; k < 6; ++k)
        same = same && sameBits(a.driftFilter[k], b.driftFilter[k]);
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "phase " << a.phase << " vs " << b.phase << ", output " << a.outputState
                                         << " vs " << b.outputState;
}
} // namespace

// A lane of the oscillator lanes takes the sawtooth kernels' own step wherever it can; whatever the
// shape, the settings and the state, it must give exactly what the oscillator step gives.
TEST(PolyBLEPOscillator, ALaneRendersExactlyAsTheOscillatorStep)
{
    WavetableBank::getInstance();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double belowOne = std::nextafter(1.0, 0.0);
    const uint32_t waves[] = {0, 1, 2, 3, 4, 5, 20, 47};
    // Besides ordinary phases these include both edges of the cycle, a negative zero and values
    // outside it, which the first step of both sides must treat alike.
    const double startPhases[] = {0.0, 1e-12, 0.37, 0.999999, belowOne, 1.0, -0.0, -0.25, nan};
    const double inf = std::numeric_limits<double>::infinity();
    const double increments[] = {1e-9, 0.0027, 0.031, 0.4999999, 0.5, 0.73, belowOne, 1.0, 1.5, 0.0, -0.01, nan, inf};
    const float widths[] = {0.5f, 0.02f, 0.98f, 1.5f, static_cast<float>(nan)};
    struct Drift
    {
        float amount, value;
    };
    // Off, on, and values no owner would write that push the step backwards or far beyond a cycle.
    const Drift drifts[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -2.5f}, {0.0f, 3.0e6f}, {0.0f, static_cast<float>(nan)}};

    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto lanes = std::make_unique<VynDSP::SawLanes>();
    int cases = 0;
    for (const uint32_t wave : waves)
        for (const bool sync : {false, true})
            for (const Drift drift : drifts)
                for (const double start : startPhases)
                    for (const double dt : increments)
                    {
                        auto general = makeOscillator(wave, 440.0, 96000.0);
                        general.outputCoefficient = 0.85f;
                        general.phase = start;
                        general.phaseIncrement = dt;
                        // Five widths against thirteen increments: as the counts share no factor,
                        // stepping through the widths case by case brings each width together with
                        // each increment.
                        general.pulseWidth = widths[static_cast<size_t>(cases) % std::size(widths)];
                        general.driftAmount = drift.amount;
                        general.driftValue = drift.value;
                        // Loaded after the last setting is written, so the lane starts with the
                        // oscillator's complete state and nothing from the previous case remains.
                        // Anything changed on the oscillator later has to be passed to the lane
                        // separately.
                        VynTest::setLane(*lanes, 0, general);
                        ++cases;

                        for (int i = 0; i < 600; ++i)
                        {
                            const bool syncIn = sync && rng() % 23 == 0;
                            const double fraction = unit(rng);
                            bool fastWrapped = false, generalWrapped = false;
                            // Both start at -1, which is no valid fraction, so a fraction written
                            // by just one of the two shows up as a difference.
                            double fastFraction = -1.0, generalFraction = -1.0;
                            const float a = lanes->renderOscillator(0, syncIn, fraction, &fastWrapped, &fastFraction);
                            const float b = general.render(syncIn, fraction, &generalWrapped, &generalFraction);
                            ASSERT_TRUE(sameBits(a, b) && fastWrapped == generalWrapped &&
                                        sameBits(fastFraction, generalFraction) &&
                                        sameState(VynTest::getLane(*lanes, 0), general))
                                << "wave " << wave << " sync " << sync << " drift " << drift.amount << "/"
                                << drift.value << " start " << start << " dt " << dt << " sample " << i << ": " << a
                                << " vs " << b;
                            // Now and then an increment jump, a width change, a phase the owner resets, or a
                            // carried correction left without its sync flag.
                            if (rng() % 97 == 0)
                            {
                                // The new increment goes to both sides between samples. Steps of
                                // up to 0.6 cross half a cycle, so a lane can change between its
                                // ways of stepping in the middle of a run.
                                general.phaseIncrement = unit(rng) * 0.6;
                                lanes->setFrequency(0, general.frequency, general.phaseIncrement);
                            }
                            if (rng() % 89 == 0)
                                lanes->wave(0).pulseWidth = general.pulseWidth = static_cast<float>(unit(rng));
                            if (rng() % 131 == 0)
                            {
                                // The phase is put on either edge of the cycle: just below 1 the
                                // next ordinary step wraps, while at 0 a cycle begins without a
                                // wrap before it.
                                general.phase = rng() % 2 == 0 ? belowOne : 0.0;
                                lanes->setPhase(0, general.phase);
                            }
                            if (rng() % 151 == 0)
                                lanes->wave(0).pendingResidual = general.pendingResidual = 0.3f;
                        }
                        // The null outputs are an inline case of their own.
                        for (int i = 0; i < 50; ++i)
                            ASSERT_TRUE(sameBits(lanes->renderOscillator(0, false, 0.0, nullptr, nullptr),
                                                 general.render(false, 0.0, nullptr, nullptr)));
                    }
}
