#include "KernelSetScope.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/mod/GlobalLFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using VynDSP::GlobalLFO;
using VynDSP::LFOParams;

namespace
{
constexpr double kRate = 48000.0;

LFOParams rampParams()
{
    LFOParams p;
    p.on = true;
    p.wave = 4; // ramp up: one downward jump per cycle marks the period
    p.delay = 0.0f;
    p.fadeTime = 0.0f;
    return p;
}

GlobalLFO makeLfo()
{
    GlobalLFO lfo;
    lfo.setSampleRate(kRate);
    return lfo;
}

// Mean cycle length in seconds, from the ramp's wrap points over `cycles` whole cycles.
double measurePeriod(GlobalLFO& lfo, const LFOParams& p, double bpm, int cycles, long maxSamples)
{
    std::vector<long> wraps;
    float previous = 0.0f;
    for (long n = 0; n < maxSamples && static_cast<int>(wraps.size()) <= cycles; ++n)
    {
        lfo.tick(p, bpm, -1.0, false);
        if (n > 0 && lfo.output < previous - 0.5f)
            wraps.push_back(n);
        previous = lfo.output;
    }
    if (static_cast<int>(wraps.size()) <= cycles)
        return -1.0;
    return static_cast<double>(wraps.back() - wraps.front()) / cycles / kRate;
}
} // namespace

TEST(GlobalLFO, SyncedPeriodAt120Bpm)
{
    struct Row
    {
        int index;
        const char* name;
        double seconds; // at 120 BPM a beat is 0.5 s
    };
    const Row rows[] = {
        { 0, "4/1", 8.0 },        { 2, "1/1", 2.0 },       { 3, "1/2D", 1.5 },  { 4, "1/1T", 4.0 / 3.0 },
        { 8, "1/4", 0.5 },        { 10, "1/4T", 1.0 / 3.0 }, { 13, "1/8T", 1.0 / 6.0 }, { 15, "1/16T", 1.0 / 12.0 },
        { 16, "1/32", 0.0625 },
    };
    for (const auto& row : rows)
    {
        EXPECT_STREQ(VynDSP::getLfoSyncDivisionName(row.index), row.name);
        auto lfo = makeLfo();
        auto p = rampParams();
        p.sync = true;
        p.syncRate = row.index;
        p.speed = 13.0f; // ignored while synced
        const double period = measurePeriod(lfo, p, 120.0, 2, static_cast<long>(kRate * 30));
        EXPECT_NEAR(period, row.seconds, 2.0 / kRate) << row.name;
    }
}

TEST(GlobalLFO, SyncClampsTempoAndIndex)
{
    struct Row
    {
        int index;
        double bpm;
        double seconds;
    };
    const Row rows[] = {
        { 17, 120.0, 0.5 },  // out of range: one beat
        { -1, 120.0, 0.5 },
        { 8, 10.0, 3.0 },    // below 20 BPM counts as 20
        { 8, 500.0, 1.0 / 6.0 }, // above 360 BPM counts as 360
        { 8, std::numeric_limits<double>::quiet_NaN(), 0.5 }, // no usable tempo: 120
    };
    for (const auto& row : rows)
    {
        auto lfo = makeLfo();
        auto p = rampParams();
        p.sync = true;
        p.syncRate = row.index;
        EXPECT_NEAR(measurePeriod(lfo, p, row.bpm, 2, static_cast<long>(kRate * 10)), row.seconds, 2.0 / kRate)
            << row.index << " @ " << row.bpm;
    }
    EXPECT_STREQ(VynDSP::getLfoSyncDivisionName(17), "1/4");
    EXPECT_STREQ(VynDSP::getLfoSyncDivisionName(-3), "1/4");
}

TEST(GlobalLFO, FreeRatePeriod)
{
    for (float hz : { 0.05f, 1.0f, 5.0f, 20.0f })
    {
        auto lfo = makeLfo();
        auto p = rampParams();
        p.speed = hz;
        const int cycles = hz < 0.1f ? 1 : 4;
        EXPECT_NEAR(measurePeriod(lfo, p, 120.0, cycles, static_cast<long>(kRate * 50)), 1.0 / hz, 2.0 / kRate) << hz;
    }
}

TEST(GlobalLFO, FollowsHostPositionOnlyWhilePlaying)
{
    auto p = rampParams();
    p.sync = true;
    p.syncRate = 2; // "1/1": four beats per cycle
    auto lfo = makeLfo();
    lfo.elapsed = 1.0; // past the fade-in
    lfo.tick(p, 120.0, 10.5, true);
    EXPECT_NEAR(lfo.phase, 2.5 / 4.0, 1e-12);
    EXPECT_NEAR(lfo.output, 0.25f, 1e-6);

    // Stopped, the position is ignored and the phase runs on at the tempo.
    lfo.tick(p, 120.0, 0.0, false);
    EXPECT_NEAR(lfo.phase, 2.5 / 4.0 + 2.0 / (4.0 * kRate), 1e-12);
}

TEST(GlobalLFO, DelayAndFade)
{
    LFOParams p;
    p.on = true;
    p.wave = 2; // square: |output| is the fade
    p.speed = 1.0f;
    p.delay = 0.5f;
    p.fadeTime = 1.0f;
    auto lfo = makeLfo();
    std::vector<float> level;
    for (int n = 0; n < static_cast<int>(kRate * 2); ++n)
    {
        lfo.tick(p, 120.0, -1.0, false);
        level.push_back(std::abs(lfo.output));
    }
    const auto at = [&](double seconds) { return level[static_cast<size_t>(seconds * kRate) - 1]; };
    EXPECT_EQ(at(0.25), 0.0f);
    EXPECT_EQ(at(0.499), 0.0f);
    EXPECT_NEAR(at(0.75), 0.25f, 1e-4);
    EXPECT_NEAR(at(1.0), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(at(1.5), 1.0f);
    EXPECT_FLOAT_EQ(at(2.0), 1.0f);

    // Delay 0 and fade 0: sound from the first sample, full after the 10 ms minimum fade.
    p.delay = 0.0f;
    p.fadeTime = 0.0f;
    auto quick = makeLfo();
    quick.tick(p, 120.0, -1.0, false);
    EXPECT_GT(std::abs(quick.output), 0.0f);
    for (int n = 1; n < static_cast<int>(0.01 * kRate); ++n)
        quick.tick(p, 120.0, -1.0, false);
    EXPECT_FLOAT_EQ(std::abs(quick.output), 1.0f);
}

TEST(GlobalLFO, OffSilencesButKeepsPhaseAndDelay)
{
    auto p = rampParams();
    p.speed = 2.0f;
    p.delay = 0.1f;
    auto lfo = makeLfo();
    for (int n = 0; n < 1000; ++n)
        lfo.tick(p, 120.0, -1.0, false);
    const double phase = lfo.phase;
    const double elapsed = lfo.elapsed;

    p.on = false;
    for (int n = 0; n < 20000; ++n)
    {
        lfo.tick(p, 120.0, -1.0, false);
        ASSERT_EQ(lfo.output, 0.0f);
    }
    EXPECT_EQ(lfo.phase, phase);
    EXPECT_EQ(lfo.elapsed, elapsed);

    p.on = true;
    lfo.tick(p, 120.0, -1.0, false);
    EXPECT_NEAR(lfo.phase, phase + 2.0 / kRate, 1e-12);
    EXPECT_EQ(lfo.output, 0.0f); // still inside the 0.1 s delay: it did not restart or skip
}

TEST(GlobalLFO, Shapes)
{
    struct Row
    {
        int wave;
        double phase;
        float expected;
    };
    const Row rows[] = {
        { 0, 0.25, 1.0f },  { 0, 0.75, -1.0f }, { 1, 0.0, -1.0f }, { 1, 0.25, 0.0f },  { 1, 0.5, 1.0f },
        { 1, 0.75, 0.0f },  { 2, 0.25, 1.0f },  { 2, 0.5, -1.0f }, { 4, 0.25, -0.5f }, { 5, 0.25, 0.5f },
        { 6, 0.25, 0.0f },  { -1, 0.25, 0.0f },
    };
    for (const auto& row : rows)
    {
        LFOParams p;
        p.on = true;
        p.wave = row.wave;
        p.speed = 0.0f; // hold the phase where it was put
        auto lfo = makeLfo();
        lfo.phase = row.phase;
        lfo.elapsed = 1.0;
        lfo.tick(p, 120.0, -1.0, false);
        EXPECT_NEAR(lfo.output, row.expected, 1e-6) << "wave " << row.wave << " phase " << row.phase;
    }
}

TEST(GlobalLFO, SampleAndHoldIsSteppedAndRepeatable)
{
    LFOParams p;
    p.on = true;
    p.wave = 3;
    p.speed = 10.0f; // a new value every 4800 samples
    p.fadeTime = 0.0f;

    auto a = makeLfo();
    auto b = makeLfo();
    a.random.seed(0xdeadbeefu);
    b.random.seed(0xdeadbeefu);
    std::mt19937 reference(0xdeadbeefu);

    int changes = 0;
    float previous = 0.0f;
    for (int n = 1; n <= 48000; ++n)
    {
        a.tick(p, 120.0, -1.0, false);
        b.tick(p, 120.0, -1.0, false);
        ASSERT_EQ(a.output, b.output);
        if (n % 4800 == 0)
        {
            // The draw: -1 + 2 u 2^-32 for the generator's next output u.
            const float expected = -1.0f + 2.0f * (static_cast<float>(reference()) * 0x1p-32f);
            EXPECT_NEAR(a.heldValue, expected, 1e-6f) << n;
        }
        if (n > 480 && a.output != previous)
        {
            ++changes;
            EXPECT_EQ((n - 1) % 4800, 4799) << "held value changed mid-cycle at " << n;
        }
        EXPECT_LE(std::abs(a.output), 1.0f);
        previous = a.output;
    }
    EXPECT_GE(changes, 8);

    GlobalLFO other = makeLfo();
    other.random.seed(0x5a5a5a5au);
    for (int n = 0; n < 4800; ++n)
        other.tick(p, 120.0, -1.0, false);
    auto again = makeLfo();
    again.random.seed(0xdeadbeefu);
    for (int n = 0; n < 4800; ++n)
        again.tick(p, 120.0, -1.0, false);
    EXPECT_NE(other.heldValue, again.heldValue);
}

TEST(GlobalLFO, BadSettingsStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LFOParams p;
    p.on = true;
    p.wave = 0;
    p.speed = nan;
    p.delay = nan;
    p.fadeTime = nan;
    GlobalLFO lfo;
    lfo.sampleRate = 0.0; // written directly by a careless owner
    for (int n = 0; n < 1000; ++n)
    {
        lfo.tick(p, std::numeric_limits<double>::infinity(), nan, true);
        ASSERT_TRUE(std::isfinite(lfo.output));
        ASSERT_TRUE(lfo.phase >= 0.0 && lfo.phase < 1.0);
    }
    p.speed = 1.0e9f;
    for (int n = 0; n < 1000; ++n)
    {
        lfo.tick(p, 120.0, -1.0, false);
        ASSERT_TRUE(lfo.phase >= 0.0 && lfo.phase < 1.0);
    }
    EXPECT_STREQ(VynDSP::getLfoSyncDivisionName(8), "1/4");
}

// The pace of each setting, the tempo and the rate is its own, asked for after any other: a pace
// kept from an earlier question must never stand in for a new one.
TEST(GlobalLFO, PaceFollowsEveryInput)
{
    struct Step
    {
        const char* what;
        void (*change)(LFOParams&, double& bpm, GlobalLFO&);
    };
    const Step steps[] = {
        {"speed", [](LFOParams& p, double&, GlobalLFO&) { p.speed = 11.0f; }},
        {"delay", [](LFOParams& p, double&, GlobalLFO&) { p.delay = 0.25f; }},
        {"fade time", [](LFOParams& p, double&, GlobalLFO&) { p.fadeTime = 1.5f; }},
        {"sync", [](LFOParams& p, double&, GlobalLFO&) { p.sync = true; }},
        {"sync division", [](LFOParams& p, double&, GlobalLFO&) { p.syncRate = 2; }},
        {"tempo", [](LFOParams&, double& bpm, GlobalLFO&) { bpm = 97.0; }},
        {"rate", [](LFOParams&, double&, GlobalLFO& lfo) { lfo.setSampleRate(96000.0); }},
        {"free again", [](LFOParams& p, double&, GlobalLFO&) { p.sync = false; }},
    };
    LFOParams p = rampParams();
    double bpm = 120.0;
    GlobalLFO asked = makeLfo();
    (void)asked.paceFor(p, bpm);
    for (const Step& s : steps)
    {
        s.change(p, bpm, asked);
        GlobalLFO fresh = makeLfo();
        fresh.setSampleRate(asked.sampleRate);
        const GlobalLFO::Pace expected = fresh.paceFor(p, bpm);
        const GlobalLFO::Pace pace = asked.paceFor(p, bpm);
        EXPECT_EQ(pace.step, expected.step) << s.what;
        EXPECT_EQ(pace.delay, expected.delay) << s.what;
        EXPECT_EQ(pace.fadeTime, expected.fadeTime) << s.what;
        EXPECT_EQ(pace.increment, expected.increment) << s.what;
    }
}

// An owner that reads the output only after a run of ticks runs them together: the output, the
// fade and every bit of state must be what the ticks one by one leave, for runs of any length,
// through the delay and fade-in, across sample-and-hold draws, following the host position, and
// with the LFO off.
TEST(GlobalLFO, TickRunMatchesTicks)
{
    struct Case
    {
        int wave;
        float speed, delay, fadeTime;
        bool sync, on;
        double ppq;
        bool playing;
    };
    const Case cases[] = {
        {0, 2.27f, 0.011f, 0.15f, false, true, -1.0, false},  // sine, fading in after a short delay
        {3, 19.0f, 0.002f, 0.003f, false, true, -1.0, false}, // sample and hold: many draws
        {1, 5.0f, 0.0f, 0.0f, true, true, 7.3, true},         // synced to the host position
        {4, 0.05f, 0.0f, 0.0137f, true, true, 2.0, false},    // synced, not playing
        {2, 3.0f, 0.0f, 0.2f, false, false, -1.0, false},     // off: silent, state kept
    };
    const int runs[] = {1, 0, 16, 3, 32, 7, 16, 1, 31};
    for (const Case& c : cases)
    {
        LFOParams p;
        p.on = c.on;
        p.wave = c.wave;
        p.speed = c.speed;
        p.delay = c.delay;
        p.fadeTime = c.fadeTime;
        p.sync = c.sync;
        p.syncRate = 13;
        GlobalLFO ticked = makeLfo();
        GlobalLFO run = makeLfo();
        ticked.random.seed(11);
        run.random.seed(11);
        // A non-zero start, so that "off" has something to keep.
        ticked.phase = run.phase = 0.3;
        ticked.output = run.output = 0.5f;
        for (int round = 0; round < 400; ++round)
        {
            const int n = runs[round % std::size(runs)];
            for (int i = 0; i < n; ++i)
                ticked.tick(p, 120.0, c.ppq, c.playing);
            run.tickRun(p, 120.0, c.ppq, c.playing, n);
            ASSERT_EQ(std::memcmp(&ticked.output, &run.output, sizeof(float)), 0)
                << "wave " << c.wave << " round " << round;
            ASSERT_EQ(std::memcmp(&ticked.fade, &run.fade, sizeof(float)), 0) << "wave " << c.wave;
            ASSERT_EQ(std::memcmp(&ticked.heldValue, &run.heldValue, sizeof(float)), 0) << "wave " << c.wave;
            ASSERT_EQ(ticked.phase, run.phase);
            ASSERT_EQ(ticked.holdPhase, run.holdPhase);
            ASSERT_EQ(ticked.elapsed, run.elapsed);
        }
        // The generators stand at the same place: their next draws agree.
        EXPECT_EQ(ticked.randomRange(ticked.random), run.randomRange(run.random)) << "wave " << c.wave;
    }
}

// What an output y does where it is routed, d the depth over 10 held to 0..1: a pitch term of
// 2 d y semitones, a filter term of 4 d y octaves, an amplitude factor of 1 - d (y + 1) / 2; an
// LFO that is off, or a target out of range, leaves the neutral terms. The pack form that runs
// many voices side by side gives each lane the float form's term bit for bit, on every set.
TEST(GlobalLFO, RoutedTermsForEachTarget)
{
    struct Row
    {
        bool on;
        int target;
        float depth;
        float y;
        float pitch, filter, amp;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {true, 0, 5.0f, 0.5f, 0.5f, 0.0f, 1.0f},   {true, 0, 10.0f, -1.0f, -2.0f, 0.0f, 1.0f},
        {true, 1, 2.5f, 1.0f, 0.0f, 1.0f, 1.0f},   {true, 1, 40.0f, -0.5f, 0.0f, -2.0f, 1.0f},
        {true, 2, 10.0f, 1.0f, 0.0f, 0.0f, 0.0f},  {true, 2, 10.0f, -1.0f, 0.0f, 0.0f, 1.0f},
        {true, 2, 5.0f, 0.0f, 0.0f, 0.0f, 0.75f},  {true, 2, nan, 1.0f, 0.0f, 0.0f, 1.0f},
        {true, 0, -3.0f, 1.0f, 0.0f, 0.0f, 1.0f},  {true, 3, 10.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {true, -1, 10.0f, 1.0f, 0.0f, 0.0f, 1.0f}, {false, 0, 10.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const auto& row : rows)
    {
        LFOParams p;
        p.on = row.on;
        p.target = row.target;
        p.depth = row.depth;
        const VynDSP::LfoTerms t = VynDSP::lfoTerms(p, row.y);
        EXPECT_EQ(t.pitch, row.pitch) << "target " << row.target << " depth " << row.depth << " y " << row.y;
        EXPECT_EQ(t.filter, row.filter) << "target " << row.target << " depth " << row.depth << " y " << row.y;
        EXPECT_EQ(t.amp, row.amp) << "target " << row.target << " depth " << row.depth << " y " << row.y;
    }

    // Depths and outputs whose products round.
    constexpr int lanes = 16;
    float d[lanes], y[lanes];
    for (int l = 0; l < lanes; ++l)
    {
        d[l] = 0.0731f * static_cast<float>(l) + 0.013f;
        y[l] = -1.0f + 0.1379f * static_cast<float>(l);
    }
    for (const auto set : VynTest::availableKernelSets())
    {
        VynTest::KernelSetScope kernels(set);
        for (int target = 0; target < 3; ++target)
        {
            float packed[lanes];
            VynDSP::runKernel(
                VynDSP::kernelSet(),
                [&](auto kernel) noexcept
                {
                    using F = VynDSP::simd::Pack<float, decltype(kernel)::floats>;
                    for (int l = 0; l + F::width <= lanes; l += F::width)
                        VynDSP::simd::storeUnaligned(packed + l,
                                                     VynDSP::lfoTerm(target, VynDSP::simd::loadUnaligned<F>(d + l),
                                                                     VynDSP::simd::loadUnaligned<F>(y + l)));
                });
            for (int l = 0; l < lanes; ++l)
            {
                const float alone = VynDSP::lfoTerm(target, d[l], y[l]);
                EXPECT_EQ(std::memcmp(&packed[l], &alone, sizeof(float)), 0)
                    << VynTest::kernelSetName(set) << " target " << target << " lane " << l;
            }
        }
    }
}
