#include "dsp/voices/MicroTuning.h"
#include "dsp/voices/brass/BrassEngine.h"

#include "KernelSetScope.h"
#include "Spectrum.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace adsrShape = VynDSP::adsrShape;
using VynDSP::BrassEngine;
using VynDSP::BrassParams;
using VynDSP::KernelSet;

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

double centsBetween(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}

// The section's voice cards, voice v on row v, as the engine calibrates its voices: the voices
// rendered alone take the same rows.
constexpr VynDSP::BrassVoiceControl::Calibration kVoiceCards[BrassEngine::numVoices] = {
    {-0.9f, 1.015f, 0.99f, 1.03f, 0.97f, -0.28f, 0.043f, 0.2}, {1.4f, 0.984f, 1.02f, 0.98f, 1.04f, 0.28f, 0.055f, 1.5},
    {-1.8f, 1.025f, 0.97f, 1.04f, 0.95f, -0.52f, 0.039f, 2.9}, {0.7f, 0.993f, 1.01f, 0.99f, 1.02f, 0.52f, 0.051f, 4.3},
    {-0.6f, 1.008f, 1.0f, 0.96f, 1.01f, -0.16f, 0.047f, 5.6},  {1.6f, 0.978f, 1.03f, 1.05f, 0.98f, 0.16f, 0.061f, 1.0},
    {-1.2f, 1.022f, 0.96f, 1.01f, 1.03f, -0.42f, 0.037f, 2.4}, {1.0f, 0.995f, 1.01f, 0.97f, 0.96f, 0.42f, 0.048f, 3.8},
};

// The cutoff knob that puts the base cutoff at `hz` (25 Hz at 0, 12.5 kHz at 10).
float cutoffKnobFor(double hz)
{
    return static_cast<float>(10.0 * std::log2(hz / 25.0) / 8.965784);
}

// The section driven the way the block loop drives it: a per-block refresh of the voices, then
// one process call per sample. Circuit age 0 and no chorus unless a test says otherwise.
struct Section
{
    std::unique_ptr<BrassEngine> engine = std::make_unique<BrassEngine>();
    BrassParams params;
    int position = 0; // samples rendered, for the block boundaries

    Section()
    {
        engine->setSampleRate(kRate);
        engine->reset();
        engine->allNotesOff();
        params.circuitAge = 0;
        params.chorus = 0;
    }

    void noteOn(int key, float velocity = 1.0f) { engine->noteOn(key, velocity, params, 1); }
    void noteOff(int key) { engine->noteOff(key, params, -1); }

    float step()
    {
        if (position++ % kBlock == 0)
            engine->prepareBlock(params);
        float l = 0.0f, r = 0.0f;
        const float pitch = 1.0f, bend = 0.0f;
        engine->processChunk(params, &params.volume, &pitch, &bend, 1, &l, &r);
        return l + r;
    }

    std::vector<float> render(int samples)
    {
        std::vector<float> out(static_cast<size_t>(samples));
        for (auto& x : out)
            x = step();
        return out;
    }

    int activeVoices() const
    {
        int active = 0;
        for (int v = 0; v < BrassEngine::numVoices; ++v)
            active += engine->voice(v).active() ? 1 : 0;
        return active;
    }
};

// Amplitude of the partial at `hz` in a Blackman-Harris spectrum (the main lobe summed).
double partialAmplitude(const std::vector<double>& power, double hz, double binHz)
{
    const int centre = static_cast<int>(std::lround(hz / binHz));
    double sum = 0.0;
    for (int k = std::max(centre - 4, 0); k <= std::min(centre + 4, static_cast<int>(power.size()) - 1); ++k)
        sum += power[static_cast<size_t>(k)];
    return std::sqrt(sum);
}

// The cutoff of a four-pole low-pass (each pole -3 dB there) that attenuates `hz` by `gain`.
double fourPoleCutoff(double hz, double gain)
{
    return hz / std::sqrt(std::pow(gain, -0.5) - 1.0);
}

// The cutoff of a four-pole low-pass, in octaves (log2 of hertz), from how much it cuts the
// partials of f0 lying from one and a half to three times `expectedHz`, each against `open`, the
// same sound through the filter opened to 12.5 kHz (itself a four-pole low-pass there).
double cutoffOctavesFromPartials(const std::vector<double>& power, const std::vector<double>& open, double f0,
                                 double binHz, double expectedHz)
{
    double sum = 0.0;
    int count = 0;
    for (int h = static_cast<int>(std::ceil(1.5 * expectedHz / f0)); h * f0 <= 3.0 * expectedHz; ++h)
    {
        const double hz = h * f0;
        const double openGain = std::pow(1.0 + std::pow(hz / 12500.0, 2.0), -2.0);
        const double gain = openGain * partialAmplitude(power, hz, binHz) / partialAmplitude(open, hz, binHz);
        sum += std::log2(fourPoleCutoff(hz, gain));
        ++count;
    }
    EXPECT_GT(count, 2);
    return sum / count;
}

} // namespace

//==============================================================================
// Each footage sounds at its octave, and each tuning moves the keys by its own offsets.
TEST(BrassEngine, BothFootagesSoundAtTheirPitchUnderEveryTemperament)
{
    // Keys whose offsets differ widely between the tunings. Under a sanitizer only the first:
    // every tuning and footage still plays, at half the length.
    const int keys[] = {58, 64};
    const int keyCount = orvelin::test::sanitizerBuild ? 1 : 2;
    for (int temperament = 0; temperament <= 5; ++temperament)
        for (int key : std::span(keys, static_cast<std::size_t>(keyCount)))
            for (bool sixteen : {true, false})
            {
                SCOPED_TRACE(testing::Message()
                             << "temperament " << temperament << " key " << key << (sixteen ? " 16'" : " 8'"));
                Section s;
                auto& p = s.params;
                p.temperament = temperament;
                p.scale16 = sixteen;
                p.scale8 = !sixteen;
                const float offset =
                    VynDSP::MicroTuning::getOffsetSemitones(key, static_cast<VynDSP::Temperament>(temperament));
                const double expected = 440.0 * std::exp2((key - 69 + offset) / 12.0) * (sixteen ? 0.5 : 1.0);
                // A cutoff near the fundamental leaves one clean zero crossing per cycle.
                p.vcfCutoff = cutoffKnobFor(expected * 1.2);
                p.vcfEgInt = 0.0f;
                p.vcfReso = 0.0f;
                p.egSustain = 1.0f;

                s.noteOn(key);
                s.render(12000);
                const auto x = s.render(48000);
                EXPECT_NEAR(centsBetween(orvelin::test::zeroCrossingFrequency(x, kRate), expected), 0.0, 0.7);
            }
}

TEST(BrassEngine, TriggerSelectKeepsTheFirstKeysSilentUntilTheSilenceNote)
{
    Section s;
    s.params.trigSelect = true;
    s.params.silenceNote = 4;
    auto level = [&s] { return orvelin::test::rms(s.render(2400).data(), 2400); };

    s.noteOn(60);
    s.noteOn(62);
    s.noteOn(64);
    EXPECT_EQ(s.activeVoices(), 0);
    EXPECT_EQ(level(), 0.0f);

    s.noteOn(65); // the fourth key sounds, alone
    EXPECT_EQ(s.activeVoices(), 1);
    EXPECT_EQ(s.engine->voice(0).key, 65);
    EXPECT_GT(level(), 0.01f);

    s.noteOff(60);
    s.noteOn(67); // back at four keys: sounds again
    EXPECT_EQ(s.engine->voice(1).key, 67);
    EXPECT_EQ(s.activeVoices(), 2);

    s.noteOff(62);
    s.noteOff(64);
    s.noteOn(69); // three keys down: silent
    EXPECT_EQ(s.activeVoices(), 2);
    for (int v = 0; v < BrassEngine::numVoices; ++v)
        EXPECT_NE(s.engine->voice(v).key, 69);

    // A key the split rejects is not this section's at all: not counted towards the silence note.
    Section low;
    low.params.split = 0;
    low.params.trigSelect = true;
    low.params.silenceNote = 2;
    low.noteOn(60);
    low.noteOn(59);
    EXPECT_EQ(low.activeVoices(), 0);
    low.noteOn(57);
    EXPECT_EQ(low.activeVoices(), 1);
    EXPECT_EQ(low.engine->voice(0).key, 57);
}

// The cutoff knob spans 25 Hz to 12.5 kHz: measured on the spectrum of a held 8' saw.
TEST(BrassEngine, CutoffKnobEndsSitAt25HzAnd12500Hz)
{
    constexpr int n = 32768;
    const double f0 = 440.0 * std::exp2((45 - 69) / 12.0); // 110 Hz
    const double binHz = kRate / n;
    auto spectrumAt = [&](float knob)
    {
        Section s;
        auto& p = s.params;
        p.scale16 = false;
        p.scale8 = true;
        p.vcfCutoff = knob;
        p.vcfReso = 0.0f;
        p.vcfEgInt = 0.0f;
        p.atVcfCutoff = 0.0f;
        p.egSustain = 1.0f;
        s.noteOn(45);
        s.render(9600);
        return orvelin::test::windowedPowerSpectrum(s.render(n));
    };
    const auto open = spectrumAt(10.0f);
    const auto closed = spectrumAt(0.0f);
    // A saw's partials fall as 1/n: scaled by n, the open filter's low partials lie level.
    auto scaledDb = [&](int h) { return 20.0 * std::log10(h * partialAmplitude(open, h * f0, binHz)); };
    double reference = 0.0;
    const int low[] = {2, 3, 5, 8, 13};
    for (int h : low)
        reference += scaledDb(h) / 5.0;
    for (int h : low)
        EXPECT_NEAR(scaledDb(h), reference, 1.0) << h;

    // Fully open: the partials near 10 kHz fall as a four-pole low-pass at 12.5 kHz lets them.
    double sum = 0.0;
    int count = 0;
    for (int h = 82; h <= 100; ++h) // 9 to 11 kHz
    {
        sum += std::log2(fourPoleCutoff(h * f0, std::pow(10.0, (scaledDb(h) - reference) / 20.0)));
        ++count;
    }
    EXPECT_NEAR(std::exp2(sum / count), 12500.0, 12500.0 * 0.2);

    // Fully closed: the fundamental alone tells the cutoff, against the open filter.
    const double closedCutoff =
        fourPoleCutoff(f0, partialAmplitude(closed, f0, binHz) / partialAmplitude(open, f0, binHz));
    EXPECT_NEAR(closedCutoff, 25.0, 25.0 * 0.2);
}

// At circuit age 0 the calibration rows vanish: every voice plays the note alike (only the
// sub-cent wander differs); at age 3 they stray four times the table's values.
TEST(BrassEngine, AgeZeroMakesEveryVoiceAlike)
{
    auto renderEachVoice = [](int age, int key, std::vector<double>& pitches, std::vector<float>& levels,
                              std::vector<float>& cutoffs, std::set<std::pair<float, float>>& pans)
    {
        Section s;
        s.params.circuitAge = age;
        s.params.scale16 = false;
        s.params.scale8 = true;
        s.params.vcfEgInt = 2.0f;
        s.params.vcfCutoff = 3.0f;
        for (int i = 0; i < BrassEngine::numVoices; ++i)
            s.noteOn(key);
        // Each voice's own output, the section rendering them all.
        std::vector<std::vector<float>> out(BrassEngine::numVoices, std::vector<float>(24000));
        for (size_t i = 0; i < 24000; ++i)
        {
            s.step();
            for (size_t v = 0; v < out.size(); ++v)
                out[v][i] = s.engine->voice(static_cast<int>(v)).output;
        }
        for (size_t v = 0; v < out.size(); ++v)
        {
            const auto voice = s.engine->voice(static_cast<int>(v));
            pitches.push_back(
                orvelin::test::zeroCrossingFrequency(std::vector<float>(out[v].begin() + 9600, out[v].end()), kRate));
            levels.push_back(voice.level);
            cutoffs.push_back(voice.cutoffHz);
            pans.insert({voice.gainLeft, voice.gainRight});
        }
    };

    for (int key : {48, 60})
    {
        SCOPED_TRACE(key);
        std::vector<double> pitches;
        std::vector<float> levels, cutoffs;
        std::set<std::pair<float, float>> pans;
        renderEachVoice(0, key, pitches, levels, cutoffs, pans);
        const auto [lo, hi] = std::minmax_element(pitches.begin(), pitches.end());
        EXPECT_LT(centsBetween(*hi, *lo), 0.8);
        EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [&](float l) { return l == levels[0]; }));
        EXPECT_TRUE(std::all_of(cutoffs.begin(), cutoffs.end(), [&](float c) { return c == cutoffs[0]; }));
        // The low register is centred in every voice; above it each voice keeps its own place.
        if (key < 53)
            EXPECT_EQ(pans, (std::set<std::pair<float, float>> {{0.70710677f, 0.70710677f}}));
        else
            EXPECT_EQ(pans.size(), 8u);
    }

    std::vector<double> pitches;
    std::vector<float> levels, cutoffs;
    std::set<std::pair<float, float>> pans;
    renderEachVoice(3, 60, pitches, levels, cutoffs, pans);
    const auto [lo, hi] = std::minmax_element(pitches.begin(), pitches.end());
    EXPECT_GT(centsBetween(*hi, *lo), 10.0); // 4 x (1.6 + 1.8) cents between the outermost voices
    EXPECT_GT(std::set<float>(cutoffs.begin(), cutoffs.end()).size(), 4u);
}

//==============================================================================
TEST(BrassEngine, ANinthNoteStealsByScore)
{
    struct Case
    {
        const char* name;
        int releaseKey;  // released before the ninth note, -1 for none
        bool descending; // the eight keys from high to low (the lowest key is then the newest)
        int ninthKey;
        int expectedVoice;
    };
    const Case cases[] = {
        {"the oldest held voice, sparing the lowest key", -1, false, 80, 1},
        {"the oldest held voice when the lowest key is the newest", -1, true, 80, 0},
        {"a releasing voice before any held one", 58, false, 80, 5},
        {"a voice already playing the key", -1, false, 56, 4},
        {"the lowest key stays protected even against its own key", -1, false, 48, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Section s;
        for (int i = 0; i < 8; ++i)
            s.noteOn(c.descending ? 62 - 2 * i : 48 + 2 * i);
        s.render(48000); // all in their sustain
        if (c.releaseKey >= 0)
        {
            s.noteOff(c.releaseKey);
            s.render(2400);
        }
        ASSERT_EQ(s.activeVoices(), 8);

        s.noteOn(c.ninthKey);
        // The voice taken starts its attack again; every other one is past it.
        int taken = -1;
        for (int i = 0; i < BrassEngine::numVoices; ++i)
            if (s.engine->voice(i).stage == adsrShape::attackStage)
                taken = i;
        EXPECT_EQ(taken, c.expectedVoice);
        EXPECT_EQ(s.engine->voice(taken).key, c.ninthKey);
    }
}

// A stolen or retriggered voice continues from its last output and glides into the new note:
// no step at the take-over, and no steeper slope there than the new note has by itself.
TEST(BrassEngine, ATakenOverVoiceStartsWithoutAStep)
{
    struct Case
    {
        const char* name;
        bool multiTrigger;
        bool released;
    };
    const Case cases[] = {
        {"stealing a held voice", true, false},
        {"stealing a releasing voice", true, true},
        {"single trigger gliding a held voice", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Section s;
        s.params.multiTrigger = c.multiTrigger;
        s.params.scale8 = true;
        s.params.vcfCutoff = 7.0f;
        s.params.egAttack = 0.002f;
        for (int i = 0; i < 8; ++i)
            s.noteOn(36 + 3 * i);
        s.render(24000);
        if (c.released)
        {
            s.noteOff(36 + 3);
            s.render(480);
        }
        const int victim = s.engine->findBestVoiceToSteal(79);
        const float before = s.engine->voice(victim).output;
        ASSERT_GT(std::abs(before), 1.0e-4f);

        s.noteOn(79);
        std::vector<float> out(9600);
        for (auto& x : out)
        {
            s.step();
            x = s.engine->voice(victim).output;
        }
        EXPECT_NEAR(out[0], before, 1.0e-6f);

        float startSlope = 0.0f, steadySlope = 0.0f;
        for (size_t i = 1; i < out.size(); ++i)
            (i < 96 ? startSlope : steadySlope) =
                std::max(i < 96 ? startSlope : steadySlope, std::abs(out[i] - out[i - 1]));
        EXPECT_LE(startSlope, 1.1f * steadySlope);
    }
}

// A note that arrives in the middle of a block, on a voice that was idle at the block's start,
// sounds from its first sample as it would had it started the block.
TEST(BrassEngine, ANoteStartedMidBlockUsesTheCurrentSettingsAtOnce)
{
    auto play = [](int idleSamples)
    {
        Section s;
        s.params.vcfCutoff = 9.0f;
        s.params.vcfReso = 6.0f;
        s.render(idleSamples);
        s.noteOn(57);
        return s.render(300);
    };
    EXPECT_EQ(play(100), play(0));
}

// With single trigger a held key glides a sounding voice, but a voice already releasing must
// open again, or the new key would fade away while it is held.
TEST(BrassEngine, SingleTriggerReopensAReleasingVoice)
{
    Section s;
    s.params.multiTrigger = false;
    for (int i = 0; i < 8; ++i)
        s.noteOn(48 + 2 * i);
    s.render(48000);
    s.noteOff(58);
    s.render(2400);
    s.noteOn(80); // takes the releasing voice
    const auto& e = *s.engine;
    ASSERT_EQ(e.voice(5).key, 80);
    s.render(48000);
    EXPECT_TRUE(e.voice(5).stage == adsrShape::decayStage || e.voice(5).stage == adsrShape::sustainStage);
    EXPECT_GT(e.voice(5).level, 0.45f); // on its way to the sustain, not faded out

    // A held voice keeps its envelope running and only takes the new pitch.
    const auto stageBefore = e.voice(1).stage;
    const float levelBefore = e.voice(1).level;
    s.noteOn(82); // steals the oldest held voice
    ASSERT_EQ(e.voice(1).key, 82);
    EXPECT_EQ(e.voice(1).stage, stageBefore);
    EXPECT_EQ(e.voice(1).level, levelBefore);
    EXPECT_NE(stageBefore, adsrShape::attackStage);
}

//==============================================================================
TEST(BrassEngine, ASilencedSectionLetsItsNotesEnd)
{
    // With both footages off nothing sounds, cross modulation and filter FM or not; the
    // released notes still run out, so they never come back when a footage is switched on.
    Section s;
    s.params.crossMod = 8.0f;
    s.params.filterFm = 8.0f;
    s.noteOn(60);
    s.noteOn(64);
    s.render(4800);
    s.params.scale16 = s.params.scale8 = false;
    const auto silent = s.render(4800);
    EXPECT_EQ(orvelin::test::peak(silent.data(), 4800), 0.0f);
    s.noteOff(60);
    s.noteOff(64);
    s.params.output = false;
    s.render(96000);
    EXPECT_EQ(s.activeVoices(), 0);
}

TEST(BrassEngine, WildSettingsStayFiniteBoundedAndAllocationFree)
{
    Section s;
    uint32_t seed = 12345u;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    float worst = 0.0f;
    bool finite = true;
    orvelin::test::ScopedAllocationGuard guard;
    for (int round = 0; round < 40; ++round)
    {
        auto& p = s.params;
        p.scale16 = next() < 0.7f;
        p.scale8 = next() < 0.7f;
        p.vcfCutoff = 12.0f * next() - 1.0f;
        p.vcfReso = round % 7 == 3 ? nan : 12.0f * next();
        p.vcfEgInt = 10.0f * next();
        p.egAttack = round % 9 == 4 ? -1.0f : 0.3f * next();
        p.egDecay = round % 11 == 5 ? inf : next();
        p.egSustain = round % 5 == 2 ? nan : next();
        p.egRelease = 0.3f * next();
        p.multiTrigger = next() < 0.5f;
        p.crossMod = 11.0f * next();
        p.filterFm = 11.0f * next();
        p.atVcfCutoff = 10.0f * next();
        p.circuitAge = static_cast<int>(6.0f * next()) - 1;
        p.temperament = static_cast<int>(8.0f * next()) - 1;
        p.chorus = static_cast<int>(5.0f * next()) - 1;
        p.volume = 10.0f;
        for (int k = 0; k < 3; ++k)
        {
            const int key = static_cast<int>(140.0f * next()) - 6;
            s.engine->noteOn(key, round % 13 == 6 ? nan : next() * 1.5f, p, 1 + round % 16);
        }
        s.engine->handlePolyPressure(60, round % 4 == 0 ? nan : 2.0f * next());
        s.engine->handleChannelPressureForChannel(1 + round % 16, next());
        s.engine->handleMPEPitchBendForChannel(1 + round % 16, round % 6 == 1 ? inf : 96.0f * next() - 48.0f);
        for (int i = 0; i < 2400; ++i)
        {
            const float x = s.step();
            finite = finite && std::isfinite(x);
            worst = std::max(worst, std::abs(x));
        }
        s.engine->noteOff(static_cast<int>(128.0f * next()), p, -1);
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_TRUE(finite);
    EXPECT_LT(worst, 8.0f);
}

// The section's oscillators, envelopes, input stages, ladders and decimators run side by side
// across the voices; every voice must still come out as the same voice rendered alone (the
// kernel at width one) makes it. The reference sums voices rendered alone as the section does, through
// voices ending and starting inside the run, pitch moving every sample and settings that make
// the coefficients move. Each footage choice, a note pitched up so far that its oscillator leaves
// the lanes' range and returns, and the modulated section whose filters are swept every
// sub-sample; on every instruction set.
TEST(BrassEngine, LanesGiveEachVoiceWhatItGivesAloneBitForBit)
{
    struct Case
    {
        bool scale16, scale8;
        float highPitch; // the pitch factor of every other stretch of 32 runs
        float crossMod, filterFm;
        KernelSet set;
    };
    const Case cases[] = {
        {false, true, 1.0f, 0.0f, 0.0f, KernelSet::avx512},   {true, false, 1.0f, 0.0f, 0.0f, KernelSet::avx512},
        {true, true, 1.0f, 0.0f, 0.0f, KernelSet::avx512},    {true, true, 3.5f, 0.0f, 0.0f, KernelSet::avx512},
        {true, true, 1.0f, 0.0f, 0.0f, KernelSet::avx2},      {false, true, 3.5f, 0.0f, 0.0f, KernelSet::avx2},
        {true, true, 1.0f, 0.0f, 0.0f, KernelSet::baseline},  {false, true, 3.5f, 0.0f, 0.0f, KernelSet::baseline},
        {true, true, 1.0f, 4.0f, 4.0f, KernelSet::avx512},    {false, true, 3.5f, 4.0f, 4.0f, KernelSet::avx2},
        {true, false, 1.0f, 4.0f, 4.0f, KernelSet::baseline}, {true, true, 1.0f, 6.0f, 0.0f, KernelSet::avx2},
        {true, true, 1.0f, 0.0f, 6.0f, KernelSet::baseline},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.scale16 << k.scale8 << " " << k.highPitch << " cross mod " << k.crossMod
                                        << " filter FM " << k.filterFm << " set " << static_cast<int>(k.set));
        const VynTest::KernelSetScope scope(k.set);
        BrassParams params;
        params.scale16 = k.scale16;
        params.scale8 = k.scale8;
        params.crossMod = k.crossMod;
        params.filterFm = k.filterFm;
        params.vcfReso = 6.0f;
        params.vcfEgInt = 7.0f;
        params.egRelease = 0.004f; // short enough to end inside the run
        params.circuitAge = 3;
        params.chorus = 0;

        auto section = std::make_unique<BrassEngine>();
        section->setSampleRate(kRate);
        section->reset();
        // The same voices alone, each on its voice card; a note takes the first idle one, as the
        // section's does while one is idle.
        auto alone = std::make_unique<std::array<VynDSP::BrassVoice, BrassEngine::numVoices>>();
        for (int v = 0; v < BrassEngine::numVoices; ++v)
        {
            (*alone)[static_cast<size_t>(v)].calibrate(0, kVoiceCards[v]);
            (*alone)[static_cast<size_t>(v)].setSampleRate(kRate);
        }
        unsigned long long order = 0;
        auto noteOn = [&](int key)
        {
            section->noteOn(key, 0.8f, params, 1);
            for (auto& v : *alone)
                if (!v.isActive(0))
                {
                    v.startNote(0, key, 0.8f, params, ++order, 1);
                    return;
                }
        };
        auto noteOff = [&](int key)
        {
            section->noteOff(key, params, -1);
            for (auto& v : *alone)
                if (v.control(0).key == key)
                    v.releaseNote(0);
        };
        for (int key : {36, 43, 55, 60, 64, 67, 118})
            noteOn(key);

        constexpr int chunk = 16;
        float pitch[chunk], bend[chunk], volume[chunk], left[chunk], right[chunk];
        float each[BrassEngine::numVoices][chunk];
        int mismatches = 0;
        for (int c = 0; c < 900; ++c)
        {
            if (c == 200)
                for (int key : {36, 55, 64})
                    noteOff(key);
            if (c == 400)
                noteOn(50);
            if (c % 32 == 0)
            {
                params.vcfCutoff = 3.0f + 4.0f * static_cast<float>((c / 32) % 3);
                section->prepareBlock(params);
                for (auto& v : *alone)
                    v.prepareBlock(params);
            }
            const float base = (c / 32) % 2 == 1 ? k.highPitch : 1.0f;
            // Odd runs now and then put the later notes' filter updates out of step with the
            // chord's.
            const int n = c % 7 == 3 ? 11 : chunk;
            for (int i = 0; i < n; ++i)
            {
                pitch[i] = base + 0.001f * static_cast<float>(i);
                bend[i] = 0.25f;
                volume[i] = 6.0f + 0.01f * static_cast<float>(i);
            }
            section->processChunk(params, volume, pitch, bend, n, left, right);
            for (size_t v = 0; v < alone->size(); ++v)
                (*alone)[v].render(params, pitch, bend, n, {.voices = each[v]});

            // The voices summed in their order, panned, as the section sums them.
            for (int i = 0; i < n; ++i)
            {
                float l = 0.0f, r = 0.0f;
                for (size_t v = 0; v < alone->size(); ++v)
                {
                    l += each[v][i] * (*alone)[v].control(0).gainLeft;
                    r += each[v][i] * (*alone)[v].control(0).gainRight;
                }
                const float gain = (volume[i] / 10.0f) * 0.35f;
                if (l * gain != left[i] || r * gain != right[i])
                    ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
        for (int v = 0; v < BrassEngine::numVoices; ++v)
        {
            const auto& a = (*alone)[static_cast<size_t>(v)];
            EXPECT_EQ(section->voice(v).key, a.control(0).key) << v;
            EXPECT_EQ(section->voice(v).stage, a.stage(0)) << v;
            EXPECT_EQ(section->voice(v).level, a.level(0)) << v;
            EXPECT_EQ(section->voice(v).output, a.output(0)) << v;
        }
        EXPECT_TRUE(section->voice(0).active());
    }
}

//==============================================================================
// The plain section renders a run's oscillators ahead of its filters, in stretches between the
// samples that retune them: a run must give, bit for bit, what the same samples give one at a
// time. The pitch steps inside some runs (a retune mid-run), notes end and start, one note is
// pitched out of the lanes' range and back, and the runs' lengths vary.
TEST(BrassEngine, RunsGiveWhatSingleSamplesGiveBitForBit)
{
    struct Case
    {
        bool scale16, scale8;
        KernelSet set;
    };
    const Case cases[] = {
        {true, true, KernelSet::avx2}, {false, true, KernelSet::avx512}, {true, false, KernelSet::baseline}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.scale16 << k.scale8 << " set " << static_cast<int>(k.set));
        const VynTest::KernelSetScope scope(k.set);
        BrassParams params;
        params.scale16 = k.scale16;
        params.scale8 = k.scale8;
        params.vcfReso = 6.0f;
        params.vcfEgInt = 7.0f;
        params.egRelease = 0.004f; // short enough to end inside a run
        params.circuitAge = 3;

        std::unique_ptr<BrassEngine> engines[2] = {std::make_unique<BrassEngine>(), std::make_unique<BrassEngine>()};
        for (auto& e : engines)
        {
            e->setSampleRate(kRate);
            e->reset();
            for (int key : {36, 43, 55, 60, 64, 67, 118})
                e->noteOn(key, 0.8f, params, 1);
        }

        constexpr int most = 16;
        float pitch[most], bend[most], volume[most], left[2][most], right[2][most];
        int mismatches = 0;
        for (int c = 0; c < 600; ++c)
        {
            for (auto& e : engines)
            {
                if (c == 150)
                    for (int key : {36, 55})
                        e->noteOff(key, params, -1);
                if (c == 300)
                    e->noteOn(50, 0.7f, params, 1);
                if (c % 40 == 0)
                    e->prepareBlock(params);
            }
            // Every other stretch of 50 runs glides far up, the high note out of the lanes' range.
            const float base = (c / 50) % 2 == 1 ? 3.5f : 1.0f;
            const int n = c % 5 == 2 ? 7 : (c % 5 == 4 ? 1 : most);
            for (int i = 0; i < n; ++i)
            {
                // A step inside some runs: the stretches on either side of the retune are long.
                pitch[i] = base + (c % 3 == 1 && i >= n / 3 ? 0.01f : 0.0f);
                bend[i] = c % 9 == 4 && i >= n / 2 ? 0.5f : 0.0f;
                volume[i] = 6.0f;
            }
            engines[0]->processChunk(params, volume, pitch, bend, n, left[0], right[0]);
            for (int i = 0; i < n; ++i)
                engines[1]->processChunk(params, volume + i, pitch + i, bend + i, 1, left[1] + i, right[1] + i);
            for (int i = 0; i < n; ++i)
                if (left[0][i] != left[1][i] || right[0][i] != right[1][i])
                    ++mismatches;
        }
        EXPECT_EQ(mismatches, 0);
        for (int v = 0; v < BrassEngine::numVoices; ++v)
        {
            EXPECT_EQ(engines[0]->voice(v).stage, engines[1]->voice(v).stage) << v;
            EXPECT_EQ(engines[0]->voice(v).output, engines[1]->voice(v).output) << v;
        }
        EXPECT_TRUE(engines[0]->voice(0).active());
    }
}

//==============================================================================
// Cross modulation bends one footage's pitch by the other's wave, so the bent oscillator's
// fundamental leaves its place: with both footages the 8' bends the 16'; with the 8' alone the
// 16' bends the 8'; with the 16' alone the 8' bends the 16'. An 8' that is heard but not bent
// keeps its fundamental (less the 16' second harmonic that shared its place, -3.5 dB).
TEST(BrassEngine, CrossModulationBendsTheRightFootage)
{
    struct Case
    {
        const char* name;
        bool scale16, scale8;
        bool sixteenBent; // else the 8' is bent
    };
    const Case cases[] = {
        {"both footages: the 8' bends the 16'", true, true, true},
        {"8' alone: the 16' bends the 8'", false, true, false},
        {"16' alone: the 8' bends the 16'", true, false, true},
    };
    constexpr int n = 32768;
    const double f8 = orvelin::test::midiNoteHz(57); // 220 Hz, the 16' an octave below
    const double binHz = kRate / n;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The two fundamentals' levels in dB, 16' then 8'.
        auto fundamentals = [&](float crossMod)
        {
            Section s;
            auto& p = s.params;
            p.scale16 = c.scale16;
            p.scale8 = c.scale8;
            p.crossMod = crossMod;
            p.vcfCutoff = 10.0f;
            p.vcfReso = 0.0f;
            p.vcfEgInt = 0.0f;
            p.egSustain = 1.0f;
            s.noteOn(57);
            s.render(9600);
            const auto power = orvelin::test::windowedPowerSpectrum(s.render(n));
            return std::pair {20.0 * std::log10(partialAmplitude(power, 0.5 * f8, binHz)),
                              20.0 * std::log10(partialAmplitude(power, f8, binHz))};
        };
        const auto [plain16, plain8] = fundamentals(0.0f);
        const auto [bent16, bent8] = fundamentals(5.0f);
        EXPECT_LT(c.sixteenBent ? bent16 - plain16 : bent8 - plain8, -12.0);
        if (c.scale8 && c.sixteenBent)
        {
            EXPECT_GT(bent8 - plain8, -4.5);
        }
    }
}

// Filter FM sweeps the cutoff with the 8' wave, 3.5 octaves either way at full depth. At a note
// far below the cutoff the filter follows the sweep; the upper partials come from the 8' edge,
// where the saw falls to its lowest value, so they pass the filter swept down by the whole depth:
// 0.35 octave per step of the knob.
TEST(BrassEngine, FilterFmSweepsTheCutoffByItsDepth)
{
    constexpr int n = 65536;
    const double f0 = orvelin::test::midiNoteHz(12); // 16.4 Hz, 8' alone
    const double binHz = kRate / n;
    const double cutoff = 800.0;
    auto spectrum = [&](double cutoffHz, float filterFm)
    {
        Section s;
        auto& p = s.params;
        p.scale16 = false;
        p.scale8 = true;
        p.filterFm = filterFm;
        p.vcfCutoff = cutoffKnobFor(cutoffHz);
        p.vcfReso = 0.0f;
        p.vcfEgInt = 0.0f;
        p.egSustain = 1.0f;
        s.noteOn(12);
        s.render(9600);
        return orvelin::test::windowedPowerSpectrum(s.render(n));
    };
    const auto open = spectrum(12500.0, 0.0f);
    const double still = cutoffOctavesFromPartials(spectrum(cutoff, 0.0f), open, f0, binHz, cutoff);
    EXPECT_NEAR(still, std::log2(cutoff), 0.2);
    // Deeper, the edge's cutoff falls near the note's lowest partials, which the ramp's own sweep
    // colours as well.
    for (float depth : {2.5f, 5.0f, 7.5f})
    {
        SCOPED_TRACE(depth);
        const double octaves = -0.35 * depth;
        const double swept =
            cutoffOctavesFromPartials(spectrum(cutoff, depth), open, f0, binHz, cutoff * std::exp2(octaves));
        EXPECT_NEAR(swept - still, octaves, 0.15);
    }
}

// Key pressure opens the filter by up to 3.5 octaves at full amount (0.35 octave per step of the
// amount at full pressure).
TEST(BrassEngine, PressureRaisesTheCutoffByItsAmount)
{
    struct Case
    {
        float amount, pressure;
        double octaves;
    };
    const Case cases[] = {{10.0f, 0.5f, 1.75}, {10.0f, 1.0f, 3.5}, {5.0f, 1.0f, 1.75}, {0.0f, 1.0f, 0.0}};
    constexpr int n = 32768;
    const double f0 = orvelin::test::midiNoteHz(33); // 55 Hz, 8' alone
    const double binHz = kRate / n;
    const double baseCutoff = 150.0;
    auto spectrum = [&](double cutoffHz, float amount, float pressure)
    {
        Section s;
        auto& p = s.params;
        p.scale16 = false;
        p.scale8 = true;
        p.vcfCutoff = cutoffKnobFor(cutoffHz);
        p.vcfReso = 0.0f;
        p.vcfEgInt = 0.0f;
        p.egSustain = 1.0f;
        p.atVcfCutoff = amount;
        s.noteOn(33);
        s.engine->handlePolyPressure(33, pressure);
        s.render(9600);
        return orvelin::test::windowedPowerSpectrum(s.render(n));
    };
    const auto open = spectrum(12500.0, 0.0f, 0.0f);
    const double unpressed = cutoffOctavesFromPartials(spectrum(baseCutoff, 10.0f, 0.0f), open, f0, binHz, baseCutoff);
    EXPECT_NEAR(unpressed, std::log2(baseCutoff), 0.2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << " pressure " << c.pressure);
        const double pressed = cutoffOctavesFromPartials(spectrum(baseCutoff, c.amount, c.pressure), open, f0, binHz,
                                                         baseCutoff * std::exp2(c.octaves));
        EXPECT_NEAR(pressed - unpressed, c.octaves, 0.15);
    }
}
