#include "matching/AudioSampleMatcher.h"

#include "MatchSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using VynDSP::AudioSampleMatcher;
using VynDSP::SampleAnalysisResult;
namespace sig = orvelin::test::signals;

namespace
{
constexpr double rate = 16000.0;

// A flute-like G5: a near-sine (second and third partials 24 and 34 dB down) over breath noise
// 30 dB under it, with a 60 ms attack.
std::function<float(double)> flute(double hz)
{
    auto breath = sig::noise(0.02, 7u);
    return [=](double t)
    {
        const double w = sig::twoPi * hz * t;
        const double tone = std::sin(w) + 0.063 * std::sin(2.0 * w) + 0.02 * std::sin(3.0 * w);
        return static_cast<float>(std::min(1.0, t / 0.06) * 0.5 * tone) + breath(t);
    };
}

float heard(const std::vector<float>& x, float expectedHz)
{
    return AudioSampleMatcher::heardPitchHz(x.data(), static_cast<int>(x.size()), rate, expectedHz);
}
} // namespace

// The pitch a rendering is heard at: the note itself, or an octave down where a partial at 1.5
// times the fundamental or a loud sub-octave doubles the period.
TEST(HeardPitch, ReadsThePeriodTheEarHears)
{
    struct Case
    {
        const char* name;
        std::function<float(double)> signal;
        float expectedHz;
        float heardHz;
    };
    const auto tone = [](double hz, double half, double fifthAbove)
    {
        return [=](double t)
        {
            const double w = sig::twoPi * hz * t;
            return static_cast<float>(0.5 * std::sin(w) + half * std::sin(0.5 * w) + fifthAbove * std::sin(1.5 * w));
        };
    };
    const Case cases[] = {
        {"sine G5", sig::sine(784.0), 784.0f, 784.0f},
        {"flute G5", flute(784.0), 784.0f, 784.0f},
        {"sawtooth A1", sig::bandLimited(sig::Wave::saw, 55.0), 55.0f, 55.0f},
        {"partial at 1.5 x, 6 dB down", tone(784.0, 0.0, 0.25), 784.0f, 392.0f},
        {"loud sub-octave", tone(220.0, 0.3, 0.0), 220.0f, 110.0f},
        {"octave up", sig::sine(440.0), 220.0f, 440.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto x = sig::toVector(sig::make(static_cast<int>(0.4 * rate), rate, c.signal));
        EXPECT_NEAR(heard(x, c.expectedHz), c.heardHz, c.heardHz * 0.006f); // within 10 cents
    }

    const std::vector<float> silence(static_cast<size_t>(0.4 * rate), 0.0f);
    EXPECT_EQ(heard(silence, 220.0f), 0.0f);
    const auto tooShort = sig::toVector(sig::make(400, rate, sig::sine(220.0)));
    EXPECT_EQ(heard(tooShort, 220.0f), 0.0f);
    const auto x = sig::toVector(sig::make(static_cast<int>(0.4 * rate), rate, sig::sine(220.0)));
    EXPECT_EQ(AudioSampleMatcher::heardPitchHz(x.data(), static_cast<int>(x.size()), rate, std::nanf("")), 0.0f);
}

// A near-sine G5 whose analysis is handed a wave and a sub oscillator that play it an octave
// down: every candidate the search starts from sounds below the note, yet the match it returns
// is heard at the flute's own pitch.
TEST(HeardPitch, ACandidateAnOctaveOffNeverWins)
{
    // Breath and room leave a little of the octave below in the recording, some four percent of
    // its power: not enough to be heard there, enough to excuse a sub oscillator's share.
    const auto tone = flute(784.0);
    const auto below = sig::sine(392.0, 0.1);
    const auto buffer = sig::make(static_cast<int>(1.0 * rate), rate, [&](double t) { return tone(t) + below(t); });
    auto result = AudioSampleMatcher::analyze(buffer, rate, false);
    ASSERT_TRUE(result.success);
    ASSERT_NEAR(result.detectedPitchHz, 784.0f, 5.0f);
    result.vco1Wave = 24; // Drawbar 888
    result.subLevel = 5.0f;
    const auto x = sig::toVector(buffer);
    const auto before = AudioSampleMatcher::renderOfflineVoice(result, static_cast<int>(x.size()), -1, rate);
    ASSERT_NEAR(heard(before, 784.0f), 392.0f, 5.0f);

    AudioSampleMatcher::optimizeEvolutionary(x, rate, result);
    const auto played = AudioSampleMatcher::renderOfflineVoice(result, static_cast<int>(x.size()), -1, rate);
    EXPECT_NEAR(heard(played, 784.0f), 784.0f, 784.0f * 0.03f) << result.getSummary();
}

namespace
{
// A struck stiff string: partial k at k f1 sqrt((1 + B k^2) / (1 + B)), f1 the first partial's
// frequency, each 1/k^1.2 loud, the upper ones dying away first.
std::function<float(double)> stretchedString(double f1, double stretch)
{
    return [=](double t)
    {
        double y = 0.0;
        for (int k = 1; k * f1 * (1.0 + stretch * k * k) < 0.45 * rate; ++k)
        {
            const double fk = k * f1 * std::sqrt((1.0 + stretch * k * k) / (1.0 + stretch));
            const double tau = 2.5 / (1.0 + 0.35 * (k - 1));
            y += std::pow(k, -1.2) * std::sin(sig::twoPi * fk * t + k) *
                 (0.6 * std::exp(-t / (0.25 * tau)) + 0.4 * std::exp(-t / tau));
        }
        return static_cast<float>(0.3 * std::min(1.0, t / 0.003) * y);
    };
}

double centsBetween(double hz, double referenceHz)
{
    return 1200.0 * std::log2(hz / referenceHz);
}
} // namespace

// A stretched series is matched at its first partial, not at the period that lies between its
// partials; the match plays there. A harmonic tone keeps the pitch its period gives.
TEST(PartialSeries, AStretchedSeriesIsMatchedInTune)
{
    struct Case
    {
        double f1;
        double stretch;
    };
    for (const auto& c : {Case {109.75, 0.0008}, Case {524.1, 0.002}})
    {
        SCOPED_TRACE(c.f1);
        const auto buffer = sig::make(static_cast<int>(1.5 * rate), rate, stretchedString(c.f1, c.stretch));
        const auto result = AudioSampleMatcher::analyze(buffer, rate, false);
        ASSERT_TRUE(result.success);
        EXPECT_NEAR(centsBetween(result.detectedPitchHz, c.f1), 0.0, 5.0);

        // The search leaves the note and the detune as the analysis sets them.
        const int length = buffer.getNumSamples();
        const auto played = AudioSampleMatcher::renderOfflineVoice(result, length, -1, rate);
        EXPECT_NEAR(centsBetween(heard(played, static_cast<float>(c.f1)), c.f1), 0.0, 10.0) << result.getSummary();
    }

    const auto saw =
        sig::toVector(sig::make(static_cast<int>(1.0 * rate), rate, sig::bandLimited(sig::Wave::saw, 110.0)));
    for (const float pitch : {109.9f, 110.0f, 110.1f})
        EXPECT_EQ(AudioSampleMatcher::partialSeriesFundamental(saw.data(), static_cast<int>(saw.size()), rate, pitch),
                  pitch);
}

namespace
{
// A plucked synthesizer bass: a sawtooth whose level falls 40 dB in half a second.
std::function<float(double)> pluckedBass(double hz)
{
    const auto saw = sig::bandLimited(sig::Wave::saw, hz);
    return [=](double t)
    { return static_cast<float>(std::min(1.0, t / 0.002) * std::exp(-t * std::log(100.0) / 0.5)) * saw(t); };
}

// RMS level in dB of x[from .. to).
double levelDb(const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return 10.0 * std::log10(std::max(sum / (to - from), 1.0e-30));
}
} // namespace

// A note that dies away fast is matched with a fall and a floor of its own: played held, as a key
// is held on it, the match has died away too, instead of settling on a sustain.
TEST(PluckedMatch, APluckTargetsMatchDecays)
{
    const auto buffer = sig::make(static_cast<int>(1.5 * rate), rate, pluckedBass(55.0));
    const auto x = sig::toVector(buffer);
    const int n = static_cast<int>(x.size());
    auto analysed = AudioSampleMatcher::analyze(buffer, rate, false);
    ASSERT_TRUE(analysed.success);
    ASSERT_LT(analysed.sustainLevel, 0.15f);

    // The loss sees a floor 20 dB down where the sample has fallen 40 dB and more.
    auto floored = analysed;
    floored.envSustain = 1.0f;
    analysed.envSustain = 0.0f;
    const auto decays = AudioSampleMatcher::renderOfflineVoice(analysed, n, -1, rate);
    const auto holds = AudioSampleMatcher::renderOfflineVoice(floored, n, -1, rate);
    ASSERT_GT(levelDb(holds, n / 2, n) - levelDb(decays, n / 2, n), 10.0);
    EXPECT_LT(AudioSampleMatcher::evaluateMelSpectralLoss(x, decays, rate),
              AudioSampleMatcher::evaluateMelSpectralLoss(x, holds, rate));

    const auto result = AudioSampleMatcher::analyze(buffer, rate, true);
    const auto played = AudioSampleMatcher::renderOfflineVoice(result, n, -1, rate);
    const int tenth = static_cast<int>(0.1 * rate);
    EXPECT_LT(levelDb(played, n - 5 * tenth, n), levelDb(played, 0, tenth) - 30.0) << result.getSummary();
}
