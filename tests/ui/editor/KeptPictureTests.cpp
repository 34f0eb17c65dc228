#include "../UiTestSupport.h"
#include "ui/editor/KeptPicture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using namespace orvelin::test::ui;

// A small control with text, a stroke and a translucent glow: the antialiased edges a kept
// picture must reproduce.
struct Lamp : juce::Component
{
    juce::Colour colour {0xfff59e0b};
    void paint(juce::Graphics& g) override
    {
        g.setColour(colour.withAlpha(0.35f));
        g.fillRoundedRectangle(getLocalBounds().toFloat().reduced(1.5f), 4.0f);
        g.setColour(colour);
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(3.3f), 3.0f, 1.2f);
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(11.0f, juce::Font::bold));
        g.drawText("24 dB", getLocalBounds(), juce::Justification::centred);
    }
};

struct Panel : juce::Component
{
    explicit Panel(bool kept)
    {
        setSize(200, 90);
        lamp.setBounds(13, 7, 61, 27);
        addAndMakeVisible(lamp);
        if (kept)
            VynUI::KeptPicture::keep(lamp);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff16181d)); }
    Lamp lamp;
};

juce::Image paintAt(Panel& panel, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(200.0f * scale), juce::roundToInt(90.0f * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    panel.paintEntireComponent(g, true);
    return image;
}

// How far a kept picture strays from a direct paint: curves flattened at another origin may move
// a corner pixel by a few hundredths of a pixel, nothing more.
struct Difference
{
    int largest = 0, pixelsOverThree = 0;
};

Difference difference(const juce::Image& a, const juce::Image& b)
{
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const int here = colourDistance(a.getPixelAt(x, y), b.getPixelAt(x, y));
            d.largest = std::max(d.largest, here);
            d.pixelsOverThree += here > 3 ? 1 : 0;
        }
    return d;
}

void expectAlike(const juce::Image& kept, const juce::Image& direct, const char* what)
{
    const auto d = difference(kept, direct);
    EXPECT_LE(d.largest, 16) << what;
    EXPECT_LE(d.pixelsOverThree, 4) << what;
}

class KeptPictureTest : public UiTest
{
};

// At every zoom, 75 % putting the control between pixels included, the kept picture looks as a
// direct paint does (a resampled one would smear its text by up to half a pixel), and it follows
// the control when the control repaints itself.
TEST_F(KeptPictureTest, LooksAsADirectPaintAtEveryScaleAndFollowsRepaints)
{
    Panel kept(true), direct(false);
    for (const float scale : {1.0f, 0.75f, 2.0f, 0.75f})
    {
        SCOPED_TRACE(scale);
        expectAlike(paintAt(kept, scale), paintAt(direct, scale), "in place");
        // Moving the control changes where it falls within a pixel.
        kept.lamp.setTopLeftPosition(14, 7);
        direct.lamp.setTopLeftPosition(14, 7);
        expectAlike(paintAt(kept, scale), paintAt(direct, scale), "moved");
        kept.lamp.setTopLeftPosition(13, 7);
        direct.lamp.setTopLeftPosition(13, 7);
    }

    for (auto* panel : {&kept, &direct})
    {
        panel->lamp.colour = juce::Colour(0xff34d399);
        panel->lamp.repaint();
    }
    expectAlike(paintAt(kept, 1.0f), paintAt(direct, 1.0f), "repainted");
}

} // namespace
