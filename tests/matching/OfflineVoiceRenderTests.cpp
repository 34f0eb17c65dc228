/*
 * Renders notes offline and judges them purely by the sample buffers that come back. Cases start
 * from one plain note, change a few of its fields, render it and compare the buffer with a second
 * rendering or with a measured level. Settings that must mean the same are compared bit for bit.
 * Each sounding rendering is expected to peak at 0.95, so adding a layer or an echo also changes
 * the overall gain; those cases first fit a scale factor between the two buffers and then look at
 * what is left.
 */
#include "matching/AudioSampleMatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using VynDSP::AudioSampleMatcher;
using VynDSP::SampleAnalysisResult;

namespace
{
// The echo table's line lengths are in samples at this rate: 0.1 s x 44100 = 4410. Changing the
// rate means changing them too.
constexpr double renderRate = 44100.0;

// Takes the magnitude, so a negative swing counts as much as a positive one; an empty buffer gives
// 0.
float peakOf(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::abs(v));
    return p;
}

// Level over the half-open range from..to, which must hold at least one sample because its length
// is the divisor. The sum is kept in double so that thousands of small squares don't lose
// precision.
double rmsOf(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// A plain held note: the analysis defaults with a quick release.
SampleAnalysisResult plainNote()
{
    // Note 57 is 220 Hz, so one cycle lasts about 200 samples at the render rate.
    SampleAnalysisResult c;
    c.midiNote = 57;
    c.envRelease = 1.0f;
    return c;
}

// Gain g minimising the squared error of a[aFrom + i] - g b[bFrom + i] over `count` samples.
double leastSquaresGain(const std::vector<float>& a, const std::vector<float>& b, int aFrom, int bFrom, int count)
{
    // Setting the derivative of the squared error to zero gives g = sum(a b) / sum(b b), so one
    // pass collecting both sums is enough.
    double ab = 0.0, bb = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // Separate starting points let a delayed signal be lined up with its source. The caller
        // keeps both ranges inside their buffers.
        ab += static_cast<double>(a[static_cast<size_t>(aFrom + i)]) * b[static_cast<size_t>(bFrom + i)];
        bb += static_cast<double>(b[static_cast<size_t>(bFrom + i)]) * b[static_cast<size_t>(bFrom + i)];
    }
    // A silent `b` fits any gain equally well; 0 is returned instead of dividing by zero.
    return bb > 0.0 ? ab / bb : 0.0;
}

// First sample at which `a` stops being a fixed multiple of `b` (the multiple taken from their
// first 50 samples' loudest point); -1 when it never does.
int firstDeparture(const std::vector<float>& a, const std::vector<float>& b)
{
    // The ratio is taken at the loudest early sample of `b`, where rounding matters least and a
    // zero crossing can't be the divisor. Both buffers need at least 50 samples, with `b` not
    // silent among them.
    size_t ref = 0;
    for (size_t i = 0; i < 50; ++i)
        if (std::abs(b[i]) > std::abs(b[ref]))
            ref = i;
    // Both renderings may be normalised by different amounts, so a plain comparison would report a
    // departure at the first sounding sample.
    const double ratio = static_cast<double>(a[ref]) / b[ref];
    // The tolerance is absolute, small against a 0.95 peak but wide enough for float rounding. `b`
    // must be at least as long as `a`.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - ratio * b[i]) > 1e-4)
            return static_cast<int>(i);
    return -1;
}
} // namespace

TEST(OfflineVoiceRender, LengthAndNormalisedPeak)
{
    for (int length : {2048, 22050})
    {
        const auto x = AudioSampleMatcher::renderOfflineVoice(plainNote(), length, length / 2, renderRate);
        ASSERT_EQ(static_cast<int>(x.size()), length);
        EXPECT_NEAR(peakOf(x), 0.95f, 1e-5f);
    }
    // A length of zero or less yields an empty buffer, not an error.
    EXPECT_TRUE(AudioSampleMatcher::renderOfflineVoice(plainNote(), 0, -1, renderRate).empty());
    EXPECT_TRUE(AudioSampleMatcher::renderOfflineVoice(plainNote(), -5, -1, renderRate).empty());
}

TEST(OfflineVoiceRender, AReleaseOfMinusOneNeverReleases)
{
    constexpr int length = 44100;
    const auto held = AudioSampleMatcher::renderOfflineVoice(plainNote(), length, -1, renderRate);
    // A release at sample 44100 lies one past the last index, 44099, so it is never reached and
    // must match -1 exactly.
    EXPECT_EQ(held, AudioSampleMatcher::renderOfflineVoice(plainNote(), length, length, renderRate));

    // Released at sample 11025 and measured from 33075, which leaves half a second for the note to
    // die away.
    const auto released = AudioSampleMatcher::renderOfflineVoice(plainNote(), length, length / 4, renderRate);
    const double heldTail = rmsOf(held, length * 3 / 4, length);
    // Shows that the held note is still sounding, so the ratio below is measured against a real
    // level.
    EXPECT_GT(heldTail, 0.1);
    EXPECT_LT(rmsOf(released, length * 3 / 4, length), 0.05 * heldTail);
}

TEST(OfflineVoiceRender, ASilentRenderingStaysSilent)
{
    // A slow attack released at once never rises.
    auto c = plainNote();
    // The attack is at its slow end and the release at its quick end, with the release falling on
    // sample 0.
    c.envAttack = 10.0f;
    c.envRelease = 0.0f;
    const auto x = AudioSampleMatcher::renderOfflineVoice(c, 4096, 0, renderRate);
    ASSERT_EQ(x.size(), 4096u);
    // Scaling to the usual 0.95 peak would turn this residue into a full-level signal, so a
    // near-silent rendering has to be left unscaled.
    EXPECT_LE(peakOf(x), 0.0001f);
}

TEST(OfflineVoiceRender, OutOfRangeSettingsRenderAsTheirLimits)
{
    using Change = std::function<void(SampleAnalysisResult&)>;
    // Each row pairs a setting outside its range with the one it must render as. Both sides of the
    // pulse rows choose the same wave, so the width is their only difference; an empty change
    // stands for the plain note.
    const struct
    {
        const char* name;
        Change a;
        Change b;
    } rows[] = {
        {"pulse width 0 is 0.5", [](auto& c) { c.vco1Wave = 1, c.vco1PulseWidth = 0.0f; },
         [](auto& c) { c.vco1Wave = 1, c.vco1PulseWidth = 0.5f; }},
        {"pulse width 12 is 9.5", [](auto& c) { c.vco1Wave = 1, c.vco1PulseWidth = 12.0f; },
         [](auto& c) { c.vco1Wave = 1, c.vco1PulseWidth = 9.5f; }},
        {"sub octave 2 is 1", [](auto& c) { c.subLevel = 5.0f, c.subOctave = 2; },
         [](auto& c) { c.subLevel = 5.0f, c.subOctave = 1; }},
        {"filter mode 5 is 3", [](auto& c) { c.filterMode = 5; }, [](auto& c) { c.filterMode = 3; }},
        {"NaN cutoff is 0", [](auto& c) { c.filterCutoff = std::nanf(""); }, [](auto& c) { c.filterCutoff = 0.0f; }},
        {"delay mix 0.05 adds no delay", [](auto& c) { c.delayMix = 0.05f; }, [](auto& c) { c.delayMix = 0.0f; }},
        {"brass at volume 0 adds nothing", [](auto& c) { c.brassOn = true, c.brassVolume = 0.0f; }, [](auto&) {}},
        {"strings at volume 0 add nothing", [](auto& c) { c.stringsOn = true, c.stringsVolume = 0.0f; }, [](auto&) {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto a = plainNote(), b = plainNote();
        row.a(a);
        row.b(b);
        // Equality is exact: once the setting is limited, both sides render from the same values.
        // Releasing at 6000 of 8192 samples covers the release as well.
        EXPECT_EQ(AudioSampleMatcher::renderOfflineVoice(a, 8192, 6000, renderRate),
                  AudioSampleMatcher::renderOfflineVoice(b, 8192, 6000, renderRate));
    }
}

TEST(OfflineVoiceRender, LayersAddTheirVoices)
{
    const auto plain = AudioSampleMatcher::renderOfflineVoice(plainNote(), 8192, -1, renderRate);
    for (const bool brass : {false, true})
    {
        SCOPED_TRACE(brass ? "brass" : "strings");
        auto c = plainNote();
        (brass ? c.brassOn : c.stringsOn) = true;
        const auto layered = AudioSampleMatcher::renderOfflineVoice(c, 8192, -1, renderRate);
        // The peak is the same with the layer in, so the layer is part of what gets normalised.
        EXPECT_NEAR(peakOf(layered), 0.95f, 1e-5f);
        // Mere inequality would also pass if the layer only changed the gain; this asks for a
        // different waveform.
        EXPECT_NE(firstDeparture(layered, plain), -1);
    }
}

TEST(OfflineVoiceRender, TheEchoRepeatsAfterItsLineLength)
{
    const struct
    {
        // The rows cover a time that is too short (0.001 s is about 44 samples), one in range, and
        // one far longer than the rendering (441000 samples).
        float delaySeconds;
        int line; // samples
    } rows[] = {
        {0.001f, 100}, // shorter lines are raised to 100 samples
        {0.1f, 4410},  // the time in samples
        {10.0f, 8191}, // longer than the rendering: one sample short of it
    };
    constexpr int length = 8192;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.delaySeconds);
        auto c = plainNote();
        const auto dry = AudioSampleMatcher::renderOfflineVoice(c, length, -1, renderRate);
        c.delayMix = 5.0f;
        c.delayTime = row.delaySeconds;
        c.delayFeedback = 5.0f;
        const auto wet = AudioSampleMatcher::renderOfflineVoice(c, length, -1, renderRate);

        // Until the line's length has passed, the wet rendering is the dry one scaled; then the
        // difference is the dry signal from one line length earlier, scaled.
        const double scale = leastSquaresGain(wet, dry, 0, 0, row.line);
        // Taking out the scaled dry note leaves only what the delay added.
        std::vector<float> residual(length);
        for (int i = 0; i < length; ++i)
            residual[static_cast<size_t>(i)] =
                static_cast<float>(wet[static_cast<size_t>(i)] - scale * dry[static_cast<size_t>(i)]);
        for (int i = 0; i < row.line; ++i)
            ASSERT_NEAR(residual[static_cast<size_t>(i)], 0.0f, 1e-5f) << i;
        // With feedback a second repeat would start at two line lengths, so the fit stops there,
        // or at the end of the buffer. The rows leave 100, 3782 and 1 samples to compare.
        const int end = std::min(length, 2 * row.line);
        const double echo = leastSquaresGain(residual, dry, row.line, 0, end - row.line);
        for (int i = row.line; i < end; ++i)
            ASSERT_NEAR(residual[static_cast<size_t>(i)], echo * dry[static_cast<size_t>(i - row.line)], 1e-4) << i;
        // Just the 4410 row is long enough for this check. With the 8191 line the fit rests on the
        // first dry sample alone, and its gain says little.
        if (end - row.line > 100)
        {
            EXPECT_GT(echo, 0.1);
        }
        // The loudest point of the dry note sets the level, so the echo may stay under full scale.
        EXPECT_LE(peakOf(wet), 0.95f + 1e-5f);
    }
}

TEST(OfflineVoiceRender, ABatchRendersEachCandidateAsItRendersAlone)
{
    // Candidates that take every road through the voices side by side: each filter mode (the
    // 12 dB one has no lanes), a second oscillator, the sub, resonance and drive, a struck key
    // wave, the two layers, an echo, and notes that end before the rendering does. More of them
    // than one batch holds.
    using Change = std::function<void(SampleAnalysisResult&)>;
    const Change changes[] = {
        [](auto&) {},
        [](auto& c) { c.filterMode = 1; },
        [](auto& c) { c.filterMode = 2, c.filterResonance = 7.0f; },
        [](auto& c) { c.filterMode = 3, c.filterCutoff = 2.0f; },
        [](auto& c) { c.vco2On = true, c.vco2Wave = 1, c.vco2Detune = 0.8f; },
        [](auto& c) { c.subLevel = 6.0f, c.subWave = 1; },
        [](auto& c) { c.filterDrive = 8.0f, c.filterEnvAmount = -4.0f; },
        [](auto& c) { c.vco1Wave = 13, c.hammerStrike = 7.5f, c.tineBark = 7.0f, c.envSustain = 0.0f; },
        [](auto& c) { c.brassOn = true, c.brassVolume = 7.5f, c.brass8 = true; },
        [](auto& c) { c.stringsOn = true, c.stringsVolume = 7.5f, c.strings4 = true; },
        [](auto& c) { c.brassOn = c.stringsOn = true, c.filterMode = 1; },
        [](auto& c) { c.delayMix = 4.0f, c.delayTime = 0.05f, c.delayFeedback = 5.0f; },
        [](auto& c) { c.envSustain = 0.0f, c.envDecay = 0.0f, c.envRelease = 0.0f; },
        [](auto& c) { c.brassOn = true, c.brassRelease = 0.0f, c.envRelease = 0.0f; },
        [](auto& c) { c.vco1Wave = 1, c.vco1PulseWidth = 2.5f, c.midiNote = 33; },
        [](auto& c) { c.vco1Wave = 42, c.midiNote = 84, c.filterResonance = 9.0f; },
        [](auto& c) { c.vco1Wave = 5, c.keyboardTracking = 2; },
        [](auto& c) { c.envAttack = 10.0f; },
        [](auto& c) { c.filterMode = 1, c.subLevel = 4.0f, c.brassOn = true; },
    };
    constexpr int count = static_cast<int>(std::size(changes));
    // Keeps the list longer than one batch, so the call has to split it. Raising the batch size to
    // 19 or more stops the build until candidates are added.
    static_assert(count > AudioSampleMatcher::maxRenderBatch);
    // Sized once and never grown afterwards, so the pointers collected below stay valid through
    // the call.
    std::vector<SampleAnalysisResult> candidates(count, plainNote());
    std::vector<const SampleAnalysisResult*> list;
    for (int i = 0; i < count; ++i)
    {
        changes[i](candidates[static_cast<size_t>(i)]);
        list.push_back(&candidates[static_cast<size_t>(i)]);
    }
    constexpr int length = 6000, release = 2500;
    // One output per candidate, in the same order as the pointer list.
    std::vector<std::vector<float>> together(count);
    AudioSampleMatcher::renderOfflineVoices(list.data(), count, length, release, renderRate, together.data());
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const auto alone =
            AudioSampleMatcher::renderOfflineVoice(candidates[static_cast<size_t>(i)], length, release, renderRate);
        // Two silent buffers would compare equal and prove nothing.
        EXPECT_GT(peakOf(alone), 0.0f);
        // Bit-exact, so neither a candidate's neighbours nor its place in the batch may change
        // even the last digit of its result.
        EXPECT_EQ(together[static_cast<size_t>(i)], alone);
    }
}
