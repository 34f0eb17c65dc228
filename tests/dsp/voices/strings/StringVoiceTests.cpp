#include "dsp/voices/strings/StringsLanes.h"

#include "KernelSetScope.h"
#include "PolyBLEPOscillator.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using VynDSP::StringsLanes;
using VynDSP::StringsParams;
using VynTest::PolyBLEPOscillator;

namespace
{
constexpr double kVoiceRate = 48000.0;
constexpr double kPi = 3.141592653589793;

// One footage (8'), instant attack, full sustain, no vibrato, no per-voice deviation, the
// balance at its centre: a voice that is just its oscillator.
StringsParams plainParams()
{
    StringsParams p;
    p.scale16 = false;
    p.scale8 = true;
    p.scale4 = false;
    p.attack = 0.0f;
    p.decay = 0.0f;
    p.sustain = 10.0f;
    p.release = 0.0f;
    p.vibratoOff = true;
    p.kbdBalance = 5.0f;
    p.circuitAge = 0;
    p.atVibrato = 0.0f;
    return p;
}

// A voice heard before the section's level, tone control and ensemble: alone, or voice v of the
// section's lanes.
template <int N = 1> struct VoiceAlone
{
    StringsLanes<N> lanes;

    VoiceAlone() { lanes.setSampleRate(kVoiceRate); }
    void noteOn(int key, const StringsParams& params, int v = 0) { lanes.start(v, key, 1.0f, params, 1); }
};

// `samples` samples of the voices, the shared vibrato wave standing at `vibrato`.
template <int N>
std::vector<float> render(VoiceAlone<N>& voice, const StringsParams& params, int samples, double vibrato = 0.0)
{
    constexpr int run = StringsLanes<N>::maxChunk;
    float pitch[run], bend[run];
    double wave[run];
    std::fill(pitch, pitch + run, 1.0f);
    std::fill(bend, bend + run, 0.0f);
    std::fill(wave, wave + run, vibrato);
    std::vector<float> out(static_cast<size_t>(samples), 0.0f);
    for (int i = 0; i < samples; i += run)
        voice.lanes.render(params, pitch, bend, wave, std::min(run, samples - i), out.data() + i);
    return out;
}

// A voice that has played `key` for `settle` samples, then renders `samples` more.
std::vector<float> playAndRender(const StringsParams& params, int key, int settle, int samples)
{
    VoiceAlone<> voice;
    voice.noteOn(key, params);
    render(voice, params, settle);
    return render(voice, params, samples);
}

// Power of the partial nearest `hz` (the window's main lobe), from a windowed spectrum.
double partialPower(const std::vector<double>& spectrum, size_t fftSize, double hz)
{
    const auto centre = static_cast<long>(std::lround(hz * static_cast<double>(fftSize) / kVoiceRate));
    double sum = 0.0;
    for (long b = centre - 5; b <= centre + 5; ++b)
        if (b >= 0 && b < static_cast<long>(spectrum.size()))
            sum += spectrum[static_cast<size_t>(b)];
    return sum;
}

double powerDb(double ratio)
{
    return 10.0 * std::log10(ratio);
}
} // namespace

//==============================================================================
// Each footage on its own sits 1/0.85 above a bare sawtooth; two or three share the same mix,
// so the 16' partial (which no other footage reaches) drops to 1/(0.85 n).
TEST(StringVoice, FootagesMixToOneLevelWhateverTheirNumber)
{
    struct Case
    {
        bool scale16, scale8, scale4;
        double probeHz; // a partial only one footage has
        int footages;
    };
    const Case cases[] = {
        {false, true, false, 440.0, 1}, {false, false, true, 880.0, 1}, {true, false, false, 220.0, 1},
        {true, true, false, 220.0, 2},  {true, false, true, 220.0, 2},  {true, true, true, 220.0, 3},
    };

    constexpr size_t n = 16384;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale16 << c.scale8 << c.scale4);
        auto params = plainParams();
        params.scale16 = c.scale16;
        params.scale8 = c.scale8;
        params.scale4 = c.scale4;
        const auto voiceOut = playAndRender(params, 69, 4800, static_cast<int>(n));

        PolyBLEPOscillator bare;
        bare.sampleRate = kVoiceRate;
        bare.frequency = c.probeHz;
        bare.phaseIncrement = c.probeHz / kVoiceRate;
        bare.outputCoefficient = static_cast<float>(1.0 - std::exp(-2.0 * kPi * 36000.0 / kVoiceRate));
        std::vector<float> bareOut(n);
        for (auto& s : bareOut)
            s = bare.render(false, 0.0, nullptr, nullptr);

        const double ratio = partialPower(orvelin::test::windowedPowerSpectrum(voiceOut), n, c.probeHz) /
                             partialPower(orvelin::test::windowedPowerSpectrum(bareOut), n, c.probeHz);
        EXPECT_NEAR(powerDb(ratio), 20.0 * std::log10(1.0 / (0.85 * c.footages)), 0.05);
    }

    auto params = plainParams();
    params.scale8 = false;
    const auto silent = playAndRender(params, 69, 0, 2000);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float s) { return s == 0.0f; }));
}

//==============================================================================
// A constant vibrato wave of +1 shows the depth the delay and fade let through: 70 cents at
// full intensity, none before the delay, a straight 0.35 s fade-in after it.
TEST(StringVoice, DelayedVibratoStartsAfterItsDelayAndFadesIn)
{
    struct Case
    {
        float delayKnob;
        double atSeconds;
        double expectedCents, tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.1, 70.0, 1.0},    {0.05f, 0.1, 70.0, 1.0}, // at or below 0.05: full depth at once
        {10.0f, 0.5, 0.0, 1.0},    {10.0f, 1.77, 0.0, 1.0}, // 1.8 s of delay
        {10.0f, 1.975, 35.0, 3.0},                          // half way through the fade
        {10.0f, 2.3, 70.0, 1.0},   {5.0f, 0.875, 0.0, 1.0}, {5.0f, 0.9 + 0.35 / 2.0, 35.0, 3.0}, {5.0f, 1.4, 70.0, 1.0},
    };

    constexpr int window = 2048;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "delay " << c.delayKnob << " at " << c.atSeconds << " s");
        auto params = plainParams();
        params.vibratoOff = false;
        params.vibInt = 10.0f;
        params.vibDelay = c.delayKnob;
        VoiceAlone<> voice;
        voice.noteOn(69, params);
        const int start = static_cast<int>(c.atSeconds * kVoiceRate) - window / 2;
        render(voice, params, start, 1.0);
        const double hz = orvelin::test::zeroCrossingFrequency(render(voice, params, window, 1.0), kVoiceRate);
        EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), c.expectedCents, c.tolerance);
    }

    // Each note-on restarts the delay: the next note of the voice starts without vibrato.
    auto params = plainParams();
    params.vibratoOff = false;
    params.vibInt = 10.0f;
    params.vibDelay = 10.0f;
    VoiceAlone<> voice;
    voice.noteOn(69, params);
    render(voice, params, static_cast<int>(2.5 * kVoiceRate), 1.0);
    voice.lanes.releaseNote(0);
    render(voice, params, 4800, 1.0);
    ASSERT_FALSE(voice.lanes.isActive(0));
    voice.noteOn(69, params);
    render(voice, params, 4800, 1.0);
    const double hz = orvelin::test::zeroCrossingFrequency(render(voice, params, window, 1.0), kVoiceRate);
    EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 1.0);
}

//==============================================================================
namespace
{
enum class Balance
{
    flat,
    lowPass,
    highPass
};

// Magnitude of the voice's one-pole balance filter with corner fc at hz (the corner as the
// one-pole's coefficient 1 - exp(-2 pi fc / rate) defines it).
double onePoleMagnitude(Balance kind, double fc, double hz)
{
    const double c = 1.0 - std::exp(-2.0 * kPi * fc / kVoiceRate);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kVoiceRate);
    const std::complex<double> lowPass = c / (1.0 - (1.0 - c) * z1);
    return std::abs(kind == Balance::lowPass ? lowPass : 1.0 - lowPass);
}

struct BalanceFit
{
    double gainDb, cornerHz, worstResidualDb;
};

// Fits a gain and a corner of the given kind to the level differences (dB) measured at the
// partials: a search over corners on a fine logarithmic grid, the gain as the mean residual.
BalanceFit fitBalance(Balance kind, const std::vector<double>& hz, const std::vector<double>& db)
{
    BalanceFit best {0.0, 0.0, 1e9};
    double bestError = 1e300;
    const int steps = kind == Balance::flat ? 1 : 6000;
    for (int s = 0; s < steps; ++s)
    {
        const double fc = 10.0 * std::pow(2200.0, s / double(steps - (steps > 1 ? 1 : 0)));
        std::vector<double> residual(hz.size());
        double mean = 0.0;
        for (size_t i = 0; i < hz.size(); ++i)
        {
            const double model = kind == Balance::flat ? 0.0 : 20.0 * std::log10(onePoleMagnitude(kind, fc, hz[i]));
            residual[i] = db[i] - model;
            mean += residual[i] / double(hz.size());
        }
        double error = 0.0, worst = 0.0;
        for (double r : residual)
        {
            error += (r - mean) * (r - mean);
            worst = std::max(worst, std::abs(r - mean));
        }
        if (error < bestError)
        {
            bestError = error;
            best = {mean, fc, worst};
        }
    }
    return best;
}
} // namespace

// The balance filter measured against the same note at the knob's centre: the level change at
// every partial below 20 kHz, fitted with a gain and a one-pole corner.
TEST(StringVoice, KeyboardBalanceGainsAndCornersAtTheKnobEnds)
{
    struct Case
    {
        float knob;
        int key;
        double gainDb;
        Balance kind;
        double cornerHz;
    };
    const Case cases[] = {
        {4.96f, 84, 0.0, Balance::flat, 0.0}, // 4.95..5.05 leaves every key alone
        {5.04f, 36, 0.0, Balance::flat, 0.0},
        {0.0f, 36, 1.214, Balance::flat, 0.0},        // bass end: low keys lifted by 1.15
        {0.0f, 60, 1.214, Balance::lowPass, 8018.0},  // ... keys 51..60 slightly darkened
        {0.0f, 72, -10.8, Balance::lowPass, 3038.0},  // high keys cut 0.9 dB a semitone
        {0.0f, 108, -28.0, Balance::lowPass, 1200.0}, // cut and corner at their limits
        {10.0f, 30, -27.0, Balance::highPass, 500.0}, // treble end, mirrored
        {10.0f, 48, -10.8, Balance::highPass, 313.3},
        {10.0f, 60, 1.214, Balance::highPass, 153.3},
        {10.0f, 96, 1.214, Balance::flat, 0.0},
    };

    constexpr size_t n = 32768;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "knob " << c.knob << " key " << c.key);
        auto centre = plainParams();
        auto params = plainParams();
        params.kbdBalance = c.knob;
        const auto reference = orvelin::test::windowedPowerSpectrum(playAndRender(centre, c.key, 9600, n));
        const auto balanced = orvelin::test::windowedPowerSpectrum(playAndRender(params, c.key, 9600, n));

        const double f0 = orvelin::test::midiNoteHz(c.key);
        std::vector<double> hz, db;
        for (int h = 1; h * f0 < 20000.0 && h <= 60; ++h)
        {
            hz.push_back(h * f0);
            db.push_back(powerDb(partialPower(balanced, n, h * f0) / partialPower(reference, n, h * f0)));
        }
        const auto fit = fitBalance(c.kind, hz, db);
        EXPECT_NEAR(fit.gainDb, c.gainDb, 0.05);
        EXPECT_LT(fit.worstResidualDb, 0.05);
        if (c.kind != Balance::flat)
        {
            EXPECT_NEAR(fit.cornerHz / c.cornerHz, 1.0, 0.02);
        }
    }
}

//==============================================================================
TEST(StringVoice, CircuitAgeSpreadsTheVoicesOnlyWhenSet)
{
    for (int age : {0, 3})
    {
        SCOPED_TRACE(age);
        auto params = plainParams();
        params.circuitAge = age;
        std::vector<double> cents;
        std::vector<float> attacks; // the envelope's level part way through the attack
        for (int v : {0, 2, 15})
        {
            // The note in voice v of the section's lanes.
            VoiceAlone<VynDSP::stringSectionVoices> voice;
            voice.noteOn(69, params, v);
            render(voice, params, 120);
            attacks.push_back(voice.lanes.level(v));
            render(voice, params, 4800 - 120);
            cents.push_back(
                1200.0 *
                std::log2(orvelin::test::zeroCrossingFrequency(render(voice, params, 9600), kVoiceRate) / 440.0));
        }
        if (age == 0)
        {
            EXPECT_EQ(attacks[0], attacks[1]);
            EXPECT_EQ(attacks[0], attacks[2]);
            for (double c : cents)
            {
                EXPECT_NEAR(c, 0.0, 0.3);
            }
        }
        else
        {
            EXPECT_LT(attacks[0], attacks[2]); // +32 % against +8 % longer
            EXPECT_GT(attacks[1], attacks[2]); // -24 %
            EXPECT_NEAR(cents[0], -5.4, 0.3);  // 4 x -1.35 cents
            EXPECT_NEAR(cents[2], 5.4, 0.3);
        }
    }
}

// Footages switched off under a held note leave nothing of their last output in the mix: from
// then on the voice sounds exactly as one that only ever played the footages left on.
TEST(StringVoice, FootagesSwitchedOffLeaveNothingBehind)
{
    struct Case
    {
        bool before[3]; // 16', 8', 4'
        bool after[3];
    };
    for (const Case& c :
         {Case {{true, true, false}, {true, false, false}}, Case {{true, true, true}, {false, true, false}},
          Case {{false, true, true}, {false, false, true}}})
    {
        SCOPED_TRACE(testing::Message() << "after " << c.after[0] << c.after[1] << c.after[2]);
        auto first = plainParams();
        first.scale16 = c.before[0];
        first.scale8 = c.before[1];
        first.scale4 = c.before[2];
        auto then = plainParams();
        then.scale16 = c.after[0];
        then.scale8 = c.after[1];
        then.scale4 = c.after[2];
        VoiceAlone<> switched, plain;
        for (VoiceAlone<>* voice : {&switched, &plain})
            voice->noteOn(57, first);
        // Part way through a cycle of each footage, so that their last outputs are not 0.
        render(switched, first, 1237);
        render(plain, then, 1237);
        const auto heard = render(switched, then, 2000);
        const auto expected = render(plain, then, 2000);
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
    }
}

// A voice alone (the lanes at width one, as the sample matcher renders it) gives bit for bit what
// the same voice gives in the section's sixteen lanes beside others, on every instruction set: the
// lanes beside it (here voices of velocity 0, which add nothing) change which set and registers
// the section runs, never a voice's samples.
TEST(StringVoice, AloneGivesWhatItGivesInTheSectionBitForBit)
{
    struct Case
    {
        int key;
        bool footages[3]; // 16', 8', 4'
        float kbdBalance, pressure, pitch, vibrato;
        int circuitAge;
    };
    const Case cases[] = {
        {57, {true, true, false}, 5.0f, 0.0f, 1.0f, 0.0f, 1},   // the matcher's candidates
        {30, {true, true, true}, 1.0f, 0.6f, 1.0f, 0.4f, 3},    // low-pass balance, pressure and vibrato
        {64, {false, false, true}, 9.0f, 0.0f, 0.9f, -0.7f, 0}, // high-pass balance, the pitch lowered
        {108, {true, true, true}, 5.0f, 0.0f, 1.8f, 0.0f, 2},   // a 4' the lane kernels cannot take
    };
    for (const auto set : VynTest::availableKernelSets())
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << VynTest::kernelSetName(set) << " key " << c.key);
            const VynTest::KernelSetScope scope(set);
            auto params = plainParams();
            params.scale16 = c.footages[0];
            params.scale8 = c.footages[1];
            params.scale4 = c.footages[2];
            params.kbdBalance = c.kbdBalance;
            params.circuitAge = c.circuitAge;
            params.vibratoOff = c.vibrato == 0.0f;
            params.vibInt = 6.0f;
            params.atVibrato = 5.0f;
            params.attack = 0.1f;
            params.decay = 0.2f;
            params.sustain = 6.0f;
            params.release = 0.0f;
            VoiceAlone<> alone;
            VoiceAlone<VynDSP::stringSectionVoices> section;
            alone.noteOn(c.key, params);
            section.noteOn(c.key, params);
            for (int v = 1; v < 12; ++v)
                section.lanes.start(v, 40 + v, 0.0f, params, 1);
            alone.lanes.setPressure(0, c.pressure);
            section.lanes.setPressure(0, c.pressure);

            constexpr int run = StringsLanes<1>::maxChunk;
            std::vector<float> pitches(run, c.pitch), bend(run, 0.0f);
            std::vector<double> wave(run, c.vibrato);
            constexpr int runs[] = {64, 1, 17, 64, 3, 64};
            // The release from run 150 on ends well before the last run.
            for (int r = 0; r < 450; ++r)
            {
                if (r == 150)
                {
                    alone.lanes.releaseNote(0);
                    section.lanes.releaseNote(0);
                }
                const int count = runs[r % std::size(runs)];
                std::vector<float> heard(run, 0.0f), expected(run, 0.0f);
                alone.lanes.render(params, pitches.data(), bend.data(), wave.data(), count, heard.data());
                section.lanes.render(params, pitches.data(), bend.data(), wave.data(), count, expected.data());
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(heard[size_t(i)], expected[size_t(i)]) << "run " << r << " sample " << i;
            }
            EXPECT_FALSE(alone.lanes.isActive(0));
        }
}
