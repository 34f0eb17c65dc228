/*
 * Runs the fluid page against a real processor without waiting for a clock or an audio device. The
 * fixture writes a signal into the processor's output ring, then calls the page's timer callback
 * by hand; a tick reads the ring, may add splats, and advances the fluid. Mouse events are passed
 * straight to the page's handlers. Tests then look at the page's internal state or paint it to an
 * image. The processor is shared by the whole suite, so the ring is silenced before each page is
 * built.
 */
#include "../../UiTestSupport.h"
#include "TestSupport.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/zen/ZenHeroComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>

namespace
{
using namespace orvelin::test::ui;
using orvelin::test::ScopedAllocationGuard;
using VynUI::FluidSimulation2D;
using VynUI::ZenHeroComponent;

// The page on a real processor whose output ring the tests fill by hand, as the audio thread
// leaves it, before calling the page's timer directly.
class ZenHeroComponentTest : public UiTest
{
protected:
    static constexpr double rate = 48000.0;

    // Created once for all tests in the suite. release() hands over ownership, so
    // TearDownTestSuite has to delete it.
    static void SetUpTestSuite() { processor = orvelin::test::createPreparedProcessor(rate, 512).release(); }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    void SetUp() override
    {
        UiTest::SetUp();
        // The ring still holds the last test's signal, so it is cleared before the new page can
        // read it.
        fillRing([](int) { return 0.0f; });
        page = std::make_unique<ZenHeroComponent>(processor->getEditorLink());
        page->setSize(1466, 444);
    }
    void TearDown() override
    {
        // The page is built on the processor's editor link and must go while the processor still
        // exists.
        page.reset();
        UiTest::TearDown();
    }

    // Ring position p holds mono(p) on both sides; the audio thread would write next at
    // `writeIndex`. Written as the audio thread writes it: a whole turn from where the ring
    // stands, then on to `writeIndex`.
    static void fillRing(const std::function<float(int)>& mono, int writeIndex = 0)
    {
        constexpr int size = VynAudioProcessor::scopeSize;
        const int from = processor->getEditorLink().scopeWriteIndex();
        // Both indexes lie in 0..size - 1, so adding size keeps the remainder from going negative.
        // From 100 to 0 this writes size + (size - 100) samples and ends at position 0. Positions
        // passed twice get the same value, provided mono depends on p alone.
        for (int k = 0, count = size + (writeIndex - from + size) % size; k < count; ++k)
        {
            const float v = mono((from + k) % size);
            processor->feedScope(&v, nullptr, 1);
        }
    }

    void tick(int times = 1)
    {
        // One call stands for one timer period, whatever time really passes. The ring does not
        // move between calls, so repeated ticks hear the same signal.
        for (int i = 0; i < times; ++i)
            page->timerCallback();
    }

    static int timerSeconds(int seconds) { return seconds * ZenHeroComponent::timerHz; }

    double totalDye() const
    {
        const auto& f = page->fluid;
        // The 0.0 makes accumulate add in double, so the small loss of a single tick is not
        // rounded away in the sum.
        return std::accumulate(f.dyeR.begin(), f.dyeR.end(), 0.0) + std::accumulate(f.dyeG.begin(), f.dyeG.end(), 0.0) +
               std::accumulate(f.dyeB.begin(), f.dyeB.end(), 0.0);
    }

    void down(juce::Point<float> p) { page->mouseDown(mouseEventAt(*page, p)); }
    void drag(juce::Point<float> p) { page->mouseDrag(mouseEventAt(*page, p)); }
    void up(juce::Point<float> p) { page->mouseUp(mouseEventAt(*page, p)); }

    // Centre of swatch k at the page's current size.
    juce::Point<float> swatch(int k) const
    {
        // At 1466 x 444 swatch 0 is centred on (1339, 412) and the others follow 29 pixels apart.
        return {static_cast<float>(page->getWidth()) - 127.0f + 29.0f * static_cast<float>(k),
                static_cast<float>(page->getHeight()) - 32.0f};
    }

    inline static VynAudioProcessor* processor = nullptr;
    std::unique_ptr<ZenHeroComponent> page;
};

TEST_F(ZenHeroComponentTest, TimerRunsAtSixtyHertzOnlyWhileVisible)
{
    EXPECT_FALSE(page->isTimerRunning()) << "a page created hidden must not tick";
    page->setVisible(true);
    EXPECT_TRUE(page->isTimerRunning());
    // 1000 / 60 cut to whole milliseconds.
    EXPECT_EQ(page->getTimerInterval(), 16);
    page->setVisible(false);
    EXPECT_FALSE(page->isTimerRunning());
    EXPECT_GT(totalDye(), 0.0) << "the page opens on a seeded swirl";
}

// Idle on this page costs what idle on the front panel does: once nothing sounds and the swirl
// has faded to black the timer stops, and a sound in the output or the pointer starts it again.
TEST_F(ZenHeroComponentTest, SleepsOnceFadedToBlackAndWakesOnSoundOrThePointer)
{
    page->setVisible(true);
    const auto sleepAfterTicks = [&]
    {
        int ticks = 0;
        // The limit of a minute's worth of ticks ends the loop if the page never goes to sleep.
        for (; page->isTimerRunning() && ticks < timerSeconds(60); ++ticks)
            tick();
        return ticks;
    };
    const int ticks = sleepAfterTicks();
    ASSERT_FALSE(page->isTimerRunning()) << "still awake after a minute of silence";
    EXPECT_GT(ticks, timerSeconds(1)) << "the seeded swirl is seen before it fades";
    // At rest a further step of the field changes no pixel.
    const auto asleep = paintToImage(*page);
    // These ticks call the callback directly although the timer has stopped, so the field does
    // advance.
    tick(timerSeconds(1));
    const auto later = paintToImage(*page);
    int changed = 0;
    for (int y = 0; y < asleep.getHeight(); ++y)
        for (int x = 0; x < asleep.getWidth(); ++x)
            changed += asleep.getPixelAt(x, y) != later.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(changed, 0);
    ASSERT_FALSE(page->isTimerRunning());

    page->wakeOnSound();
    EXPECT_FALSE(page->isTimerRunning()) << "silence wakes nothing";
    page->mouseMove(mouseEventAt(*page, {300.0f, 200.0f}));
    EXPECT_TRUE(page->isTimerRunning());
    sleepAfterTicks();
    ASSERT_FALSE(page->isTimerRunning());

    fillRing([](int p) { return 0.3f * std::sin(0.05f * static_cast<float>(p)); });
    page->wakeOnSound();
    EXPECT_TRUE(page->isTimerRunning());
    tick(timerSeconds(5));
    EXPECT_TRUE(page->isTimerRunning()) << "a held note keeps the page awake";

    page->setVisible(false);
    page->mouseMove(mouseEventAt(*page, {300.0f, 200.0f}));
    // The tone is still in the ring, so only the page being hidden keeps the timer stopped.
    page->wakeOnSound();
    EXPECT_FALSE(page->isTimerRunning()) << "a hidden page never ticks";
}

TEST_F(ZenHeroComponentTest, SilenceAddsNoSplatsWhileTheFluidKeepsMovingAndFading)
{
    // As if a sound had just ended: the level has to fall from here to exactly zero, without an
    // onset on the way.
    page->smoothedLevel = 0.3f;
    const auto startVelocity = page->fluid.velX;
    double dye = totalDye();
    for (int n = 0; n < 120; ++n)
    {
        tick();
        const double now = totalDye();
        ASSERT_LT(now, dye) << "tick " << n << ": only fading, never new dye";
        dye = now;
    }
    EXPECT_EQ(page->smoothedLevel, 0.0f);
    EXPECT_EQ(page->splatColourIndex, 0);
    EXPECT_FALSE(page->bassToggle);
    EXPECT_FALSE(page->midToggle);
    EXPECT_NE(page->fluid.velX, startVelocity);
    for (const float level : page->bandLevels)
        EXPECT_LT(level, 0.15f);
}

TEST_F(ZenHeroComponentTest, ASteadyToneGivesOneOnsetPairAtItsStart)
{
    tick(5);
    const float angle = page->onsetAngle;
    // The ring holds a fixed stretch of the tone, so after the first tick nothing rises any more
    // and no further onset may follow.
    fillRing([](int p) { return 0.4f * std::sin(2.0f * juce::MathConstants<float>::pi * 110.0f * p / 48000.0f); });
    int onsets = 0;
    int colour = page->splatColourIndex;
    for (int n = 0; n < 90; ++n)
    {
        tick();
        // A change of colour is taken as an onset. Two in one tick would count as one here, but
        // the angle check below, a single step of 0.42, would reveal the second.
        if (page->splatColourIndex != colour)
        {
            ++onsets;
            colour = page->splatColourIndex;
            EXPECT_EQ(n, 0) << "the onset belongs to the tone's start";
        }
    }
    EXPECT_EQ(onsets, 1);
    EXPECT_NEAR(page->onsetAngle, angle + 0.42f, 1.0e-6f);
    EXPECT_NEAR(page->smoothedLevel, 0.4f / std::sqrt(2.0f), 0.02f);
    EXPECT_GT(page->bandLevels[1], 0.5f) << "110 Hz lands in the bass bands";
}

TEST_F(ZenHeroComponentTest, ThemeSwatchesReseedOnlyOnANewTheme)
{
    EXPECT_EQ(page->selectorPanelBounds(), juce::Rectangle<float>(1319.0f, 396.0f, 127.0f, 32.0f));
    const auto before = page->fluid.dyeB;
    down(swatch(0));
    up(swatch(0));
    EXPECT_EQ(page->themeIndex, 0);
    EXPECT_EQ(page->fluid.dyeB, before) << "the current theme's swatch changes nothing";

    // Set away from 0 so that the reset on a theme change can be seen.
    page->splatColourIndex = 3;
    down(swatch(2));
    up(swatch(2));
    EXPECT_EQ(page->themeIndex, 2);
    EXPECT_EQ(page->splatColourIndex, 0);
    // The ring of eight at radius 0.18: cell (45, 108) on its right side gets colour 0 of theme 2.
    const int k = FluidSimulation2D::index(45, 108);
    // The difference from the earlier dye is used because a reseed adds to what is there. The new
    // colour 0, 0xff5bb5ec, has far more blue (236) than red (91).
    EXPECT_GT(page->fluid.dyeB[k] - before[k], 0.5f);
    EXPECT_GT(page->fluid.dyeB[k] - before[k], page->fluid.dyeR[k] - 0.0f - 0.5f * before[k]);
    EXPECT_EQ(page->getFluidColor(0), juce::Colour(0xff5bb5ec));
    // A negative index has to wrap into the palette. In C++ -7 % 5 is -2, so a plain remainder
    // would point before its start.
    EXPECT_EQ(page->getFluidColor(-7), juce::Colour(0xffffae4a));

    // A swatch's hit area is 28 pixels wide with a gap of 1: swatch 0 takes 1325 up to but not
    // including 1353, and swatch 1 starts at 1354. Swatch 3 starts at 1325 + 3 * 29 = 1412, and
    // row 426 is the first one below.
    for (const auto& [point, expected] :
         std::initializer_list<std::pair<juce::Point<float>, int>> {{{1325.0f, 400.0f}, 0},
                                                                    {{1352.0f, 400.0f}, 0},
                                                                    {{1353.0f, 400.0f}, -1},
                                                                    {{1354.0f, 400.0f}, 1},
                                                                    {{1412.0f, 425.0f}, 3},
                                                                    {{1412.0f, 426.0f}, -1},
                                                                    {{1300.0f, 410.0f}, -1}})
        EXPECT_EQ(page->themeSwatchAt(point), expected) << point.toString();
}

TEST_F(ZenHeroComponentTest, APressOnASwatchThenADragAddsNoSplats)
{
    down(swatch(1));
    // Taken after the press, because choosing another theme reseeds the fluid. From here the drag
    // must change nothing, even far away from the swatches.
    const auto velocity = page->fluid.velX;
    const auto dye = page->fluid.dyeR;
    for (float x = 1300.0f; x > 300.0f; x -= 50.0f)
        drag({x, 200.0f});
    EXPECT_EQ(page->fluid.velX, velocity);
    EXPECT_EQ(page->fluid.dyeR, dye);
    up({300.0f, 200.0f});

    down({300.0f, 200.0f});
    drag({340.0f, 210.0f});
    EXPECT_NE(page->fluid.velX, velocity) << "a fresh press stirs again";
}

TEST_F(ZenHeroComponentTest, ALongDragAdvancesTheColourEvery28Pixels)
{
    down({100.0f, 200.0f});
    EXPECT_EQ(page->splatColourIndex, 1);
    std::vector<float> advancesAt;
    int colour = page->splatColourIndex;
    for (float x = 102.0f; x <= 700.0f; x += 2.0f)
    {
        drag({x, 200.0f});
        if (page->splatColourIndex != colour)
        {
            advancesAt.push_back(x - 100.0f);
            colour = page->splatColourIndex;
        }
    }
    // The distance must exceed 28, so the change comes at 30, and counting then restarts from
    // zero: 600 / 30 = 20 changes. Carrying the spare 2 pixels over would bring the second change
    // at 58 and 21 in all.
    ASSERT_EQ(advancesAt.size(), 20u) << "600 px in 2 px steps: a change once 28 px are passed";
    for (size_t n = 0; n < advancesAt.size(); ++n)
        EXPECT_FLOAT_EQ(advancesAt[n], 30.0f * static_cast<float>(n + 1));
    EXPECT_EQ(page->splatColourIndex, (1 + 20) % 5);
}

TEST_F(ZenHeroComponentTest, PaintsTheFluidAndSelectorAndNothingBelowTenPixels)
{
    auto picture = paintToImage(*page);
    EXPECT_EQ(picture.getPixelAt(5, 5).getAlpha(), 255) << "the ground covers the page";
    // The seeded swirl is bright around the middle, the corners stay dark under the vignette.
    const auto centreRing = pixelAt(picture, 733.0f + 0.22f * 1466.0f, 222.0f);
    EXPECT_GT(centreRing.getBrightness(), 0.3f);
    EXPECT_LT(picture.getPixelAt(2, 440).getBrightness(), 0.1f);
    // Swatch 0 (theme 0, current) shows its orange gradient.
    const auto dot = pixelAt(picture, 1334.0f, 409.0f);
    EXPECT_GT(dot.getRed(), 200);
    EXPECT_LT(dot.getBlue(), 80);

    // One pixel below the smallest width that is painted; the simulation does not depend on the
    // page's size and carries on.
    page->setSize(9, 444);
    EXPECT_TRUE(isTransparent(paintToImage(*page)));
    const auto dye = page->fluid.dyeR;
    tick();
    EXPECT_NE(page->fluid.dyeR, dye) << "the fluid still advances";
}

TEST_F(ZenHeroComponentTest, PaintsTheSamePictureAtTwiceTheDeviceScale)
{
    tick(20);
    const auto once = paintToImage(*page);
    const auto twice = drawToImage(2 * 1466, 2 * 444,
                                   [&](juce::Graphics& g)
                                   {
                                       g.addTransform(juce::AffineTransform::scale(2.0f));
                                       page->paintEntireComponent(g, true);
                                   });
    // The fluid is smooth, so each page pixel should match the middle of its 2 x 2 device block
    // closely; a picture drawn at the wrong size or offset would not.
    int worst = 0, compared = 0;
    // The samples stop short of the selector panel, which starts at (1319, 396) and whose sharp
    // edges would not match between the two scales.
    for (int y = 4; y < 380; y += 9)
        for (int x = 4; x < 1300; x += 13)
        {
            const auto a = once.getPixelAt(x, y);
            const auto b = twice.getPixelAt(2 * x + 1, 2 * y + 1);
            worst = std::max({worst, std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                              std::abs(a.getBlue() - b.getBlue())});
            ++compared;
        }
    EXPECT_GT(compared, 0);
    EXPECT_LE(worst, 12);
    EXPECT_EQ(twice.getPixelAt(2 * 1466 - 1, 2 * 444 - 1).getAlpha(), 255) << "the picture reaches the far corner";
}

TEST_F(ZenHeroComponentTest, TicksAllocateNothingAndIgnoreBadSamples)
{
    // A bad sample at each multiple of 97 spreads NaNs over the whole ring. One that reached a
    // running sum or a smoothed level would stay there, as averaging never removes it.
    fillRing([](int p) { return p % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.3f * std::sin(0.05f * p); },
             5000);
    // The first tick after the new signal is left outside the guard; only the ten that follow are
    // counted.
    tick();
    ScopedAllocationGuard guard;
    tick(10);
    EXPECT_EQ(guard.allocations(), 0);
    for (const float v : page->fluid.velX)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(page->smoothedLevel));
}
} // namespace
