#include "matching/AudioSampleMatcher.h"

#include "MatchSignals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using VynDSP::AudioSampleMatcher;
using VynDSP::SampleAnalysisResult;
namespace sig = orvelin::test::signals;

namespace
{
// A low rate keeps each search to a couple of seconds; the search works the same at any rate.
constexpr double sr = 16000.0;

// A bright decaying sawtooth, as a plucked synthesizer note.
std::function<float(double)> decayingSaw(double hz)
{
    return [=](double t)
    {
        const double phase = t * hz - std::floor(t * hz);
        return static_cast<float>(0.7 * std::min(1.0, t / 0.01) * std::exp(-t * 0.8) * (2.0 * phase - 1.0));
    };
}

SampleAnalysisResult match(const juce::AudioBuffer<float>& buffer, double rate = sr)
{
    return AudioSampleMatcher::analyze(buffer, rate, true);
}

// The largest sub-octave share of a signal over its frames.
float loudestSubOctaveShare(const std::vector<float>& x, float pitchHz)
{
    const auto shares = AudioSampleMatcher::subOctaveShares(x.data(), static_cast<int>(x.size()), sr, pitchHz, 24);
    return shares.empty() ? 0.0f : *std::max_element(shares.begin(), shares.end());
}
} // namespace

TEST(EvolutionarySearch, SameInputGivesTheSameResultFieldByField)
{
    const auto buffer = sig::make(static_cast<int>(1.2 * sr), sr, decayingSaw(330.0));
    const auto first = match(buffer);
    ASSERT_TRUE(first.success);

    // Once more, and once with the candidates rendered on three threads as the match job does.
    // Under a sanitizer, where a search takes minutes, the serial repeat (the same code as the
    // first run) is left out; the threaded run still has to match the first.
    if (!orvelin::test::sanitizerBuild)
    {
        const auto again = match(buffer);
        EXPECT_TRUE(first == again);
        EXPECT_EQ(first.getSummary(), again.getSummary());
    }
    const auto parallel = AudioSampleMatcher::analyze(buffer, sr, true, {nullptr, 3});
    EXPECT_TRUE(first == parallel);

    // What the search reports about itself.
    EXPECT_GE(first.testsRun, 459);
    EXPECT_LE(first.testsRun, 471);
    EXPECT_GT(first.accuracyPercent, 0.0f);
    EXPECT_LE(first.accuracyPercent, 100.0f);
    EXPECT_GT(first.baselineLoss, 0.0f);
    EXPECT_GE(first.improvementPercent, 0.0f);
    EXPECT_LE(first.improvementPercent, 98.0f);
    if (first.improvementPercent > 0.0f)
    {
        EXPECT_LT(first.bestLoss, first.baselineLoss);
    }
    EXPECT_TRUE(first.getSummary().contains("% (" + juce::String(first.testsRun) + " tests)"));

    // What the search never changes comes back as the analysis left it.
    const auto plain = AudioSampleMatcher::analyze(buffer, sr, false);
    EXPECT_EQ(first.detectedPitchHz, plain.detectedPitchHz);
    EXPECT_EQ(first.midiNote, plain.midiNote);
    EXPECT_EQ(first.noteName, plain.noteName);
    EXPECT_EQ(first.attackSeconds, plain.attackSeconds);
    EXPECT_EQ(first.decaySeconds, plain.decaySeconds);
    EXPECT_EQ(first.delayMix, plain.delayMix);
    EXPECT_EQ(first.reverbMix, plain.reverbMix);
    EXPECT_EQ(first.stereoWidth, plain.stereoWidth);
    EXPECT_EQ(first.highPassCutoff, plain.highPassCutoff);
    EXPECT_GE(first.vco1Wave, 0);
    EXPECT_LT(first.vco1Wave, 48);
}

TEST(EvolutionarySearch, AShortSignalIsLeftUnscored)
{
    // 2000 samples: enough for the analysis, too few for the search's excerpts.
    const auto buffer = sig::make(2000, 44100.0, sig::square(440.0));
    const auto searched = AudioSampleMatcher::analyze(buffer, 44100.0, true);
    const auto plain = AudioSampleMatcher::analyze(buffer, 44100.0, false);
    ASSERT_TRUE(searched.success);
    EXPECT_TRUE(searched == plain);
    EXPECT_EQ(searched.testsRun, 0);
    EXPECT_EQ(searched.accuracyPercent, 0.0f);
    EXPECT_EQ(searched.baselineLoss, 0.0f);
    EXPECT_FALSE(searched.getSummary().contains("Accuracy"));
}

// A bass note takes its waves from the analog twelve, and nothing of the match sounds below it
// unless the analysis heard a sub-octave in the sample: then a sub oscillator may stay under it,
// though never so loud that the note, heard at its own pitch in the sample, is heard an octave down.
TEST(EvolutionarySearch, ABassNoteKeepsItsOctaveAndOnlyTheAnalogWaves)
{
    const auto buffer = sig::make(static_cast<int>(1.5 * sr), sr, decayingSaw(100.0));
    const auto analysed = AudioSampleMatcher::analyze(buffer, sr, false);
    ASSERT_TRUE(analysed.success);
    ASSERT_NEAR(analysed.detectedPitchHz, 100.0f, 2.0f);
    ASSERT_EQ(analysed.subLevel, 0.0f);

    for (const float heardSub : {0.0f, 4.0f})
    {
        SCOPED_TRACE(heardSub);
        auto searched = analysed;
        searched.subLevel = heardSub;
        AudioSampleMatcher::optimizeEvolutionary(sig::toVector(buffer), sr, searched);
        EXPECT_EQ(searched.vco1Scale, 1);
        EXPECT_EQ(searched.vco2Scale, 1);
        if (heardSub > 0.0f)
        {
            EXPECT_LE(searched.subLevel, 9.0f);
            const auto played = AudioSampleMatcher::renderOfflineVoice(searched, buffer.getNumSamples(), -1, sr);
            EXPECT_NEAR(AudioSampleMatcher::heardPitchHz(played.data(), buffer.getNumSamples(), sr, 100.0f), 100.0f,
                        3.0f);
        }
        else
        {
            EXPECT_EQ(searched.subLevel, 0.0f);
            EXPECT_FALSE(searched.brassOn && searched.brass16);
            EXPECT_FALSE(searched.stringsOn && searched.strings16);
        }
        EXPECT_GE(searched.vco1Wave, 0);
        EXPECT_LE(searched.vco1Wave, 11);
        EXPECT_GT(searched.testsRun, 0);
    }
}

// A note with a quiet sub-octave of its own (some six percent of its power, as a pad's octave layer) is
// matched at its own pitch: the sub oscillator may recreate the layer but not make it loud enough
// to double the period.
TEST(EvolutionarySearch, AQuietSubOctaveIsNotMadeLouderThanTheSamplesOwn)
{
    for (const double hz : {110.0, 220.0})
    {
        SCOPED_TRACE(hz);
        const auto saw = sig::bandLimited(sig::Wave::saw, hz);
        const auto sub = sig::sine(hz / 2.0, 0.07);
        const auto buffer =
            sig::make(static_cast<int>(1.5 * sr), sr,
                      [&](double t) { return static_cast<float>(std::min(1.0, t / 0.02)) * (saw(t) + sub(t)); });
        const auto result = match(buffer);
        ASSERT_TRUE(result.success);
        ASSERT_GT(result.pitchConfidence, 0.0f);

        const auto x = sig::toVector(buffer);
        const auto played = AudioSampleMatcher::renderOfflineVoice(result, static_cast<int>(x.size()), -1, sr);
        EXPECT_LT(loudestSubOctaveShare(played, result.detectedPitchHz),
                  loudestSubOctaveShare(x, result.detectedPitchHz) + 0.05f)
            << result.getSummary();

        const int settled = static_cast<int>(0.5 * sr);
        float confidence = 0.0f;
        const float pitch = AudioSampleMatcher::detectPitchYin(
            played.data() + settled, static_cast<int>(played.size()) - settled, sr, confidence);
        EXPECT_NEAR(pitch, hz, hz * 0.03) << result.getSummary();
    }
}

// A note whose sub-octave sounds on one step in three, as an arpeggio's lower step does: one
// frame of it reads a share of anything from none to far above what a steady sub-octave may
// have. The match plays at the note's pitch all through, not an octave down wherever its own
// sub-octave happens to outweigh its harmonics.
TEST(EvolutionarySearch, ASubOctaveThatComesAndGoesIsNotMatchedAnOctaveDown)
{
    constexpr double hz = 220.0;
    const auto saw = sig::bandLimited(sig::Wave::saw, hz);
    const auto sub = sig::sine(hz / 2.0, 0.3);
    const auto buffer =
        sig::make(static_cast<int>(2.0 * sr), sr,
                  [&](double t)
                  {
                      const bool lowStep = static_cast<int>(t * 4.0) % 3 == 2;
                      return static_cast<float>(std::min(1.0, t / 0.01)) * (0.5f * saw(t) + (lowStep ? sub(t) : 0.0f));
                  });
    const auto result = match(buffer);
    ASSERT_TRUE(result.success);
    ASSERT_NEAR(result.detectedPitchHz, hz, hz * 0.01);

    // The pitch over each fifth of a second of the held note.
    const auto played = AudioSampleMatcher::renderOfflineVoice(result, buffer.getNumSamples(), -1, sr);
    const int window = static_cast<int>(0.2 * sr);
    for (int start = window; start + window <= static_cast<int>(played.size()); start += window)
    {
        float confidence = 0.0f;
        const float pitch = AudioSampleMatcher::detectPitchYin(played.data() + start, window, sr, confidence);
        EXPECT_NEAR(pitch, hz, hz * 0.03) << "at " << start / sr << " s: " << result.getSummary();
    }
}

// A plain square is as flat as a waveform gets, which the analysis reads as tape saturation; the
// matched square explains it, and the tape, never heard by the search, is not applied.
TEST(EvolutionarySearch, ATapeTheMatchedOscillatorExplainsIsLeftOff)
{
    const auto square = sig::bandLimited(sig::Wave::square, 220.0);
    const auto buffer = sig::make(static_cast<int>(1.5 * sr), sr, square);
    ASSERT_TRUE(AudioSampleMatcher::analyze(buffer, sr, false).tapeOn);
    const auto result = match(buffer);
    EXPECT_FALSE(result.tapeOn) << result.getSummary();
    EXPECT_FALSE(result.getSummary().contains("Tape"));
}

TEST(EvolutionarySearch, ACancelledSearchReturnsUnscored)
{
    // The match job cancels the search of a processor being destroyed; the analysis still
    // completes, without a search result.
    const auto buffer = sig::make(static_cast<int>(1.2 * sr), sr, decayingSaw(330.0));
    const std::atomic<bool> cancelled {true};
    const auto result = AudioSampleMatcher::analyze(buffer, sr, true, {&cancelled});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.accuracyPercent, 0.0f);
    EXPECT_EQ(result.testsRun, 0);
}
