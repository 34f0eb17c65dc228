/*
 * Fills the scope's ring with known signals, runs the page's timer by hand and checks either the
 * analysis values or the pixels painted. Data goes one way: fillRing writes the ring, tick lets
 * the component capture and analyse it, and paintOnce draws the result into `picture`. A changed
 * signal, view or timebase therefore needs a tick before it shows, while a change of stereoView,
 * or of the gain on the waveform, needs just a new paint. Bars and peak marks carry over from tick
 * to tick, so tests that compare separate spectra build a fresh component for each.
 */
#include "ScopeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace orvelin::test::ui;
using VynUI::OscilloscopeComponent;

class ScopeSignalViewsTest : public ScopeTest
{
protected:
    // `picture` is a snapshot: after a change to the scope the pixel checks still see the old
    // image until this runs again.
    void paintOnce() { picture = paintToImage(*scope); }
    juce::Image picture;

    // The frequency at the centre of analysis bin `bin`.
    static float binHz(int bin) { return static_cast<float>(bin * rate / OscilloscopeComponent::fftSize); }

    // Returns the first row from the top with a pixel brighter than 0.6, or -1 if there is none.
    // The 20 columns at each side are left out, so nothing drawn along the edges can be taken for
    // the top of the trace.
    int brightRowsTop(const juce::Image& image)
    {
        const auto area = scope->plotBounds.toNearestInt();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX() + 20; x < area.getRight() - 20; ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.6f)
                    return y;
        return -1;
    }
};

TEST_F(ScopeSignalViewsTest, BandsReadTheirBins)
{
    // Low bands are narrower than a bin, so neighbours can share one: bands 0 and 5 both read bin
    // 1, and band 6 is the first here to read bin 2.
    const std::pair<int, int> cases[] = {{0, 1}, {5, 1}, {6, 2}, {32, 51}, {63, 242}};
    for (const auto& [band, bin] : cases)
        EXPECT_EQ(OscilloscopeComponent::spectrumBandBin(band), bin) << "band " << band;

    // A tone on a band's bin lights that band above its neighbours, which read other bins.
    for (const auto& [band, bin] : {std::pair {32, 51}, std::pair {63, 242}})
    {
        // A bar eases down instead of dropping, so a component kept from the previous tone would
        // still show that tone's band.
        scope = std::make_unique<OscilloscopeComponent>(processor->getEditorLink());
        scope->viewMode = OscilloscopeComponent::spectrumView;
        auto tone = sine(binHz(bin), 0.25f);
        fillRing(tone, tone, 0);
        tick();
        const auto& levels = scope->spectrumLevels;
        EXPECT_GT(levels[static_cast<size_t>(band)], 0.5f) << "band " << band;
        EXPECT_GT(levels[static_cast<size_t>(band)], levels[static_cast<size_t>(band - 1)] + 0.2f) << "band " << band;
        if (band < 63)
        {
            EXPECT_GT(levels[static_cast<size_t>(band)], levels[static_cast<size_t>(band + 1)] + 0.2f);
        }
    }
}

TEST_F(ScopeSignalViewsTest, AnalysisRunsOnlyInTheViewsThatShowIt)
{
    auto tone = sine(binHz(51), 0.25f);
    fillRing(tone, tone, 0);
    // These views come first because the check needs bars that have not yet been analysed; after
    // the EQ view has run they would no longer be exactly 0.
    for (const int view : {OscilloscopeComponent::waveformView, OscilloscopeComponent::lissajousView})
    {
        scope->viewMode = view;
        tick();
        EXPECT_EQ(scope->spectrumLevels[32], 0.0f) << "view " << view;
    }
    scope->viewMode = OscilloscopeComponent::eqView;
    tick();
    EXPECT_GT(scope->spectrumLevels[32], 0.5f);
}

TEST_F(ScopeSignalViewsTest, InSilencePeakMarksFallSteadilyAndVanish)
{
    scope->viewMode = OscilloscopeComponent::spectrumView;
    auto loud = sine(binHz(51), 0.5f);
    fillRing(loud, loud, 0);
    tick();
    // The first tick puts bar and mark at the same height, which is why both later expectations
    // start from `held`.
    const float held = scope->spectrumPeaks[32];
    ASSERT_GT(held, 0.8f);
    paintOnce();
    EXPECT_GT(countScreenPixels(picture, scope->plotBounds, isAmber), 20) << "the peak marks are drawn";

    fillRing([](int) { return 0.0f; }, [](int) { return 0.0f; }, 0);
    tick();
    EXPECT_NEAR(scope->spectrumPeaks[32], held - 0.015f, 1.0e-6f);
    EXPECT_NEAR(scope->spectrumLevels[32], 0.86f * held, 1.0e-5f) << "the bar eases down";
    tick(10);
    EXPECT_NEAR(scope->spectrumPeaks[32], held - 11 * 0.015f, 1.0e-5f);

    // With the 11 ticks before, this makes 81 silent ticks, and 81 * 0.015 = 1.215 is more than a
    // mark at full scale has to fall. The exact zeros show that the fall stops at the bottom.
    tick(70);
    for (const float peak : scope->spectrumPeaks)
        EXPECT_EQ(peak, 0.0f);
    paintOnce();
    EXPECT_EQ(countScreenPixels(picture, scope->plotBounds, isAmber), 0) << "no marks left";
}

TEST_F(ScopeSignalViewsTest, GainFourReadsTwelveDecibelsHotter)
{
    // Quiet noise lights every band somewhere inside the scale at both gains.
    std::vector<float> noise(VynAudioProcessor::scopeSize);
    // The fixed seed gives the same noise on each run, so the number of bands compared does not
    // vary.
    juce::Random random(1234);
    for (auto& v : noise)
        v = 0.01f * (2.0f * random.nextFloat() - 1.0f);
    auto quiet = [&](int p) { return noise[static_cast<size_t>(p)]; };
    fillRing(quiet, quiet, 0);
    std::vector<float> levels[2];
    for (int i = 0; i < 2; ++i)
    {
        scope = std::make_unique<OscilloscopeComponent>(processor->getEditorLink());
        scope->viewMode = OscilloscopeComponent::spectrumView;
        scope->displayGain = i == 0 ? 1.0f : 4.0f;
        tick();
        levels[i] = scope->spectrumLevels;
    }
    // The bars map 86 dB onto 0 to 1. A gain of 4 is about 12.04 dB, so each unclamped bar rises
    // by 12.04 / 86, about 0.14.
    const float step = 20.0f * std::log10(4.0f) / 86.0f;
    int compared = 0;
    // A bar resting on 0 or 1 has lost its true level and would show a smaller step, so it is
    // skipped; the count below keeps the test from passing with hardly any bands compared.
    for (size_t b = 0; b < levels[0].size(); ++b)
        if (levels[0][b] > 0.0f && levels[1][b] < 1.0f)
        {
            EXPECT_NEAR(levels[1][b] - levels[0][b], step, 1.0e-4f) << "band " << b;
            ++compared;
        }
    EXPECT_GT(compared, 30);
}

TEST_F(ScopeSignalViewsTest, WaveformTracesClampAtTheirLimitUnderGainFour)
{
    auto wave = sine(220.0f, 0.5f);
    fillRing(wave, wave, 0);
    scope->displayGain = 4.0f;
    tick();
    paintOnce();
    const auto& B = scope->plotBounds;
    // Unclamped, the peak would lie at 0.5 * 4 * 0.45 = 0.9 of the height above the centre, far
    // outside the plot.
    const float limitTop = B.getCentreY() - 0.48f * B.getHeight();
    const int top = brightRowsTop(picture);
    EXPECT_NEAR(static_cast<float>(top), limitTop, 2.5f) << "the trace stops at 48 % of the height";

    // There is no tick here: painting applies the gain to the samples already captured. The peak
    // now lies 0.5 * 0.45 = 0.225 of the height above the centre.
    scope->displayGain = 1.0f;
    paintOnce();
    EXPECT_NEAR(static_cast<float>(brightRowsTop(picture)), B.getCentreY() - 0.5f * 0.45f * B.getHeight(), 2.5f);
}

// Whether the capture holds fewer samples than the screen has pixel columns (2 ms) or more (50 ms),
// every column shows the trace where the captured samples put it: no gaps, no shift.
TEST_F(ScopeSignalViewsTest, WaveformTraceFollowsTheCapturedSamplesInEveryColumn)
{
    auto wave = sine(330.0f, 0.7f);
    fillRing(wave, wave, 0);
    scope->stereoView = false;
    for (const float ms : {2.0f, 10.0f, 50.0f})
    {
        SCOPED_TRACE(ms);
        scope->timebaseMs = ms;
        tick();
        paintOnce();
        const auto& B = scope->plotBounds;
        const auto& samples = scope->captureLeft;
        const int n = static_cast<int>(samples.size());
        const float scale = 0.45f * B.getHeight();
        int checked = 0;
        for (int px = juce::roundToInt(B.getX()) + 40; px < juce::roundToInt(B.getRight()) - 40; px += 3)
        {
            // Maps the pixel's centre to a fractional sample index, with the plot's width spanning
            // samples 0 to n - 1. An index of 12.25 gives k = 12 and a value a quarter of the way
            // from sample 12 to sample 13.
            const float at = (static_cast<float>(px) + 0.5f - B.getX()) / B.getWidth() * static_cast<float>(n - 1);
            // Stopping at n - 2 keeps sample k + 1 inside the capture.
            const int k = std::min(n - 2, static_cast<int>(at));
            const float value =
                samples[static_cast<size_t>(k)] +
                (at - static_cast<float>(k)) * (samples[static_cast<size_t>(k + 1)] - samples[static_cast<size_t>(k)]);
            const float expectedY = B.getCentreY() - value * scale;
            // A column without a bright pixel keeps this huge distance and fails below, which is
            // how a gap in the trace is caught.
            float nearest = 1.0e9f;
            for (int y = juce::roundToInt(B.getY()); y < juce::roundToInt(B.getBottom()); ++y)
                if (picture.getPixelAt(px, y).getBrightness() > 0.45f)
                    nearest = std::min(nearest, std::abs(static_cast<float>(y) + 0.5f - expectedY));
            ASSERT_LT(nearest, 2.0f) << "column " << px << " expects the trace near y " << expectedY;
            ++checked;
        }
        EXPECT_GT(checked, 400);
    }
}

// The screen's glass (vignette and scan lines) lies over the trace too: a level line fades toward
// the screen's sides.
TEST_F(ScopeSignalViewsTest, TraceFadesUnderTheVignetteTowardTheSides)
{
    fillRing([](int) { return 0.25f; }, [](int) { return 0.25f; }, 0);
    scope->stereoView = false;
    tick();
    paintOnce();
    const auto area = scope->plotBounds.toNearestInt();
    // Takes the brightest pixel of a column, so the check does not depend on the row where the
    // line lies.
    const auto brightest = [&](int x)
    {
        float best = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            best = std::max(best, picture.getPixelAt(x, y).getBrightness());
        return best;
    };
    const float centre = brightest(area.getCentreX());
    EXPECT_GT(centre, 0.8f);
    EXPECT_LT(brightest(area.getX() + 30), 0.85f * centre);
    EXPECT_LT(brightest(area.getRight() - 30), 0.85f * centre);
}

TEST_F(ScopeSignalViewsTest, MonoWaveformDrawsTheLeftChannelOnly)
{
    fillRing(sine(220.0f, 0.4f), sine(550.0f, 0.2f), 0);
    tick();
    paintOnce();
    EXPECT_GT(countScreenPixels(picture, scope->plotBounds, isAmber), 200) << "the right channel in the second colour";
    // The same capture is painted again without a tick, so the amber can vanish only through the
    // drawing.
    scope->stereoView = false;
    paintOnce();
    EXPECT_EQ(countScreenPixels(picture, scope->plotBounds, isAmber), 0);
}

TEST_F(ScopeSignalViewsTest, LissajousOfAMonoSignalOpensIntoAFigureInBothModes)
{
    auto wave = sine(220.0f, 0.4f);
    fillRing(wave, wave, 0);
    scope->viewMode = OscilloscopeComponent::lissajousView;
    tick();
    for (const bool stereo : {true, false})
    {
        scope->stereoView = stereo;
        paintOnce();
        const auto& B = scope->plotBounds;
        // Judges brightness alone; the distance from the centre column is tested in the loop
        // below.
        auto offAxis = [&](juce::Colour c) { return c.getBrightness() > 0.6f; };
        // Bright pixels well away from the centre column: the delayed blend widened the line.
        int wide = 0;
        const auto area = B.toNearestInt();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                wide += std::abs(x - B.getCentreX()) > 40.0f && offAxis(picture.getPixelAt(x, y)) ? 1 : 0;
        EXPECT_GT(wide, 50) << (stereo ? "mid/side" : "X-Y");
    }
}

} // namespace
