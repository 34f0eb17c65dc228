#include "dsp/simd/VoiceSimd.h"

#include "KernelSetScope.h"
#include "LadderLanesReference.h"
#include "TestSignals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using VynTest::ScalarLadder;
using Mode = ScalarLadder::FilterMode;

namespace
{
using orvelin::test::uniformNoise;

constexpr double kHostRate = 48000.0;

const char* modeName(Mode m)
{
    switch (m)
    {
    case Mode::LowPass24:
        return "LP24";
    case Mode::LowPass12:
        return "LP12";
    case Mode::BandPass:
        return "BP";
    case Mode::HighPass:
        return "HP";
    case Mode::Notch:
        return "Notch";
    case Mode::LowPass18:
        return "LP18";
    }
    return "?";
}

// One filtered sub-sample.
float filtered(ScalarLadder& f, float input, Mode mode, float thermal)
{
    float output;
    f.processSubSamples(&input, &output, 1, mode, thermal);
    return output;
}

ScalarLadder makeFilter(float cutoff, float resonance, int oversampling = 1, float thermal = 0.0f)
{
    ScalarLadder f;
    f.setSampleRate(kHostRate, oversampling);
    f.prepareCoefficients(cutoff, resonance, thermal);
    return f;
}

// Gain in dB of the filter at one frequency, measured by running a quiet sine (small enough
// that the saturating stages stay linear) until it settles and then correlating the output
// with the sine over a whole number of cycles.
double gainDb(Mode mode, float cutoff, float resonance, int oversampling, double frequency)
{
    ScalarLadder f = makeFilter(cutoff, resonance, oversampling);
    const double rate = kHostRate * oversampling;
    const int settle = static_cast<int>(rate * 0.5);
    const int measure = static_cast<int>(rate); // integer hertz -> whole cycles
    const double amplitude = 0.01;
    double re = 0.0, im = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double phase = (2.0 * std::numbers::pi) * frequency * (n / rate);
        const float y = filtered(f, static_cast<float>(amplitude * std::sin(phase)), mode, 0.0f);
        if (n >= settle)
        {
            re += y * std::cos(phase);
            im += y * std::sin(phase);
        }
    }
    const double measured = 2.0 * std::sqrt(re * re + im * im) / measure;
    return 20.0 * std::log10(measured / amplitude);
}

// The filters f[0 .. lanes) side by side in lanes, as the engines run them, for count sub-samples:
// input[l][n] into output[l][n]. Returns what LadderLanes::process returns.
bool runSideBySide(ScalarLadder* const* f, int lanes, const float* const* input, float* const* output, int count,
                   Mode mode, float thermal)
{
    constexpr int kMax = ScalarLadder::maxLanes;
    constexpr int kMaxCount = 8;
    VynDSP::LadderLanes held;
    alignas(64) float in[kMaxCount * kMax] {};
    alignas(64) float out[kMaxCount * kMax] {};
    for (int l = 0; l < lanes; ++l)
        for (int n = 0; n < count; ++n)
            in[n * kMax + l] = input[l][n];
    VynTest::gatherLadderLanes(held, f, lanes);
    const bool ran = held.process(VynDSP::kernelSet(), (1u << lanes) - 1u, in, out, count, mode, thermal);
    VynTest::scatterLadderLanes(held, f);
    for (int l = 0; l < lanes && ran; ++l)
        for (int n = 0; n < count; ++n)
            output[l][n] = out[n * kMax + l];
    return ran;
}

} // namespace

// Corner gains at resonance 0: the ladder's four (or three) matched poles each give -3 dB
// at the cutoff; the band-pass is 4 x LP^2 x HP^2, which is 0 dB at the cutoff; the
// state-variable filter is critically damped (Q 0.5, -6 dB) and the notch nulls. The
// oversampled rows check that the cutoff is placed for the sub-sample rate.
TEST(LadderFilter, CornerGainsAtZeroResonance)
{
    struct Row
    {
        Mode mode;
        float cutoff;
        int oversampling;
        double expectedDb;
        double toleranceDb;
    };
    const Row rows[] = {
        {Mode::LowPass24, 250.0f, 1, -12.0, 0.4},   {Mode::LowPass24, 1000.0f, 1, -12.0, 0.4},
        {Mode::LowPass24, 4000.0f, 1, -12.0, 0.4},  {Mode::LowPass24, 8000.0f, 2, -12.0, 0.4},
        {Mode::LowPass24, 15000.0f, 4, -12.0, 0.4}, {Mode::LowPass18, 1000.0f, 1, -9.0, 0.4},
        {Mode::LowPass18, 5000.0f, 2, -9.0, 0.4},   {Mode::HighPass, 1000.0f, 1, -12.0, 0.4},
        {Mode::HighPass, 300.0f, 2, -12.0, 0.4},    {Mode::BandPass, 1000.0f, 1, 0.0, 0.4},
        {Mode::BandPass, 3000.0f, 4, 0.0, 0.4},     {Mode::LowPass12, 1000.0f, 1, -6.0, 0.3},
        {Mode::LowPass12, 6000.0f, 2, -6.0, 0.3},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(gainDb(r.mode, r.cutoff, 0.0f, r.oversampling, r.cutoff), r.expectedDb, r.toleranceDb)
            << modeName(r.mode) << " at " << r.cutoff << " Hz, " << r.oversampling << "x";

    EXPECT_LT(gainDb(Mode::Notch, 1000.0f, 0.0f, 1, 1000.0), -40.0);
    EXPECT_LT(gainDb(Mode::Notch, 5000.0f, 0.0f, 2, 5000.0), -40.0);
}

// Skirt slopes over one octave, 4x oversampled so that the bilinear frequency warping stays
// small. Expected values are the analog prototype's over that octave (6 dB per octave per
// pole once well clear of the cutoff). The ladder's output carries a faint bleed of the
// second stage (about -65 dB), which sets the floor of the high-pass and band-pass low sides
// and is why their rows stay within two octaves of the cutoff.
TEST(LadderFilter, SkirtSlopes)
{
    struct Row
    {
        Mode mode;
        float cutoff;
        double lowHz;
        double expectedDb; // gain at 2 x lowHz minus gain at lowHz
        double toleranceDb;
    };
    const Row rows[] = {
        {Mode::LowPass24, 250.0f, 1000.0, -23.3, 0.8}, {Mode::LowPass18, 250.0f, 1000.0, -17.5, 0.8},
        {Mode::LowPass12, 250.0f, 1000.0, -11.6, 0.8}, {Mode::BandPass, 250.0f, 1000.0, -11.5, 0.8},
        {Mode::BandPass, 4000.0f, 500.0, 11.3, 0.8},   {Mode::HighPass, 4000.0f, 1000.0, 21.3, 1.5},
    };
    for (const auto& r : rows)
    {
        const double slope =
            gainDb(r.mode, r.cutoff, 0.0f, 4, 2.0 * r.lowHz) - gainDb(r.mode, r.cutoff, 0.0f, 4, r.lowHz);
        EXPECT_NEAR(slope, r.expectedDb, r.toleranceDb) << modeName(r.mode) << " from " << r.lowHz << " Hz";
    }

    // Deep in the skirts.
    EXPECT_LT(gainDb(Mode::LowPass24, 250.0f, 0.0f, 4, 4000.0), -90.0);
    EXPECT_LT(gainDb(Mode::HighPass, 4000.0f, 0.0f, 4, 250.0), -60.0);
}

// Pass bands sit near unity at resonance 0 (the input and stage buffers lose a little).
TEST(LadderFilter, PassBandsNearUnity)
{
    struct Row
    {
        Mode mode;
        float cutoff;
        double frequency;
    };
    const Row rows[] = {
        {Mode::LowPass24, 4000.0f, 100.0}, {Mode::LowPass18, 4000.0f, 100.0}, {Mode::LowPass12, 4000.0f, 100.0},
        {Mode::HighPass, 200.0f, 6000.0},  {Mode::Notch, 1000.0f, 50.0},      {Mode::Notch, 1000.0f, 15000.0},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(gainDb(r.mode, r.cutoff, 0.0f, 1, r.frequency), 0.0, 0.5) << modeName(r.mode);
}

// Resonance lifts the cutoff region against the pass band. For the ladder the low-pass peak
// over DC is (1 + k) / (4 - k), with k = 4.08 x resonance less the 1 % the stage buffers lose
// around the loop, and the high-pass corner rises from -12 dB to 0.25 / (1 - k / 4); for the
// two-pole filter the peak is Q = 24.5 x resonance + 0.5. The notch narrows with Q, so an
// octave below the cutoff it no longer cuts.
TEST(LadderFilter, ResonancePeaks)
{
    struct Row
    {
        Mode mode;
        float cutoff;
        float resonance;
        double passHz;
        double expectedLiftDb;
        double toleranceDb;
    };
    const Row rows[] = {
        {Mode::LowPass24, 1000.0f, 0.5f, 20.0, 3.8, 0.7},  {Mode::LowPass24, 1000.0f, 0.9f, 20.0, 22.1, 1.0},
        {Mode::LowPass24, 3000.0f, 0.5f, 20.0, 3.8, 0.7},  {Mode::LowPass12, 1000.0f, 0.2f, 20.0, 14.6, 0.7},
        {Mode::LowPass12, 1000.0f, 0.5f, 20.0, 22.1, 1.0}, {Mode::HighPass, 1000.0f, 0.5f, 15000.0, -5.8, 1.0},
    };
    for (const auto& r : rows)
    {
        const double lift =
            gainDb(r.mode, r.cutoff, r.resonance, 2, r.cutoff) - gainDb(r.mode, r.cutoff, r.resonance, 2, r.passHz);
        EXPECT_NEAR(lift, r.expectedLiftDb, r.toleranceDb) << modeName(r.mode) << " res " << r.resonance;
    }

    EXPECT_NEAR(gainDb(Mode::Notch, 1000.0f, 0.0f, 1, 500.0), -4.4, 0.4);
    EXPECT_NEAR(gainDb(Mode::Notch, 1000.0f, 0.5f, 1, 500.0), 0.0, 0.4);
}

// Loud noise, every mode, full resonance and heat, with the cutoff thrown around far beyond
// its range: the output stays finite and inside the limiter's ceiling of 3.
TEST(LadderFilter, OutputBoundedUnderAbuse)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int oversampling : {1, 2, 4})
    {
        for (int m = 0; m < 6; ++m)
        {
            ScalarLadder f = makeFilter(1000.0f, 1.0f, oversampling, 1.0f);
            float peak = 0.0f;
            bool allFinite = true;
            for (int n = 0; n < 48000; ++n)
            {
                if (n % 8 == 0)
                    f.prepareCoefficients(std::pow(10.0f, unit(rng) * 7.0f - 1.0f), unit(rng) * 1.2f, 1.0f);
                const float x = (unit(rng) * 2.0f - 1.0f) * 50.0f;
                const float y = filtered(f, x, static_cast<Mode>(m), 1.0f);
                allFinite = allFinite && std::isfinite(y);
                peak = std::max(peak, std::abs(y));
            }
            EXPECT_TRUE(allFinite) << "mode " << m << ", " << oversampling << "x";
            EXPECT_LE(peak, 3.0f) << "mode " << m << ", " << oversampling << "x";
            EXPECT_GE(f.heat, 0.0f);
            EXPECT_LE(f.heat, 1.5f);
        }
    }
}

// A non-finite input sample is taken as silence: the filter afterwards behaves exactly as
// one that was fed 0 there.
TEST(LadderFilter, NonFiniteInputActsAsSilence)
{
    const auto input = uniformNoise(2000, 0.8f, 3);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int m = 0; m < 6; ++m)
    {
        for (float b : bad)
        {
            ScalarLadder corrupted = makeFilter(800.0f, 0.7f, 2, 0.5f);
            ScalarLadder clean = corrupted;
            for (size_t n = 0; n < input.size(); ++n)
            {
                const bool hit = n % 250 == 100;
                const float yc = filtered(corrupted, hit ? b : input[n], static_cast<Mode>(m), 0.5f);
                const float yr = filtered(clean, hit ? 0.0f : input[n], static_cast<Mode>(m), 0.5f);
                ASSERT_EQ(yc, yr) << "mode " << m << " sample " << n;
            }
        }
    }
}

// Non-finite state (from outside, e.g. a corrupted copy) is read as 0 and never reaches the
// output; the filter carries on as if that state had been cleared.
TEST(LadderFilter, NonFiniteStateIsReadAsZero)
{
    const auto input = uniformNoise(4000, 0.5f, 11);
    for (int m = 0; m < 6; ++m)
    {
        ScalarLadder corrupted = makeFilter(1200.0f, 0.0f);
        for (int n = 0; n < 500; ++n)
            filtered(corrupted, input[static_cast<size_t>(n)], static_cast<Mode>(m), 0.0f);
        ScalarLadder cleared = corrupted;
        corrupted.stageState[1] = std::numeric_limits<float>::quiet_NaN();
        corrupted.stageState[3] = std::numeric_limits<float>::infinity();
        corrupted.svfState[0] = -std::numeric_limits<float>::infinity();
        corrupted.svfState[1] = std::numeric_limits<float>::quiet_NaN();
        cleared.stageState[1] = cleared.stageState[3] = 0.0f;
        cleared.svfState[0] = cleared.svfState[1] = 0.0f;
        for (int n = 500; n < 4000; ++n)
        {
            const float x = input[static_cast<size_t>(n)];
            ASSERT_EQ(filtered(corrupted, x, static_cast<Mode>(m), 0.0f),
                      filtered(cleared, x, static_cast<Mode>(m), 0.0f))
                << "mode " << m << " sample " << n;
        }
    }

    // With resonance the Newton step reads the stored stage outputs; a corrupted one may cost
    // a sample but never gets out.
    ScalarLadder f = makeFilter(1200.0f, 0.9f);
    f.stageOutput[2] = std::numeric_limits<float>::quiet_NaN();
    f.heat = std::numeric_limits<float>::quiet_NaN();
    for (int n = 0; n < 4000; ++n)
    {
        const float y = filtered(f, input[static_cast<size_t>(n)], Mode::LowPass24, 1.0f);
        ASSERT_TRUE(std::isfinite(y)) << n;
    }
    EXPECT_TRUE(std::isfinite(f.heat));
    EXPECT_GT(std::abs(filtered(f, 0.5f, Mode::LowPass24, 1.0f)), 0.0f);
}

// The effective cutoff stays between 15 Hz and 0.48 x the host rate whatever is asked, and
// an absurd request sounds exactly like the limit it is clamped to.
TEST(LadderFilter, CutoffClamps)
{
    const float top = static_cast<float>(0.48 * kHostRate);
    struct Row
    {
        float requested;
        float expected;
    };
    const Row rows[] = {
        {1.0e9f, top},
        {std::numeric_limits<float>::infinity(), top},
        {30000.0f, top},
        {14.0f, 15.0f},
        {0.0f, 15.0f},
        {-500.0f, 15.0f},
        {-std::numeric_limits<float>::infinity(), 15.0f},
        {std::numeric_limits<float>::quiet_NaN(), 15.0f},
        {440.0f, 440.0f},
    };
    for (int oversampling : {1, 4})
    {
        for (const auto& r : rows)
        {
            ScalarLadder f = makeFilter(r.requested, 0.3f, oversampling);
            EXPECT_EQ(f.lastCutoff, r.expected) << r.requested << ", " << oversampling << "x";
        }
    }

    const auto input = uniformNoise(3000, 0.5f, 5);
    const std::pair<float, float> sameSound[] = {{1.0e7f, top}, {1.0f, 15.0f}};
    for (const auto& [absurd, limit] : sameSound)
    {
        ScalarLadder a = makeFilter(absurd, 0.5f, 2);
        ScalarLadder b = makeFilter(limit, 0.5f, 2);
        for (float x : input)
            ASSERT_EQ(filtered(a, x, Mode::LowPass24, 0.0f), filtered(b, x, Mode::LowPass24, 0.0f));
    }
}

// Control-rate callers re-send nearly the same cutoff all the time; moves below 0.1 Hz and
// 0.0005 resonance keep the coefficients, larger ones take effect at once.
TEST(LadderFilter, CoefficientRecomputeThreshold)
{
    const auto input = uniformNoise(2000, 0.5f, 9);
    auto render = [&](ScalarLadder f)
    {
        std::vector<float> out;
        for (float x : input)
            out.push_back(filtered(f, x, Mode::LowPass24, 0.0f));
        return out;
    };

    const ScalarLadder base = makeFilter(1000.0f, 0.5f);
    const auto reference = render(base);

    struct Row
    {
        float cutoff;
        float resonance;
        bool changes;
    };
    const Row rows[] = {
        {1000.05f, 0.5f, false}, {999.95f, 0.5f, false},  {1000.0f, 0.5004f, false},
        {1000.2f, 0.5f, true},   {1000.0f, 0.501f, true},
    };
    for (const auto& r : rows)
    {
        ScalarLadder f = base;
        f.prepareCoefficients(r.cutoff, r.resonance, 0.0f);
        EXPECT_EQ(render(f) != reference, r.changes) << r.cutoff << " / " << r.resonance;
    }
}

// Heat follows the signal energy with a time constant of about 4.5 s at any oversampling,
// and with the thermal amount up it pulls the effective cutoff down.
TEST(LadderFilter, HeatRisesSlowlyAndLowersCutoff)
{
    for (int oversampling : {1, 2, 4})
    {
        ScalarLadder f = makeFilter(2000.0f, 0.0f, oversampling, 1.0f);
        const double rate = kHostRate * oversampling;
        auto run = [&](double seconds)
        {
            const int n = static_cast<int>(seconds * rate);
            for (int i = 0; i < n; ++i)
                filtered(f, std::sin(static_cast<float>((2.0 * std::numbers::pi) * 200.0 * i / rate)), Mode::LowPass24,
                         1.0f);
        };
        run(4.5);
        const float afterOneTimeConstant = f.heat;
        run(40.0);
        const float settled = f.heat;

        ASSERT_GT(settled, 0.05f) << oversampling << "x";
        EXPECT_LE(settled, 1.5f);
        EXPECT_NEAR(afterOneTimeConstant / settled, 1.0 - std::exp(-1.0), 0.05) << oversampling << "x";

        f.prepareCoefficients(2000.0f, 0.0f, 1.0f);
        EXPECT_NEAR(f.lastCutoff, 2000.0f * (1.0f - 0.045f * settled), 0.5f);
        EXPECT_LT(f.lastCutoff, 2000.0f - 1.0f);
        f.prepareCoefficients(2000.0f, 0.0f, 0.0f);
        EXPECT_EQ(f.lastCutoff, 2000.0f) << "no thermal amount, no drift";

        f.setSampleRate(kHostRate, oversampling);
        EXPECT_EQ(f.heat, 0.0f);
        EXPECT_EQ(f.lastCutoff, -1.0f);
    }
}

TEST(LadderFilter, UnknownModesBehaveAsLowPass24)
{
    const auto input = uniformNoise(3000, 0.7f, 13);
    for (int m : {-1, 6, 42})
    {
        ScalarLadder a = makeFilter(900.0f, 0.6f, 2, 0.5f);
        ScalarLadder b = a;
        for (float x : input)
            ASSERT_EQ(filtered(a, x, static_cast<Mode>(m), 0.5f), filtered(b, x, Mode::LowPass24, 0.5f)) << m;
    }
}

TEST(LadderFilter, AudioPathDoesNotAllocate)
{
    ScalarLadder f = makeFilter(1000.0f, 0.5f, 4, 1.0f);
    const auto input = uniformNoise(4096, 1.0f, 17);
    orvelin::test::ScopedAllocationGuard guard;
    float sink = 0.0f;
    for (size_t n = 0; n < input.size(); ++n)
    {
        if (n % 8 == 0)
            f.prepareCoefficients(500.0f + static_cast<float>(n), 0.5f, 1.0f);
        sink += filtered(f, input[n], static_cast<Mode>(n % 6), 1.0f);
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_TRUE(std::isfinite(sink));
}

// Filters run side by side in SIMD lanes must give, bit for bit, what each gives alone: every
// ladder mode, with and without resonance (the Newton step) in every lane or in some, loud
// enough in every lane for the output ceiling to act now and then, 1 to 6 sub-samples, thermal
// heat (paced per filter, from different starting counts), overdriven and non-finite input, and
// lane counts up to the widest, on every instruction set the processor has.
TEST(LadderFilter, LanesMatchOneFilterAtATime)
{
    enum class Resonance
    {
        Some,
        All,
        None,
        Loud
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (VynDSP::KernelSet set : {VynDSP::KernelSet::avx512, VynDSP::KernelSet::avx2, VynDSP::KernelSet::baseline})
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        const VynTest::KernelSetScope scope(set);
        for (Resonance resonant : {Resonance::Some, Resonance::All, Resonance::None, Resonance::Loud})
            for (Mode mode : {Mode::LowPass24, Mode::BandPass, Mode::HighPass, Mode::LowPass18, static_cast<Mode>(9)})
                for (int lanes : {1, 3, 4, 5, 7, 8, 9, 12, 15, ScalarLadder::maxLanes})
                {
                    std::vector<ScalarLadder> single, side;
                    for (int l = 0; l < lanes; ++l)
                    {
                        float resonance = 0.0f;
                        if (resonant == Resonance::All)
                            resonance = 0.1f + 0.12f * static_cast<float>(l % 7);
                        else if (resonant == Resonance::Some && l % 3 != 0)
                            resonance = 0.15f * static_cast<float>(l % 7);
                        else if (resonant == Resonance::Loud)
                            resonance = 0.25f + 0.02f * static_cast<float>(l % 3);
                        ScalarLadder f = makeFilter(200.0f + 700.0f * static_cast<float>(l), resonance, 2, 0.8f);
                        f.heatCounter = 5u * static_cast<uint32_t>(l) - 8u; // the first two wrap
                        f.heat = 0.3f * static_cast<float>(l % 4);
                        if (resonant == Resonance::Loud) // a make-up gain that takes the output past 2
                            f.gainCompensation = 4.2f + 0.3f * static_cast<float>(l % 4);
                        single.push_back(f);
                        side.push_back(f);
                    }
                    float input[ScalarLadder::maxLanes][6] {};
                    float expected[ScalarLadder::maxLanes][6] {};
                    float actual[ScalarLadder::maxLanes][6] {};
                    ScalarLadder* filters[ScalarLadder::maxLanes] {};
                    const float* in[ScalarLadder::maxLanes] {};
                    float* out[ScalarLadder::maxLanes] {};
                    for (int l = 0; l < lanes; ++l)
                    {
                        filters[l] = &side[static_cast<size_t>(l)];
                        in[l] = input[l];
                        out[l] = actual[l];
                    }
                    for (int block = 0; block < 400; ++block)
                    {
                        const int count = 1 + block % 6;
                        for (int l = 0; l < lanes; ++l)
                            for (int n = 0; n < count; ++n)
                            {
                                float x = unit(rng) * (l % 2 == 0 ? 0.3f : 4.0f);
                                if (resonant == Resonance::Loud) // a slow square wave with a little noise
                                    x = ((block / 25) % 2 == 0 ? 3.0f : -3.0f) + 0.5f * unit(rng);
                                if (block == 150 && l == 1 && n == 0)
                                    x = std::numeric_limits<float>::quiet_NaN();
                                if (block == 151 && n == 0)
                                    x = std::numeric_limits<float>::infinity();
                                input[l][n] = x;
                            }
                        for (int l = 0; l < lanes; ++l)
                            single[static_cast<size_t>(l)].processSubSamples(input[l], expected[l], count, mode, 0.8f);
                        ASSERT_TRUE(runSideBySide(filters, lanes, in, out, count, mode, 0.8f));
                        for (int l = 0; l < lanes; ++l)
                        {
                            for (int n = 0; n < count; ++n)
                                ASSERT_EQ(std::memcmp(&actual[l][n], &expected[l][n], sizeof(float)), 0)
                                    << modeName(mode) << " lanes " << lanes << " lane " << l << " block " << block
                                    << " set " << static_cast<int>(set);
                            const auto& a = side[static_cast<size_t>(l)];
                            const auto& b = single[static_cast<size_t>(l)];
                            ASSERT_EQ(std::memcmp(a.stageState, b.stageState, sizeof a.stageState), 0);
                            ASSERT_EQ(std::memcmp(a.stageOutput, b.stageOutput, sizeof a.stageOutput), 0);
                            ASSERT_EQ(std::memcmp(&a.heat, &b.heat, sizeof a.heat), 0);
                            ASSERT_EQ(a.heatCounter, b.heatCounter);
                        }
                    }
                }
    }
}

// The stage inputs the modes read come out the same whether the stage gain is a usable divisor
// or not (0 before the first coefficients, or vanishingly small): the output moves continuously
// across that line, alone and in lanes beside filters on either side of it.
TEST(LadderFilter, StageInputsHoldAtVanishingStageGains)
{
    const auto input = uniformNoise(600, 0.8f, 5);
    ScalarLadder warmed = makeFilter(900.0f, 0.0f, 2);
    for (float x : input)
        filtered(warmed, x, Mode::HighPass, 0.0f);
    const float gains[] = {0.0f, 1e-7f, 2e-6f, 0.05f};
    std::vector<ScalarLadder> single, side;
    for (float g : gains)
    {
        ScalarLadder f = warmed;
        f.stageGain = g;
        single.push_back(f);
        side.push_back(f);
    }
    float expected[4][2] {}, actual[4][2] {};
    const float x[2] = {0.3f, -0.2f};
    for (size_t l = 0; l < 4; ++l)
        single[l].processSubSamples(x, expected[l], 2, Mode::HighPass, 0.0f);
    for (size_t l = 0; l < 3; ++l)
        for (int n = 0; n < 2; ++n)
        {
            ASSERT_TRUE(std::isfinite(expected[l][n])) << gains[l];
            EXPECT_NEAR(expected[l][n], expected[0][n], 1e-4f) << gains[l];
        }
    EXPECT_GT(std::abs(expected[0][0]), 1e-3f) << "the held states sound";

    ScalarLadder* filters[4] = {&side[0], &side[1], &side[2], &side[3]};
    const float* in[4] = {x, x, x, x};
    float* out[4] = {actual[0], actual[1], actual[2], actual[3]};
    ASSERT_TRUE(runSideBySide(filters, 4, in, out, 2, Mode::HighPass, 0.0f));
    EXPECT_EQ(std::memcmp(actual, expected, sizeof actual), 0);
}
