#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/SynthEngine.h"
#include "processor/PluginProcessor.h"

#include "KernelSetScope.h"
#include "SynthVoiceBank.h"
#include "SynthVoiceState.h"
#include "TestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include "ProcessorProbe.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using VynDSP::SynthEngine;
using VynDSP::SynthParams;

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Stereo
{
    std::vector<float> left, right;
};

// Drives the engine the way the block loop does: a per-block refresh of the sounding voices,
// then one process call per sample.
// A sample with the pitch untouched.
constexpr float kNoPitch = 1.0f;
constexpr float kNoBend = 0.0f;

struct EngineRig
{
    SynthEngine engine;
    SynthParams params;

    void prepare()
    {
        engine.setSampleRate(kRate);
        engine.reset();
        params.junoChorus = 0;
    }

    // Renders without keeping (or allocating for) the output.
    void run(int samples)
    {
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < samples; ++i)
        {
            if (i % kBlock == 0)
                engine.prepareBlock(params);
            engine.processChunk(params, nullptr, &kNoPitch, &kNoBend, 1, &l, &r, 120.0, -1.0, false);
        }
    }

    Stereo render(int samples)
    {
        Stereo out {std::vector<float>(static_cast<size_t>(samples)), std::vector<float>(static_cast<size_t>(samples))};
        for (int i = 0; i < samples; ++i)
        {
            if (i % kBlock == 0)
                engine.prepareBlock(params);
            engine.processChunk(params, nullptr, &kNoPitch, &kNoBend, 1, &out.left[static_cast<size_t>(i)],
                                &out.right[static_cast<size_t>(i)], 120.0, -1.0, false);
        }
        return out;
    }

    int soundingCount() const
    {
        int n = 0;
        for (int v = 0; v < SynthEngine::numVoices; ++v)
            n += engine.voiceSounding(v) ? 1 : 0;
        return n;
    }

    std::vector<int> voicesPlaying(int key) const
    {
        std::vector<int> found;
        for (int i = 0; i < SynthEngine::numVoices; ++i)
            if (engine.voiceSounding(i) && engine.voiceNote(i).key == key)
                found.push_back(i);
        return found;
    }
};

struct EngineFixture : ::testing::Test, EngineRig
{
    void SetUp() override { prepare(); }
};

// Magnitude spectrum (Hann window) of the first 2^order samples.
std::vector<float> spectrum(const std::vector<float>& x, size_t start, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> data(static_cast<size_t>(2 * n), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const float w = 0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * i / (n - 1));
        data[static_cast<size_t>(i)] = x[start + static_cast<size_t>(i)] * w;
    }
    fft.performFrequencyOnlyForwardTransform(data.data());
    data.resize(static_cast<size_t>(n / 2));
    return data;
}

// Largest bin within +-tolerance of a frequency, relative to the largest bin of the spectrum.
float relativePeakNear(const std::vector<float>& mag, double hz, double binHz, double toleranceHz)
{
    const auto lo = static_cast<size_t>(std::max(1.0, (hz - toleranceHz) / binHz));
    const auto hi = std::min(mag.size() - 1, static_cast<size_t>((hz + toleranceHz) / binHz) + 1);
    const float peakNear = *std::max_element(mag.begin() + static_cast<long>(lo), mag.begin() + static_cast<long>(hi));
    return peakNear / *std::max_element(mag.begin(), mag.end());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Split and held keys

TEST_F(EngineFixture, SplitIgnoresKeysOutsideItsHalfCompletely)
{
    const struct
    {
        int split, key;
        bool accepted;
    } cases[] = {{0, 59, true}, {0, 60, false}, {2, 59, false}, {2, 60, true},
                 {1, 0, true},  {1, 127, true}, {0, 0, true},   {2, 127, true}};
    for (const auto& c : cases)
    {
        engine.reset();
        params.split = c.split;
        engine.noteOn(c.key, 0.8f, params, 1);
        EXPECT_EQ(engine.noteCounter, c.accepted ? 1u : 0u) << c.split << " " << c.key;
        EXPECT_EQ(engine.heldCount, c.accepted ? 1 : 0) << c.split << " " << c.key;
        EXPECT_EQ(soundingCount(), c.accepted ? 1 : 0) << c.split << " " << c.key;
    }
}

TEST_F(EngineFixture, KeysOutsideTheMidiRangeAndBadVelocitiesAreHandled)
{
    engine.noteOn(-1, 0.8f, params, 1);
    engine.noteOn(128, 0.8f, params, 1);
    engine.noteOff(500, params, 1);
    EXPECT_EQ(engine.noteCounter, 0u);
    EXPECT_EQ(soundingCount(), 0);

    engine.noteOn(60, std::numeric_limits<float>::quiet_NaN(), params, 1);
    engine.noteOn(62, 7.0f, params, 1);
    const auto out = render(4800);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
    EXPECT_LE(engine.voiceNote(voicesPlaying(62)[0]).velocity, 1.0f);
}

// A key the split ignored must not count when it is released: legato and solo release judge
// later keys by the held count.
TEST_F(EngineFixture, NoteOffOfAKeyTheSplitIgnoredLeavesTheHeldCountAlone)
{
    params.split = 0; // low half only
    params.unisonMode = 3;
    params.legato = true;
    engine.noteOn(48, 0.8f, params, 1);
    engine.noteOn(72, 0.8f, params, 1); // ignored
    engine.noteOff(72, params, 1);
    EXPECT_EQ(engine.heldCount, 1);
    render(9600);
    const auto order = engine.voiceNote(0).noteOrder;

    // 48 is still down, so 50 is a legato key change: no restart of the mono voices.
    engine.noteOn(50, 0.8f, params, 1);
    EXPECT_EQ(engine.heldCount, 2);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(engine.voiceNote(j).key, 50);
        EXPECT_EQ(engine.voiceNote(j).noteOrder, order);
        EXPECT_NE(engine.voiceEnvelope(j, 0).stage, VynDSP::adsrShape::attackStage);
    }
}

TEST_F(EngineFixture, SoloReleaseFadesKeysLetGoWhileOthersAreHeld)
{
    params.soloRelease = true;
    engine.noteOn(60, 0.8f, params, 1);
    engine.noteOn(64, 0.8f, params, 1);
    render(4800);
    const int first = voicesPlaying(60)[0];
    const int second = voicesPlaying(64)[0];

    engine.noteOff(60, params, 1);
    EXPECT_TRUE(engine.voiceEnvelope(first, 0).fastRelease);
    engine.noteOff(64, params, 1);
    EXPECT_FALSE(engine.voiceEnvelope(second, 0).fastRelease);
    EXPECT_EQ(engine.voiceEnvelope(second, 0).stage, VynDSP::adsrShape::releaseStage);

    // The quick release is gone within 50 ms; the normal one (0.4 s) is still sounding.
    render(2400);
    EXPECT_FALSE(engine.voiceSounding(first));
    EXPECT_TRUE(engine.voiceSounding(second));
}

// ---------------------------------------------------------------------------------------------
// Poly allocation and stealing

TEST_F(EngineFixture, CyclicAssignRotatesAndRetriggerReusesTheKeysVoice)
{
    engine.noteOn(60, 0.8f, params, 1);
    engine.noteOff(60, params, 1);
    engine.noteOn(60, 0.8f, params, 1);
    EXPECT_EQ(voicesPlaying(60), (std::vector<int> {0, 1}));

    engine.reset();
    params.assignMode = 1;
    engine.noteOn(60, 0.8f, params, 1);
    engine.noteOff(60, params, 1);
    engine.noteOn(60, 0.8f, params, 1);
    EXPECT_EQ(voicesPlaying(60), (std::vector<int> {0}));
    EXPECT_EQ(engine.rotationIndex, 1);
}

TEST_F(EngineFixture, AnyRotationStartsTheSearchForAFreeVoiceAtAVoiceInRange)
{
    const struct
    {
        int32_t rotation;
        int voice;
    } rows[] = {{-3, 13}, {-16, 0}, {17, 1}, {INT32_MIN, 0}, {INT32_MAX, 15}};
    for (const auto& row : rows)
    {
        engine.reset();
        engine.rotationIndex = row.rotation;
        engine.noteOn(60, 0.8f, params, 1);
        EXPECT_EQ(voicesPlaying(60), (std::vector<int> {row.voice})) << row.rotation;
        EXPECT_EQ(engine.rotationIndex, (row.voice + 1) % SynthEngine::numVoices) << row.rotation;
    }
}

namespace
{
using Candidates = SynthEngine::StealCandidate[SynthEngine::numVoices];
}

TEST(SynthEngineStealing, StealScoreTakesQuietOldReleasedVoicesFirstAndProtectsTheBass)
{
    // Every row starts from 16 held voices at level 0.5, keys 40 + 2i, all started at note 100
    // (the engine is at note 120), then changes a few voices and names the one to steal for key 90.
    using C = SynthEngine::StealCandidate;
    const struct
    {
        const char* what;
        std::vector<std::pair<int, C>> changes;
        int expected;
    } rows[] = {
        {"all equal but the bass: the lowest other index", {}, 1},
        {"a released voice goes before held ones", {{9, {true, false, 58, 0.5f, 100}}}, 9},
        {"the quieter of two released voices",
         {{3, {true, false, 46, 0.6f, 100}}, {11, {true, false, 62, 0.2f, 100}}},
         11},
        {"the older of two equal released voices",
         {{4, {true, false, 48, 0.3f, 110}}, {7, {true, false, 54, 0.3f, 90}}},
         7},
        {"equal released voices: the lower index",
         {{12, {true, false, 64, 0.3f, 100}}, {5, {true, false, 50, 0.3f, 100}}},
         5},
        {"a voice on the same key scores 15 lower", {{8, {true, true, 90, 0.5f, 100}}}, 8},
        {"the bass is protected even when it is the oldest", {{0, {true, true, 40, 0.5f, 0}}}, 1},
        {"a loud young held voice outlasts a quiet old one",
         {{2, {true, true, 44, 1.0f, 119}}, {6, {true, true, 52, 0.0f, 50}}},
         6},
        {"released beats held even when much louder", {{15, {true, false, 70, 1.0f, 119}}}, 15},
        {"a free voice goes first, the first from the rotation on",
         {{13, {false, false, -1, 0.0f, 0}}, {4, {false, false, -1, 0.0f, 0}}},
         13},
    };
    for (const auto& row : rows)
    {
        Candidates voices;
        for (int i = 0; i < SynthEngine::numVoices; ++i)
            voices[i] = {true, true, 40 + 2 * i, 0.5f, 100};
        for (const auto& [index, candidate] : row.changes)
            voices[index] = candidate;
        EXPECT_EQ(SynthEngine::chooseVoiceToSteal(voices, 6, 120, 90), row.expected) << row.what;
    }
}

TEST(SynthEngineStealing, FreeVoicesAreTakenInRotationOrderWrappingRound)
{
    Candidates voices;
    for (int i = 0; i < SynthEngine::numVoices; ++i)
        voices[i] = {true, true, 40 + i, 0.5f, 1};
    voices[13].sounding = voices[4].sounding = false;
    EXPECT_EQ(SynthEngine::chooseVoiceToSteal(voices, 6, 20, 90), 13);
    EXPECT_EQ(SynthEngine::chooseVoiceToSteal(voices, 13, 20, 90), 13);
    EXPECT_EQ(SynthEngine::chooseVoiceToSteal(voices, 14, 20, 90), 4);
}

TEST_F(EngineFixture, ANoteOnAFullEngineTakesTheVoiceNamedToStealAndMovesTheRotationPastIt)
{
    for (int i = 0; i < SynthEngine::numVoices; ++i)
        engine.noteOn(40 + 2 * i, 0.6f, params, 1);
    run(2000);
    engine.noteOff(58, params, -1);
    run(500);
    const int stolen = engine.findBestVoiceToSteal(90);
    ASSERT_EQ(engine.voiceNote(stolen).key, 58); // the released one
    engine.noteOn(90, 0.8f, params, 1);
    EXPECT_EQ(engine.voiceNote(stolen).key, 90);
    EXPECT_EQ(engine.voiceNote(stolen).noteOrder, 17u);
    EXPECT_EQ(engine.rotationIndex, (stolen + 1) % 16);
}

TEST_F(EngineFixture, PolyFourStealsEachUnisonVoiceByItsOwnScore)
{
    // Sixteen notes let go one after another: the ones let go first have fallen furthest. The four
    // let go first are those of voices 14, 3, 9 and 6.
    params.egRelease = 0.2f;
    for (int i = 0; i < SynthEngine::numVoices; ++i)
        engine.noteOn(40 + i, 0.6f, params, 1);
    run(24000); // into the sustain
    const int order[16] = {14, 3, 9, 6, 0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 13, 15};
    for (const int v : order)
    {
        engine.noteOff(40 + v, params, -1);
        run(1500);
    }
    ASSERT_EQ(soundingCount(), 16);
    params.unisonMode = 2;
    engine.noteOn(80, 0.8f, params, 1);
    EXPECT_EQ(voicesPlaying(80), (std::vector<int> {3, 6, 9, 14}));
    for (int v : {3, 6, 9, 14})
        EXPECT_NEAR(engine.voiceNote(v).level, 0.5f, 1e-6f);
}

TEST_F(EngineFixture, UnisonSpreadsDetuneAndPanSymmetrically)
{
    params.unisonMode = 2; // POLY 4
    params.unisonDetune = 10.0f;
    params.unisonSpread = 10.0f;
    engine.noteOn(60, 0.8f, params, 1);
    const auto v = voicesPlaying(60);
    ASSERT_EQ(v.size(), 4u);
    const float expectedDetune[4] = {-45.0f, -15.0f, 15.0f, 45.0f};
    for (size_t j = 0; j < 4; ++j)
    {
        const auto& note = engine.voiceNote(v[j]);
        EXPECT_NEAR(engine.voiceDetuneCents(v[j]), expectedDetune[j], 1e-3f);
        EXPECT_NEAR(note.panLeft * note.panLeft + note.panRight * note.panRight, 1.0f, 1e-5f);
    }
    // Full spread puts the outer voices hard left and hard right.
    EXPECT_NEAR(engine.voiceNote(v[0]).panRight, 0.0f, 1e-6f);
    EXPECT_NEAR(engine.voiceNote(v[3]).panLeft, 0.0f, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Mono stack and legato

TEST_F(EngineFixture, MonoEightLegatoGlidesAndReturnsToThePreviousKey)
{
    params.unisonMode = 4;
    params.unisonDetune = 0.0f;
    params.legato = true;
    params.portaTime = 0.1f;
    engine.noteOn(60, 0.8f, params, 1);
    render(4800);
    EXPECT_EQ(voicesPlaying(60), (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7}));
    const auto order = engine.voiceNote(0).noteOrder;

    engine.noteOn(64, 0.8f, params, 1);
    EXPECT_EQ(voicesPlaying(64).size(), 8u);
    EXPECT_EQ(engine.voiceNote(0).noteOrder, order); // no restart
    EXPECT_NE(engine.voiceEnvelope(0, 0).stage, VynDSP::adsrShape::attackStage);

    // The pitch glides from key 60 toward key 64 with a 0.1 s time constant.
    render(960);
    const double f = engine.voiceGlideFrequency(0);
    EXPECT_GT(f, orvelin::test::midiNoteHz(60) * 1.02);
    EXPECT_LT(f, orvelin::test::midiNoteHz(64) * 0.98);
    render(48000);
    EXPECT_NEAR(engine.voiceGlideFrequency(0) / orvelin::test::midiNoteHz(64), 1.0, 0.01);

    engine.noteOff(64, params, 1);
    EXPECT_EQ(voicesPlaying(60).size(), 8u);
    EXPECT_EQ(engine.voiceNote(0).noteOrder, order);
    EXPECT_TRUE(engine.voiceNote(0).keyHeld);

    engine.noteOff(60, params, 1);
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_FALSE(engine.voiceNote(j).keyHeld);
        EXPECT_EQ(engine.voiceEnvelope(j, 0).stage, VynDSP::adsrShape::releaseStage);
    }
}

TEST_F(EngineFixture, MonoFourWithoutLegatoRestartsEveryKeyButStillReturns)
{
    params.unisonMode = 3;
    params.legato = false;
    engine.noteOn(60, 0.8f, params, 1);
    render(2400);
    engine.noteOn(67, 0.8f, params, 1);
    EXPECT_EQ(engine.voiceNote(0).noteOrder, 2u);
    EXPECT_EQ(voicesPlaying(67), (std::vector<int> {0, 1, 2, 3}));
    EXPECT_EQ(soundingCount(), 4);
    render(2400);

    engine.noteOff(67, params, 1);
    EXPECT_EQ(voicesPlaying(60), (std::vector<int> {0, 1, 2, 3}));
    EXPECT_EQ(engine.voiceNote(0).noteOrder, 2u); // a return is a legato change, not a restart
}

TEST_F(EngineFixture, SwitchingToMonoReleasesTheVoicesAboveTheStack)
{
    for (int k = 0; k < 10; ++k)
        engine.noteOn(40 + k, 0.8f, params, 1);
    render(960);
    params.unisonMode = 3;
    engine.noteOn(70, 0.8f, params, 1);
    for (int v = 4; v < 10; ++v)
    {
        EXPECT_FALSE(engine.voiceNote(v).keyHeld);
        EXPECT_EQ(engine.voiceEnvelope(v, 0).stage, VynDSP::adsrShape::releaseStage);
    }
}

TEST_F(EngineFixture, TheThirtyThirdStackedKeyIsNotRemembered)
{
    params.unisonMode = 3;
    params.legato = true;
    for (int k = 36; k < 36 + 32; ++k)
        engine.noteOn(k, 0.8f, params, 1);
    EXPECT_EQ(engine.noteStackSize, 32);
    engine.noteOn(68, 0.8f, params, 1); // the 33rd: plays, but is not stored
    EXPECT_EQ(engine.noteStackSize, 32);
    EXPECT_EQ(engine.noteStack[31], 67);
    EXPECT_EQ(voicesPlaying(68).size(), 4u);
    engine.noteOn(69, 0.8f, params, 1); // the 34th likewise
    EXPECT_EQ(voicesPlaying(69).size(), 4u);

    // Releasing the newest key returns to the top of the stack, skipping 68.
    engine.noteOff(69, params, 1);
    EXPECT_EQ(voicesPlaying(67).size(), 4u);
    engine.noteOff(67, params, 1);
    EXPECT_EQ(voicesPlaying(66).size(), 4u);
    EXPECT_EQ(engine.noteStackSize, 31);
}

// ---------------------------------------------------------------------------------------------
// Output

TEST_F(EngineFixture, OutputOffIsSilentHoldsTheHeldNotesAndEndsTheReleasedOnes)
{
    params.junoChorus = 3;
    engine.noteOn(60, 0.8f, params, 1);
    engine.noteOn(64, 0.8f, params, 1);
    render(2400);
    const float levelBefore = engine.voiceEnvelope(0, 0).level;
    params.output = false;
    engine.noteOff(64, params, 1);
    const auto out = render(4800);
    EXPECT_EQ(orvelin::test::peak(out.left.data(), 4800), 0.0f);
    EXPECT_EQ(orvelin::test::peak(out.right.data(), 4800), 0.0f);
    EXPECT_EQ(engine.voiceEnvelope(0, 0).level, levelBefore);
    EXPECT_TRUE(engine.voiceSounding(0));
    EXPECT_EQ(soundingCount(), 1);

    params.output = true;
    const auto back = render(4800);
    EXPECT_GT(orvelin::test::rms(back.left.data(), 4800), 0.01f);
}

TEST_F(EngineFixture, TheChorusStopsWithTheLastVoice)
{
    params.junoChorus = 2;
    params.egRelease = 0.05f;
    engine.noteOn(57, 1.0f, params, 1);
    render(9600);
    engine.noteOff(57, params, 1);
    // Render until the voice frees itself; the very next sample is exactly zero.
    Stereo tail;
    for (int i = 0; i < 48000 && soundingCount() > 0; ++i)
        tail = render(1);
    ASSERT_EQ(soundingCount(), 0);
    const auto after = render(2400);
    EXPECT_EQ(orvelin::test::peak(after.left.data(), 2400), 0.0f);
    EXPECT_EQ(orvelin::test::peak(after.right.data(), 2400), 0.0f);
}

// A chord's saws sound at its keys' pitches; with the VCOs silent, every voice sounds its own
// sub-oscillator one or two octaves below its key.
TEST_F(EngineFixture, AChordSoundsAtItsKeysPitches)
{
    struct Case
    {
        const char* name;
        bool sub;
        int subOct;
        double divisor; // of the keys' pitches
    };
    const Case cases[] = {
        {"saws", false, 0, 1.0}, {"sub-oscillators -1 oct", true, 0, 2.0}, {"sub-oscillators -2 oct", true, 1, 4.0}};
    const int chord[] = {45, 52, 61}; // A2, E3, C#4
    for (const Case& c : cases)
    {
        engine.reset();
        params.vco1On = !c.sub;
        params.vco2On = false; // one saw per voice: clean harmonic series
        params.vco3On = false;
        params.subLevel = c.sub ? 8.0f : 0.0f;
        params.subWave = 1; // sine
        params.subOct = c.subOct;
        params.vcfCutoff = 8.0f;
        params.analogDrift = 0.0f;
        for (int k : chord)
            engine.noteOn(k, 0.9f, params, 1);
        const auto out = render(48000 + 16384);
        const auto mag = spectrum(out.left, 48000, 14);
        const double binHz = kRate / 16384.0;
        for (int k : chord)
            EXPECT_GT(relativePeakNear(mag, orvelin::test::midiNoteHz(k) / c.divisor, binHz, 4.0), 0.3f)
                << c.name << " " << k;
        // Nothing strong between the chord's notes where no harmonic lies (A2 = 110 Hz, E3 = 164.8 Hz).
        if (!c.sub)
        {
            EXPECT_LT(relativePeakNear(mag, 137.0, binHz, 8.0), 0.05f);
        }
    }
}

TEST_F(EngineFixture, SameNotesRenderTheSameAfterResetAndOnAnotherEngine)
{
    params.junoChorus = 3;
    const auto play = [&](EngineRig& f)
    {
        for (int k : {48, 55, 60, 64})
            f.engine.noteOn(k, 0.7f, f.params, 1);
        auto a = f.render(6000);
        f.engine.noteOff(55, f.params, 1);
        auto b = f.render(3000);
        a.left.insert(a.left.end(), b.left.begin(), b.left.end());
        return a.left;
    };
    const auto first = play(*this);
    // A new start (rate, then reset, as the processor prepares) reseeds every voice's LFOs and
    // drift noise and reloads its tolerances. The oscillators' own drift generators run on
    // across starts, which leaves small differences; a voice order or tolerance row that
    // survived the start would change the sound by far more.
    engine.setSampleRate(kRate);
    engine.reset();
    const auto again = play(*this);
    ASSERT_EQ(again.size(), first.size());
    float largestDifference = 0.0f;
    for (size_t i = 0; i < first.size(); ++i)
        largestDifference = std::max(largestDifference, std::abs(again[i] - first[i]));
    const float peak = orvelin::test::peak(first.data(), static_cast<int>(first.size()));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(largestDifference, 0.02f * peak);

    auto other = std::make_unique<EngineRig>();
    other->prepare();
    other->params = params;
    EXPECT_EQ(play(*other), first);
}

TEST_F(EngineFixture, AllNotesOffSilencesAtOnce)
{
    params.junoChorus = 1;
    for (int k : {50, 57, 62})
        engine.noteOn(k, 0.8f, params, 1);
    render(4800);
    engine.allNotesOff();
    EXPECT_EQ(engine.heldCount, 0);
    EXPECT_EQ(soundingCount(), 0);
    const auto out = render(480);
    EXPECT_EQ(orvelin::test::peak(out.left.data(), 480), 0.0f);
    EXPECT_EQ(engine.noteCounter, 3u); // kept: voice ages stay comparable
}

// ---------------------------------------------------------------------------------------------
// MPE, display values, real-time safety

TEST_F(EngineFixture, MpeBendAndTimbreReachOnlyTheirChannel)
{
    engine.noteOn(60, 0.8f, params, 2);
    engine.noteOn(64, 0.8f, params, 3);
    engine.handleMPEPitchBendForChannel(2, 1.5f);
    engine.handleMPETimbreForChannel(3, 4.0f);
    engine.handleMPEPitchBendForChannel(3, std::numeric_limits<float>::infinity());
    const auto& a = engine.voiceNote(voicesPlaying(60)[0]);
    const auto& b = engine.voiceNote(voicesPlaying(64)[0]);
    EXPECT_EQ(a.mpeBend, 1.5f);
    EXPECT_EQ(b.mpeBend, 0.0f);
    EXPECT_EQ(a.timbre, 0.0f);
    EXPECT_EQ(b.timbre, 1.0f);

    // A note-off on another channel leaves the key sounding; -1 matches every channel.
    engine.noteOff(60, params, 5);
    EXPECT_TRUE(a.keyHeld);
    engine.noteOff(60, params, -1);
    EXPECT_FALSE(a.keyHeld);
}

TEST_F(EngineFixture, PublishedModulationFollowsTheEnvelopeAndLfoWithinItsRange)
{
    params.vcfEgInt = 5.0f;
    params.egSustain = 1.0f;
    params.egAttack = 0.001f;
    engine.noteOn(60, 0.8f, params, 1);
    render(4800);
    EXPECT_NEAR(engine.publishedModulation[0], 0.25f, 0.03f);
    EXPECT_EQ(engine.publishedModulation[1], 0.0f);

    params.lfo1.on = true;
    params.lfo1.target = 0;
    params.lfo1.depth = 10.0f;
    params.lfo1.speed = 2.0f;
    float lowest = 1.0f, highest = -1.0f;
    for (int b = 0; b < 100; ++b)
    {
        render(480);
        lowest = std::min(lowest, engine.publishedModulation[1]);
        highest = std::max(highest, engine.publishedModulation[1]);
    }
    // Two semitones of depth show as +-1/12: well inside the display's +-0.6.
    EXPECT_NEAR(highest, 1.0f / 12.0f, 0.01f);
    EXPECT_NEAR(lowest, -1.0f / 12.0f, 0.01f);

    params.lfo1.target = 1;
    params.vcfEgInt = 100.0f; // out of range: the display clamps
    render(480);
    EXPECT_LE(engine.publishedModulation[0], 0.6f);
}

TEST_F(EngineFixture, NotesAndRenderingDoNotAllocate)
{
    params.junoChorus = 3;
    params.unisonMode = 2;
    orvelin::test::ScopedAllocationGuard guard;
    for (int k = 40; k < 60; ++k)
        engine.noteOn(k, 0.8f, params, 1);
    run(2048);
    for (int k = 40; k < 60; k += 2)
        engine.noteOff(k, params, -1);
    params.unisonMode = 4;
    engine.noteOn(70, 0.5f, params, 1);
    engine.noteOn(72, 0.5f, params, 1);
    engine.noteOff(72, params, 1);
    run(2048);
    engine.allNotesOff();
    EXPECT_EQ(guard.allocations(), 0);
}

// ---------------------------------------------------------------------------------------------
// Through the processor: MIDI in, sound out

namespace
{
struct ProcessorRig
{
    orvelin::test::ScopedTemporaryHome home;
    std::unique_ptr<VynAudioProcessor> processor = std::make_unique<VynAudioProcessor>();

    ProcessorRig()
    {
        // The neutral patch of a default record, not the factory "Default" voicing.
        processor->applyPresetDataToParameters(VynDSP::PresetData());
        processor->setPlayConfigDetails(0, 2, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
    }
};
} // namespace

// Runs `body(c, set, params, lanes, single, both)` for each case on every instruction set the
// machine has: params set by the case, and two banks of voices for the same notes, one rendering
// through the lanes and the other's voices one by one; both(action) acts on the two alike.
template <typename Case, size_t N, typename Body> void sideBySide(const Case (&cases)[N], Body&& body)
{
    using VynDSP::KernelSet;
    for (const KernelSet set : {KernelSet::baseline, KernelSet::avx2, KernelSet::avx512})
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        for (const auto& c : cases)
        {
            VynTest::KernelSetScope kernels(set);
            SynthParams params;
            c.set(params);
            VynTest::SynthVoiceBank lanes(true, kRate), single(false, kRate);
            auto both = [&](auto&& action)
            {
                action(lanes);
                action(single);
            };
            body(c, set, params, lanes, single, both);
        }
    }
}

namespace
{
// A piece's samples of every voice, one row a sample.
using PieceRows = float[SynthEngine::maxChunk][SynthEngine::numVoices];

// The next `length` samples of both banks (pitch and bend untouched) into `batched` and `alone`:
// success where every voice's samples are alike bit for bit, else the first voice and sample
// (counted from the piece's start) that differ.
testing::AssertionResult renderedAlike(VynTest::SynthVoiceBank& lanes, VynTest::SynthVoiceBank& single,
                                       const SynthParams& params, int length, PieceRows& batched, PieceRows& alone)
{
    static const std::vector<float> pitch(SynthEngine::maxChunk, 1.0f), bend(SynthEngine::maxChunk, 0.0f);
    lanes.render(params, pitch.data(), bend.data(), length, batched);
    single.render(params, pitch.data(), bend.data(), length, alone);
    for (int i = 0; i < length; ++i)
        for (int v = 0; v < SynthEngine::numVoices; ++v)
            if (std::memcmp(&alone[i][v], &batched[i][v], sizeof(float)) != 0)
                return testing::AssertionFailure()
                       << "voice " << v << " sample " << i << " of the piece: " << alone[i][v] << " alone, "
                       << batched[i][v] << " in lanes";
    return testing::AssertionSuccess();
}
} // namespace

// The engine's scheduler runs its voices side by side (filters, drive shapers and decimators in SIMD lanes);
// every voice must come out bit for bit as if it had been processed alone, on every instruction
// set the processor has. Cases cover one shared filter (with and without the sub-oscillator and
// cross modulation into VCO 1), waves other than the sawtooth, three paths with their own modes
// (ladder, 12 dB and notch, which run one at a time), resonance, every oversampling, and notes
// that start, are restarted while sounding, are released (some, then all together) and end along
// the way, with and without the paths' high-pass stages.
TEST(SynthEngineSideBySide, EveryVoiceSoundsExactlyAsProcessedAlone)
{
    struct Case
    {
        const char* name;
        void (*set)(SynthParams&);
    };
    const Case cases[] = {
        {"shared filter", [](SynthParams&) {}},
        {"1x", [](SynthParams& p) { p.voiceOversampling = 0; }},
        {"sub-oscillator two octaves down, 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.subLevel = 5.0f;
             p.subOct = 1;
         }},
        {"cross modulation into VCO 1 with the sub-oscillator",
         [](SynthParams& p)
         {
             p.crossMod = 3.0f;
             p.subLevel = 4.0f;
         }},
        // At 1x the high note's cross-modulated VCO 1 outgrows the lanes while they hold the
        // sine sub-oscillators.
        {"sine sub-oscillator two octaves down under cross modulation, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.subLevel = 6.0f;
             p.subOct = 1;
             p.subWave = 1;
             p.crossMod = 6.0f;
         }},
        {"sine sub-oscillator alone, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco1On = false;
             p.subLevel = 7.0f;
             p.subWave = 1;
         }},
        {"4x resonant",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.vcfReso = 6.0f;
             p.vcfEgInt = 3.0f;
         }},
        // Audio-rate filter FM gives path 2 (VCO 2) its own filter and moves path 1's cutoff
        // every sample.
        {"filter FM with the sub-oscillator, cross modulation and lfos",
         [](SynthParams& p)
         {
             p.filterFm = 2.5f;
             p.vcfReso = 5.0f;
             p.subLevel = 2.0f;
             p.subWave = 1;
             p.crossMod = 0.3f;
             p.lfo1.on = true;
             p.lfo1.depth = 6.0f;
             p.lfo1.target = 1;
             p.lfo2.on = true;
             p.lfo2.depth = 1.0f;
             p.vco2LfoRoute = 2;
         }},
        {"filter FM at 4x, the sub-oscillator alone on path 1",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.filterFm = 6.0f;
             p.vco1On = false;
             p.subLevel = 5.0f;
             p.vcfEgInt = 3.0f;
         }},
        {"path 2's own filter in another mode, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco2VcfCutoff = 6.0f;
             p.vco2VcfReso = 7.0f;
             p.vco2VcfMode = 2;
             p.vco2EgDecay = 0.3f;
             p.vco2VcaEgMode = 1;
         }},
        {"high-pass on the shared filter, 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.hpfCutoff = 300.0f;
             p.vcfReso = 5.0f;
         }},
        {"high-passes of their own on path 1 and path 2, filter FM, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.hpfCutoff = 250.0f;
             p.vco2HpfCutoff = 900.0f;
             p.filterFm = 2.0f;
             p.subLevel = 3.0f;
         }},
        {"lfos on the shared filter",
         [](SynthParams& p)
         {
             p.lfo1.on = true;
             p.lfo1.depth = 6.0f;
             p.lfo1.target = 0;
             p.lfo2.on = true;
             p.lfo2.depth = 4.0f;
             p.lfo2.target = 2;
             p.vco1LfoRoute = 2;
         }},
        // Every LFO wave the lanes step side by side but the sine (which the two cases above
        // take): a sample-and-hold whose draws land mid-chunk, a ramp fading in after a delay;
        // with glide, drift and a gated VCA.
        {"sample-and-hold and ramp lfos with glide and a gated VCA",
         [](SynthParams& p)
         {
             p.lfo1.on = true;
             p.lfo1.wave = 3;
             p.lfo1.speed = 13.0f;
             p.lfo1.depth = 5.0f;
             p.lfo1.target = 1;
             p.lfo2.on = true;
             p.lfo2.wave = 5;
             p.lfo2.speed = 3.0f;
             p.lfo2.depth = 7.0f;
             p.lfo2.target = 0;
             p.lfo2.delay = 0.02f;
             p.lfo2.fadeTime = 0.05f;
             p.vco2LfoRoute = 2;
             p.portaTime = 0.05f;
             p.vcaEgMode = 1;
         }},
        {"three paths",
         [](SynthParams& p)
         {
             p.vcfMode = 2;
             p.vco2VcfMode = 1;
             p.vco3On = true;
             p.vco3VcfMode = 4;
             p.vcfReso = 4.0f;
             p.subLevel = 4.0f;
             p.egRelease = 0.01f; // released notes end along the way
         }},
        // VCO 1's saw through the warp stage: the fold's curves remember the last input.
        {"VCO 1 folded, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco1Wavefold = 5.0f;
         }},
        {"VCO 1 folded asymmetrically, with the sub-oscillator and cross modulation into it",
         [](SynthParams& p)
         {
             p.vco1Wavefold = 7.0f;
             p.warpMode = 2;
             p.subLevel = 4.0f;
             p.crossMod = 2.0f;
         }},
        {"VCO 2 synced to VCO 1, with the sub-oscillator and path 2's own filter, 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.hardSync = true;
             p.vco2Detune = 4.5f;
             p.subLevel = 6.0f;
             p.subOct = 1;
             p.vco2VcfCutoff = 6.0f;
         }},
        {"VCO 2 synced to a VCO 1 that is only heard through it, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.hardSync = true;
             p.vco1On = false;
             p.vco2Scale = 2;
         }},
        {"VCO 3 -> VCO 2 cross modulation from a VCO 3 that is not heard, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco2CrossMod = 4.0f;
             p.vco3Scale = 2;
         }},
        {"VCO 3 -> VCO 2 cross modulation, and VCO 2 -> VCO 1 into a VCO 1 that is not heard",
         [](SynthParams& p)
         {
             p.vco1On = false;
             p.vco3On = true;
             p.crossMod = 3.0f;
             p.vco2CrossMod = 2.0f;
         }},
        // VCO 3 follows VCO 1's output after the warp stage.
        {"VCO 1 -> VCO 3 cross modulation from VCO 1 folded",
         [](SynthParams& p)
         {
             p.vco3On = true;
             p.vco3CrossMod = 4.0f;
             p.vco1Wavefold = 3.0f;
             p.warpMode = 1;
         }},
        // Path 3's own cutoff, level and high-pass, with LFOs routed to them.
        {"three paths, LFO 1 on the cutoffs, LFO 2 on path 3's level, 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.vco3On = true;
             p.vco3VcfCutoff = 4.0f;
             p.vco3VcfReso = 6.0f;
             p.vco3VcfEgInt = 2.0f;
             p.vco3VcfMode = 0;
             p.lfo1.on = true;
             p.lfo1.depth = 5.0f;
             p.lfo1.target = 1;
             p.lfo2.on = true;
             p.lfo2.depth = 6.0f;
             p.lfo2.target = 2;
             p.vco3LfoRoute = 2;
         }},
        {"three paths, high-passes on paths 2 and 3, the LFO on every cutoff, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco3On = true;
             p.vco2HpfCutoff = 300.0f;
             p.vco3HpfCutoff = 700.0f;
             p.vco3VcaEgMode = 1;
             p.lfo1.on = true;
             p.lfo1.speed = 9.0f;
             p.lfo1.depth = 7.0f;
             p.lfo1.target = 1;
         }},
        // Audio-rate filter FM on every path: VCO 2 on path 1's cutoff, VCO 3 on path 2's and
        // VCO 1 on path 3's.
        {"three paths, filter FM on each",
         [](SynthParams& p)
         {
             p.vco3On = true;
             p.filterFm = 2.0f;
             p.vco2FilterFm = 3.0f;
             p.vco3FilterFm = 4.0f;
             p.vcfReso = 5.0f;
         }},
        {"three paths, filter FM from VCO 1 with the sub-oscillator and cross modulation, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco3On = true;
             p.vco3FilterFm = 5.0f;
             p.subLevel = 4.0f;
             p.crossMod = 2.0f;
         }},
        // Waves the sawtooth lanes do not take: VCO 1's pulse width moves with the cross
        // modulation sub-sample by sub-sample, VCO 2's with its own PWM sine.
        {"pulse VCO 1 cross-modulated, PWM VCO 2, triangle VCO 3, the sub-oscillator, 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.vco1Wave = 1;
             p.vco1Pw = 0.3f;
             p.vco2Wave = 2;
             p.vco2PwmSpeed = 7.0f;
             p.vco3On = true;
             p.vco3Wave = 4;
             p.crossMod = 4.0f;
             p.subLevel = 5.0f;
         }},
        {"triangle VCO 1 cross-modulated by a pulse VCO 2, the sine sub-oscillator, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco1Wave = 4;
             p.vco2Wave = 1;
             p.crossMod = 5.0f;
             p.subLevel = 6.0f;
             p.subWave = 1;
         }},
        {"a table wave on VCO 2 with its own filter, noise on VCO 1, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco1Wave = 3;
             p.vco2Wave = 13;
             p.vco2VcfCutoff = 5.0f;
             p.vco2VcfMode = 1;
         }},
        {"modulated",
         [](SynthParams& p)
         {
             p.vcfMode = 5;
             p.vcfThermal = 8.0f;
             p.crossMod = 3.0f;
             p.filterFm = 2.0f;
             p.hammerStrike = 4.0f;
             p.tineBark = 5.0f;
         }},
    };
    sideBySide(cases,
               [&](const auto& c, VynDSP::KernelSet set, SynthParams& params, VynTest::SynthVoiceBank& lanes,
                   VynTest::SynthVoiceBank& single, auto&& both)
               {
                   for (int i = 0; i < 11; ++i)
                       both([&](VynTest::SynthVoiceBank& b)
                            { b.noteOn(40 + 3 * i, 0.3f + 0.06f * static_cast<float>(i), params, 1); });
                   for (int n = 0; n < 9000; ++n)
                   {
                       if (n % kBlock == 0)
                           both([&](VynTest::SynthVoiceBank& b) { b.prepareBlock(params); });
                       if (n == 2000)
                           both(
                               [](VynTest::SynthVoiceBank& b)
                               {
                                   for (int i = 0; i < 11; i += 2)
                                       b.noteOff(40 + 3 * i);
                               });
                       if (n == 3000)
                           both([&](VynTest::SynthVoiceBank& b) { b.noteOn(90, 0.9f, params, 1); });
                       if (n == 4000)
                           both([&](VynTest::SynthVoiceBank& b) { b.noteOn(43, 0.7f, params, 1); });
                       // A high note bent up an octave and more: at 1x its VCOs outgrow the sawtooth
                       // lanes in the middle of a sample's steps.
                       if (n == 5000)
                           both([&](VynTest::SynthVoiceBank& b) { b.noteOn(112, 0.8f, params, 4); });
                       if (n == 5200)
                           both([](VynTest::SynthVoiceBank& b) { b.bend(4, 16.0f); });
                       // Every note still held lets go at once: all envelopes then release together.
                       if (n == 7000)
                           both(
                               [](VynTest::SynthVoiceBank& b)
                               {
                                   for (const int key : {43, 49, 55, 61, 67, 90, 112})
                                       b.noteOff(key);
                               });
                       const float pitch = 1.0f, bend = 0.0f;
                       float batched[1][SynthEngine::numVoices], alone[1][SynthEngine::numVoices];
                       lanes.render(params, &pitch, &bend, 1, batched);
                       single.render(params, &pitch, &bend, 1, alone);
                       for (int v = 0; v < SynthEngine::numVoices; ++v)
                       {
                           ASSERT_EQ(std::memcmp(&alone[0][v], &batched[0][v], sizeof(float)), 0)
                               << c.name << " voice " << v << " sample " << n << " set " << static_cast<int>(set);
                           ASSERT_EQ(lanes.voices[static_cast<size_t>(v)].note.active,
                                     single.voices[static_cast<size_t>(v)].note.active)
                               << c.name << " voice " << v << " sample " << n;
                       }
                   }
               });
}

// The group runs its members' VCOs and sub-oscillators in the engine's lanes, piece after piece;
// whatever touches a voice between pieces (a note on a sounding voice, a reset, VCO 1 leaving the
// sawtooth for the pulse and coming back, a bend that takes its VCOs out of the registers' range
// and back, the cross modulation switched off and on, a new oversampling rate) reaches the lanes
// the next piece runs, so each voice sounds as it does alone, bit for bit, in pieces of every
// length and on every instruction set.
TEST(SynthEngineSideBySide, AVoiceTouchedBetweenPiecesSoundsAsItDoesAlone)
{
    struct Case
    {
        const char* name;
        void (*set)(SynthParams&);
    };
    const Case cases[] = {
        {"two saws, 1x", [](SynthParams& p) { p.voiceOversampling = 0; }},
        {"three saws, the sine sub-oscillator and cross modulation, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco3On = true;
             p.subLevel = 4.0f;
             p.subWave = 1;
             p.crossMod = 2.0f;
         }},
        {"VCO 3 -> VCO 2 and VCO 1 -> VCO 3 cross modulation, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco3On = true;
             p.vco2CrossMod = 3.0f;
             p.vco3CrossMod = 2.0f;
         }},
        // The restarted voice carries its steps across the hammer transient and the bark too.
        {"hammer transient and bark, 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.hammerStrike = 6.0f;
             p.tineBark = 7.0f;
         }},
        {"pulse VCOs cross-modulated, a triangle VCO 3, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco1Wave = 1;
             p.vco2Wave = 1;
             p.vco2Pw = 0.8f;
             p.vco3On = true;
             p.vco3Wave = 4;
             p.crossMod = 3.0f;
             p.vco2CrossMod = 2.0f;
         }},
        // The restarted voice carries its steps across its high-pass stage and filter.
        {"high-pass on the shared filter, the sub-oscillator, 2x",
         [](SynthParams& p)
         {
             p.hpfCutoff = 400.0f;
             p.subLevel = 5.0f;
             p.vcfReso = 6.0f;
         }},
    };
    sideBySide(cases,
               [&](const auto& c, VynDSP::KernelSet set, SynthParams& params, VynTest::SynthVoiceBank& lanes,
                   VynTest::SynthVoiceBank& single, auto&& both)
               {
                   // Twelve notes fill the first slots but four: the group's lanes run in place.
                   for (int i = 0; i < 12; ++i)
                       both([&](VynTest::SynthVoiceBank& b) { b.noteOn(40 + 3 * i, 0.5f, params, 1); });
                   PieceRows batched, alone;
                   int n = 0;
                   for (int piece = 0; piece < 700; ++piece)
                   {
                       switch (piece)
                       {
                       case 30: // a reset, and a new note on that voice
                           both(
                               [&](VynTest::SynthVoiceBank& b)
                               {
                                   b.voice(3).reset();
                                   b.rotation = 3;
                                   b.noteOn(58, 0.6f, params, 1);
                               });
                           break;
                       case 60: // a note on a sounding voice
                           both(
                               [&](VynTest::SynthVoiceBank& b)
                               {
                                   b.voice(5).noteOn(47, 0.9f, params, ++b.noteCounter, 0.0f,
                                                     VynDSP::SynthVoice::centrePan, VynDSP::SynthVoice::centrePan, 1.0f,
                                                     1);
                               });
                           break;
                       case 220: // VCO 1 to the pulse, and back to the sawtooth later
                       case 300:
                           params.vco1Wave = piece == 220 ? 1 : 0;
                           both([&](VynTest::SynthVoiceBank& b) { b.prepareBlock(params); });
                           break;
                       case 520: // the cross modulation off, and back on later
                       case 600:
                           if (piece == 520)
                               params.crossMod = params.vco2CrossMod = params.vco3CrossMod = 0.0f;
                           else
                               c.set(params);
                           both([&](VynTest::SynthVoiceBank& b) { b.prepareBlock(params); });
                           break;
                       case 360: // a note apart (the group scattered), high enough for a bend to outgrow
                                 // the registers
                           both(
                               [&](VynTest::SynthVoiceBank& b)
                               {
                                   b.rotation = 14;
                                   b.noteOn(112, 0.8f, params, 2);
                               });
                           break;
                       case 380: // out of the registers' range (the group in place again, the note
                       case 460: // apart standing still beside it), and back
                           both([piece](VynTest::SynthVoiceBank& b) { b.bend(2, piece == 380 ? 16.0f : 0.0f); });
                           break;
                       case 650: // the sounding voices switch to another rate
                           params.voiceOversampling = params.voiceOversampling == 2 ? 0 : 2;
                           both([&](VynTest::SynthVoiceBank& b) { b.prepareBlock(params); });
                           break;
                       default:
                           break;
                       }
                       const int length = 1 + (piece * 7) % SynthEngine::maxChunk;
                       ASSERT_TRUE(renderedAlike(lanes, single, params, length, batched, alone))
                           << c.name << ", " << n << " samples in, set " << static_cast<int>(set);
                       n += length;
                   }
                   float level = 0.0f;
                   for (int v = 0; v < SynthEngine::numVoices; ++v)
                       level = std::max(level, std::abs(batched[0][v]));
                   EXPECT_GT(level, 0.0f) << c.name;
               });
}

// Pressure moves a pressed voice's pitch every sample (its vibrato), its cutoff and its cross
// modulation: each voice sounds as it does alone, bit for bit, pressed or not, its pressure
// changing between pieces, in pieces of every length and on every instruction set.
TEST(SynthEngineSideBySide, APressedVoiceSoundsAsItDoesAlone)
{
    struct Case
    {
        const char* name;
        void (*set)(SynthParams&);
    };
    const Case cases[] = {
        {"vibrato, 2x", [](SynthParams& p) { p.atVibrato = 6.0f; }},
        {"vibrato with glide, the sub-oscillator and cross modulation, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.atVibrato = 10.0f;
             p.portaTime = 0.05f;
             p.subLevel = 4.0f;
             p.atCrossMod = 3.0f;
         }},
        // The members' oscillators through their own steps.
        {"vibrato under a fold, 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.vco1Wavefold = 3.0f;
         }},
    };
    sideBySide(cases,
               [&](const auto& c, VynDSP::KernelSet set, SynthParams& params, VynTest::SynthVoiceBank& lanes,
                   VynTest::SynthVoiceBank& single, auto&& both)
               {
                   for (int i = 0; i < 10; ++i)
                       both([&](VynTest::SynthVoiceBank& b) { b.noteOn(40 + 5 * i, 0.6f, params, 1 + i % 2); });
                   PieceRows batched, alone;
                   int n = 0;
                   for (int piece = 0; piece < 400; ++piece)
                   {
                       if (piece == 20 || piece == 150 || piece == 300)
                           both(
                               [piece](VynTest::SynthVoiceBank& b)
                               {
                                   b.press(1, piece == 20 ? 0.7f : (piece == 150 ? 0.3f : 0.0f));
                                   b.press(2, piece == 150 ? 0.9f : 0.0f);
                               });
                       const int length = 1 + (piece * 7) % SynthEngine::maxChunk;
                       ASSERT_TRUE(renderedAlike(lanes, single, params, length, batched, alone))
                           << c.name << ", " << n << " samples in, set " << static_cast<int>(set);
                       n += length;
                   }
               });
}

// Voices that disagree on what the group's lanes run with run as groups of their own, one after
// the other in the same piece, their slots interleaved: every other voice switched to another
// rate or thermal amount part way through, or pressed so that cross modulation wakes its silent
// VCO 2. Each voice sounds as processed alone, bit for bit, while notes of both groups end along
// the way, in pieces of every length and on every instruction set.
TEST(SynthEngineSideBySide, VoicesThatDisagreeRunAsGroupsOfTheirOwn)
{
    struct Case
    {
        const char* name;
        void (*set)(SynthParams&);
        void (*vary)(SynthParams&); // every other voice's block settings from piece `from` on
        float pressure;             // and its pressure
    };
    const Case cases[] = {
        {"a rate switch in every other voice, 1x to 4x", [](SynthParams& p) { p.voiceOversampling = 0; },
         [](SynthParams& p) { p.voiceOversampling = 2; }, 0.0f},
        {"2x beside 1x with the sub-oscillator",
         [](SynthParams& p)
         {
             p.voiceOversampling = 1;
             p.subLevel = 4.0f;
             p.vcfReso = 6.0f;
         },
         [](SynthParams& p) { p.voiceOversampling = 0; }, 0.0f},
        {"thermal on every other voice", [](SynthParams&) {}, [](SynthParams& p) { p.vcfThermal = 7.0f; }, 0.0f},
        {"pressure into cross modulation from a silent VCO 2",
         [](SynthParams& p)
         {
             p.vco2On = false;
             p.atCrossMod = 5.0f;
             p.atVibrato = 0.0f; // (pressure into vibrato keeps a voice off the group path)
         },
         [](SynthParams&) {}, 0.7f},
    };
    constexpr int from = 40;
    sideBySide(cases,
               [&](const auto& c, VynDSP::KernelSet set, SynthParams& params, VynTest::SynthVoiceBank& lanes,
                   VynTest::SynthVoiceBank& single, auto&& both)
               {
                   params.egRelease = 0.01f;
                   SynthParams varied = params;
                   c.vary(varied);
                   for (int i = 0; i < 12; ++i)
                       both([&](VynTest::SynthVoiceBank& b) { b.noteOn(40 + 3 * i, 0.5f, params, 1); });
                   PieceRows batched, alone;
                   int n = 0;
                   for (int piece = 0; piece < 500; ++piece)
                   {
                       if (piece == from)
                           both(
                               [&](VynTest::SynthVoiceBank& b)
                               {
                                   for (int v = 1; v < SynthEngine::numVoices; v += 2)
                                       if (b.voice(v).isSounding())
                                       {
                                           b.voice(v).prepareBlock(varied);
                                           b.voice(v).note.pressure = c.pressure;
                                       }
                               });
                       // Notes of both groups end: one of each, then most of the rest.
                       if (piece == 200 || piece == 320)
                           both(
                               [piece](VynTest::SynthVoiceBank& b)
                               {
                                   for (int i = 0; i < (piece == 200 ? 2 : 9); ++i)
                                       b.noteOff(40 + 3 * i);
                               });
                       const int length = 1 + (piece * 7) % SynthEngine::maxChunk;
                       ASSERT_TRUE(renderedAlike(lanes, single, params, length, batched, alone))
                           << c.name << ", " << n << " samples in, set " << static_cast<int>(set);
                       n += length;
                   }
                   EXPECT_FALSE(lanes.voice(0).isSounding()) << c.name;
                   EXPECT_TRUE(lanes.voice(11).isSounding()) << c.name;
               });
}

// With two filters a path whose VCOs are off is neither filtered nor heard, while what still
// renders for it (a VCO heard only as a modulation source) keeps its filter's coefficients as
// the voice alone does. Switched off and on between pieces, its filter goes on from where it
// stood: each voice sounds as it does alone, bit for bit, in pieces of every length, notes
// restarted and released along the way.
TEST(SynthEngineSideBySide, APathSwitchedOffAndOnSoundsAsItDoesAlone)
{
    struct Case
    {
        const char* name;
        void (*set)(SynthParams&); // the path off
        void (*on)(SynthParams&);  // and what switches it on
    };
    const Case cases[] = {
        // One shared filter: VCO 1 silent takes its frequency all the same.
        {"VCO 1 off, one shared filter", [](SynthParams& p) { p.vco1On = false; },
         [](SynthParams& p) { p.vco1On = true; }},
        // VCO 2 still renders: it moves path 1's cutoff, and path 2's filter follows the ticks.
        {"VCO 2 off under filter FM, path 2's high-pass, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.filterFm = 3.0f;
             p.vco2On = false;
             p.vco2HpfCutoff = 400.0f;
             p.vcfReso = 5.0f;
             p.subLevel = 3.0f;
         },
         [](SynthParams& p) { p.vco2On = true; }},
        // VCO 2 silent: nothing sets path 2's coefficients.
        {"VCO 2 off beside path 3's own filter",
         [](SynthParams& p)
         {
             p.vco2On = false;
             p.vco3On = true;
             p.vco3VcfCutoff = 4.0f;
             p.vco3VcfMode = 1;
             p.vco2VcfReso = 8.0f;
             p.vco2VcfMode = 2;
         },
         [](SynthParams& p) { p.vco2On = true; }},
        // Path 1 silent: its input carries nothing across a restart.
        {"VCO 1 and the sub-oscillator off beside path 2's own filter, path 1's high-pass, 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.vco1On = false;
             p.hpfCutoff = 300.0f;
             p.vco2VcfCutoff = 6.0f;
             p.vco2VcfMode = 1;
             p.vcfReso = 6.0f;
         },
         [](SynthParams& p) { p.vco1On = true; }},
        // VCO 2 moves the cutoff of a path 1 that is not heard; the sub-oscillator switches it on.
        {"VCO 1 off under filter FM, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco1On = false;
             p.filterFm = 4.0f;
             p.vcfReso = 4.0f;
         },
         [](SynthParams& p) { p.subLevel = 5.0f; }},
        // No path runs: every filter stands still, and the voice is silent.
        {"every VCO off under filter FM",
         [](SynthParams& p)
         {
             p.filterFm = 3.0f;
             p.vco1On = false;
             p.vco2On = false;
         },
         [](SynthParams& p) { p.vco1On = p.vco2On = true; }},
        // VCO 3 renders only as VCO 2's cross modulation: path 3's filter follows the ticks,
        // its resonance and LFO term, ready for VCO 3 to be heard.
        {"VCO 3 off, heard only through VCO 2, an LFO on path 3's cutoff",
         [](SynthParams& p)
         {
             p.vco2VcfMode = 2;
             p.vco2CrossMod = 3.0f;
             p.vco3VcfReso = 7.0f;
             p.vco3VcfCutoff = 3.0f;
             p.lfo1.on = true;
             p.lfo1.depth = 5.0f;
             p.lfo1.target = 1;
             p.vco3LfoRoute = 1;
         },
         [](SynthParams& p) { p.vco3On = true; }},
        // VCO 1 moves the cutoff of a path 3 that is not heard.
        {"VCO 3 off, its filter FM on, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.filterFm = 2.0f;
             p.vco3FilterFm = 4.0f;
             p.vco3VcfReso = 6.0f;
         },
         [](SynthParams& p) { p.vco3On = true; }},
    };
    sideBySide(cases,
               [&](const auto& c, VynDSP::KernelSet set, SynthParams& params, VynTest::SynthVoiceBank& lanes,
                   VynTest::SynthVoiceBank& single, auto&& both)
               {
                   for (int i = 0; i < 10; ++i)
                       both([&](VynTest::SynthVoiceBank& b)
                            { b.noteOn(38 + 4 * i, 0.4f + 0.05f * static_cast<float>(i), params, 1); });
                   PieceRows batched, alone;
                   bool wasOn = false;
                   float level = 0.0f;
                   for (int piece = 0, n = 0; piece < 500; ++piece)
                   {
                       // Off, on, off and on again; a restart and releases in between.
                       const bool on = (piece / 90) % 2 == 1;
                       if (on != wasOn)
                       {
                           params = SynthParams {};
                           c.set(params);
                           if (on)
                               c.on(params);
                           both([&](VynTest::SynthVoiceBank& b) { b.prepareBlock(params); });
                           wasOn = on;
                       }
                       if (piece == 130 || piece == 200)
                           both(
                               [&](VynTest::SynthVoiceBank& b)
                               {
                                   b.voice(piece == 130 ? 4 : 6)
                                       .noteOn(51, 0.9f, params, ++b.noteCounter, 0.0f, VynDSP::SynthVoice::centrePan,
                                               VynDSP::SynthVoice::centrePan, 1.0f, 1);
                               });
                       if (piece == 230)
                           both(
                               [](VynTest::SynthVoiceBank& b)
                               {
                                   for (int i = 0; i < 10; i += 3)
                                       b.noteOff(38 + 4 * i);
                               });
                       const int length = 1 + (piece * 7) % SynthEngine::maxChunk;
                       ASSERT_TRUE(renderedAlike(lanes, single, params, length, batched, alone))
                           << c.name << ", " << n << " samples in, set " << static_cast<int>(set);
                       for (int i = 0; i < length; ++i)
                           for (const float x : alone[i])
                               level = std::max(level, std::abs(x));
                       n += length;
                   }
                   EXPECT_GT(level, 0.0f) << c.name;
               });
}

namespace
{
using SettingsChange = void (*)(SynthParams&);

// renderEach over voices with settings of their own (voice v with changes[settingsOf[v]] made to
// the defaults, a pointer of its own where `ownCopies`), against each voice processed alone with
// its settings: bit for bit, in pieces of every length and on every instruction set. Voice `still`
// is given none for a while (it stands still and goes on from where it stood), and every voice is
// released on the way.
void expectEachSoundsAsAlone(const char* name, const std::vector<SettingsChange>& changes,
                             const std::vector<int>& settingsOf, bool ownCopies, int still)
{
    const int voices = static_cast<int>(settingsOf.size());
    constexpr int stillUntil = 40, release = 120;
    for (const VynDSP::KernelSet set : VynTest::availableKernelSets())
    {
        VynTest::KernelSetScope kernels(set);
        std::vector<SynthParams> params(static_cast<size_t>(voices));
        for (int k = 0; k < voices; ++k)
            changes[static_cast<size_t>(settingsOf[static_cast<size_t>(k)])](params[static_cast<size_t>(k)]);
        // Voice k's settings: its own copy, or the first voice's with the same change.
        std::vector<const SynthParams*> of(static_cast<size_t>(voices));
        for (int k = 0; k < voices; ++k)
        {
            int first = 0;
            while (!ownCopies && settingsOf[static_cast<size_t>(first)] != settingsOf[static_cast<size_t>(k)])
                ++first;
            of[static_cast<size_t>(k)] = &params[static_cast<size_t>(ownCopies ? k : first)];
        }
        VynTest::SynthVoiceBank lanes(true, kRate), single(false, kRate);
        for (int k = 0; k < voices; ++k)
            for (auto* b : {&lanes, &single})
                ASSERT_EQ(b->noteOn(40 + 7 * k, 0.8f, *of[static_cast<size_t>(k)], 1), k);
        const std::vector<float> pitch(SynthEngine::maxChunk, 1.0f), bend(SynthEngine::maxChunk, 0.0f);
        float out[SynthEngine::maxChunk][SynthEngine::numVoices];
        float side[SynthEngine::maxChunk][SynthEngine::numVoices];
        bool sounding[SynthEngine::maxChunk][SynthEngine::numVoices];
        std::vector<float> level(static_cast<size_t>(voices));
        for (int piece = 0, n = 0; piece < 400; ++piece)
        {
            if (piece == release)
                for (int k = 0; k < voices; ++k)
                    for (auto* b : {&lanes, &single})
                        b->voice(k).noteOff(true);
            const VynDSP::SynthParams* each[SynthEngine::numVoices] {};
            for (int k = 0; k < voices; ++k)
                each[k] = k == still && piece < stillUntil ? nullptr : of[static_cast<size_t>(k)];
            const int length = 1 + (piece * 5) % SynthEngine::maxChunk;
            lanes.scheduler.renderEach(VynDSP::kernelSet(), lanes.voices, lanes.voiceLanes, each, pitch.data(),
                                       bend.data(), length, out, side, sounding);
            for (int i = 0; i < length; ++i)
                for (int v = 0; v < SynthEngine::numVoices; ++v)
                {
                    auto& voice = single.voice(v);
                    const float alone = v < voices && each[v] != nullptr && voice.isSounding()
                                            ? VynTest::SynthVoiceAlone::process(voice, *each[v], 1.0f, 0.0f)
                                            : 0.0f;
                    ASSERT_EQ(std::memcmp(&alone, &out[i][v], sizeof(float)), 0)
                        << name << ": voice " << v << " sample " << n + i << " set " << static_cast<int>(set);
                    if (v < voices)
                        level[static_cast<size_t>(v)] = std::max(level[static_cast<size_t>(v)], std::abs(alone));
                }
            n += length;
        }
        for (int k = 0; k < voices; ++k)
            EXPECT_GT(level[static_cast<size_t>(k)], 0.0f) << name << ": voice " << k;
    }
}
} // namespace

// renderEach gives every voice settings of its own (the sample matcher's candidates side by side).
// Voices given the same settings (two sets shared, by three voices and by two) run in one group,
// those that disagree where a group runs with one value in groups of their own.
TEST(SynthEngineSideBySide, VoicesWithSettingsOfTheirOwnSoundAsProcessedAlone)
{
    expectEachSoundsAsAlone("shared settings",
                            {
                                [](SynthParams&) {},
                                [](SynthParams& p) { p.vcfMode = 1, p.vcfReso = 7.0f, p.voiceOversampling = 0; },
                                [](SynthParams& p)
                                { p.vcfMode = 4, p.vco2On = true, p.crossMod = 3.0f, p.subLevel = 5.0f; },
                                [](SynthParams& p) { p.voiceOversampling = 2, p.vcfDrive = 9.0f, p.vco3On = true; },
                                [](SynthParams& p) { p.vco1Wave = 13, p.hammerStrike = 7.0f, p.voiceOversampling = 0; },
                                [](SynthParams& p) { p.vcfMode = 3, p.vco1Wave = 1, p.egRelease = 0.01f; },
                            },
                            {0, 1, 2, 3, 4, 5, 0, 0, 3}, false, 2);
}

// Candidates whose settings differ only where a group takes each member's own, slot by slot, run
// side by side in one group: each still sounds as processed alone. A row per kind of difference,
// every voice with a copy of its own.
TEST(SynthEngineSideBySide, MembersOfOneGroupWithSettingsOfTheirOwnSoundAsProcessedAlone)
{
    struct Row
    {
        const char* name;
        std::vector<SettingsChange> changes;
    };
    const Row rows[] = {
        {"cutoff, resonance and EG amount",
         {[](SynthParams& p) { p.voiceOversampling = 0, p.vcfCutoff = 3.0f, p.vcfReso = 8.0f, p.vcfEgInt = 4.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vcfCutoff = 6.0f, p.vcfReso = 2.0f, p.vcfEgInt = -3.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vcfCutoff = 4.5f, p.vcfReso = 0.0f, p.vcfEgInt = 0.0f; }}},
        {"key tracking, envelopes and drive",
         {[](SynthParams& p) { p.voiceOversampling = 0, p.vcfKbdTrack = 2, p.egAttack = 0.2f, p.vcfDrive = 8.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vcfKbdTrack = 0, p.egDecay = 0.05f, p.egSustain = 0.2f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vcfKbdTrack = 1, p.egRelease = 0.02f; }}},
        {"waves, hammer and bark",
         {[](SynthParams& p) { p.voiceOversampling = 0, p.vco1Wave = 13, p.hammerStrike = 7.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vco1Wave = 1, p.tineBark = 6.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vco1Wave = 2, p.vco1Pw = 0.3f; }}},
        {"filter modes, the ladder's and the two-pole filter's",
         {[](SynthParams& p) { p.voiceOversampling = 0, p.vcfMode = 0, p.vcfReso = 6.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vcfMode = 1, p.vcfReso = 6.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vcfMode = 3, p.vcfCutoff = 2.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vcfMode = 4, p.vcfCutoff = 5.0f; }}},
        {"VCO 2 on and off",
         {[](SynthParams& p) { p.voiceOversampling = 0, p.vco2On = true, p.vco2Scale = 2, p.vco2Detune = 0.3f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vco2On = false; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vco2On = true, p.vco2Wave = 1, p.vcfMode = 1; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vco2On = false, p.vcfMode = 3; }}},
        {"VCO 2 on and off through the sub-oscillator's steps",
         {[](SynthParams& p) { p.voiceOversampling = 0, p.vco2On = true, p.subLevel = 6.0f, p.subOct = 1; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vco2On = false, p.subLevel = 3.0f, p.subOct = 1; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.vco2On = true, p.subLevel = 4.0f, p.subWave = 1; }}},
        {"sub-oscillator on and off",
         {[](SynthParams& p) { p.voiceOversampling = 0, p.subLevel = 0.0f; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.subLevel = 5.0f, p.subOct = 0; },
          [](SynthParams& p) { p.voiceOversampling = 0, p.subLevel = 5.0f, p.subOct = 1; }}},
    };
    for (const Row& row : rows)
    {
        std::vector<int> settingsOf;
        for (int k = 0; k < 7; ++k)
            settingsOf.push_back(k % static_cast<int>(row.changes.size()));
        expectEachSoundsAsAlone(row.name, row.changes, settingsOf, true, 3);
    }
}

// Key models (tines and grands) play beside analog voices, through render with gliding settings
// and through renderEach with settings of each voice's own (one key model standing still for a
// while): every voice's samples, and each key model's side signal and sounding, come out bit for
// bit as the voice gives them alone, in pieces of every length, while sounding voices are
// restarted (a key model as an analog note and the other way round), released and bent, and key
// models die away inside a piece, on every instruction set.
TEST(SynthEngineSideBySide, KeyModelsAmongAnalogVoicesSoundAsTheyDoAlone)
{
    constexpr int analog = 0, tine = 1, grand = 2;
    // Voice v starts with settings settingsOf[v] on key keyOf[v]; the key models on channel 2.
    constexpr int settingsOf[] = {analog, tine, analog, grand, tine, grand, analog, tine};
    constexpr int keyOf[] = {40, 64, 47, 45, 96, 100, 52, 76};
    constexpr int voices = static_cast<int>(std::size(settingsOf));
    constexpr int still = 7, stillUntil = 30;
    for (const VynDSP::KernelSet set : VynTest::availableKernelSets())
        for (const bool each : {false, true})
        {
            VynTest::KernelSetScope kernels(set);
            SynthParams params[3];
            for (auto& p : params)
            {
                p.lfo1.on = true; // VCO 1's pitch, which the key models follow too
                p.lfo1.depth = 3.0f;
                p.egRelease = 0.01f;
            }
            params[analog].vcfReso = 5.0f;
            params[tine].keyEngine = tine;
            params[tine].tineBark = 6.0f;
            params[tine].lfo1.speed = 7.0f;
            params[grand].keyEngine = grand;
            params[grand].hammerStrike = 7.0f;
            params[grand].vco1LfoRoute = 2;
            params[grand].lfo2.on = true;
            params[grand].lfo2.depth = 5.0f;
            VynTest::SynthVoiceBank lanes(true, kRate), single(false, kRate);
            auto both = [&](auto&& action)
            {
                action(lanes);
                action(single);
            };
            for (int k = 0; k < voices; ++k)
                for (auto* b : {&lanes, &single})
                    ASSERT_EQ(b->noteOn(keyOf[k], 0.8f, params[settingsOf[k]], settingsOf[k] == analog ? 1 : 2), k);
            const auto restart = [&](int v, int key, int settings)
            {
                both(
                    [&](VynTest::SynthVoiceBank& b)
                    {
                        b.voice(v).noteOn(key, 0.9f, params[settings], ++b.noteCounter, 0.0f,
                                          VynDSP::SynthVoice::centrePan, VynDSP::SynthVoice::centrePan, 1.0f, 2);
                    });
            };
            float pitch[SynthEngine::maxChunk], bend[SynthEngine::maxChunk];
            VynDSP::SynthGliding gliding[SynthEngine::maxChunk];
            float out[SynthEngine::maxChunk][SynthEngine::numVoices];
            float side[SynthEngine::maxChunk][SynthEngine::numVoices];
            bool sounding[SynthEngine::maxChunk][SynthEngine::numVoices];
            float level[voices] {};
            int endedInside = 0; // key models that fell silent inside a piece
            float sideLevel = 0.0f;
            for (int piece = 0, n = 0; piece < 2400; ++piece)
            {
                if (piece == 200)
                    restart(1, 67, tine);
                if (piece == 300)
                    both(
                        [](VynTest::SynthVoiceBank& b)
                        {
                            b.voice(3).noteOff(true);
                            b.voice(4).noteOff(true);
                        });
                if (piece == 400)
                {
                    restart(0, 57, grand);
                    restart(3, 59, analog);
                }
                if (piece == 500)
                    both([](VynTest::SynthVoiceBank& b) { b.bend(2, 1.5f); });
                if (piece == 1200)
                    both(
                        [](VynTest::SynthVoiceBank& b)
                        {
                            for (int v = 0; v < voices; ++v)
                                b.voice(v).noteOff(true);
                        });
                const int length = 1 + (piece * 7) % SynthEngine::maxChunk;
                const VynDSP::SynthParams* settings[SynthEngine::numVoices] {};
                for (int v = 0; v < voices; ++v)
                    settings[v] = v == still && piece < stillUntil ? nullptr : &params[settingsOf[v]];
                for (int i = 0; i < length; ++i)
                {
                    pitch[i] = 1.0f + 0.002f * static_cast<float>((n + i) / 50 % 3);
                    bend[i] = n + i < 5000 ? 0.0f : 0.3f;
                    gliding[i] = VynDSP::SynthGliding::of(params[analog]);
                    gliding[i].vcfReso = 2.0f + static_cast<float>((n + i) % 89) / 20.0f;
                }
                if (each)
                    lanes.scheduler.renderEach(set, lanes.voices, lanes.voiceLanes, settings, pitch, bend, length, out,
                                               side, sounding);
                else
                    lanes.scheduler.render(set, lanes.voices, lanes.voiceLanes, params[analog], gliding, pitch, bend,
                                           length, out, side, sounding);
                SynthParams glided = params[analog];
                for (int i = 0; i < length; ++i)
                {
                    gliding[i].applyTo(glided);
                    for (int v = 0; v < SynthEngine::numVoices; ++v)
                    {
                        auto& voice = single.voice(v);
                        const bool runs = (!each || settings[v] != nullptr) && voice.isSounding();
                        const float alone = runs ? VynTest::SynthVoiceAlone::process(
                                                       voice, each ? *settings[v] : glided, pitch[i], bend[i])
                                                 : 0.0f;
                        ASSERT_EQ(std::memcmp(&alone, &out[i][v], sizeof(float)), 0)
                            << "voice " << v << " sample " << n + i << (each ? " each" : " render") << " set "
                            << static_cast<int>(set);
                        if (v < voices)
                            level[v] = std::max(level[v], std::abs(alone));
                        if (voice.keyEngine == 0)
                            continue;
                        ASSERT_EQ(runs, sounding[i][v]) << "voice " << v << " sample " << n + i;
                        if (runs)
                        {
                            ASSERT_EQ(std::memcmp(&voice.output.sideOutput, &side[i][v], sizeof(float)), 0)
                                << "voice " << v << " sample " << n + i;
                            sideLevel = std::max(sideLevel, std::abs(side[i][v]));
                        }
                        endedInside += i > 0 && sounding[i - 1][v] && !sounding[i][v];
                    }
                }
                n += length;
            }
            EXPECT_GT(endedInside, 0);
            EXPECT_GT(sideLevel, 0.0f);
            for (int v = 0; v < voices; ++v)
                EXPECT_GT(level[v], 0.0f) << "voice " << v;
        }
}

TEST(SynthEngineInProcessor, AChordFromMidiSoundsAtItsPitches)
{
    ProcessorRig rig;
    // The synthesizer's own partials only: the brass and string sections would add their 16'
    // octave below.
    for (const char* id : {"BRASS_OUTPUT", "STRINGS_OUTPUT"})
        rig.processor->getValueTreeState().getParameter(id)->setValueNotifyingHost(0.0f);
    juce::MidiBuffer midi;
    const int chord[] = {45, 52, 61};
    for (int k : chord)
        midi.addEvent(juce::MidiMessage::noteOn(1, k, static_cast<juce::uint8>(100)), 0);
    const int blocks = (48000 + 16384) / kBlock + 1;
    const auto out = orvelin::test::renderBlocks(*rig.processor, blocks, kBlock, midi);
    const std::vector<float> left(out.getReadPointer(0), out.getReadPointer(0) + out.getNumSamples());
    ASSERT_GT(orvelin::test::rms(left.data() + 24000, 24000), 0.01f);

    const auto mag = spectrum(left, 48000, 14);
    const double binHz = kRate / 16384.0;
    for (int k : chord)
        EXPECT_GT(relativePeakNear(mag, orvelin::test::midiNoteHz(k), binHz, 4.0), 0.2f) << k;
    EXPECT_LT(relativePeakNear(mag, 137.0, binHz, 8.0), 0.05f);
}

TEST(SynthEngineInProcessor, ProcessBlockDoesNotAllocateWhilePlayingTheFullChord)
{
    ProcessorRig rig;
    juce::MidiBuffer chordOn, chordOff, none;
    for (int i = 0; i < 16; ++i)
    {
        chordOn.addEvent(juce::MidiMessage::noteOn(1, 36 + 4 * i, static_cast<juce::uint8>(100)), 17 * i);
        chordOff.addEvent(juce::MidiMessage::noteOff(1, 36 + 4 * i), 11 * i);
    }
    juce::AudioBuffer<float> block(2, kBlock);
    // One block to let any lazily built shared table exist before counting.
    rig.processor->processBlock(block, none);

    float loudest = 0.0f;
    {
        orvelin::test::ScopedAllocationGuard guard;
        for (int b = 0; b < 100; ++b)
        {
            block.clear();
            rig.processor->processBlock(block, b == 0 ? chordOn : (b == 60 ? chordOff : none));
            loudest = std::max(loudest, block.getMagnitude(0, 0, kBlock));
        }
        EXPECT_EQ(guard.allocations(), 0);
    }
    EXPECT_GT(loudest, 0.01f);
}

// The engine in chunks (plain voices as a group, control running ahead through the chunk)
// against the same engine one sample at a time: the same output bit for bit, with chunks of
// every length, notes starting, ending and released between chunks, notes ending inside one,
// settings gliding inside one, sub-oscillators and cross modulation into VCO 1 in the lanes, and
// voices leaving or changing inside the group (pressure into cross modulation, a key-model voice,
// a fold, a note bent beyond the lanes).
TEST(SynthEngineChunks, AChunkSoundsExactlyAsItsSamplesOneByOne)
{
    struct Case
    {
        const char* name;
        void (*set)(SynthParams&);
    };
    const Case cases[] = {
        {"plain",
         [](SynthParams& p)
         {
             p.egRelease = 0.02f;
             p.vcfEgInt = 4.0f; // so that the modulation display follows the envelope
         }},
        {"1x three saws",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco3On = true;
             p.vco2Scale = 2;
             p.egRelease = 0.01f;
         }},
        {"4x resonant high-pass mode",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.vcfReso = 8.0f;
             p.vcfMode = 3;
             p.vcfThermal = 0.0f;
         }},
        {"12 dB mode",
         [](SynthParams& p)
         {
             p.vcfMode = 1;
             p.egRelease = 0.01f;
         }},
        {"sub-oscillator",
         [](SynthParams& p)
         {
             p.subLevel = 4.0f;
             p.subWave = 2;
             p.egRelease = 0.01f;
         }},
        {"pressure cross modulation", [](SynthParams& p) { p.atCrossMod = 4.0f; }},
        {"cross modulation from a silent VCO 2, 1x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.crossMod = 2.5f;
             p.vco2On = false;
             p.subLevel = 3.0f;
         }},
        {"lfo",
         [](SynthParams& p)
         {
             p.lfo1.on = true;
             p.lfo1.depth = 5.0f;
             p.vco1LfoOn = true;
         }},
        {"glide and drift",
         [](SynthParams& p)
         {
             p.portaTime = 0.05f;
             p.analogDrift = 8.0f;
         }},
        {"filter FM with path 2's own filter",
         [](SynthParams& p)
         {
             p.filterFm = 3.0f;
             p.subLevel = 3.0f;
             p.crossMod = 0.5f;
             p.lfo1.on = true;
             p.lfo1.depth = 5.0f;
             p.lfo1.target = 1;
             p.egRelease = 0.01f;
         }},
        {"filter FM at 4x",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.filterFm = 5.0f;
             p.vcfReso = 7.0f;
         }},
        // Grand piano voices have a side signal, which the sums of a chunk take apart from the
        // outputs.
        {"grand piano keys", [](SynthParams& p) { p.keyEngine = 2; }},
    };
    for (const auto& c : cases)
    {
        EngineRig one;
        one.prepare();
        c.set(one.params);
        one.params.junoChorus = 2;
        EngineRig chunked;
        chunked.prepare();
        c.set(chunked.params);
        chunked.params.junoChorus = 2;
        auto both = [&](auto&& action)
        {
            action(one.engine, one.params);
            action(chunked.engine, chunked.params);
        };
        for (int i = 0; i < 12; ++i)
            both([i](SynthEngine& e, const SynthParams& p)
                 { e.noteOn(36 + 4 * i, 0.25f + 0.06f * static_cast<float>(i), p, 1 + i % 3); });

        std::vector<float> pitch(SynthEngine::maxChunk), bend(SynthEngine::maxChunk);
        std::vector<VynDSP::SynthGliding> gliding(SynthEngine::maxChunk);
        std::vector<float> l1(SynthEngine::maxChunk), r1(SynthEngine::maxChunk);
        std::vector<float> l2(SynthEngine::maxChunk), r2(SynthEngine::maxChunk);
        int n = 0;
        for (int piece = 0; n < 12000; ++piece)
        {
            const int length = 1 + (piece * 7) % SynthEngine::maxChunk;
            if (piece % 20 == 0)
                both([](SynthEngine& e, const SynthParams& p) { e.prepareBlock(p); });
            if (piece == 40)
                both(
                    [](SynthEngine& e, const SynthParams& p)
                    {
                        for (int i = 0; i < 12; i += 3)
                            e.noteOff(36 + 4 * i, p, -1);
                    });
            if (piece == 90)
                both(
                    [](SynthEngine& e, const SynthParams& p)
                    {
                        e.pressVoices(e.voiceNote(2).key, -1, 0.6f);
                        SynthParams tine = p; // a key model among the analog voices
                        tine.keyEngine = 1;
                        e.noteOn(101, 0.9f, tine, 2);
                        e.handleMPEPitchBendForChannel(2, 1.5f);
                        e.noteOn(100, 1.0f, p, 1);
                    });
            if (piece == 400)
                both([](SynthEngine& e, const SynthParams& p) { e.noteOn(48, 0.8f, p, 3); });
            // A high note bent up within a chunk: at 1x its VCOs outgrow the sawtooth lanes and
            // the chunk goes on without them.
            if (piece == 500)
                both([](SynthEngine& e, const SynthParams& p) { e.noteOn(112, 0.8f, p, 4); });
            if (piece == 560)
                both([](SynthEngine& e, const SynthParams&) { e.handleMPEPitchBendForChannel(4, 16.0f); });
            // For a while the resonance and volume glide sample by sample, and once the fold
            // rises for one sample.
            const bool glide = piece >= 200 && piece < 320;
            for (int i = 0; i < length; ++i)
            {
                auto& g = gliding[static_cast<size_t>(i)];
                g = VynDSP::SynthGliding::of(chunked.params);
                if (glide)
                {
                    const float t = static_cast<float>((n + i) % 97) / 97.0f;
                    g.vcfReso = 2.0f + 6.0f * t;
                    g.volume = 6.0f + 2.0f * t;
                    g.vco1Wavefold = piece == 290 && i == length - 1 ? 0.4f : 0.0f;
                }
                g.applyTo(one.params);
                pitch[static_cast<size_t>(i)] = 1.0f + 0.001f * static_cast<float>((n + i) / 16 % 5);
                bend[static_cast<size_t>(i)] = (n + i) < 6000 ? 0.0f : 0.25f;
                one.engine.processChunk(one.params, nullptr, &pitch[static_cast<size_t>(i)],
                                        &bend[static_cast<size_t>(i)], 1, &l1[static_cast<size_t>(i)],
                                        &r1[static_cast<size_t>(i)], 120.0, -1.0, false);
            }
            chunked.engine.processChunk(chunked.params, glide ? gliding.data() : nullptr, pitch.data(), bend.data(),
                                        length, l2.data(), r2.data(), 120.0, -1.0, false);
            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ(std::memcmp(&l1[static_cast<size_t>(i)], &l2[static_cast<size_t>(i)], sizeof(float)), 0)
                    << c.name << " sample " << n + i << ": " << l1[static_cast<size_t>(i)] << " vs "
                    << l2[static_cast<size_t>(i)];
                ASSERT_EQ(std::memcmp(&r1[static_cast<size_t>(i)], &r2[static_cast<size_t>(i)], sizeof(float)), 0)
                    << c.name << " sample " << n + i;
            }
            ASSERT_EQ(std::memcmp(one.engine.publishedModulation, chunked.engine.publishedModulation,
                                  sizeof(one.engine.publishedModulation)),
                      0)
                << c.name << " sample " << n;
            n += length;
        }
        EXPECT_EQ(one.soundingCount(), chunked.soundingCount()) << c.name;
    }
}

// The whole engine, voice sum included, gives the same samples on every instruction set: plain
// voices, voices with their own steps, key models with a side signal, pieces of every length.
TEST(SynthEngineChunks, EveryInstructionSetGivesTheSameOutput)
{
    using VynDSP::KernelSet;
    auto renderOn = [](KernelSet set)
    {
        VynTest::KernelSetScope kernels(set);
        EngineRig rig;
        rig.prepare();
        rig.params.junoChorus = 1;
        rig.params.vcfReso = 6.0f;
        for (int i = 0; i < 6; ++i)
            rig.engine.noteOn(40 + 5 * i, 0.4f + 0.1f * static_cast<float>(i), rig.params, 1);
        rig.params.vco1Wavefold = 0.3f; // the next notes take the steps of their own
        for (int i = 0; i < 4; ++i)
            rig.engine.noteOn(70 + 3 * i, 0.7f, rig.params, 2);
        rig.params.keyEngine = 2; // a grand piano's side signal
        rig.engine.noteOn(58, 0.9f, rig.params, 3);
        rig.engine.noteOn(83, 0.5f, rig.params, 3);
        std::vector<float> pitch(SynthEngine::maxChunk, 1.0f), bend(SynthEngine::maxChunk, 0.0f);
        std::vector<float> left, right;
        for (int piece = 0, n = 0; n < 6000; ++piece)
        {
            const int length = 1 + (piece * 5) % SynthEngine::maxChunk;
            if (piece % 40 == 0)
                rig.engine.prepareBlock(rig.params);
            std::vector<float> l(static_cast<size_t>(length)), r(static_cast<size_t>(length));
            rig.engine.processChunk(rig.params, nullptr, pitch.data(), bend.data(), length, l.data(), r.data(), 120.0,
                                    -1.0, false);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
            n += length;
        }
        return Stereo {left, right};
    };
    const Stereo reference = renderOn(KernelSet::baseline);
    ASSERT_GT(orvelin::test::rms(reference.left.data(), static_cast<int>(reference.left.size())), 0.001f);
    for (const KernelSet set : {KernelSet::avx2, KernelSet::avx512})
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        const Stereo out = renderOn(set);
        ASSERT_EQ(out.left.size(), reference.left.size());
        EXPECT_EQ(std::memcmp(out.left.data(), reference.left.data(), sizeof(float) * out.left.size()), 0)
            << static_cast<int>(set);
        EXPECT_EQ(std::memcmp(out.right.data(), reference.right.data(), sizeof(float) * out.right.size()), 0)
            << static_cast<int>(set);
    }
}

// One scheduler runs piece after piece, as the engine runs it. Against a scheduler that starts
// afresh before every piece: the same voices' output bit for bit, and the same voices, with notes,
// releases, steals, new settings with and without the block refresh, a voice written by hand, the
// instruction set switched and pieces of every length between them.
TEST(SynthEngineChunks, SchedulerRunPieceAfterPieceSoundsAsAFreshOneEveryPiece)
{
    struct Case
    {
        const char* name;
        void (*set)(SynthParams&);
    };
    const Case cases[] = {
        {"2x drive", [](SynthParams& p) { p.vcfDrive = 6.0f; }},
        {"1x three saws",
         [](SynthParams& p)
         {
             p.voiceOversampling = 0;
             p.vco3On = true;
         }},
        {"4x sub-oscillator and drift",
         [](SynthParams& p)
         {
             p.voiceOversampling = 2;
             p.subLevel = 4.0f;
             p.analogDrift = 8.0f;
         }},
        {"cross modulation with path 2's own filter",
         [](SynthParams& p)
         {
             p.crossMod = 0.5f;
             p.filterFm = 3.0f;
             p.lfo1.on = true;
             p.lfo1.depth = 5.0f;
             p.lfo1.target = 1;
         }},
    };
    using VynDSP::KernelSet;
    const KernelSet sets[] = {KernelSet::baseline, KernelSet::avx2, KernelSet::avx512};
    for (const auto& c : cases)
    {
        VynTest::KernelSetScope kernels(VynDSP::kernelSet());
        SynthParams kept, handed;
        for (SynthParams* p : {&kept, &handed})
        {
            c.set(*p);
            p->egRelease = 0.05f;
        }
        VynTest::SynthVoiceBank keeps(true, kRate), hands(true, kRate);
        auto both = [&](auto&& action)
        {
            action(keeps, kept);
            action(hands, handed);
        };
        for (int i = 0; i < 14; ++i)
            both([i](VynTest::SynthVoiceBank& b, const SynthParams& p)
                 { b.noteOn(40 + 3 * i, 0.3f + 0.05f * static_cast<float>(i), p, 1 + i % 2); });

        std::vector<float> pitch(SynthEngine::maxChunk, 1.0f), bend(SynthEngine::maxChunk, 0.0f);
        float out1[SynthEngine::maxChunk][SynthEngine::numVoices];
        float out2[SynthEngine::maxChunk][SynthEngine::numVoices];
        int n = 0;
        for (int piece = 0; piece < 900; ++piece)
        {
            const int length = 1 + (piece * 5) % SynthEngine::maxChunk;
            if (piece % 64 == 0)
                both([](VynTest::SynthVoiceBank& b, const SynthParams& p) { b.prepareBlock(p); });
            switch (piece % 150)
            {
            case 17: // a release, and a new note that steals once all voices are busy
                both([piece](VynTest::SynthVoiceBank& b, const SynthParams&)
                     { b.noteOff(40 + 3 * (piece / 150 % 14)); });
                both([piece](VynTest::SynthVoiceBank& b, const SynthParams& p)
                     { b.noteOn(50 + piece / 150, 0.7f, p, 1); });
                break;
            case 40: // new settings without the block refresh, then with it some pieces later
                both(
                    [](VynTest::SynthVoiceBank&, SynthParams& p)
                    {
                        p.vcfDrive = 2.0f;
                        p.vcfReso = 5.0f;
                        p.volume = 7.0f;
                    });
                break;
            case 50: // a fold for a few pieces: the voices leave the group and come back
            case 54:
                both([piece](VynTest::SynthVoiceBank&, SynthParams& p)
                     { p.vco1Wavefold = piece % 150 == 50 ? 0.5f : 0.0f; });
                break;
            case 61:
                both([](VynTest::SynthVoiceBank& b, const SynthParams& p) { b.prepareBlock(p); });
                break;
            case 80: // a sounding voice written by hand
                both(
                    [](VynTest::SynthVoiceBank& b, const SynthParams&)
                    {
                        for (int v = 0; v < SynthEngine::numVoices; ++v)
                            if (b.voice(v).isSounding())
                            {
                                auto& voice = b.voice(v);
                                voice.vcoSlot.lanes->setPhase(voice.vcoLane(0), 0.25);
                                voice.outputLanes().declickOffsetOf(voice.output.slot) = 0.01f;
                                break;
                            }
                    });
                break;
            case 100: // another instruction set for a while
                VynDSP::useKernelSet(sets[piece / 150 % 3]);
                break;
            case 120:
                both([](VynTest::SynthVoiceBank& b, const SynthParams&) { b.bend(2, 0.5f); });
                break;
            default:
                break;
            }
            hands.restartScheduler();
            keeps.render(kept, pitch.data(), bend.data(), length, out1);
            hands.render(handed, pitch.data(), bend.data(), length, out2);
            ASSERT_EQ(std::memcmp(out1, out2, sizeof(out1[0]) * static_cast<size_t>(length)), 0)
                << c.name << " piece " << piece << " sample " << n;
            // Now and then the voices as they stand.
            if (piece % 23 == 22)
                for (int v = 0; v < SynthEngine::numVoices; ++v)
                {
                    const auto& a = keeps.voice(v);
                    const auto& b = hands.voice(v);
                    const auto oa = VynTest::vcoState(a, 0);
                    const auto ob = VynTest::vcoState(b, 0);
                    ASSERT_EQ(std::memcmp(&oa.phase, &ob.phase, sizeof(oa.phase)), 0) << c.name << " voice " << v;
                    ASSERT_EQ(std::memcmp(&oa.outputState, &ob.outputState, sizeof(oa.outputState)), 0)
                        << c.name << " voice " << v;
                    ASSERT_EQ(oa.driftCounter, ob.driftCounter) << c.name << " voice " << v;
                    const auto sa0 = VynTest::subState(a);
                    const auto sb0 = VynTest::subState(b);
                    ASSERT_EQ(std::memcmp(&sa0.phase, &sb0.phase, sizeof(double)), 0) << c.name << " voice " << v;
                    ASSERT_EQ(std::memcmp(&sa0.outputState, &sb0.outputState, sizeof(float)), 0)
                        << c.name << " voice " << v;
                    ASSERT_EQ(VynTest::subCycle(a), VynTest::subCycle(b)) << c.name << " voice " << v;
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(std::memcmp(&a.filterLanes().ladders[0].stageState[k][a.filters.slot],
                                              &b.filterLanes().ladders[0].stageState[k][b.filters.slot], sizeof(float)),
                                  0)
                            << c.name << " voice " << v;
                    const auto& la = a.outputLanes();
                    const auto& lb = b.outputLanes();
                    const int sa = a.output.slot;
                    const int sb = b.output.slot;
                    ASSERT_EQ(std::memcmp(&la.lastOutput[sa], &lb.lastOutput[sb], sizeof(float)), 0)
                        << c.name << " voice " << v;
                    ASSERT_EQ(std::memcmp(&la.lastIntegral[sa], &lb.lastIntegral[sb], sizeof(float)), 0)
                        << c.name << " voice " << v;
                    ASSERT_EQ(std::memcmp(&la.pending[sa], &lb.pending[sb], sizeof(float)), 0)
                        << c.name << " voice " << v;
                }
            n += length;
        }
    }
}

// The block loop hands the synthesizer runs of samples and keeps every other step in its
// sample order; with knobs gliding (smoothing inside runs), notes at odd positions and all
// three engines playing, the output is bit for bit the sample-by-sample one.
TEST(SynthEngineInProcessor, RunsOfSamplesSoundAsTheSampleBySampleLoop)
{
    ProcessorRig runs, single;
    ProcessorProbe::synthChunkLimit(*single.processor) = 1;
    auto set = [](VynAudioProcessor& p, const char* id, float value)
    {
        auto* param = p.getValueTreeState().getParameter(id);
        ASSERT_NE(param, nullptr) << id;
        param->setValueNotifyingHost(param->convertTo0to1(value));
    };
    juce::AudioBuffer<float> a(2, kBlock), b(2, kBlock);
    for (int block = 0; block < 120; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            for (int k = 0; k < 8; ++k)
                midi.addEvent(juce::MidiMessage::noteOn(1, 40 + 5 * k, static_cast<juce::uint8>(60 + 8 * k)),
                              (k * 37) % kBlock);
        if (block == 60)
            for (int k = 0; k < 8; k += 2)
                midi.addEvent(juce::MidiMessage::noteOff(1, 40 + 5 * k), 100 + k * 51);
        for (auto* rig : {&runs, &single})
        {
            auto& p = *rig->processor;
            if (block == 20)
            {
                set(p, "SYNTH_VCF_RESO", 6.0f);
                set(p, "SYNTH_VOLUME", 4.0f);
                set(p, "SYNTH_VCF_CUTOFF", 3.0f);
                set(p, "BRASS_VCF_CUTOFF", 2.0f);
                set(p, "STRINGS_VOLUME", 3.0f);
                set(p, "BRASS_VOLUME", 3.0f);
            }
            if (block == 40)
                set(p, "SYNTH_VCO1_WAVEFOLD", 2.0f);
            if (block == 45)
                set(p, "SYNTH_VCO1_WAVEFOLD", 0.0f);
        }
        a.clear();
        b.clear();
        juce::MidiBuffer midiCopy = midi;
        runs.processor->processBlock(a, midi);
        single.processor->processBlock(b, midiCopy);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * kBlock), 0)
                << "block " << block << " channel " << ch;
    }
    EXPECT_GT(orvelin::test::rms(a.getReadPointer(0), kBlock), 0.0f);
}
