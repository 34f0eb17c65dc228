/*
 * Paints the switch off screen at several sizes, each in both toggle states, and judges the result
 * by pixel colours: whether a rocker appears, and whether the dark well sits inside a lighter rim.
 */
#include "ControlTestSupport.h"
#include "ui/editor/controls/OutputPowerButton.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class OutputPowerButtonTest : public ControlTest
{
};

// The rocker's amber (on) and deep red (off) faces; the housing is grey.
bool isRockerColour(juce::Colour c)
{
    // Red must lead green by more than 40, which shuts out grey: (200, 120, 20) passes and (90,
    // 90, 90) fails.
    return c.getAlpha() > 200 && c.getRed() > 70 && c.getRed() > c.getGreen() + 40 && c.getBlue() < 80;
}

TEST_F(OutputPowerButtonTest, SwitchTooSmallForItsRockerStillDrawsTheHousing)
{
    struct Row
    {
        int width, height;
        bool rocker;
    };
    // A side of 13 loses the rocker whether it is the width or the height.
    for (const auto& row : {Row {13, 40, false}, Row {40, 13, false}, Row {18, 40, true}, Row {40, 40, true}})
    {
        for (const bool on : {false, true})
        {
            VynUI::OutputPowerButton button;
            button.setSize(row.width, row.height);
            button.setToggleState(on, juce::dontSendNotification);
            const auto image = paintToImage(button);
            EXPECT_EQ(countPixels(image, isRockerColour) > 0, row.rocker)
                << row.width << "x" << row.height << " " << on;

            // Bezel and rim at the left edge, the near-black well inside them.
            const float midY = static_cast<float>(row.height) / 2.0f;
            const auto rim = pixelAt(image, 1.0f, midY), well = pixelAt(image, 5.0f, midY);
            // An unpainted pixel has brightness 0 too, so only the alpha proves the well was
            // drawn.
            EXPECT_EQ(well.getAlpha(), 255);
            EXPECT_LT(well.getBrightness(), 0.06f) << well.toDisplayString(true);
            EXPECT_GT(rim.getBrightness(), well.getBrightness() + 0.08f) << rim.toDisplayString(true);
        }
    }
}

} // namespace
