#include "KernelSetScope.h"
#include "dsp/voices/keys/PhysicalKeyVoice.h"

#include "Spectrum.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using VynDSP::KeyModelParams;
using VynDSP::PhysicalKeyVoice;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kTine = 1;
constexpr int kGrand = 2;

// Strikes a key the way the synthesizer voice does at note-on.
std::unique_ptr<PhysicalKeyVoice> strike(int engine, int note, float velocity, const KeyModelParams& p,
                                         double rate = kRate)
{
    auto k = std::make_unique<PhysicalKeyVoice>();
    k->strike(engine, note, velocity, rate, orvelin::test::midiNoteHz(note), p);
    return k;
}

// The modes turn on the set an engine chooses for sixteen lanes, unless `set` says otherwise.
std::vector<float> render(PhysicalKeyVoice& k, int samples, double ratio = 1.0,
                          VynDSP::KernelSet set = VynDSP::kernelSetFor(16))
{
    std::vector<float> out(static_cast<size_t>(samples));
    for (auto& s : out)
        s = k.process(set, ratio);
    return out;
}

double rmsOf(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Frequency of the strongest peak within `cents` of `hz` in a windowed spectrum, refined by a
// parabola through the log powers of the top bin and its neighbours.
double peakNear(const std::vector<double>& power, size_t fftSize, double rate, double hz, double cents)
{
    const double binHz = rate / static_cast<double>(fftSize);
    const double spread = std::exp2(cents / 1200.0);
    const size_t lo = static_cast<size_t>(hz / spread / binHz);
    const size_t hi = std::min(power.size() - 2, static_cast<size_t>(hz * spread / binHz) + 1);
    size_t best = lo;
    for (size_t k = lo; k <= hi; ++k)
        if (power[k] > power[best])
            best = k;
    const double a = std::log(power[best - 1] + 1e-300);
    const double b = std::log(power[best] + 1e-300);
    const double c = std::log(power[best + 1] + 1e-300);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (static_cast<double>(best) + offset) * binHz;
}

// Largest power within a few bins of `hz` (the window's main lobe).
double powerNear(const std::vector<double>& power, size_t fftSize, double rate, double hz)
{
    const double bin = hz * static_cast<double>(fftSize) / rate;
    const size_t centre = static_cast<size_t>(std::lround(bin));
    double best = 0.0;
    for (size_t k = centre > 4 ? centre - 4 : 0; k <= std::min(power.size() - 1, centre + 4); ++k)
        best = std::max(best, power[k]);
    return best;
}

double centsBetween(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

// Where a grand's partial n should sit: a stiff string's partials run sharp of the harmonic
// series by f(n) = n f1 sqrt((1 + B n^2) / (1 + B)), with B growing towards the treble and again
// in the wound bass; and the scale is stretched by up to 10 cents at its ends.
double grandPartialHz(int note, int n)
{
    const double key = note;
    const double b =
        std::min(0.02, 0.000113 * std::exp(0.0896 * (key - 48.0)) + 0.0001 * std::exp(-0.12 * (key - 21.0)));
    const double stretch = (key - 64.0) / 44.0;
    const double f1 = orvelin::test::midiNoteHz(note) * std::exp2(10.0 * stretch * stretch * stretch / 1200.0);
    return n * f1 * std::sqrt((1.0 + b * n * n) / (1.0 + b));
}

} // namespace

// The measured partials of a few keys against the stiff-string law; the highest one measured
// must also sit clearly sharp of the harmonic series, so a harmonic model cannot pass.
TEST(PhysicalKeyVoice, GrandPartialsFollowTheInharmonicityLaw)
{
    KeyModelParams p;
    p.keyUnison = 0.0f; // strings in exact unison, so each partial is one peak
    p.hammerStrike = 6.0f;
    constexpr size_t fftSize = 1 << 16;
    struct Case
    {
        int note;
        int partials;
        double minSharpCents; // how far the highest partial measured must sit above n f1
    };
    for (const auto& c : {Case {33, 8, 2.0}, Case {48, 8, 4.0}, Case {60, 8, 10.0}, Case {84, 6, 60.0}})
    {
        auto k = strike(kGrand, c.note, 0.8f, p);
        render(*k, 4800); // past the hammer thump
        const auto spectrum = orvelin::test::windowedPowerSpectrum(render(*k, fftSize));

        const double f1 = grandPartialHz(c.note, 1);
        const double measuredF1 = peakNear(spectrum, fftSize, kRate, f1, 30.0);
        EXPECT_NEAR(centsBetween(measuredF1, f1), 0.0, 0.5) << "note " << c.note;
        for (int n = 2; n <= c.partials; ++n)
        {
            const double expected = grandPartialHz(c.note, n);
            const double measured = peakNear(spectrum, fftSize, kRate, expected, 40.0);
            EXPECT_NEAR(centsBetween(measured, expected), 0.0, 1.0) << "note " << c.note << " partial " << n;
            if (n == c.partials)
            {
                EXPECT_GT(centsBetween(measured, n * measuredF1), c.minSharpCents) << "note " << c.note;
            }
        }
    }
}

// The pickup reads the tine through a saturating field: the harder the tine swings up the curve
// (the bark), the more harmonics of the fundamental appear that no mode of the tine carries; and
// its tone control is a low-pass on what the coil gives.
TEST(PhysicalKeyVoice, TinePickupShapesTheSpectrum)
{
    constexpr int note = 57; // 220 Hz
    const double f = orvelin::test::midiNoteHz(note);
    constexpr size_t fftSize = 1 << 13;
    const auto spectrumOf = [&](float bark, float tone)
    {
        KeyModelParams p;
        p.tineBark = bark;
        p.keyTone = tone;
        auto k = strike(kTine, note, 1.0f, p);
        render(*k, 480);
        return orvelin::test::windowedPowerSpectrum(render(*k, fftSize));
    };
    const auto relativeDb = [&](const std::vector<double>& s, double hz)
    { return 10.0 * std::log10(powerNear(s, fftSize, kRate, hz) / powerNear(s, fftSize, kRate, f)); };

    // No mode sits at a harmonic of the fundamental: what is there the pickup made. The bias
    // off the curve's centre gives the even ones even when the tine swings gently.
    const auto clean = spectrumOf(0.0f, 5.0f);
    const auto barking = spectrumOf(10.0f, 5.0f);
    EXPECT_GT(relativeDb(clean, 2 * f), -25.0);
    for (int h : {3, 4, 5})
    {
        EXPECT_GT(relativeDb(barking, h * f), relativeDb(clean, h * f) + 15.0) << "harmonic " << h;
        EXPECT_GT(relativeDb(barking, h * f), -20.0) << "harmonic " << h;
    }

    const auto dark = spectrumOf(0.0f, 0.0f);
    const auto bright = spectrumOf(0.0f, 10.0f);
    EXPECT_GT(relativeDb(bright, 6.267 * f) - relativeDb(dark, 6.267 * f), 2.5);
    EXPECT_GT(relativeDb(bright, 17.55 * f) - relativeDb(dark, 17.55 * f), 8.0);
}

// Keys from 89 up have no dampers: letting them go changes nothing. Every other key, and every
// tine, is silenced by its damper within half a second; a second release changes nothing more.
TEST(PhysicalKeyVoice, DampersStopTheKeysBelowTheirRangeOnly)
{
    KeyModelParams p;
    p.hammerStrike = 5.0f;
    struct Case
    {
        int engine;
        int note;
        bool rings;
    };
    for (const auto& c : {Case {kGrand, 40, false}, Case {kGrand, 72, false}, Case {kGrand, 88, false},
                          Case {kGrand, 89, true}, Case {kGrand, 100, true}, Case {kTine, 96, false}})
    {
        auto held = strike(c.engine, c.note, 0.9f, p);
        auto released = strike(c.engine, c.note, 0.9f, p);
        auto twice = strike(c.engine, c.note, 0.9f, p);
        render(*held, 4800);
        render(*released, 4800);
        render(*twice, 4800);
        released->noteOff();
        twice->noteOff();
        render(*twice, 100);
        twice->noteOff();
        render(*released, 100);

        render(*held, 24000 + 100);
        render(*released, 24000);
        render(*twice, 24000);
        const double heldLevel = rmsOf(render(*held, 4800));
        const auto releasedOut = render(*released, 4800);
        const double releasedLevel = rmsOf(releasedOut);
        EXPECT_EQ(releasedOut, render(*twice, 4800)) << "note " << c.note;
        ASSERT_GT(heldLevel, 1e-4) << "note " << c.note;
        if (c.rings)
            EXPECT_NEAR(releasedLevel / heldLevel, 1.0, 1e-3) << "note " << c.note;
        else
            EXPECT_LT(releasedLevel / heldLevel, 0.01) << "note " << c.note;
    }
}

// A bend that carries partials past 0.47 of the rate drops them for good: bending back does not
// bring them back, while the partials that stayed below go on as before.
TEST(PhysicalKeyVoice, ModesBentPastTheLimitAreCulled)
{
    KeyModelParams p;
    p.keyUnison = 0.0f;
    p.keyTone = 10.0f;
    p.hammerStrike = 10.0f;
    constexpr int note = 84;
    constexpr double bend = 4.0; // two octaves up: partials above 0.1175 of the rate go
    constexpr size_t fftSize = 1 << 13;
    auto straight = strike(kGrand, note, 1.0f, p);
    auto bent = strike(kGrand, note, 1.0f, p);
    // The hammer's noise would cover the top partials; the strings alone are measured.
    straight->thumpLevel = 0.0f;
    bent->thumpLevel = 0.0f;
    render(*straight, 480);
    render(*bent, 480);
    const int before = bent->modes.count;
    const auto bentOut = render(*bent, 128, bend);
    render(*straight, 128);
    EXPECT_TRUE(std::all_of(bentOut.begin(), bentOut.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_LT(bent->modes.count, before);

    int culled = 0;
    const auto a = orvelin::test::windowedPowerSpectrum(render(*straight, fftSize));
    const auto b = orvelin::test::windowedPowerSpectrum(render(*bent, fftSize));
    const double fundamental = powerNear(a, fftSize, kRate, grandPartialHz(note, 1));
    for (int n = 1; n <= 9; ++n)
    {
        const double hz = grandPartialHz(note, n);
        const double reference = powerNear(a, fftSize, kRate, hz);
        const double ratio = powerNear(b, fftSize, kRate, hz) / reference;
        ASSERT_GT(reference, 1e-7 * fundamental) << "partial " << n;
        if (bend * hz > 0.47 * kRate * 1.01)
        {
            ++culled;
            EXPECT_LT(ratio, 1e-3) << "partial " << n;
        }
        else if (bend * hz < 0.47 * kRate * 0.99)
        {
            EXPECT_NEAR(ratio, 1.0, 0.1) << "partial " << n;
        }
    }
    EXPECT_GE(culled, 3);
}

// Once its last mode has died and the thump is gone the model switches itself off within one
// clean-up period (32 samples); a grand note too high for the rate gets no modes at all and
// lasts only as long as its thump.
TEST(PhysicalKeyVoice, GoesInactiveSoonAfterItsLastModeDies)
{
    KeyModelParams p;
    p.hammerStrike = 5.0f;
    struct Case
    {
        int engine;
        int note;
        double rate;
        double maxSeconds;
    };
    for (const auto& c :
         {Case {kGrand, 60, kRate, 2.0}, Case {kTine, 64, kRate, 2.0}, Case {kGrand, 127, 24000.0, 0.3}})
    {
        auto k = strike(c.engine, c.note, 0.8f, p, c.rate);
        if (c.note == 127)
            EXPECT_EQ(k->modes.count, 0);
        else
            k->noteOff();
        const int limit = static_cast<int>(c.maxSeconds * c.rate);
        int silentSince = -1;
        int inactiveAt = -1;
        bool heard = false;
        for (int i = 0; i < limit && inactiveAt < 0; ++i)
        {
            const float y = k->process(VynDSP::kernelSetFor(16), 1.0);
            heard = heard || std::abs(y) > 1e-4f;
            if (!k->active)
                inactiveAt = i;
            const float floor = k->silenceThreshold * k->silenceThreshold;
            bool silent = k->thumpLevel <= 0.000001f;
            for (int m = 0; m < k->modes.count && silent; ++m)
                silent = k->modes.stateRe[m] * k->modes.stateRe[m] + k->modes.stateIm[m] * k->modes.stateIm[m] < floor;
            if (silent && silentSince < 0)
                silentSince = i;
        }
        EXPECT_TRUE(heard) << "note " << c.note;
        ASSERT_GE(inactiveAt, 0) << "note " << c.note << " still active";
        ASSERT_GE(silentSince, 0);
        EXPECT_LE(inactiveAt - silentSince, 32) << "note " << c.note;
        EXPECT_EQ(k->process(VynDSP::kernelSetFor(16), 1.0), 0.0f);
    }
}

// The audio path never allocates: not the strike, not the samples, not a bend, not the release.
TEST(PhysicalKeyVoice, NothingIsAllocatedOnTheAudioPath)
{
    KeyModelParams p;
    p.hammerStrike = 7.0f;
    p.tineBark = 6.0f;
    auto grand = strike(kGrand, 50, 0.7f, p);
    auto tine = strike(kTine, 50, 0.7f, p);
    float sink = 0.0f;
    orvelin::test::ScopedAllocationGuard guard;
    for (auto* k : {grand.get(), tine.get()})
    {
        k->buildGrand(200.0, p);
        k->active = true;
        for (int i = 0; i < 6000; ++i)
        {
            if (i == 4000)
                k->noteOff();
            sink += k->process(VynDSP::kernelSetFor(16), i < 2000 ? 1.0 : 1.5);
        }
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_TRUE(std::isfinite(sink));
}

// Out-of-range and non-finite settings never reach the output: it stays finite and bounded.
TEST(PhysicalKeyVoice, BadSettingsGiveFiniteBoundedOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    KeyModelParams bad;
    bad.hammerStrike = nan;
    bad.tineBark = inf;
    bad.keyTone = -inf;
    bad.keyDecay = 1e9f;
    bad.keyUnison = nan;
    for (int engine : {kTine, kGrand})
        for (double ratio : {1.0, std::numeric_limits<double>::quiet_NaN(), -2.0, 0.0})
        {
            auto k = strike(engine, 30, nan, bad);
            k->velocity = 1.0f;
            k->buildGrand(std::numeric_limits<double>::infinity(), bad);
            auto k2 = strike(engine, 60, 1.0f, bad, 0.0);
            for (auto* v : {k.get(), k2.get()})
            {
                const auto out = render(*v, 4096, ratio);
                EXPECT_TRUE(
                    std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x) && std::abs(x) < 4.0f; }))
                    << "engine " << engine << " ratio " << ratio;
            }
        }
}

// The modes turn sixteen at a time on every instruction set: each gives the baseline's samples
// bit for bit.
TEST(PhysicalKeyVoice, EveryInstructionSetGivesTheSameSamples)
{
    KeyModelParams p;
    p.hammerStrike = 6.0f;
    auto renderOn = [&](VynDSP::KernelSet set)
    {
        const VynTest::KernelSetScope scope(set);
        auto k = strike(kGrand, 45, 0.9f, p);
        auto out = render(*k, 4800, 1.0, set);
        const auto bent = render(*k, 4800, 1.03, set);
        out.insert(out.end(), bent.begin(), bent.end());
        out.push_back(k->weightedOutput);
        return out;
    };
    const auto baseline = renderOn(VynDSP::KernelSet::baseline);
    for (const auto set : VynTest::availableKernelSets())
        EXPECT_EQ(baseline, renderOn(set)) << VynTest::kernelSetName(set);
}
