#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/strings/StringsEngine.h"

#include "KernelSetScope.h"
#include "Spectrum.h"
#include "StringVoiceReference.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace adsrShape = VynDSP::adsrShape;
using VynDSP::StringsEngine;
using VynDSP::StringsParams;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// One stereo sample of the section: a run of one.
void processOne(StringsEngine& engine, const StringsParams& params, float pitch, float bend, float& l, float& r)
{
    engine.processChunk(params, &params.volume, &pitch, &bend, 1, &l, &r);
}

struct Stereo
{
    std::vector<float> left, right;
};

// Drives the engine as the block loop does: prepareBlock once per block, process per sample
// with outputs that start each sample at 0.
struct EngineRig
{
    StringsEngine engine;
    StringsParams params;

    explicit EngineRig(double rate = kRate)
    {
        engine.setSampleRate(rate);
        engine.reset();
        engine.allNotesOff();
        params.attack = 0.0f;
        params.sustain = 10.0f;
        params.circuitAge = 0;
    }

    Stereo render(int samples)
    {
        Stereo out {std::vector<float>(size_t(samples)), std::vector<float>(size_t(samples))};
        for (int i = 0; i < samples; ++i)
        {
            if (i % kBlock == 0)
                engine.prepareBlock(params);
            float l = 0.0f, r = 0.0f;
            processOne(engine, params, 1.0f, 0.0f, l, r);
            out.left[size_t(i)] = l;
            out.right[size_t(i)] = r;
        }
        return out;
    }

    std::vector<int> voiceKeys() const
    {
        std::vector<int> keys;
        for (int v = 0; v < StringsEngine::numVoices; ++v)
            keys.push_back(engine.voice(v).active() ? engine.voice(v).key : -1);
        return keys;
    }
};

double partialPower(const std::vector<double>& spectrum, size_t fftSize, double rate, double hz)
{
    const auto centre = static_cast<long>(std::lround(hz * double(fftSize) / rate));
    double sum = 0.0;
    for (long b = centre - 5; b <= centre + 5; ++b)
        if (b >= 0 && b < long(spectrum.size()))
            sum += spectrum[size_t(b)];
    return sum;
}
} // namespace

//==============================================================================
// Sixteen held notes fill the voices in order; the next note takes the first released voice,
// else voice 0; an idle voice always comes first.
TEST(StringsEngine, NoteOnTakesAnIdleVoiceThenAReleasedOneThenVoiceZero)
{
    EngineRig rig;
    for (int k = 0; k < 16; ++k)
        rig.engine.noteOn(40 + k, 0.8f, rig.params, 1);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(rig.voiceKeys()[size_t(v)], 40 + v);

    rig.engine.noteOn(80, 0.8f, rig.params, 1); // the seventeenth held note
    auto keys = rig.voiceKeys();
    EXPECT_EQ(keys[0], 80);
    EXPECT_EQ(keys[1], 41);
    EXPECT_EQ(keys[15], 55);
    EXPECT_TRUE(rig.engine.voice(0).noteHeld);

    // A release that ended leaves its voice idle, and an idle voice comes before released ones.
    rig.params.release = 0.0f;
    rig.engine.noteOff(52, rig.params, -1);
    for (int block = 0; block < 100 && rig.engine.voice(12).active(); ++block)
        rig.render(kBlock);
    ASSERT_FALSE(rig.engine.voice(12).active());
    rig.params.release = 10.0f;
    rig.engine.noteOff(47, rig.params, -1);
    rig.engine.noteOff(50, rig.params, -1);
    rig.render(kBlock);
    rig.engine.noteOn(81, 0.8f, rig.params, 1);
    EXPECT_EQ(rig.voiceKeys()[12], 81);

    rig.engine.noteOn(82, 0.8f, rig.params, 1);
    EXPECT_EQ(rig.voiceKeys()[7], 82);
    EXPECT_EQ(rig.voiceKeys()[10], 50); // still releasing
}

TEST(StringsEngine, SplitPlaysOneHalfOfTheKeyboard)
{
    struct Case
    {
        int split, key;
        bool plays;
    };
    const Case cases[] = {
        {0, 59, true}, {0, 60, false}, {1, 20, true}, {1, 100, true}, {2, 59, false}, {2, 60, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "split " << c.split << " key " << c.key);
        EngineRig rig;
        rig.params.split = c.split;
        rig.engine.noteOn(c.key, 1.0f, rig.params, 1);
        EXPECT_EQ(rig.voiceKeys()[0] == c.key, c.plays);
    }
}

TEST(StringsEngine, ReleasePressureAndBendFindTheirVoicesByKeyAndChannel)
{
    EngineRig rig;
    auto& e = rig.engine;
    e.noteOn(60, 1.0f, rig.params, 3);
    e.noteOn(60, 1.0f, rig.params, 4);
    e.noteOn(64, 1.0f, rig.params, 3);

    e.handlePolyPressure(60, 2.0f); // clamped to 1
    EXPECT_EQ(e.voice(0).pressure, 1.0f);
    EXPECT_EQ(e.voice(1).pressure, 1.0f);
    EXPECT_EQ(e.voice(2).pressure, 0.0f);

    e.handleChannelPressureForChannel(3, 0.5f);
    e.handleMPEPitchBendForChannel(4, -2.0f);
    EXPECT_EQ(e.voice(0).pressure, 0.5f);
    EXPECT_EQ(e.voice(1).pressure, 1.0f);
    EXPECT_EQ(e.voice(2).pressure, 0.5f);
    EXPECT_EQ(e.voice(1).mpeBendSemitones, -2.0f);
    EXPECT_EQ(e.voice(0).mpeBendSemitones, 0.0f);

    e.noteOff(60, rig.params, 4);
    EXPECT_TRUE(e.voice(0).noteHeld);
    EXPECT_EQ(e.voice(1).stage, adsrShape::releaseStage);
    e.noteOff(60, rig.params, -1);
    EXPECT_EQ(e.voice(0).stage, adsrShape::releaseStage);
    EXPECT_TRUE(e.voice(2).noteHeld);

    e.handleChannelPressure(std::numeric_limits<float>::quiet_NaN());
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(e.voice(v).pressure, 0.0f);
    e.handleChannelPressure(0.25f);
    EXPECT_EQ(e.voice(3).pressure, 0.0f); // idle voices keep theirs
    EXPECT_EQ(e.voice(2).pressure, 0.25f);
}

//==============================================================================
TEST(StringsEngine, SilentWithoutVoicesAndWithOutputOrFootagesOff)
{
    EngineRig rig;
    float l = 7.0f, r = 7.0f;
    processOne(rig.engine, rig.params, 1.0f, 0.0f, l, r);
    EXPECT_EQ(l, 0.0f); // nothing active
    EXPECT_EQ(r, 0.0f);

    rig.engine.noteOn(60, 1.0f, rig.params, 1);
    const auto playing = rig.render(4800);
    EXPECT_GT(orvelin::test::rms(playing.left.data(), 4800), 0.01f);

    auto quiet = [&rig](auto change)
    {
        auto params = rig.params;
        change(params);
        float l = 7.0f, r = 7.0f;
        processOne(rig.engine, params, 1.0f, 0.0f, l, r);
        return l == 0.0f && r == 0.0f;
    };
    EXPECT_TRUE(quiet([](StringsParams& p) { p.output = false; }));
    EXPECT_TRUE(quiet([](StringsParams& p) { p.scale16 = p.scale8 = p.scale4 = false; }));

    rig.engine.allNotesOff();
    l = r = 7.0f;
    processOne(rig.engine, rig.params, 1.0f, 0.0f, l, r);
    EXPECT_EQ(l, 0.0f);
}

TEST(StringsEngine, TheEnsembleMakesTheSectionStereo)
{
    for (bool ensembleOff : {false, true})
    {
        SCOPED_TRACE(ensembleOff);
        EngineRig rig;
        rig.params.ensembleOff = ensembleOff;
        rig.engine.noteOn(57, 1.0f, rig.params, 1);
        rig.engine.noteOn(64, 1.0f, rig.params, 1);
        const auto out = rig.render(9600);
        double difference = 0.0;
        for (size_t i = 0; i < out.left.size(); ++i)
            difference += std::abs(out.left[i] - out.right[i]);
        EXPECT_EQ(difference > 1.0, !ensembleOff);
        EXPECT_GT(orvelin::test::rms(out.left.data(), 9600), 0.02f);
    }
}

//==============================================================================
namespace
{
// The tone control as two textbook one-pole shelves (corners 180 Hz and 3.5 kHz, the corner
// as the coefficient 1 - exp(-2 pi fc / rate) defines it), in dB at hz.
double shelvesDb(double lowDb, double highDb, double hz, double rate)
{
    auto lowPass = [&](double fc)
    {
        const double c = 1.0 - std::exp(-2.0 * M_PI * fc / rate);
        return c / (1.0 - (1.0 - c) * std::polar(1.0, -2.0 * M_PI * hz / rate));
    };
    const double gl = std::pow(10.0, lowDb / 20.0), gh = std::pow(10.0, highDb / 20.0);
    const auto l1 = lowPass(180.0), l2 = lowPass(3500.0);
    return 20.0 * std::log10(std::abs((gl * l1 + 1.0 - l1) * (l2 + gh * (1.0 - l2))));
}
} // namespace

// The tone control's ends, measured against the flat setting on the same note: the low band
// reaches +-12.5 dB far below its corner, and both bands follow one-pole shelves of that gain
// across the spectrum, each leaving the other end of it alone.
TEST(StringsEngine, ToneControlEndsShelveTheirBandByTwelveAndAHalfDecibels)
{
    constexpr size_t n = 1 << 17;
    auto spectrum = [&](float eqLow, float eqHigh)
    {
        EngineRig rig;
        rig.params.scale16 = rig.params.scale4 = false;
        rig.params.scale8 = true;
        rig.params.vibratoOff = true;
        rig.params.ensembleOff = true;
        rig.params.eqLow = eqLow;
        rig.params.eqHigh = eqHigh;
        rig.engine.noteOn(12, 1.0f, rig.params, 1); // 16.35 Hz: partials all through the band
        rig.render(int(0.3 * kRate));
        return orvelin::test::windowedPowerSpectrum(rig.render(int(n)).left);
    };
    auto partialDb = [](const std::vector<double>& a, const std::vector<double>& b, double hz)
    { return 10.0 * std::log10(partialPower(a, n, kRate, hz) / partialPower(b, n, kRate, hz)); };

    const auto flat = spectrum(0.0f, 0.0f);
    const double f0 = orvelin::test::midiNoteHz(12);
    const std::pair<float, float> ends[] = {{5.0f, 0.0f}, {-5.0f, 0.0f}, {0.0f, 5.0f}, {0.0f, -5.0f}};
    for (const auto& [low, high] : ends)
    {
        const auto shelved = spectrum(low, high);
        for (double probe : {f0, 180.0, 1000.0, 3500.0, 12000.0, 20000.0})
        {
            SCOPED_TRACE(testing::Message() << "low " << low << " high " << high << " at " << probe);
            const double partial = std::round(probe / f0) * f0;
            EXPECT_NEAR(partialDb(shelved, flat, partial), shelvesDb(2.5 * low, 2.5 * high, partial, kRate), 0.05);
        }
        if (low != 0.0f)
        {
            EXPECT_NEAR(partialDb(shelved, flat, f0), 2.5 * low, 0.6);
        }
    }
}

//==============================================================================
TEST(StringsEngine, ExtremeSettingsStayFiniteAndNothingAllocatesWhilePlaying)
{
    EngineRig rig;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> knob(0.0f, 10.0f), bipolar(-5.0f, 5.0f);
    std::uniform_int_distribution<int> key(0, 127), choice(0, 3);
    float l = 0.0f, r = 0.0f;
    float loudest = 0.0f;

    orvelin::test::ScopedAllocationGuard guard;
    for (int block = 0; block < 400; ++block)
    {
        auto& p = rig.params;
        p.scale16 = choice(random) != 0;
        p.scale8 = choice(random) != 0;
        p.scale4 = choice(random) != 0;
        p.attack = knob(random) * 0.1f;
        p.decay = knob(random);
        p.sustain = knob(random);
        p.release = knob(random) * 0.1f;
        p.eqHigh = bipolar(random);
        p.eqLow = bipolar(random);
        p.vibratoOff = choice(random) == 0;
        p.vibDelay = knob(random);
        p.vibSpeed = knob(random);
        p.vibInt = knob(random);
        p.ensembleOff = choice(random) == 0;
        p.kbdBalance = knob(random);
        p.volume = 10.0f;
        p.circuitAge = choice(random) + (block % 50 == 0 ? 7 : 0);
        p.atVibrato = knob(random);
        p.temperament = choice(random);
        if (block % 3 == 0)
            rig.engine.noteOn(key(random), 1.0f, p, choice(random) + 1);
        if (block % 5 == 0)
            rig.engine.noteOff(key(random), p, -1);
        rig.engine.handleChannelPressure(knob(random) * 0.1f);
        rig.engine.handleMPEPitchBendForChannel(choice(random) + 1, bipolar(random) * 9.6f);
        rig.engine.prepareBlock(p);
        for (int i = 0; i < 64; ++i)
        {
            processOne(rig.engine, p, 1.0f, bipolar(random) * 0.4f, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << block;
            loudest = std::max({loudest, std::abs(l), std::abs(r)});
        }
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_LT(loudest, 8.0f);
}

//==============================================================================
// A run through processChunk gives what the same samples give one by one, bit for bit: with
// the vibrato, pressure and per-sample pitch and volume moving, with voices ending inside a
// run (short release) and with stretches where every voice has ended, and with a run longer
// than the chunk limit.
TEST(StringsEngine, ChunkedRunsMatchSampleBySample)
{
    // The voices' lanes four to a register (baseline), eight (AVX2) and sixteen (AVX-512).
    struct Case
    {
        bool vibrato; // the shared vibrato switch
        float vibInt;
        bool pitchMoves;     // the pitch inputs change inside every run, not only between runs
        int period;          // blocks from one chord to the next
        float kbdBalance;    // off at 5; below it low keys go through a low-pass, above it a high-pass
        bool scale8;         // off leaves a gap between the 16' and the 4' in every voice's lanes
        bool pressed = true; // false: no key pressure, so held pitches stay put through every run
    };
    for (const auto set : {VynDSP::KernelSet::baseline, VynDSP::KernelSet::avx2, VynDSP::KernelSet::avx512})
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        SCOPED_TRACE(static_cast<int>(set));
        const VynTest::KernelSetScope useSet(set);
        // With the pitch held through a run and no vibrato moving, the voices keep their first
        // sample's frequency through the run, except a pressed key with its pressure vibrato.
        for (const Case& k :
             {Case {true, 6.0f, true, 600, 5.0f, true}, Case {false, 6.0f, false, 1200, 2.0f, true},
              Case {true, 0.0f, false, 1200, 8.0f, true}, Case {true, 6.0f, false, 1200, 5.0f, true},
              Case {false, 6.0f, false, 1200, 5.0f, false}, Case {false, 6.0f, false, 1200, 2.0f, true, false},
              Case {true, 0.0f, false, 600, 8.0f, false, false}})
        {
            SCOPED_TRACE(testing::Message() << k.vibrato << " " << k.vibInt << " " << k.pitchMoves << " "
                                            << k.kbdBalance << " " << k.scale8 << " " << k.pressed);
            EngineRig chunked, single;
            for (auto* rig : {&chunked, &single})
            {
                rig->params.scale4 = true;
                rig->params.scale8 = k.scale8;
                rig->params.vibratoOff = !k.vibrato;
                rig->params.vibDelay = 0.0f;
                rig->params.vibInt = k.vibInt;
                rig->params.atVibrato = 5.0f;
                rig->params.decay = 0.0f;
                rig->params.sustain = 6.0f;
                rig->params.release = 0.0f; // about 0.2 s to the end
                rig->params.circuitAge = 2;
                rig->params.kbdBalance = k.kbdBalance;
            }

            constexpr int runs[] = {16, 1, 7, 16, StringsEngine::maxChunk + 37, 3};
            std::vector<float> pitch, bend, volume, left, right;
            int mismatches = 0, sounding = 0, silentRuns = 0;
            for (int block = 0; block < 2 * k.period; ++block)
            {
                const int at = block % k.period, chord = block / k.period;
                for (auto* rig : {&chunked, &single})
                {
                    if (at == 0)
                    {
                        for (int n = 0; n < 6; ++n)
                            rig->engine.noteOn(40 + 5 * n + chord, 0.9f - 0.1f * float(n), rig->params, 1);
                        // Its 4' goes past a quarter cycle per sample while the pitch is raised.
                        rig->engine.noteOn(108, 0.5f, rig->params, 1);
                    }
                    if (at == k.period / 4)
                    {
                        for (int n = 0; n < 6; ++n)
                            rig->engine.noteOff(40 + 5 * n + chord, rig->params, -1);
                        rig->engine.noteOff(108, rig->params, -1);
                    }
                    if (at == 2 && k.pressed)
                        rig->engine.handleChannelPressure(0.6f);
                    if (at == k.period / 8 && k.pressed)
                    {
                        rig->engine.handleChannelPressure(0.0f);
                        rig->engine.handlePolyPressure(45 + chord, 0.5f);
                    }
                    rig->engine.prepareBlock(rig->params);
                }

                const int count = runs[block % std::size(runs)];
                pitch.resize(size_t(count));
                bend.resize(size_t(count));
                volume.resize(size_t(count));
                left.assign(size_t(count), 1.0f);
                right.assign(size_t(count), 1.0f);
                for (int i = 0; i < count; ++i)
                {
                    const int step = k.pitchMoves ? i : 0;
                    pitch[size_t(i)] = (block % 3 == 1 ? 1.8f : 1.0f) + 0.001f * float((block + step) % 5);
                    bend[size_t(i)] = 0.3f * std::sin(0.1f * float(block * 7 + step));
                    volume[size_t(i)] = 5.0f + 0.02f * float(i);
                }
                chunked.engine.processChunk(chunked.params, volume.data(), pitch.data(), bend.data(), count,
                                            left.data(), right.data());

                bool anyHeard = false;
                for (int i = 0; i < count; ++i)
                {
                    single.params.volume = volume[size_t(i)];
                    float l = 0.0f, r = 0.0f;
                    processOne(single.engine, single.params, pitch[size_t(i)], bend[size_t(i)], l, r);
                    if (l != left[size_t(i)] || r != right[size_t(i)])
                        ++mismatches;
                    anyHeard = anyHeard || l != 0.0f;
                }
                sounding += anyHeard ? 1 : 0;
                silentRuns += anyHeard ? 0 : 1;
            }
            EXPECT_EQ(mismatches, 0);
            // Both kinds of run were met: the comparison covered notes ending and the silence after.
            EXPECT_GT(sounding, 20);
            EXPECT_GT(silentRuns, 20);
            EXPECT_EQ(chunked.voiceKeys(), single.voiceKeys());
            for (int v = 0; v < StringsEngine::numVoices; ++v)
                EXPECT_EQ(chunked.engine.voice(v).level, single.engine.voice(v).level) << v;
        }
    }
}

// Every voice the lanes render steps exactly as the same voice rendered on its own, one sample
// at a time over plain floats (StringVoiceReference): its envelope ends bit for bit where it ends alone, on each
// instruction set. The chord holds pressed keys, low keys through the low-pass balance filter and a key whose 4' the
// lanes cannot take while the pitch is raised.
TEST(StringsEngine, EachVoiceInTheLanesStepsAsItsVoiceAlone)
{
    for (const auto set : {VynDSP::KernelSet::baseline, VynDSP::KernelSet::avx2, VynDSP::KernelSet::avx512})
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        SCOPED_TRACE(static_cast<int>(set));
        const VynTest::KernelSetScope useSet(set);
        EngineRig lanes;
        auto& params = lanes.params;
        params.vibratoOff = true; // the shared vibrato is the section's, not a voice's
        params.atVibrato = 5.0f;
        params.kbdBalance = 2.0f;
        params.circuitAge = 2;
        params.sustain = 6.0f;
        params.release = 0.0f;

        // Each note alone in a voice of its own, placed as the section places it (the n-th note
        // of an idle section in voice n).
        std::array<VynTest::StringVoiceReference, StringsEngine::numVoices> alone;
        auto keyOf = [](int n) { return n < 15 ? 30 + 5 * n : 108; };
        for (int n = 0; n < StringsEngine::numVoices; ++n)
        {
            const float velocity = n < 15 ? 0.9f - 0.05f * float(n) : 0.5f;
            const int channel = n < 15 ? 1 + n % 2 : 1;
            lanes.engine.noteOn(keyOf(n), velocity, params, channel);
            auto& voice = alone[size_t(n)];
            voice.voiceIndex = n;
            voice.setSampleRate(kRate);
            voice.reset();
            voice.noteOn(keyOf(n), velocity, params, channel);
            voice.setPressure(channel == 2 ? 0.7f : 0.0f);
            voice.prepareBlock(params);
        }
        lanes.engine.handleChannelPressureForChannel(2, 0.7f);
        lanes.engine.prepareBlock(params);

        constexpr int runs[] = {64, 1, 13, 64, 5, 64, 64, 30};
        for (int r = 0; r < 400; ++r)
        {
            if (r == 10)
                for (int n = 0; n < 16; n += 2)
                {
                    lanes.engine.noteOff(keyOf(n), params, -1);
                    alone[size_t(n)].noteHeld = false;
                    alone[size_t(n)].envelope.startRelease(0);
                }
            const int count = runs[r % std::size(runs)];
            const float pitchValue = r % 4 == 1 ? 1.8f : 1.0f;
            const std::vector<float> pitch(size_t(count), pitchValue), bend(size_t(count), 0.1f);
            const std::vector<float> volume(size_t(count), 5.0f);
            std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
            lanes.engine.processChunk(params, volume.data(), pitch.data(), bend.data(), count, left.data(),
                                      right.data());
            for (auto& voice : alone)
                for (int i = 0; i < count; ++i)
                    voice.process(params, pitchValue, 0.1f, 0.0);
            if (r % 20 == 0 || r == 399)
                for (int v = 0; v < StringsEngine::numVoices; ++v)
                {
                    SCOPED_TRACE(testing::Message() << "run " << r << " voice " << v);
                    ASSERT_EQ(lanes.engine.voice(v).stage, static_cast<uint32_t>(alone[size_t(v)].envelope.stage[0]));
                    ASSERT_EQ(lanes.engine.voice(v).level, alone[size_t(v)].envelope.level[0]);
                }
        }
        // Some voices ended and some still sound, so both were compared.
        EXPECT_FALSE(lanes.engine.voice(0).active());
        EXPECT_TRUE(lanes.engine.voice(1).active());
    }
}

// What the section plays is each voice's own sound, added up: every voice's oscillators run on
// from where they stood when it last sounded (a silent voice's stand still), envelopes and
// balance follow knobs moved under held notes, a saw past the lanes' range (the 4' of the top
// key with the pitch raised) sounds as its own oscillator does, and each voice's pitch follows
// the delayed vibrato, its own pressure vibrato and note bend, and a bend moving every sample.
// Compared with the voices rendered one by one over plain floats (StringVoiceReference) through
// the same level, with the ensemble off and the tone
// control flat, on each instruction set.
TEST(StringsEngine, TheSectionSoundsAsItsVoicesAlone)
{
    struct Case
    {
        bool scale16, scale8, scale4;
        float pitch;
        bool pitchMoves = false; // vibrato after a delay, pressure on channel 2, bends
    };
    for (const auto set : {VynDSP::KernelSet::baseline, VynDSP::KernelSet::avx2, VynDSP::KernelSet::avx512})
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        const VynTest::KernelSetScope useSet(set);
        for (const Case& c :
             {Case {true, true, true, 1.8f}, Case {true, false, true, 1.0f}, Case {false, true, false, 1.0f},
              Case {true, true, true, 1.0f, true}, Case {false, true, true, 1.8f, true}})
        {
            SCOPED_TRACE(testing::Message() << "set " << static_cast<int>(set) << " footages " << c.scale16 << c.scale8
                                            << c.scale4 << " pitch " << c.pitch << " moving " << c.pitchMoves);
            EngineRig rig;
            auto& params = rig.params;
            params.scale16 = c.scale16;
            params.scale8 = c.scale8;
            params.scale4 = c.scale4;
            params.ensembleOff = true;
            params.eqLow = params.eqHigh = 0.0f;
            params.volume = 10.0f;
            params.vibratoOff = !c.pitchMoves;
            params.vibDelay = 1.0f; // 0.18 s, then a 0.35 s fade-in
            params.vibInt = 6.0f;
            params.atVibrato = 7.0f;
            params.circuitAge = 2;
            params.release = 0.0f;
            params.kbdBalance = 3.0f;

            // The section's shared vibrato wave, which each voice alone is handed.
            double vibratoPhase = 0.0;
            auto vibratoWave = [&]
            {
                if (params.vibratoOff)
                    return 0.0;
                vibratoPhase += (1.15 * double(params.vibSpeed) + 0.5) / kRate;
                vibratoPhase -= vibratoPhase >= 1.0 ? 1.0 : 0.0;
                return std::sin(6.283185307179586 * vibratoPhase);
            };

            std::array<VynTest::StringVoiceReference, StringsEngine::numVoices> alone;
            for (int v = 0; v < StringsEngine::numVoices; ++v)
            {
                alone[size_t(v)].voiceIndex = v;
                alone[size_t(v)].setSampleRate(kRate);
                alone[size_t(v)].reset();
            }
            auto play = [&](int key, float velocity)
            {
                const int channel = c.pitchMoves && key % 2 == 1 ? 2 : 1;
                rig.engine.noteOn(key, velocity, params, channel);
                for (int v = 0; v < StringsEngine::numVoices; ++v)
                    if (rig.engine.voice(v).key == key && rig.engine.voice(v).noteHeld)
                        alone[size_t(v)].noteOn(key, velocity, params, channel);
            };
            // Pressure and a note bend on channel 2's sounding notes.
            auto touch = [&](float pressure, float semitones)
            {
                rig.engine.handleChannelPressureForChannel(2, pressure);
                rig.engine.handleMPEPitchBendForChannel(2, semitones);
                for (auto& voice : alone)
                    if (voice.channel == 2 && voice.envelope.isActive(0))
                    {
                        voice.setPressure(pressure);
                        voice.setNoteBend(semitones);
                    }
            };
            auto release = [&](int key)
            {
                rig.engine.noteOff(key, params, -1);
                for (auto& voice : alone)
                    if (voice.key == key && voice.envelope.isActive(0))
                    {
                        voice.noteHeld = false;
                        voice.envelope.startRelease(0);
                    }
            };

            double worst = 0.0, loudest = 0.0;
            constexpr int blocks = 60;
            for (int block = 0; block < blocks; ++block)
            {
                // A chord over both halves of the voices, the top key among them; a few voices end
                // and, after a silence of their own, the lowest ones play again.
                if (block == 0)
                    for (int n = 0; n < 11; ++n)
                        play(n < 10 ? 36 + 4 * n : 108, 0.9f - 0.04f * float(n));
                if (block == 12)
                    for (int n : {0, 1, 5, 10})
                        release(n < 10 ? 36 + 4 * n : 108);
                if (block == 40)
                    for (int key : {50, 57, 101})
                        play(key, 0.7f);
                if (c.pitchMoves && (block == 3 || block == 30 || block == 45))
                    touch(block == 30 ? 0.0f : 0.8f, block == 3 ? 0.0f : 1.5f);
                // The knobs move under sounding notes: their envelopes and balance follow.
                if (block == 20)
                {
                    params.decay = 1.0f;
                    params.sustain = 3.0f;
                    params.release = 4.0f;
                    params.kbdBalance = 7.5f;
                }
                rig.engine.prepareBlock(params);
                for (auto& voice : alone)
                    voice.prepareBlock(params);
                std::vector<float> pitch(kBlock, c.pitch), bend(kBlock, 0.0f), volume(kBlock, params.volume);
                if (c.pitchMoves && block % 4 != 0)
                    for (int i = 0; i < kBlock; ++i)
                        bend[size_t(i)] = 0.4f * std::sin(0.002f * float(block * kBlock + i));
                std::vector<float> left(kBlock), right(kBlock);
                rig.engine.processChunk(params, volume.data(), pitch.data(), bend.data(), kBlock, left.data(),
                                        right.data());
                for (int i = 0; i < kBlock; ++i)
                {
                    const double vibrato = vibratoWave();
                    float sum = 0.0f;
                    for (auto& voice : alone)
                        sum += voice.process(params, c.pitch, bend[size_t(i)], vibrato);
                    // The section's level (0.16 at full volume); a flat tone control passes it on.
                    const double expected = double(sum) * 0.16;
                    worst = std::max(worst, std::abs(double(left[size_t(i)]) - expected));
                    loudest = std::max(loudest, std::abs(expected));
                    EXPECT_EQ(left[size_t(i)], right[size_t(i)]);
                }
            }
            EXPECT_GT(loudest, 0.05);
            EXPECT_LT(worst, 1e-5 * loudest);
        }
    }
}

//==============================================================================
// Key pressure sways a note's pitch at 5.2 Hz, by up to 4.5 cents per step of its amount at
// full pressure (45 cents at 10), and not at all without pressure: the pitch tracked period by
// period from the rising zero crossings of a lone 8' voice.
TEST(StringsEngine, PressureVibratoSwaysThePitchByItsAmountAtFivePointTwoHertz)
{
    struct Case
    {
        float pressure, amount;
        double peakCents;
    };
    const Case cases[] = {{1.0f, 10.0f, 45.0}, {0.5f, 10.0f, 22.5}, {1.0f, 3.0f, 13.5}, {0.0f, 10.0f, 0.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pressure " << c.pressure << " amount " << c.amount);
        EngineRig rig;
        auto& p = rig.params;
        p.scale16 = false;
        p.scale8 = true;
        p.scale4 = false;
        p.vibratoOff = true;
        p.ensembleOff = true;
        p.kbdBalance = 5.0f;
        p.atVibrato = c.amount;
        rig.engine.noteOn(69, 1.0f, p, 1);
        rig.engine.handlePolyPressure(69, c.pressure);
        rig.render(4800);
        const auto x = rig.render(96000).left;

        // One pitch per period, in cents from A4, at the period's middle.
        std::vector<double> times, cents;
        double previous = -1.0;
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
                if (previous >= 0.0)
                {
                    times.push_back(0.5 * (t + previous) / kRate);
                    cents.push_back(1200.0 * std::log2(kRate / (t - previous) / 440.0));
                }
                previous = t;
            }
        ASSERT_GT(cents.size(), 800u);
        const auto [lo, hi] = std::minmax_element(cents.begin(), cents.end());
        const double centre = 0.5 * (*hi + *lo);
        EXPECT_NEAR(centre, 0.0, 0.5);
        EXPECT_NEAR(0.5 * (*hi - *lo), c.peakCents, 0.03 * c.peakCents + 0.5);
        if (c.peakCents == 0.0)
            continue;
        // The rate from the sway's upward crossings of its centre.
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = 1; i < cents.size(); ++i)
            if (cents[i - 1] < centre && cents[i] >= centre)
            {
                last = times[i];
                first = first < 0.0 ? last : first;
                ++crossings;
            }
        ASSERT_GT(crossings, 5);
        EXPECT_NEAR((crossings - 1) / (last - first), 5.2, 0.05);
    }
}
