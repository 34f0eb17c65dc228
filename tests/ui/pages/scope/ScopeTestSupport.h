#pragma once

// The scope page on a real processor whose output ring the tests fill by hand, the way the audio
// thread leaves it, before calling the page's timer directly.

#include "../../UiTestSupport.h"
#include "TestSupport.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/scope/OscilloscopeComponent.h"

#include <cmath>
#include <functional>
#include <memory>

namespace orvelin::test::ui
{

class ScopeTest : public UiTest
{
protected:
    static constexpr double rate = 44100.0;
    static constexpr float pi = juce::MathConstants<float>::pi;

    static void SetUpTestSuite() { processor = createPreparedProcessor(rate, 512).release(); }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    void SetUp() override
    {
        UiTest::SetUp();
        processor->setRateAndBufferSizeDetails(rate, 512);
        fillRing([](int) { return 0.0f; }, [](int) { return 0.0f; }, 0);
        scope = std::make_unique<VynUI::OscilloscopeComponent>(processor->getEditorLink());
        scope->setSize(1466, 444);
    }
    void TearDown() override
    {
        scope.reset();
        UiTest::TearDown();
    }

    // Ring position p holds left(p) and right(p); the audio thread would write next at `writeIndex`.
    // Written as the audio thread writes it: a whole turn from where the ring stands, then on to
    // `writeIndex`.
    static void fillRing(const std::function<float(int)>& left, const std::function<float(int)>& right, int writeIndex)
    {
        constexpr int size = VynAudioProcessor::scopeSize;
        const int from = processor->getEditorLink().scopeWriteIndex();
        for (int k = 0, count = size + (writeIndex - from + size) % size; k < count; ++k)
        {
            const int p = (from + k) % size;
            const float l = left(p), r = right(p);
            processor->feedScope(&l, &r, 1);
        }
    }

    static std::function<float(int)> sine(float hz, float amplitude)
    {
        return [=](int p) { return amplitude * std::sin(2.0f * pi * hz * static_cast<float>(p / rate)); };
    }

    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            scope->timerCallback();
    }

    inline static VynAudioProcessor* processor = nullptr;
    std::unique_ptr<VynUI::OscilloscopeComponent> scope;
};

// Pixels of the screen area (inside the frame) for which `matches` holds.
inline int countScreenPixels(const juce::Image& image, const juce::Rectangle<float>& screen,
                             const std::function<bool(juce::Colour)>& matches)
{
    const auto area = screen.toNearestInt().reduced(3);
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += matches(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}

// The amber second colour of the first trace colour set, as drawn (scan lines and vignette darken it).
inline bool isAmber(juce::Colour c)
{
    return c.getRed() > 100 && c.getBlue() < c.getRed() / 2 && c.getGreen() > c.getRed() / 3;
}

} // namespace orvelin::test::ui
