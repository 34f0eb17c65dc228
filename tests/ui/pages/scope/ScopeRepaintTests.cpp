// What the scope page asks to repaint on its timer: nothing while the ring stands still and the
// analyser has settled, the traces' band for a new window, the HUD when a readout's text changes;
// and a page painted only where it asked looks exactly like one painted whole.

#include "ScopeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::OscilloscopeComponent;

class ScopeRepaintTest : public ScopeTest
{
protected:
    void SetUp() override
    {
        ScopeTest::SetUp();
        // JUCE asks only a visible component for repaints.
        scope->setVisible(true);
        recorder = &RepaintRecorder::install(*scope);
    }

    // Chooses a view through its tab, as the user does.
    void showView(int view)
    {
        paintToImage(*scope); // lays out the header's hit areas
        const auto tab = scope->modeTabBounds[static_cast<size_t>(view)].getCentre();
        scope->mouseUp(mouseEventAt(*scope, tab));
        ASSERT_EQ(scope->viewMode, view);
    }

    static std::function<float(int)> silence()
    {
        return [](int) { return 0.0f; };
    }

    // A tone of exactly 100 samples a period (441 Hz), the same at every ring position a whole
    // number of periods on.
    static std::function<float(int)> periodic(float amplitude)
    {
        return [=](int p) { return amplitude * std::sin(2.0f * pi * static_cast<float>(p % 100) / 100.0f); };
    }

    RepaintRecorder* recorder = nullptr;
};

TEST_F(ScopeRepaintTest, AStillRingAsksForNoRepaintInAnyView)
{
    for (const bool afterATone : {false, true})
        for (int view = 0; view < 4; ++view)
        {
            SCOPED_TRACE(testing::Message() << "view " << view << (afterATone ? " after a tone" : " in silence"));
            scope = std::make_unique<OscilloscopeComponent>(processor->getEditorLink());
            scope->setSize(1466, 444);
            scope->setVisible(true);
            recorder = &RepaintRecorder::install(*scope);
            showView(view);
            if (afterATone)
            {
                fillRing(sine(441.0f, 0.5f), sine(441.0f, 0.5f), 1000);
                tick();
            }
            // The processor's last blocks before it sleeps are silent; then it writes nothing.
            fillRing(silence(), silence(), 3000);
            tick(150); // long enough for the analyser's bars and peak marks to fall
            recorder->areas.clear();
            tick(40);
            EXPECT_TRUE(recorder->areas.empty())
                << recorder->areas.size() << " repaints, the first " << recorder->areas.front().toString();
        }
}

TEST_F(ScopeRepaintTest, ANewWindowRepaintsTheTracesBandAndTheReadoutsThatChanged)
{
    const juce::Rectangle<int> screen(12, 40, 1442, 372), hud(11, 413, 1444, 28);
    fillRing(periodic(0.05f), periodic(0.05f), 0);
    tick();
    recorder->areas.clear();

    // Louder: the traces' band, and the HUD, whose peak and RMS read higher.
    fillRing(periodic(0.08f), periodic(0.08f), 1200);
    tick();
    ASSERT_EQ(recorder->areas.size(), 2u);
    const auto band = recorder->areas[0];
    EXPECT_TRUE(screen.contains(band)) << band.toString();
    // 0.08 of full scale reaches about 13 px either side of the centre line, the glow 5 px more.
    EXPECT_EQ(band.getWidth(), screen.getWidth());
    EXPECT_LT(band.getHeight(), 50) << band.toString();
    EXPECT_TRUE(band.contains(screen.getCentre())) << band.toString();
    EXPECT_EQ(recorder->areas[1], hud);

    // The same tone moved on by whole periods: the same window and readouts, nothing to repaint.
    recorder->areas.clear();
    fillRing(periodic(0.08f), periodic(0.08f), 2200);
    tick();
    EXPECT_TRUE(recorder->areas.empty()) << recorder->areas.front().toString();
}

TEST_F(ScopeRepaintTest, ANewWindowPaintsNothingBehindTheScreen)
{
    const juce::Rectangle<int> screen(12, 40, 1442, 372), hud(11, 413, 1444, 28);
    PaintCounter window;
    window.setSize(1500, 500);
    window.addAndMakeVisible(*scope);
    scope->setTopLeftPosition(17, 23);
    fillRing(sine(220.0f, 0.6f), sine(330.0f, 0.5f), 1000);
    tick();
    recorder->areas.clear();
    fillRing(sine(441.0f, 0.3f), sine(441.0f, 0.3f), 2000);
    tick();
    ASSERT_FALSE(recorder->areas.empty());
    const auto band = recorder->areas.front();
    EXPECT_TRUE(screen.contains(band)) << band.toString();
    window.paintFrame(band + scope->getPosition());
    EXPECT_EQ(window.paints, 0);
    // The readouts lie on the page itself, outside the screen.
    window.paintFrame(hud + scope->getPosition());
    EXPECT_EQ(window.paints, 1);
}

TEST_F(ScopeRepaintTest, PaintingOnlyTheAskedAreasGivesTheWholePicture)
{
    // Each step changes what the page shows in one way; after each, the page as a window keeps it
    // (painted only where it asked) must be the page painted whole.
    auto& link = processor->getEditorLink();
    int added = -1;
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a loud chord", [&] { fillRing(sine(220.0f, 0.6f), sine(330.0f, 0.5f), 1000); }},
        {"a quiet tone", [&] { fillRing(sine(441.0f, 0.05f), sine(441.0f, 0.05f), 2000); }},
        {"gain up", [&] { scope->cycleGain(true); }},
        {"silence", [&] { fillRing(silence(), silence(), 3000); }},
        {"a band added elsewhere",
         [&] { added = link.addEqualizerBand(VynDSP::FilterType::Bell, 1000.0f, 6.0f, 1.0f); }},
        {"a tone again", [&] { fillRing(sine(882.0f, 0.3f), sine(441.0f, 0.3f), 500); }},
    };
    for (int view = 0; view < 4; ++view)
    {
        SCOPED_TRACE(testing::Message() << "view " << view);
        showView(view);
        tick();
        auto window = paintToImage(*scope);
        recorder->areas.clear();
        for (const auto& [name, step] : steps)
        {
            SCOPED_TRACE(name);
            step();
            tick(3);
            recorder->paintAskedAreas(window);
            EXPECT_TRUE(sameImage(window, paintToImage(*scope)));
        }
        ASSERT_GE(added, 0);
        link.removeEqualizerBand(added);
    }
}

} // namespace
