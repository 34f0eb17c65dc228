#include "matching/AudioSampleMatcher.h"

#include "MatchSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using VynDSP::AudioSampleMatcher;
using VynDSP::SampleAnalysisResult;
namespace sig = orvelin::test::signals;

namespace
{
constexpr double matcherRate = 44100.0;
const std::string tooShort = "Analysis failed: Audio sample too short or invalid sample rate.";
const std::string silent = "Analysis failed: Audio file is silent or too low in volume.";

// One generated sample and what the analysis must find in it; unset fields are not checked.
struct AnalysisCase
{
    const char* name;
    std::function<juce::AudioBuffer<float>()> signal;
    double rate = matcherRate;
    std::string summaryStart {};
    std::optional<int> note {};
    std::optional<int> wave {};
    std::optional<float> pulseWidth {};
    std::optional<float> stereoWidth {};
    std::optional<int> chorus {};
    std::optional<bool> sub {};
    std::optional<bool> reverb {};
    std::optional<bool> percussive {};
    std::optional<float> tapeDrive {}; // 0 = no tape
    std::optional<std::array<float, 4>> envKnobs {};
    std::optional<bool> secondOsc {};
};

float oneDecimal(float x)
{
    return std::round(x * 10.0f) / 10.0f;
}

// Pulses of a 440 Hz tone every 52 frames of 256 samples (about 0.3 s), each quieter than the last.
juce::AudioBuffer<float> echoes()
{
    constexpr int period = 52 * 256;
    return sig::make(static_cast<int>(2 * matcherRate), matcherRate,
                     [](double t)
                     {
                         const int i = static_cast<int>(std::lround(t * matcherRate));
                         const int repeat = i / period;
                         if (i % period >= 2048)
                             return 0.0f;
                         return static_cast<float>(0.9 * std::pow(0.7, repeat) * std::sin(sig::twoPi * 440.0 * t));
                     });
}

// A pulse train with one sample in four at full level: peak 1, RMS 0.5, crest factor 2.
juce::AudioBuffer<float> crestTwo()
{
    return sig::make(static_cast<int>(matcherRate), matcherRate,
                     [](double t)
                     {
                         const int i = static_cast<int>(std::lround(t * matcherRate));
                         return i % 4 == 0 ? ((i / 4) % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
                     });
}

std::vector<AnalysisCase> analysisCases()
{
    return {
        {.name = "511 samples",
         .signal = [] { return sig::make(511, matcherRate, sig::sine(440.0)); },
         .summaryStart = tooShort},
        {.name = "rate 7999",
         .signal = [] { return sig::make(8000, 7999.0, sig::sine(440.0)); },
         .rate = 7999.0,
         .summaryStart = tooShort},
        {.name = "NaN rate",
         .signal = [] { return sig::make(8000, 8000.0, sig::sine(440.0)); },
         .rate = std::nan(""),
         .summaryStart = tooShort},
        {.name = "silence",
         .signal = [] { return sig::make(44100, matcherRate, [](double) { return 0.0f; }); },
         .summaryStart = silent},
        {.name = "512 samples at 8 kHz proceed",
         .signal = [] { return sig::make(512, 8000.0, sig::sine(440.0)); },
         .rate = 8000.0,
         .summaryStart = "Note: ",
         .wave = 0, // too short for the spectrum: its defaults
         .pulseWidth = 5.0f},
        {.name = "A4 sine",
         .signal = [] { return sig::make(44100, matcherRate, sig::sine(440.0)); },
         .summaryStart = "Note: A4 (440.0 Hz) | Wave: Triangle",
         .note = 69,
         .wave = 4,
         .stereoWidth = 0.0f,
         .chorus = 0,
         .reverb = false,
         .percussive = false,
         .tapeDrive = 6.0f, // a sine's crest factor is 1.41
         .secondOsc = false},
        {.name = "100 Hz sine: triangle without a sub",
         .signal = [] { return sig::make(44100, matcherRate, sig::sine(100.0)); },
         .summaryStart = "Note: G2 (100.0 Hz",
         .note = 43,
         .wave = 4,
         .sub = false},
        {.name = "220 Hz square: pulse of width 5",
         .signal = [] { return sig::make(44100, matcherRate, sig::square(220.0)); },
         .summaryStart = "Note: A3 (220.0 Hz",
         .note = 57,
         .wave = 1,
         .pulseWidth = 5.0f},
        {.name = "noise: estimated note",
         .signal = [] { return sig::make(44100, matcherRate, sig::noise(0.5, 7)); },
         .summaryStart = "Note: C3 (estimated) (130.8 Hz) |",
         .note = 60},
        {.name = "20 Hz: below the lag range",
         .signal = [] { return sig::make(44100, matcherRate, sig::sine(20.0)); },
         .summaryStart = "Note: C3 (estimated) (130.8 Hz) |",
         .note = 60},
        {.name = "stereo, one channel silent",
         .signal = [] { return sig::make(44100, matcherRate, sig::sine(440.0), [](double) { return 0.0f; }); },
         .summaryStart = "Note: A4 (440.0 Hz)",
         .stereoWidth = 0.5f,
         .chorus = 2},
        {.name = "decorrelated stereo noise: reverb",
         .signal = [] { return sig::make(88200, matcherRate, sig::noise(0.1, 1), sig::noise(0.1, 2)); },
         .reverb = true},
        {.name = "mono noise: no reverb",
         .signal = [] { return sig::make(88200, matcherRate, sig::noise(0.1, 1)); },
         .stereoWidth = 0.0f,
         .chorus = 0,
         .reverb = false},
        {.name = "pluck",
         .signal = [] { return sig::make(88200, matcherRate, sig::pluck(220.0, 0.4)); },
         .percussive = true},
        {.name = "click",
         .signal = [] { return sig::make(44100, matcherRate, sig::pluck(220.0, 0.004)); },
         .percussive = false},
        {.name = "crest factor 2", .signal = crestTwo, .tapeDrive = 5.7f},
        {.name = "too short for frames: envelope defaults",
         .signal = [] { return sig::make(700, matcherRate, sig::sine(440.0)); },
         .envKnobs = std::array<float, 4> {0.8f, 3.0f, 7.0f, 2.5f}},
    };
}
} // namespace

TEST(AudioSampleMatcher, AnalysisOfGeneratedSignals)
{
    for (const auto& c : analysisCases())
    {
        SCOPED_TRACE(c.name);
        const auto buffer = c.signal();
        const auto r = AudioSampleMatcher::analyze(buffer, c.rate, false);
        const auto summary = r.getSummary().toStdString();
        EXPECT_EQ(summary.rfind(c.summaryStart, 0), 0u) << summary;
        EXPECT_EQ(r.success, c.summaryStart.rfind("Analysis failed", 0) != 0);
        if (c.note)
        {
            EXPECT_EQ(r.midiNote, *c.note);
        }
        if (c.wave)
        {
            EXPECT_EQ(r.vco1Wave, *c.wave);
        }
        if (c.pulseWidth)
        {
            EXPECT_FLOAT_EQ(r.vco1PulseWidth, *c.pulseWidth);
        }
        if (c.stereoWidth)
        {
            EXPECT_NEAR(r.stereoWidth, *c.stereoWidth, 1e-4f);
        }
        if (c.chorus)
        {
            EXPECT_EQ(r.chorusMode, *c.chorus);
        }
        if (c.sub)
        {
            EXPECT_EQ(r.subLevel > 0.0f, *c.sub) << r.subLevel;
        }
        if (c.reverb)
        {
            EXPECT_EQ(r.reverbMix > 0.0f, *c.reverb) << r.reverbMix;
            if (*c.reverb)
            {
                EXPECT_TRUE(r.fxRackOn);
            }
        }
        if (c.percussive)
        {
            EXPECT_EQ(r.hammerStrike == 6.5f, *c.percussive);
            EXPECT_EQ(r.keyboardTracking == 2 && r.envSustain == 0.0f, *c.percussive);
        }
        if (c.tapeDrive)
        {
            EXPECT_EQ(r.tapeOn, *c.tapeDrive > 0.0f);
            if (*c.tapeDrive > 0.0f)
            {
                EXPECT_NEAR(r.tapeDrive, *c.tapeDrive, 1e-3f);
                EXPECT_TRUE(r.fxRackOn);
            }
        }
        if (c.envKnobs)
        {
            EXPECT_EQ(oneDecimal(r.envAttack), (*c.envKnobs)[0]);
            EXPECT_EQ(oneDecimal(r.envDecay), (*c.envKnobs)[1]);
            EXPECT_EQ(oneDecimal(r.envSustain), (*c.envKnobs)[2]);
            EXPECT_EQ(oneDecimal(r.envRelease), (*c.envKnobs)[3]);
        }
        if (c.secondOsc)
        {
            EXPECT_EQ(r.vco2On, *c.secondOsc);
        }
        if (r.success)
        {
            EXPECT_EQ(r.vco2Wave, r.vco1Wave);
            EXPECT_EQ(r.vco2Scale, r.vco1Scale);
        }
    }
}

// The candidates play the detected note, so the footage is 8' at every pitch: 16' or 4' would
// sound an octave off the sample.
TEST(AudioSampleMatcher, PitchOfASineIsAccurateAndSetsTheFootage)
{
    const struct
    {
        double hz;
        int note;
        int scale;
    } rows[] = {{440.0, 69, 1}, {110.0, 45, 1}, {1046.5, 84, 1}, {453.0, 70, 1}, {55.0, 33, 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.hz);
        const auto r =
            AudioSampleMatcher::analyze(sig::make(44100, matcherRate, sig::sine(row.hz)), matcherRate, false);
        EXPECT_NEAR(r.detectedPitchHz, row.hz, row.hz * 0.002);
        EXPECT_EQ(r.midiNote, row.note);
        EXPECT_EQ(r.vco1Scale, row.scale);
        const double cents = 1200.0 * std::log2(row.hz / (440.0 * std::pow(2.0, (row.note - 69) / 12.0)));
        EXPECT_NEAR(r.centsOffset, cents, 2.0);
        EXPECT_FLOAT_EQ(r.vco1Detune, r.centsOffset / 10.0f);
        EXPECT_GT(r.pitchConfidence, 0.35f);
    }
}

// Pure and bright tones from the keyboard's lowest key to above its highest are read at their
// own pitch, not at a sub-multiple of it; a tone above what the matcher uses takes the fallback
// rather than a note octaves down.
TEST(AudioSampleMatcher, PitchOfPureAndBrightTonesAcrossTheKeyboard)
{
    using Tone = std::function<float(double)>;
    const struct
    {
        const char* kind;
        std::function<Tone(double)> tone;
    } kinds[] = {
        {"sine", [](double hz) { return sig::sine(hz); }},
        {"sawtooth", [](double hz) { return sig::bandLimited(sig::Wave::saw, hz); }},
        {"plucked sawtooth",
         [](double hz)
         {
             auto saw = sig::bandLimited(sig::Wave::saw, hz);
             return Tone([saw](double t) { return static_cast<float>(std::exp(-t / 0.4)) * saw(t); });
         }},
    };
    // Keyboard notes 36 (C2) to 96 (C7), A6 between, and a 3 kHz tone above the keyboard.
    const struct
    {
        double hz;
        int note;
    } pitches[] = {{65.406, 36}, {220.0, 57},  {523.25, 72}, {1046.5, 84},
                   {1396.9, 89}, {1760.0, 93}, {2093.0, 96}, {3000.0, 102}};
    for (const double rate : {44100.0, 48000.0})
        for (const auto& kind : kinds)
            for (const auto& pitch : pitches)
            {
                SCOPED_TRACE(juce::String(kind.kind) + " at " + juce::String(pitch.hz) + " Hz, rate " +
                             juce::String(rate));
                const auto r = AudioSampleMatcher::analyze(sig::make(static_cast<int>(rate), rate, kind.tone(pitch.hz)),
                                                           rate, false);
                EXPECT_EQ(r.midiNote, pitch.note);
                EXPECT_NEAR(1200.0 * std::log2(r.detectedPitchHz / pitch.hz), 0.0, 3.0);
                EXPECT_GT(r.pitchConfidence, 0.35f);
            }

    for (const double hz : {4500.0, 6000.0})
    {
        SCOPED_TRACE(hz);
        const auto r = AudioSampleMatcher::analyze(sig::make(44100, matcherRate, sig::sine(hz)), matcherRate, false);
        EXPECT_EQ(r.getSummary().toStdString().rfind("Note: C3 (estimated)", 0), 0u) << r.getSummary();
    }
}

// A note whose attack starts a semitone sharp (a pitch envelope, a brass blip) is read at the
// pitch it holds.
TEST(AudioSampleMatcher, PitchIsReadOnTheSettledNote)
{
    const auto buffer =
        sig::make(44100, matcherRate,
                  [](double t)
                  {
                      const double hz = t < 0.08 ? 233.08 : 220.0;
                      return static_cast<float>(0.5 * std::min(1.0, t / 0.02) * std::sin(sig::twoPi * hz * t));
                  });
    const auto r = AudioSampleMatcher::analyze(buffer, matcherRate, false);
    EXPECT_EQ(r.midiNote, 57);
    EXPECT_NEAR(1200.0 * std::log2(r.detectedPitchHz / 220.0), 0.0, 3.0);
}

// A held note with a slow vibrato (2 Hz, 20 cents either way) is read at its centre pitch, not at
// wherever the vibrato stands just after the attack, which here is its sharpest point.
TEST(AudioSampleMatcher, PitchOfANoteWithVibratoIsItsCentre)
{
    const auto buffer = sig::make(
        44100, matcherRate,
        [](double t)
        {
            constexpr double rateHz = 2.0;
            const double depth = std::log(2.0) * 20.0 / 1200.0;
            // The phase of 220 Hz swung by depth * sin(2 pi rate t), integrated.
            const double phase =
                sig::twoPi * 220.0 * (t - depth * (std::cos(sig::twoPi * rateHz * t) - 1.0) / (sig::twoPi * rateHz));
            return static_cast<float>(0.5 * std::min(1.0, t / 0.02) * (std::sin(phase) + 0.3 * std::sin(2.0 * phase)));
        });
    const auto r = AudioSampleMatcher::analyze(buffer, matcherRate, false);
    EXPECT_EQ(r.midiNote, 57);
    EXPECT_NEAR(1200.0 * std::log2(r.detectedPitchHz / 220.0), 0.0, 3.0);
}

TEST(AudioSampleMatcher, NonFiniteSamplesAreTakenAsSilence)
{
    auto buffer = sig::make(44100, matcherRate, sig::sine(440.0));
    buffer.setSample(0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(0, 200, std::numeric_limits<float>::infinity());
    const auto r = AudioSampleMatcher::analyze(buffer, matcherRate, false);
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.midiNote, 69);
    for (float v : {r.filterCutoff, r.envAttack, r.envDecay, r.envSustain, r.envRelease, r.subLevel, r.tapeDrive})
        EXPECT_TRUE(std::isfinite(v));

    auto allNaN = sig::make(44100, matcherRate, [](double) { return std::numeric_limits<float>::quiet_NaN(); });
    EXPECT_EQ(AudioSampleMatcher::analyze(allNaN, matcherRate, false).getSummary().toStdString(), silent);
}

TEST(AudioSampleMatcher, KnobConversionsAtTheirEnds)
{
    EXPECT_FLOAT_EQ(AudioSampleMatcher::secondsToAttackKnob(0.001f), 0.0f);
    EXPECT_FLOAT_EQ(AudioSampleMatcher::secondsToAttackKnob(4.501f), 10.0f);
    EXPECT_FLOAT_EQ(AudioSampleMatcher::secondsToDecayKnob(100.0f), 10.0f);
    EXPECT_FLOAT_EQ(AudioSampleMatcher::sustainLevelToKnob(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(AudioSampleMatcher::sustainLevelToKnob(0.42f), 4.2f);
    EXPECT_FLOAT_EQ(AudioSampleMatcher::secondsToReleaseKnob(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(AudioSampleMatcher::cutoffHzToKnob(5.0f), 0.0f);
    EXPECT_NEAR(AudioSampleMatcher::cutoffHzToKnob(20000.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(AudioSampleMatcher::cutoffHzToKnob(632.4555f), 5.0f, 1e-3f); // the geometric middle
}

TEST(AudioSampleMatcher, EchoesSetTheDelay)
{
    const auto r = AudioSampleMatcher::analyze(echoes(), matcherRate, false);
    ASSERT_TRUE(r.success);
    EXPECT_NEAR(r.delayTime, 52 * 256 / matcherRate, 1e-4);
    EXPECT_GE(r.delayMix, 1.5f);
    EXPECT_LE(r.delayMix, 5.5f);
    EXPECT_FALSE(r.delayPingPong); // mono
    EXPECT_TRUE(r.fxRackOn);

    // A steady tone has no echo.
    EXPECT_EQ(AudioSampleMatcher::analyze(sig::make(88200, matcherRate, sig::sine(440.0)), matcherRate, false).delayMix,
              0.0f);
}

TEST(AudioSampleMatcher, LayerDetectionByPitchEnvelopeAndWidth)
{
    // A held, moderately quick note on a layer wave, as the analysis would leave it.
    SampleAnalysisResult base;
    base.vco1Wave = 1;
    base.attackSeconds = 0.05f;
    base.sustainLevel = 0.6f;
    base.filterCutoff = 6.5f;
    base.filterResonance = 10.0f;
    base.filterEnvAmount = 2.0f;

    const struct
    {
        const char* name;
        int note;
        float hz;
        int wave;
        float attack;
        float width;
        int chorus;
        bool brass;
        bool strings;
    } rows[] = {
        {"note 50 at 147 Hz", 50, 146.8f, 1, 0.05f, 0.0f, 0, true, false},
        {"note 49 at 139 Hz is low", 49, 138.6f, 1, 0.05f, 0.3f, 2, false, false},
        {"note 89 is above the brass range", 89, 1396.9f, 1, 0.05f, 0.0f, 0, false, false},
        {"triangle is no layer wave", 60, 261.6f, 4, 0.05f, 0.3f, 2, false, false},
        {"wide and slow: strings too", 60, 261.6f, 1, 0.05f, 0.3f, 2, true, true},
        {"too slow an attack for brass", 60, 261.6f, 29, 0.3f, 0.2f, 1, false, true},
        {"too quick an attack for strings", 60, 261.6f, 0, 0.02f, 0.2f, 1, true, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto r = base;
        r.midiNote = row.note;
        r.detectedPitchHz = row.hz;
        r.vco1Wave = row.wave;
        r.attackSeconds = row.attack;
        r.stereoWidth = row.width;
        r.chorusMode = row.chorus;
        AudioSampleMatcher::detectBrassAndStrings(r);
        EXPECT_EQ(r.brassOn, row.brass);
        EXPECT_EQ(r.stringsOn, row.strings);
        if (r.brassOn)
        {
            EXPECT_FLOAT_EQ(r.brassCutoff, 6.5f);
            EXPECT_FLOAT_EQ(r.brassResonance, 4.0f);
            EXPECT_FLOAT_EQ(r.brassEnvAmount, 5.0f);
            EXPECT_EQ(r.brassChorus, row.width > 0.18f ? 1 : 0);
            // No sub-octave in the sample: no 16' footage, which would sound an octave down.
            EXPECT_FALSE(r.brass16);
            EXPECT_TRUE(r.brass8);
        }
        if (r.stringsOn)
        {
            EXPECT_FLOAT_EQ(r.stringsEqHigh, 1.5f);
            EXPECT_TRUE(r.strings4);
            EXPECT_FALSE(r.strings16);
        }
    }

    // With a sub-octave in the sample the 16' footage comes back below middle C.
    auto r = base;
    r.midiNote = 50;
    r.detectedPitchHz = 146.8f;
    r.subLevel = 4.0f;
    r.stereoWidth = 0.3f;
    r.chorusMode = 2;
    AudioSampleMatcher::detectBrassAndStrings(r);
    ASSERT_TRUE(r.brassOn && r.stringsOn);
    EXPECT_TRUE(r.brass16);
    EXPECT_TRUE(r.strings16);
}

// Saw and square or pulse differ in which harmonics exist, not in how much energy the odd ones
// carry: a sawtooth's odd share is 0.75, a 25 % pulse's only 0.67.
TEST(AudioSampleMatcher, WaveFamilyOfBandLimitedWavesAtSeveralPitches)
{
    const struct
    {
        sig::Wave wave;
        const char* name;
        int expected;
        float pulseWidth;
    } waves[] = {
        {sig::Wave::saw, "saw", 0, 5.0f},
        {sig::Wave::square, "square", 1, 5.0f},
        {sig::Wave::pulse25, "25 % pulse", 1, 2.5f},
        {sig::Wave::triangle, "triangle", 4, 5.0f},
    };
    for (const auto& w : waves)
        for (const double hz : {55.0, 110.0, 220.0, 440.0, 880.0, 1760.0})
        {
            SCOPED_TRACE(std::string(w.name) + " at " + std::to_string(hz));
            const auto x = sig::toVector(sig::make(44100, matcherRate, sig::bandLimited(w.wave, hz)));
            int wave = -1;
            float pw = 0.0f, cutoff = 0.0f, reso = 0.0f, env = 0.0f, detune = 0.0f;
            bool osc2 = false;
            AudioSampleMatcher::analyzeSpectrum(x.data(), static_cast<int>(x.size()), matcherRate,
                                                static_cast<float>(hz), wave, pw, cutoff, reso, env, osc2, detune);
            EXPECT_EQ(wave, w.expected);
            EXPECT_FLOAT_EQ(pw, w.pulseWidth);
        }
}

// A sub-oscillator only for a sub-octave the sample has: at 55 Hz a short frame would read the
// fundamental's own skirt as one.
TEST(AudioSampleMatcher, SubOscillatorOnlyForASubOctaveOfTheSample)
{
    const struct
    {
        const char* name;
        double hz;
        double subAmplitude;
        bool sub;
    } rows[] = {
        {"saw 55 Hz", 55.0, 0.0, false},
        {"saw 110 Hz", 110.0, 0.0, false},
        {"saw 150 Hz", 150.0, 0.0, false},
        {"saw 110 Hz over a 55 Hz sine", 110.0, 0.3, true},
        {"saw 220 Hz over a 110 Hz sine", 220.0, 0.3, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto saw = sig::bandLimited(sig::Wave::saw, row.hz);
        const auto sub = sig::sine(row.hz / 2.0, row.subAmplitude);
        const auto x = sig::toVector(sig::make(66150, matcherRate, [&](double t) { return saw(t) + sub(t); }));
        SampleAnalysisResult r;
        AudioSampleMatcher::detectSubBass(x.data(), static_cast<int>(x.size()), matcherRate, static_cast<float>(row.hz),
                                          r);
        EXPECT_EQ(r.subLevel > 0.0f, row.sub) << r.subLevel;
    }
}

// The share of the series an octave below the note: half the fundamental and its odd multiples,
// against the harmonics, in power over the first eight of each.
TEST(AudioSampleMatcher, SubOctaveShareOfTheSeriesBelowTheNote)
{
    const struct
    {
        const char* name;
        double note;                        // amplitude of a sine at 220 Hz
        std::function<float(double)> below; // added under it
        double expected;
    } rows[] = {
        {"the note alone", 0.5, sig::sine(110.0, 0.0), 0.0},
        {"a quiet sine an octave down", 0.5, sig::sine(110.0, 0.15), 0.15 * 0.15 / (0.15 * 0.15 + 0.25)},
        {"a sine an octave down as loud", 0.5, sig::sine(110.0, 0.5), 0.5},
        // Every odd harmonic of a sawtooth an octave down lies on the series (1/j^2 over odd j
        // up to 15 against 1/j^2 up to 16), its even ones on the note's harmonics.
        {"a 16' sawtooth alone", 0.0, sig::bandLimited(sig::Wave::saw, 110.0), 1.20236 / 1.58435},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto note = sig::sine(220.0, row.note);
        const auto x = sig::toVector(sig::make(44100, matcherRate, [&](double t) { return note(t) + row.below(t); }));
        const auto shares =
            AudioSampleMatcher::subOctaveShares(x.data(), static_cast<int>(x.size()), matcherRate, 220.0f, 12);
        ASSERT_EQ(shares.size(), 12u);
        for (float share : shares)
            EXPECT_NEAR(share, row.expected, 0.01);
    }

    // Too short a signal to resolve the series, no pitch, or silence: not measured.
    const auto x = sig::toVector(sig::make(44100, matcherRate, sig::sine(220.0)));
    EXPECT_TRUE(AudioSampleMatcher::subOctaveShares(x.data(), 4095, matcherRate, 220.0f, 12).empty());
    EXPECT_TRUE(AudioSampleMatcher::subOctaveShares(x.data(), 44100, matcherRate, 0.0f, 12).empty());
    const std::vector<float> silence(44100, 0.0f);
    EXPECT_TRUE(AudioSampleMatcher::subOctaveShares(silence.data(), 44100, matcherRate, 220.0f, 12).empty());
}

// The share frame by frame, as a sub-octave comes and goes: a sine an octave down sounding in
// the second half only, after silence, and before a tail too quiet to tell.
TEST(AudioSampleMatcher, SubOctaveSharesFollowTheNoteFrameByFrame)
{
    const auto note = sig::sine(220.0, 0.5);
    const auto below = sig::sine(110.0, 0.5);
    const auto x = sig::toVector(sig::make(4 * 44100, matcherRate,
                                           [&](double t)
                                           {
                                               if (t < 0.5)
                                                   return 0.0f;
                                               const float level = t < 3.5 ? 1.0f : 0.01f;
                                               return level * (note(t) + (t >= 2.0 ? below(t) : 0.0f));
                                           }));
    const auto shares =
        AudioSampleMatcher::subOctaveShares(x.data(), static_cast<int>(x.size()), matcherRate, 220.0f, 24);
    // Frames a sixth of a second apart: the three in the silence and the three in the quiet tail
    // are left out; the rest read the note alone, then both alike, in time order.
    ASSERT_EQ(shares.size(), 18u);
    int alone = 0, both = 0;
    for (size_t i = 0; i < shares.size(); ++i)
    {
        alone += shares[i] < 0.01f;
        both += std::abs(shares[i] - 0.5f) < 0.01f;
        if (i > 0)
        {
            EXPECT_GT(shares[i], shares[i - 1] - 0.01f) << i;
        }
    }
    EXPECT_EQ(alone, 9);
    EXPECT_EQ(both, 9);
}

// The attack is the first note's: onset to its first peak, not to the file's loudest moment.
TEST(AudioSampleMatcher, AttackIsMeasuredOnTheFirstNote)
{
    const struct
    {
        const char* name;
        double attack;  // seconds of the linear rise of every note
        double spacing; // seconds from one note to the next
        int notes;
        double loudest; // level of the third note against the others
        double tolerance;
    } rows[] = {
        {"four struck notes, the third the loudest", 0.003, 2.0, 4, 1.6, 0.012},
        {"one note rising over a second", 1.0, 8.0, 1, 1.0, 0.06},
        {"repeated slow notes", 0.3, 1.5, 5, 1.4, 0.04},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto note = [&](double t)
        {
            const int k = static_cast<int>(t / row.spacing);
            if (k >= row.notes)
                return 0.0;
            const double local = t - k * row.spacing;
            const double gain = k == 2 ? row.loudest : 1.0;
            const double shape = local < row.attack ? local / row.attack : std::exp(-(local - row.attack) / 0.8);
            return gain * shape;
        };
        const auto tone = sig::bandLimited(sig::Wave::saw, 110.0);
        const auto x = sig::toVector(sig::make(static_cast<int>(8.0 * matcherRate), matcherRate,
                                               [&](double t) { return static_cast<float>(note(t)) * tone(t); }));
        float attack = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f;
        AudioSampleMatcher::extractAdsr(x.data(), static_cast<int>(x.size()), matcherRate, attack, decay, sustain,
                                        release, 110.0f);
        // The onset is where the level passes a tenth of the peak.
        EXPECT_NEAR(attack, 0.9 * row.attack, row.tolerance);
    }
}

TEST(AudioSampleMatcher, ShortInputsKeepTheSpectralDefaults)
{
    const auto x = sig::toVector(sig::make(2047, matcherRate, sig::square(220.0)));
    int wave = 9;
    float pw = 0.0f, cutoff = 0.0f, reso = 1.0f, env = 1.0f, detune = 1.0f;
    bool osc2 = true;
    AudioSampleMatcher::analyzeSpectrum(x.data(), 2047, matcherRate, 220.0f, wave, pw, cutoff, reso, env, osc2, detune);
    EXPECT_EQ(wave, 0);
    EXPECT_EQ(pw, 5.0f);
    EXPECT_EQ(cutoff, 5.0f);
    EXPECT_FALSE(osc2);

    SampleAnalysisResult r;
    AudioSampleMatcher::detectSubBass(x.data(), 2047, matcherRate, 100.0f, r);
    EXPECT_EQ(r.subLevel, 0.0f);
}
