#include "matching/AudioSampleMatcher.h"
#include "matching/MelFilterBank.h"

#include "MatchSignals.h"

#include <gtest/gtest.h>

#include <thread>

using VynDSP::AudioSampleMatcher;
using VynDSP::MelFilterBank;
namespace sig = orvelin::test::signals;

namespace
{
constexpr double lossRate = 44100.0;

std::vector<float> tone(const std::function<float(double)>& f, int length, double rate = lossRate)
{
    return sig::toVector(sig::make(length, rate, f));
}

std::vector<float> mix(const std::vector<float>& a, const std::vector<float>& b, float bGain)
{
    std::vector<float> out(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] + bGain * b[i];
    return out;
}

// Frequency in hertz of the bin where a band's weight is largest.
double bandPeakHz(const MelFilterBank& bank, int band, double rate)
{
    const auto& w = bank.weights[static_cast<size_t>(band)];
    const auto peak = std::max_element(w.begin(), w.end()) - w.begin();
    return static_cast<double>(peak) * rate / 1024.0;
}
} // namespace

TEST(MelSpectralLoss, IdenticalSignalsAndShortInputs)
{
    const auto x = tone(sig::sine(440.0), 22050);
    EXPECT_EQ(AudioSampleMatcher::evaluateMelSpectralLoss(x, x, lossRate), 0.0f);
    EXPECT_NEAR(AudioSampleMatcher::computeFidelityAccuracy(x, x, lossRate, 0.0f), 100.0f, 1e-4f);
    // Half a semitone off costs half of the pitch's tenth.
    EXPECT_NEAR(AudioSampleMatcher::computeFidelityAccuracy(x, x, lossRate, -50.0f), 95.0f, 1e-3f);
    EXPECT_NEAR(AudioSampleMatcher::computeFidelityAccuracy(x, x, lossRate, 500.0f),
                AudioSampleMatcher::computeFidelityAccuracy(x, x, lossRate, 100.0f), 1e-6f);

    const std::vector<float> shortOne(x.begin(), x.begin() + 1023);
    EXPECT_EQ(AudioSampleMatcher::evaluateMelSpectralLoss(shortOne, x, lossRate), 1.0f);
    EXPECT_EQ(AudioSampleMatcher::evaluateMelSpectralLoss(x, shortOne, lossRate), 1.0f);
    // Nothing to judge: no figure, and no accuracy in the summary.
    EXPECT_EQ(AudioSampleMatcher::computeFidelityAccuracy(shortOne, x, lossRate, 0.0f), 0.0f);
    EXPECT_EQ(AudioSampleMatcher::computeFidelityAccuracy(x, {}, lossRate, 0.0f), 0.0f);
}

TEST(MelSpectralLoss, CloserRenderingsScoreBetter)
{
    const int n = 22050;
    const auto target = tone(sig::sine(440.0), n);
    const auto noise = tone(sig::noise(0.5, 3), n);
    const std::vector<std::vector<float>> fromClosestToFarthest = {
        mix(target, noise, 0.01f),
        mix(target, noise, 0.2f),
        tone(sig::square(440.0), n),
        tone(sig::square(1320.0), n),
    };
    float previousLoss = 0.0f;
    float previousAccuracy = 100.0f;
    for (const auto& rendering : fromClosestToFarthest)
    {
        const float loss = AudioSampleMatcher::evaluateMelSpectralLoss(target, rendering, lossRate);
        const float accuracy = AudioSampleMatcher::computeFidelityAccuracy(target, rendering, lossRate, 0.0f);
        EXPECT_GT(loss, previousLoss);
        EXPECT_LE(accuracy, previousAccuracy);
        previousLoss = loss;
        previousAccuracy = accuracy;
    }
}

// The figure says no: a rendering an octave off, or of the other wave family, reads far lower
// than a close one, at a bass pitch too, where an octave is a bin or two of a short frame.
TEST(MelSpectralLoss, AccuracyOfAnOctaveOffOrAnotherWaveIsClearlyLower)
{
    const int n = 2 * 44100;
    for (const double hz : {55.0, 110.0, 440.0})
    {
        SCOPED_TRACE(hz);
        const auto target = tone(sig::bandLimited(sig::Wave::saw, hz), n);
        const auto noise = tone(sig::noise(0.5, 3), n);
        auto accuracyOf = [&](const std::vector<float>& rendering)
        { return AudioSampleMatcher::computeFidelityAccuracy(target, rendering, lossRate, 0.0f); };
        const float close = accuracyOf(mix(target, noise, 0.003f));
        const float octaveDown =
            accuracyOf(mix(target, tone(sig::bandLimited(sig::Wave::saw, hz / 2.0), n), 1.0f)); // a 16' layer under it
        const float square = accuracyOf(tone(sig::bandLimited(sig::Wave::square, hz), n));
        EXPECT_GT(close, 90.0f);
        EXPECT_LT(octaveDown, close - 15.0f);
        EXPECT_LT(square, close - 15.0f);
    }
}

TEST(MelSpectralLoss, ComparesOverTheShorterLength)
{
    const auto target = tone(sig::sine(440.0), 8192);
    const auto rendering = tone(sig::square(330.0), 30000);
    const std::vector<float> cut(rendering.begin(), rendering.begin() + 8192);
    EXPECT_EQ(AudioSampleMatcher::evaluateMelSpectralLoss(target, rendering, lossRate),
              AudioSampleMatcher::evaluateMelSpectralLoss(target, cut, lossRate));
    EXPECT_EQ(AudioSampleMatcher::computeFidelityAccuracy(target, rendering, lossRate, 3.0f),
              AudioSampleMatcher::computeFidelityAccuracy(target, cut, lossRate, 3.0f));
}

TEST(MelSpectralLoss, ASilentTargetLeavesOnlyTheLoudnessTerm)
{
    const int n = 16 * 1024;
    const std::vector<float> silence(static_cast<size_t>(n), 0.0f);
    const auto rendering = tone(sig::sine(440.0, 0.5), n);
    // Spectral terms add nothing for silent target frames; the envelope term is 0.7 x the
    // rendering's level (0.5 / sqrt 2) and the 40 dB of quiet levels between silence and it,
    // 40 dB to a unit.
    EXPECT_NEAR(AudioSampleMatcher::evaluateMelSpectralLoss(silence, rendering, lossRate),
                0.7 * (0.5 / std::sqrt(2.0) + 1.0), 2e-3);
    EXPECT_EQ(AudioSampleMatcher::evaluateMelSpectralLoss(silence, silence, lossRate), 0.0f);
}

TEST(MelFilterBank, OneBankPerSampleRate)
{
    const auto& at44 = MelFilterBank::forSampleRate(44100.0);
    const auto& at48 = MelFilterBank::forSampleRate(48000.0);
    EXPECT_EQ(&at44, &MelFilterBank::forSampleRate(44100.0)); // built once
    ASSERT_EQ(at48.weights.size(), 40u);
    ASSERT_EQ(at48.weights[0].size(), 512u);

    MelFilterBank fresh;
    fresh.init(1024, 48000.0, 40.0f, 14000.0f);
    EXPECT_EQ(at48.weights, fresh.weights); // not the bands of the rate used first

    // The same band lies at the same frequency whatever the rate (within a bin).
    for (int band : {5, 20, 35})
        EXPECT_NEAR(bandPeakHz(at44, band, 44100.0), bandPeakHz(at48, band, 48000.0), 48000.0 / 1024.0) << band;
    // Bin 0 carries no weight; the top band stays under 14 kHz.
    for (const auto& w : at44.weights)
        EXPECT_EQ(w[0], 0.0f);
    EXPECT_LT(bandPeakHz(at44, 39, 44100.0), 14000.0);
}

TEST(MelSpectralLoss, ScoringAtTwoRatesOnTwoThreadsMatchesSequentialRuns)
{
    // Each job renders a candidate and scores it against a target at its own rate, as two
    // sample matches running at once do.
    struct Job
    {
        double rate;
        std::vector<float> target;
        float loss = 0.0f;
        float accuracy = 0.0f;
        void run()
        {
            VynDSP::SampleAnalysisResult candidate;
            candidate.midiNote = 69;
            const auto rendering =
                AudioSampleMatcher::renderOfflineVoice(candidate, static_cast<int>(target.size()), 6000, rate);
            loss = AudioSampleMatcher::evaluateMelSpectralLoss(target, rendering, rate);
            accuracy = AudioSampleMatcher::computeFidelityAccuracy(target, rendering, rate, 1.0f);
        }
    };
    auto makeJobs = []
    {
        return std::vector<Job> {{22050.0, tone(sig::square(440.0), 8192, 22050.0)},
                                 {96000.0, tone(sig::square(440.0), 8192, 96000.0)}};
    };

    auto together = makeJobs();
    std::thread a([&] { together[0].run(); });
    std::thread b([&] { together[1].run(); });
    a.join();
    b.join();

    auto sequential = makeJobs();
    for (auto& job : sequential)
        job.run();
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(together[i].loss, sequential[i].loss);
        EXPECT_EQ(together[i].accuracy, sequential[i].accuracy);
        EXPECT_GT(together[i].loss, 0.0f);
    }
    EXPECT_NE(together[0].loss, together[1].loss);
}
