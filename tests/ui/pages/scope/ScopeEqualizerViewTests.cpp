#include "EqualizerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynDSP::FilterType;
using VynUI::OscilloscopeComponent;

class ScopeEqualizerViewTest : public EqualizerPageTest
{
};

TEST_F(ScopeEqualizerViewTest, NodesSitWhereTheMappingsPutThem)
{
    // Plot (12, 40, 1442, 372): centre line at 226, +-15 dB at 163.68 px from it, the drawing
    // stopping at +-18.75 dB.
    struct Case
    {
        FilterType type;
        float hz, db;
        float x, y;
    };
    const Case cases[] = {
        {FilterType::Bell, 1000.0f, 0.0f, 828.65f, 226.0f},    {FilterType::Bell, 20.0f, 24.0f, 12.0f, 21.4f},
        {FilterType::Bell, 20000.0f, -6.0f, 1454.0f, 291.47f}, {FilterType::LowShelf, 200.0f, 15.0f, 492.67f, 62.32f},
        {FilterType::HighCut, 999.0f, 0.0f, 828.43f, 240.0f},
    };
    for (const auto& c : cases)
    {
        setBand(2, c.type, c.hz, c.db, 1.0f);
        EXPECT_NEAR(scope->getNodePosition(2).x, c.x, 0.05f) << c.hz << " Hz";
        EXPECT_NEAR(scope->getNodePosition(2).y, c.y, 0.05f) << c.db << " dB";
    }
    EXPECT_NEAR(scope->xToFrequency(scope->plotBounds.getCentreX()), 632.46f, 0.01f);
    EXPECT_EQ(scope->frequencyToX(10.0f), 12.0f);
    EXPECT_EQ(scope->yToGain(-500.0f), 24.0f);
}

TEST_F(ScopeEqualizerViewTest, LabelsReadAsTheUserExpects)
{
    struct Case
    {
        float hz;
        const char* grid;
        const char* field;
    };
    for (const auto& c : {Case {999.0f, "999 Hz", "999"}, Case {1000.0f, "1.00k", "1.00k"}, Case {20.0f, "20 Hz", "20"},
                          Case {2500.0f, "2.50k", "2.50k"}})
    {
        EXPECT_EQ(OscilloscopeComponent::formatBandFrequency(c.hz, true), c.grid);
        EXPECT_EQ(OscilloscopeComponent::formatBandFrequency(c.hz, false), c.field);
    }
    for (const auto& [db, text] : {std::pair {0.0f, "+0.0 dB"}, std::pair {-0.02f, "+0.0 dB"},
                                   std::pair {3.0f, "+3.0 dB"}, std::pair {-6.5f, "-6.5 dB"}})
        EXPECT_EQ(OscilloscopeComponent::formatBandGain(db), text) << db;
}

TEST_F(ScopeEqualizerViewTest, HintWithoutSelectionAndTheBadgeWithOne)
{
    const auto& P = scope->plotBounds;
    const juce::Rectangle<float> hint {P.getCentreX() - 250.0f, P.getBottom() - 36.0f, 500.0f, 20.0f};
    const auto hintInk = [](juce::Colour c) { return colourDistance(c, juce::Colour(0xff94a3b8)) < 40; };
    EXPECT_GT(countScreenPixels(paint(), hint, hintInk), 40) << "the usage hint is drawn";
    EXPECT_TRUE(scope->badgeBounds.isEmpty());

    scope->selectedBand = 2;
    paint();
    const float bx = P.getCentreX() - 195.0f, by = P.getBottom() - 70.0f;
    EXPECT_EQ(scope->badgeBounds, juce::Rectangle<float>(bx, by, 390.0f, 58.0f));
    EXPECT_EQ(scope->badgeTypeBounds, juce::Rectangle<float>(bx + 46.0f, by + 16.0f, 88.0f, 26.0f));
    EXPECT_EQ(scope->badgeDeleteBounds, juce::Rectangle<float>(bx + 358.0f, by + 17.0f, 24.0f, 24.0f));

    // A selected band removed elsewhere (a state restore) is let go at the next paint.
    eq().removeBand(2);
    paint();
    EXPECT_EQ(scope->selectedBand, -1);
}

TEST_F(ScopeEqualizerViewTest, BandCurvesAndTheTotalFollowTheEnabledBands)
{
    const auto& P = scope->plotBounds;
    const auto totalYellow = [](juce::Colour c)
    { return c.getRed() > 180 && c.getGreen() > 150 && c.getBlue() < 110 && c.getAlpha() > 200; };
    // The total curve lies on the centre line while every band is flat, and rises over a boost.
    // Beside the band's node and its number, which would cover the curve's peak.
    const float x = scope->frequencyToX(2500.0f) + 30.0f;
    const auto yellowRowsAbove = [&](float y)
    {
        const auto image = paint();
        int n = 0;
        for (int row = static_cast<int>(P.getY()) + 2; row < static_cast<int>(y); ++row)
            for (int dx = -1; dx <= 1; ++dx)
                n += totalYellow(image.getPixelAt(static_cast<int>(x) + dx, row)) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(yellowRowsAbove(centreY() - 6.0f), 0);
    setBand(3, FilterType::Bell, 2500.0f, 12.0f, 1.0f);
    EXPECT_GT(yellowRowsAbove(scope->gainToY(10.0f)), 0);
    // The band's own curve and its fill in its colour (0xff34d399); the node alone covers about
    // 130 pixels.
    const auto bandGreen = [](juce::Colour c) { return c.getGreen() > c.getRed() + 25 && c.getGreen() > c.getBlue(); };
    EXPECT_GT(countScreenPixels(paint(), P, bandGreen), 2000);

    // Disabled, the band no longer counts towards the total and has no curve, only a faded node.
    setBand(3, FilterType::Bell, 2500.0f, 12.0f, 1.0f, false);
    EXPECT_EQ(yellowRowsAbove(centreY() - 6.0f), 0);
    EXPECT_LT(countScreenPixels(paint(), P, bandGreen), 300);
}

TEST_F(ScopeEqualizerViewTest, PaintingNeverRewritesAFlatLowCutButLoadingAnOldStateUpgradesIt)
{
    // The user makes band 0 a Low Cut and drags it to 30 Hz.
    scope->handleCurveTypeMenuResult(0, static_cast<int>(FilterType::LowCut) + 1);
    press(node(0));
    const juce::Point<float> to {scope->frequencyToX(30.0f), centreY()};
    dragTo(to);
    release(to);
    for (int i = 0; i < 3; ++i)
    {
        tick();
        paint();
    }
    EXPECT_EQ(band(0).type, FilterType::LowCut);
    EXPECT_NEAR(band(0).freqHz, 30.0f, 0.01f);
    EXPECT_EQ(eq().targetCoeffs[0], coeffsOf(band(0)));

    // Saved and restored, the user's band stays; a state from before the equalizer element
    // carried its version holding one comes back as the flat 50 Hz bell it meant.
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    setBand(0, FilterType::Bell, 400.0f, 3.0f, 2.0f);
    processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(band(0).type, FilterType::LowCut);
    EXPECT_NEAR(band(0).freqHz, 30.0f, 0.01f);

    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(xml, nullptr);
    auto* equalizer = xml->getChildByName("MasterEqualizer");
    ASSERT_NE(equalizer, nullptr);
    equalizer->removeAttribute("version");
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary(*xml, older);
    processor->setStateInformation(older.getData(), static_cast<int>(older.getSize()));
    EXPECT_EQ(band(0).type, FilterType::Bell);
    EXPECT_EQ(band(0).freqHz, 50.0f);
    EXPECT_EQ(band(0).gainDb, 0.0f);
    EXPECT_EQ(band(0).q, 1.0f);
}

} // namespace
