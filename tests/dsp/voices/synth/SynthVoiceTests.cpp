#include "dsp/voices/synth/SynthVoice.h"

#include "SynthVoiceAlone.h"

#include "Spectrum.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <utility>
#include <vector>

using VynDSP::SynthParams;
using VynDSP::SynthVoice;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 256;

double centsBetween(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}

// Settings for a clean, steady tone: one sine oscillator, filter wide open, no drift, no
// tolerances, full sustain, nothing that moves.
SynthParams cleanParams(int oversamplingIndex)
{
    SynthParams p;
    p.vco1On = true;
    p.vco1Wave = 5;
    p.vco2On = false;
    p.vco3On = false;
    p.analogDrift = 0.0f;
    p.circuitAge = 0;
    p.vcfCutoff = 10.0f;
    p.vcfKbdTrack = 0;
    p.vcfDrive = 0.0f;
    p.vcaCrossover = 0.0f;
    p.vcfThermal = 0.0f;
    p.egAttack = 0.001f;
    p.egDecay = 0.05f;
    p.egSustain = 1.0f;
    p.egRelease = 0.05f;
    p.velCurve = 1;
    p.voiceOversampling = oversamplingIndex;
    return p;
}

// A voice prepared the way the engine prepares its voices for a host rate.
struct VoiceRig
{
    explicit VoiceRig(const SynthParams& p, double rate = hostRate) : params(p)
    {
        voice.sampleRate = rate;
        voice.updateOversamplingRate(params.voiceOversampling);
        voice.outputLanes().setDeclickCoefficient(voice.output.slot,
                                                  static_cast<float>(std::exp(-1.0 / (rate * 0.003))));
    }

    void noteOn(int key, float velocity = 1.0f)
    {
        voice.noteOn(key, velocity, params, ++counter, 0.0f, 0.70710677f, 0.70710677f, 1.0f, 1);
    }

    // Renders like the processor: prepareBlock once per block, then the voice alone, sample by sample.
    void renderInto(float* out, int numSamples, float bend = 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (i % blockSize == 0 && voice.note.active)
                voice.prepareBlock(params);
            out[i] = VynTest::SynthVoiceAlone::process(voice, params, 1.0f, bend);
        }
    }

    std::vector<float> render(int numSamples, float bend = 0.0f)
    {
        std::vector<float> out(static_cast<size_t>(numSamples));
        renderInto(out.data(), numSamples, bend);
        return out;
    }

    SynthParams params;
    SynthVoice voice;
    uint64_t counter = 0;
};

// Fundamental from the rising zero crossings (linear interpolation) of the DC-free signal.
double measureFrequency(const std::vector<float>& x, size_t start, double rate)
{
    double mean = 0.0;
    for (size_t i = start; i < x.size(); ++i)
        mean += x[i];
    mean /= static_cast<double>(x.size() - start);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = start + 1; i < x.size(); ++i)
    {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0.0 && b >= 0.0)
        {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    if (crossings == 0)
        return 0.0;
    return rate * crossings / (last - first);
}

double rmsOf(const std::vector<float>& x, size_t start, size_t end)
{
    double sum = 0.0;
    for (size_t i = start; i < end; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(end - start));
}

// Power spectrum of the Blackman-Harris windowed block of n samples from start (n a power of two).
std::vector<double> powerSpectrum(const std::vector<float>& x, size_t start, size_t n)
{
    const auto first = x.begin() + static_cast<std::ptrdiff_t>(start);
    return orvelin::test::windowedPowerSpectrum(std::vector<float>(first, first + static_cast<std::ptrdiff_t>(n)));
}

// Share of the spectrum below maxHz (in dB) that lies away from the harmonics of f0: aliases
// folded back from above Nyquist land between the harmonics.
double inharmonicShareDb(const std::vector<double>& spectrum, double f0, double rate, size_t n, double maxHz)
{
    const double binHz = rate / static_cast<double>(n);
    double harmonic = 0.0, other = 0.0;
    for (size_t b = 2; b < spectrum.size(); ++b)
    {
        const double f = static_cast<double>(b) * binHz;
        if (f < 40.0 || f > maxHz)
            continue;
        const double k = std::round(f / f0);
        if (k >= 1.0 && std::abs(f - k * f0) <= 6.0 * binHz)
            harmonic += spectrum[b];
        else
            other += spectrum[b];
    }
    return 10.0 * std::log10(other / harmonic);
}
} // namespace

TEST(SynthVoice, PlaysInTuneAtEveryOversamplingFactor)
{
    struct Case
    {
        int oversampling;
        int key;
        int scale; // 0 16', 1 8', 2 4'
        double expectedHz;
    };
    const Case cases[] = {
        {0, 69, 1, 440.0},
        {1, 69, 1, 440.0},
        {2, 69, 1, 440.0},
        {0, 60, 1, orvelin::test::midiNoteHz(60)},
        {2, 84, 1, orvelin::test::midiNoteHz(84)},
        {1, 69, 0, 220.0},
        {2, 57, 2, 440.0},
    };
    for (const auto& c : cases)
    {
        SynthParams p = cleanParams(c.oversampling);
        p.vco1Scale = c.scale;
        VoiceRig rig(p);
        rig.noteOn(c.key);
        const auto out = rig.render(static_cast<int>(hostRate));
        const double hz = measureFrequency(out, 4800, hostRate);
        EXPECT_NEAR(centsBetween(hz, c.expectedHz), 0.0, 1.0)
            << "oversampling " << c.oversampling << " key " << c.key << " measured " << hz;
    }
}

TEST(SynthVoice, PitchBendAndTemperamentMoveThePitch)
{
    SynthParams p = cleanParams(1);
    {
        VoiceRig rig(p);
        rig.noteOn(69);
        const auto out = rig.render(24000, 2.0f);
        EXPECT_NEAR(centsBetween(measureFrequency(out, 2400, hostRate), 440.0), 200.0, 1.0);
    }
    {
        p.temperament = 1; // just intonation: key 61 sits 11.73 cents sharp
        VoiceRig rig(p);
        rig.noteOn(61);
        const auto out = rig.render(24000);
        EXPECT_NEAR(centsBetween(measureFrequency(out, 2400, hostRate), orvelin::test::midiNoteHz(61)), 11.73, 1.0);
    }
}

// A held, bent note is in tune and stays there: the pitch measured in its second and its sixth
// second agree with the bent pitch to within the voice's own slow wander (a few hundredths of a
// cent even with the analog drift at zero); any error in the pitch ratio or a creeping phase
// increment would show far beyond that.
TEST(SynthVoice, AHeldNoteKeepsItsPitchForSeconds)
{
    for (int oversampling : {0, 1})
    {
        VoiceRig rig(cleanParams(oversampling));
        rig.noteOn(57);
        const auto out = rig.render(static_cast<int>(6.0 * hostRate), 0.37f);
        const double expected = 220.0 * std::exp2(0.37 / 12.0);
        const size_t second = static_cast<size_t>(hostRate);
        const double early =
            measureFrequency(std::vector<float>(out.begin() + second, out.begin() + 2 * second), 0, hostRate);
        const double late = measureFrequency(std::vector<float>(out.end() - second, out.end()), 0, hostRate);
        EXPECT_NEAR(centsBetween(early, expected), 0.0, 0.05) << oversampling;
        EXPECT_NEAR(centsBetween(late, expected), 0.0, 0.05) << oversampling;
    }
}

TEST(SynthVoice, FourTimesOversamplingKeepsAHighSawFarCleanerThanOneTimes)
{
    // A bright saw into a hard-driven stage: the drive's harmonics above Nyquist alias at 1x.
    const int key = 97; // about 2217 Hz
    const size_t n = 32768;
    double shareDb[3] = {};
    for (int os : {0, 2})
    {
        SynthParams p = cleanParams(os);
        p.vco1Wave = 0;
        p.vcfCutoff = 12.0f;
        p.vcfDrive = 10.0f;
        VoiceRig rig(p, 44100.0);
        // A steady pitch keeps the harmonics in their bins.
        rig.voice.vcoSlot.lanes->setDriftAmount(rig.voice.vcoLane(0), 0.0f);
        rig.noteOn(key);
        const auto out = rig.render(static_cast<int>(4410 + n), 0.0f);
        // Up to 16 kHz: the decimator's transition band above that folds a little by design.
        shareDb[os] =
            inharmonicShareDb(powerSpectrum(out, 4410, n), orvelin::test::midiNoteHz(key), 44100.0, n, 16000.0);
    }
    EXPECT_LT(shareDb[2], shareDb[0] - 12.0) << "1x " << shareDb[0] << " dB, 4x " << shareDb[2] << " dB";
}

TEST(SynthVoice, EveryOscillatorRunsAtTheInternalRate)
{
    // The PWM sine of every oscillator must advance in host time whatever the oversampling;
    // an oscillator left at its construction rate would sweep its width several times too fast.
    for (int os : {0, 1, 2})
    {
        SynthParams p = cleanParams(os);
        p.vco1Wave = 2;
        p.vco2Wave = 2;
        p.vco3Wave = 2;
        p.vco2On = true;
        p.vco3On = true;
        p.vco1PwmSpeed = p.vco2PwmSpeed = p.vco3PwmSpeed = 2.0f;
        VoiceRig rig(p);
        rig.noteOn(69);
        rig.render(static_cast<int>(0.3 * hostRate)); // 0.6 PWM cycles
        const auto& v = rig.voice;
        EXPECT_NEAR(v.vcoWave(0).pwmPhase, 0.6, 1e-3) << "oversampling " << os;
        EXPECT_NEAR(v.vcoWave(1).pwmPhase, v.vcoWave(0).pwmPhase, 1e-6) << "oversampling " << os;
        EXPECT_NEAR(v.vcoWave(2).pwmPhase, v.vcoWave(0).pwmPhase, 1e-6) << "oversampling " << os;
        const double internal = hostRate * (os == 0 ? 1 : (os == 1 ? 2 : 4));
        for (const VynDSP::OscillatorWave* w :
             {&v.vcoWave(0), &v.vcoWave(1), &v.vcoWave(2), &std::as_const(*v.subSlot.lanes).wave(v.subSlot.slot)})
            EXPECT_EQ(w->sampleRate, internal);
    }
}

TEST(SynthVoice, ReleasedVoiceFreesItselfEvenWithAMovingLfo)
{
    SynthParams p = cleanParams(1);
    p.egRelease = 0.2f;
    p.lfo1.on = true;
    p.lfo1.target = 2; // VCA
    p.lfo1.depth = 5.0f;
    p.lfo1.speed = 6.0f;
    VoiceRig rig(p);
    rig.noteOn(60);
    rig.render(4800);
    ASSERT_TRUE(rig.voice.note.active);

    rig.voice.noteOff(true);
    int freedAfter = -1;
    for (int i = 0; i < static_cast<int>(hostRate * 3) && freedAfter < 0; ++i)
    {
        if (i % blockSize == 0)
            rig.voice.prepareBlock(p);
        VynTest::SynthVoiceAlone::process(rig.voice, p, 1.0f, 0.0f);
        if (!rig.voice.note.active)
            freedAfter = i;
    }
    ASSERT_GE(freedAfter, 0) << "voice never freed itself";
    // A 0.2 s release is inaudible after about a second and a half; it must not end abruptly early.
    EXPECT_GT(freedAfter, static_cast<int>(0.2 * hostRate));
    EXPECT_LT(freedAfter, static_cast<int>(1.6 * hostRate));
    EXPECT_EQ(rig.voice.outputLanes().lastOutputOf(rig.voice.output.slot), 0.0f);

    const auto after = rig.render(1000);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return v == 0.0f; }));
}

TEST(SynthVoice, QuickReleaseEndsWithinMilliseconds)
{
    SynthParams p = cleanParams(0);
    p.egRelease = 2.0f;
    VoiceRig rig(p);
    rig.noteOn(60);
    rig.render(2400);
    rig.voice.noteOff(false);
    rig.render(static_cast<int>(0.06 * hostRate));
    EXPECT_FALSE(rig.voice.note.active);
}

TEST(SynthVoice, RetriggerStartsWithoutAStep)
{
    // Two ways a restarted voice would jump: a soft note stealing a loud one scales the output
    // at once, and retrigger mode restarts VCO 1 mid-cycle. The filters, the drive shaper and
    // the decimators spread such a step over several samples, so it has to be carried across
    // inside the chain, not only at the output.
    struct Case
    {
        int assignMode;
        float secondVelocity;
    };
    for (const auto& c : {Case {0, 0.2f}, Case {1, 1.0f}})
    {
        for (int os : {0, 1, 2})
        {
            for (bool declick : {true, false})
            {
                SynthParams p = cleanParams(os);
                p.assignMode = c.assignMode;
                VoiceRig rig(p);
                rig.noteOn(72, 1.0f);
                auto steady = rig.render(4800);
                while (std::abs(steady.back()) < 0.25f) // restart near a crest, where a jump shows
                    steady.push_back(VynTest::SynthVoiceAlone::process(rig.voice, p, 1.0f, 0.0f));
                float steadyStep = 0.0f;
                for (size_t i = 2400; i < steady.size(); ++i)
                    steadyStep = std::max(steadyStep, std::abs(steady[i] - steady[i - 1]));

                rig.noteOn(72, c.secondVelocity);
                if (!declick)
                {
                    rig.voice.outputLanes().takeDeclickPending(rig.voice.output.slot);
                    rig.voice.output.innerDeclickPending = false;
                }
                const auto after = rig.render(4800);
                float jump = std::abs(after[0] - steady.back());
                for (size_t i = 1; i < 64; ++i)
                    jump = std::max(jump, std::abs(after[i] - after[i - 1]));
                const auto label = ::testing::Message() << "assign mode " << c.assignMode << " oversampling " << os;
                if (declick)
                {
                    EXPECT_LT(jump, 1.25f * steadyStep) << label;
                    // The offsets are gone after a few time constants of 3 ms; the new note plays on.
                    EXPECT_EQ(rig.voice.outputLanes().declickOffsetOf(rig.voice.output.slot), 0.0f) << label;
                    EXPECT_EQ(rig.voice.output.preDriveOffset, 0.0f) << label;
                    EXPECT_GT(rmsOf(after, 2400, 4800), 0.03) << label;
                }
                else
                {
                    EXPECT_GT(jump, 2.0f * steadyStep) << label << ": the fixture no longer produces a step";
                }
            }
        }
    }
}

TEST(SynthVoice, VelocityCurves)
{
    struct Case
    {
        int curve;
        float raw;
        float expected;
    };
    const Case cases[] = {
        {0, 0.5f, 0.366f}, {1, 0.5f, 0.5f},          {2, 0.5f, 0.6373f}, {0, 1.2f, 1.0f},
        {2, -0.1f, 0.0f},  {1, std::nanf(""), 0.0f}, {0, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SynthParams p = cleanParams(0);
        p.velCurve = c.curve;
        VoiceRig rig(p);
        rig.noteOn(60, c.raw);
        EXPECT_NEAR(rig.voice.note.velocity, c.expected, 0.001f) << "curve " << c.curve << " velocity " << c.raw;
    }

    // The curved velocity scales the output.
    SynthParams p = cleanParams(0);
    p.velCurve = 0;
    VoiceRig soft(p), full(p);
    soft.noteOn(60, 0.5f);
    full.noteOn(60, 1.0f);
    const auto a = soft.render(9600), b = full.render(9600);
    EXPECT_NEAR(rmsOf(a, 4800, 9600) / rmsOf(b, 4800, 9600), 0.366, 0.06);
}

TEST(SynthVoice, PanFollowsKeyPositionAndUnison)
{
    SynthParams p = cleanParams(0);
    p.unisonSpread = 10.0f;
    VoiceRig rig(p);
    rig.voice.calibration[6] = 1.0f; // pan position of this voice's tolerance row

    rig.noteOn(48);
    EXPECT_FLOAT_EQ(rig.voice.note.panLeft, 0.70710677f);
    EXPECT_FLOAT_EQ(rig.voice.note.panRight, 0.70710677f);

    rig.noteOn(72);
    EXPECT_LT(rig.voice.note.panLeft, rig.voice.note.panRight);
    EXPECT_NEAR(rig.voice.note.panLeft * rig.voice.note.panLeft + rig.voice.note.panRight * rig.voice.note.panRight,
                1.0f, 1e-5f);

    rig.voice.noteOn(40, 1.0f, p, 9, 10.0f, 0.2f, 0.9f, 0.5f, 1); // a unison voice keeps the engine's pan
    EXPECT_FLOAT_EQ(rig.voice.note.panLeft, 0.2f);
    EXPECT_FLOAT_EQ(rig.voice.note.panRight, 0.9f);
}

TEST(SynthVoice, SubOscillatorSoundsWithEveryOscillatorOff)
{
    struct Case
    {
        int subOct;
        double expectedHz;
    };
    for (const auto& c : {Case {0, 220.0}, Case {1, 110.0}})
    {
        SynthParams p = cleanParams(1);
        p.vco1On = false;
        p.vco2On = false;
        p.vco3On = false;
        p.subLevel = 5.0f;
        p.subWave = 1; // sine
        p.subOct = c.subOct;
        VoiceRig rig(p);
        rig.noteOn(69);
        const auto out = rig.render(static_cast<int>(hostRate));
        EXPECT_GT(rmsOf(out, 4800, out.size()), 0.05);
        EXPECT_NEAR(centsBetween(measureFrequency(out, 4800, hostRate), c.expectedHz), 0.0, 2.0)
            << "sub octave " << c.subOct;
    }
}

// The sub-oscillator's wave switched under a held note: a square's third harmonic comes and goes
// with it.
TEST(SynthVoice, SubOscillatorTakesANewWaveUnderAHeldNote)
{
    SynthParams p = cleanParams(1);
    p.vco1On = false;
    p.subLevel = 5.0f;
    p.subWave = 1; // sine
    VoiceRig rig(p);
    rig.noteOn(69);
    const double binHz = hostRate / 32768.0;
    const auto bandPower = [&](const std::vector<double>& spectrum, double hz)
    {
        double sum = 0.0;
        for (auto b = static_cast<size_t>((hz - 20.0) / binHz); b <= static_cast<size_t>((hz + 20.0) / binHz); ++b)
            sum += spectrum[b];
        return sum;
    };
    for (const int wave : {1, 0, 1})
    {
        rig.params.subWave = wave;
        const auto out = rig.render(static_cast<int>(hostRate));
        const auto spectrum = powerSpectrum(out, 12000, 32768);
        const double third = bandPower(spectrum, 660.0) / bandPower(spectrum, 220.0);
        // About 1/9 for the square; the sine's drive leaves about a hundredth.
        if (wave == 0)
            EXPECT_GT(third, 0.05) << "square";
        else
            EXPECT_LT(third, 0.03) << "sine";
    }
}

TEST(SynthVoice, HardSyncLocksVco2ToVco1EvenWhenVco1IsMuted)
{
    SynthParams p = cleanParams(1);
    p.vco1On = false;
    p.vco2On = true;
    p.vco2Wave = 0;
    p.vco2Scale = 2; // two octaves above VCO 1's 16' would be free-running at another pitch
    p.vco2Detune = 0.37f;
    p.vco1Scale = 0;
    p.hardSync = true;
    p.vcfCutoff = 6.0f; // tame the upper partials so the zero crossings count cycles
    VoiceRig rig(p);
    rig.noteOn(57);
    const auto out = rig.render(static_cast<int>(hostRate));
    // The synced slave repeats at the master's period (110 Hz).
    const auto spectrum = powerSpectrum(out, 4800, 32768);
    const double binHz = hostRate / 32768.0;
    size_t strongest = 2;
    for (size_t b = 2; b < spectrum.size(); ++b)
        if (spectrum[b] > spectrum[strongest])
            strongest = b;
    const double peakHz = static_cast<double>(strongest) * binHz;
    const double harmonicNumber = peakHz / 110.0;
    EXPECT_NEAR(harmonicNumber, std::round(harmonicNumber), 0.02) << "strongest partial " << peakHz;
}

TEST(SynthVoice, EachPathHasItsOwnFilterUnlessItInheritsPathOne)
{
    // Brightness: RMS of the first difference relative to the RMS of the signal.
    auto brightness = [](const std::vector<float>& x)
    {
        double d = 0.0, e = 0.0;
        for (size_t i = 4801; i < x.size(); ++i)
        {
            d += static_cast<double>(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
            e += static_cast<double>(x[i]) * x[i];
        }
        return std::sqrt(d / e);
    };
    double result[2] = {};
    for (int ownCutoff : {0, 1})
    {
        SynthParams p = cleanParams(1);
        p.vco1On = false;
        p.vco2On = true;
        p.vco2Wave = 0;
        p.vco2VcfCutoff = ownCutoff ? 3.0f : -1.0f; // about 160 Hz, or path 1's open filter
        VoiceRig rig(p);
        rig.noteOn(57);
        EXPECT_EQ(rig.voice.filters.singleFilter, ownCutoff == 0);
        const auto out = rig.render(14400);
        EXPECT_GT(rmsOf(out, 4800, out.size()), 0.005);
        result[ownCutoff] = brightness(out);
    }
    EXPECT_LT(result[1], 0.25 * result[0]) << "inherited " << result[0] << ", own filter " << result[1];
}

TEST(SynthVoice, PortamentoGlidesToTheNewNote)
{
    SynthParams p = cleanParams(0);
    p.portaTime = 0.05f;
    VoiceRig rig(p);
    rig.noteOn(57);
    rig.render(9600);
    rig.noteOn(69);
    const auto out = rig.render(48000);
    const std::vector<float> early(out.begin(), out.begin() + 1200);
    EXPECT_LT(measureFrequency(early, 0, hostRate), 400.0);
    EXPECT_NEAR(centsBetween(measureFrequency(out, 24000, hostRate), 440.0), 0.0, 1.0);

    p.portaTime = 0.001f; // below the glide threshold: the next note jumps
    VoiceRig jump(p);
    jump.noteOn(57);
    jump.render(9600);
    jump.noteOn(69);
    const auto direct = jump.render(2400);
    EXPECT_NEAR(centsBetween(measureFrequency(direct, 240, hostRate), 440.0), 0.0, 2.0);
}

// With a key engine chosen the key model plays in place of the oscillators, at the key's pitch,
// and the voice is freed once the damped model has died away.
TEST(SynthVoice, KeyModelPlaysTheKeyAndFreesTheVoice)
{
    for (int engine : {1, 5}) // 5 is out of range and taken as the grand
    {
        SynthParams p = cleanParams(0);
        p.keyEngine = engine;
        VoiceRig rig(p);
        rig.noteOn(69);
        EXPECT_EQ(rig.voice.keyEngine, std::min(engine, 2));
        rig.render(2400);
        constexpr size_t fftSize = 1 << 15;
        const auto spectrum = orvelin::test::windowedPowerSpectrum(rig.render(static_cast<int>(fftSize)));
        const auto strongest =
            static_cast<size_t>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
        EXPECT_NEAR(static_cast<double>(strongest) * hostRate / fftSize, 440.0, 3.0) << "engine " << engine;

        rig.voice.noteOff(true);
        rig.render(48000);
        EXPECT_FALSE(rig.voice.keyModel.active) << "engine " << engine;
        EXPECT_FALSE(rig.voice.isSounding()) << "engine " << engine;
    }
}

TEST(SynthVoice, HammerTransientNeedsStrikeAndVelocity)
{
    SynthParams p = cleanParams(0);
    p.vco1On = false; // with no oscillator and no sub only the transient can sound
    struct Case
    {
        float strike;
        float velocity;
        bool audible;
    };
    for (const auto& c : {Case {0.005f, 1.0f, false}, Case {0.02f, 0.005f, false}, Case {8.0f, 1.0f, true}})
    {
        p.hammerStrike = c.strike;
        VoiceRig rig(p);
        rig.noteOn(60, c.velocity);
        const auto out = rig.render(2400);
        EXPECT_EQ(rmsOf(out, 0, out.size()) > 1e-3, c.audible) << "strike " << c.strike << " velocity " << c.velocity;
    }
}

TEST(SynthVoice, BarkOnlyDrivesHardPlayedNotes)
{
    struct Case
    {
        float tineBark;
        float velocity;
        bool changesSound;
    };
    const Case cases[] = {{0.005f, 1.0f, false}, {8.0f, 0.2f, false}, {8.0f, 0.22f, false}, {8.0f, 1.0f, true}};
    for (const auto& c : cases)
    {
        SynthParams plain = cleanParams(1);
        plain.vco1Wave = 0;
        SynthParams barked = plain;
        barked.tineBark = c.tineBark;
        VoiceRig a(plain), b(barked);
        a.noteOn(60, c.velocity);
        b.noteOn(60, c.velocity);
        const auto x = a.render(4800), y = b.render(4800);
        EXPECT_EQ(x != y, c.changesSound) << "bark " << c.tineBark << " velocity " << c.velocity;
    }
}

TEST(SynthVoice, OversamplingChangeMidNoteKeepsTheNotePlaying)
{
    SynthParams p = cleanParams(0);
    VoiceRig rig(p);
    rig.noteOn(69);
    rig.render(4800);
    const auto stageBefore = rig.voice.envelope(0).stage;
    rig.params.voiceOversampling = 2;
    const auto out = rig.render(24000);
    EXPECT_EQ(rig.voice.oversamplingIndex, 2);
    EXPECT_EQ(rig.voice.envelope(0).stage, stageBefore);
    EXPECT_GT(rmsOf(out, 0, 480), 0.1);
    EXPECT_NEAR(centsBetween(measureFrequency(out, 2400, hostRate), 440.0), 0.0, 1.0);
}

TEST(SynthVoice, RandomSettingsStayFiniteBoundedAndAllocationFree)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> knob(0.0f, 10.0f);
    std::uniform_int_distribution<int> wave(0, 47), osIndex(0, 2), mode(0, 5), coin(0, 1), keyDist(24, 108);
    for (int trial = 0; trial < 24; ++trial)
    {
        SynthParams p;
        p.vco1Wave = wave(rng);
        p.vco2Wave = wave(rng);
        p.vco3Wave = wave(rng);
        p.vco2On = coin(rng) != 0;
        p.vco3On = coin(rng) != 0;
        p.vco1Wavefold = knob(rng);
        p.warpMode = mode(rng) % 3;
        p.crossMod = knob(rng);
        p.filterFm = knob(rng);
        p.vco2CrossMod = coin(rng) ? knob(rng) : 0.0f;
        p.vco3FilterFm = coin(rng) ? knob(rng) : 0.0f;
        p.hardSync = coin(rng) != 0;
        p.subLevel = knob(rng);
        p.subOct = coin(rng);
        p.vcfCutoff = knob(rng);
        p.vcfReso = knob(rng);
        p.vcfMode = mode(rng);
        p.vco2VcfMode = coin(rng) ? mode(rng) : -1;
        p.vcfDrive = knob(rng);
        p.vcfEgInt = knob(rng) - 5.0f;
        p.hpfCutoff = coin(rng) ? 200.0f : 15.0f;
        p.hammerStrike = knob(rng);
        p.tineBark = knob(rng);
        p.portaTime = coin(rng) ? 0.1f : 0.0f;
        p.lfo1.on = true;
        p.lfo1.target = mode(rng) % 3;
        p.lfo1.depth = knob(rng);
        p.voiceOversampling = osIndex(rng);
        VoiceRig rig(p);

        const int key1 = keyDist(rng), key2 = keyDist(rng), laterOversampling = osIndex(rng);
        std::vector<float> out(3 * 4800);
        {
            orvelin::test::ScopedAllocationGuard guard;
            rig.noteOn(key1, 0.9f);
            rig.renderInto(out.data(), 4800, 1.5f);
            rig.noteOn(key2, 0.4f); // steal the sounding voice
            rig.params.voiceOversampling = laterOversampling;
            rig.renderInto(out.data() + 4800, 4800, -3.0f);
            rig.voice.noteOff(true);
            rig.renderInto(out.data() + 9600, 4800);
            EXPECT_EQ(guard.allocations(), 0) << "trial " << trial;
        }
        for (float v : out)
        {
            ASSERT_TRUE(std::isfinite(v)) << "trial " << trial;
            ASSERT_LT(std::abs(v), 8.0f) << "trial " << trial;
        }
    }
}

TEST(SynthVoice, ResetSilencesTheVoice)
{
    SynthParams p = cleanParams(1);
    VoiceRig rig(p);
    rig.noteOn(60);
    rig.render(1000);
    rig.voice.reset();
    EXPECT_EQ(rig.voice.note.key, -1);
    const auto out = rig.render(256);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// Paths 2 and 3 whose envelopes match path 1's copy path 1's envelope steps instead of working
// them out; through attack, decay, a retrigger and both kinds of release that must give exactly
// what six envelopes worked out one by one give.
TEST(SynthVoice, TwinEnvelopesFollowPathOneExactly)
{
    SynthParams p = cleanParams(1);
    p.vco2On = true;
    p.vco3On = true;
    p.egAttack = 0.02f;
    p.egDecay = 0.3f;
    p.egSustain = 0.4f;
    VoiceRig twins(p);
    VoiceRig single(p);
    auto run = [&](int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            if (i % blockSize == 0)
            {
                twins.voice.prepareBlock(p);
                single.voice.prepareBlock(p);
                const int twinSlot = twins.voice.envelopes.slot;
                ASSERT_TRUE(twins.voice.envelopes.lanes->twin[twinSlot][0] &&
                            twins.voice.envelopes.lanes->twin[twinSlot][3]);
                auto& untwinned = single.voice.envelopes.lanes->twin[single.voice.envelopes.slot];
                std::fill(std::begin(untwinned), std::end(untwinned), false);
            }
            const float a = VynTest::SynthVoiceAlone::process(twins.voice, p, 1.0f, 0.0f);
            const float b = VynTest::SynthVoiceAlone::process(single.voice, p, 1.0f, 0.0f);
            ASSERT_EQ(a, b) << "sample " << i;
            ASSERT_EQ(twins.voice.envelope(2).level, single.voice.envelope(2).level) << "sample " << i;
            ASSERT_EQ(twins.voice.envelope(4).stage, single.voice.envelope(4).stage) << "sample " << i;
        }
    };
    twins.noteOn(60, 0.8f);
    single.noteOn(60, 0.8f);
    run(9000);
    twins.noteOn(64, 0.5f);
    single.noteOn(64, 0.5f);
    run(3000);
    twins.voice.noteOff(true);
    single.voice.noteOff(true);
    run(2000);
    twins.voice.noteOff(false);
    single.voice.noteOff(false);
    run(2000);
    EXPECT_FALSE(twins.voice.note.active);
}
