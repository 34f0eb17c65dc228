// Paint times of the instrument's knob and stepped selector, drawn by the look-and-feel into a
// software image as the editor's repaint does. A front panel repaints about sixty knobs, so a
// knob has to stay near 0.15 ms for the panel to fit a 16 ms frame.

#include "ui/look/ControlProperties.h"
#include "ui/look/DerurodLookAndFeel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

VynUI::DerurodLookAndFeel& look()
{
    static VynUI::DerurodLookAndFeel instance;
    return instance;
}

// Arguments: knob size in pixels, 1 with a modulation ring.
void BM_Knob(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    juce::Slider slider;
    if (state.range(1) != 0)
        slider.getProperties().set(VynUI::ControlProperties::modOffset, 0.25);
    juce::Image image(juce::Image::ARGB, size, size, true);
    float position = 0.0f;
    for (auto _ : state)
    {
        image.clear(image.getBounds());
        juce::Graphics g(image);
        look().drawRotarySlider(g, 0, 0, size, size, position, startAngle, endAngle, slider);
        position = position < 0.99f ? position + 0.013f : 0.0f; // the lobes turn with the value
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(1) != 0 ? "ring" : "no ring");
}
BENCHMARK(BM_Knob)->Args({44, 0})->Args({44, 1})->Args({38, 0})->Args({38, 1})->Unit(benchmark::kMicrosecond);

// Argument: 0 segmented track with text labels, 1 LED cells with waveform glyphs.
void BM_Selector(benchmark::State& state)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    const bool leds = state.range(0) != 0;
    const juce::StringArray names = leds ? juce::StringArray {"SAW", "SQR", "TRI", "SIN", "NSE"}
                                         : juce::StringArray {"OFF", "LP", "BP", "HP", "NOTCH"};
    juce::Array<juce::var> labels;
    for (const auto& n : names)
        labels.add(n);
    slider.getProperties().set(VynUI::ControlProperties::labels, labels);
    slider.getProperties().set(VynUI::ControlProperties::hoveredStep, 3);
    slider.setRange(0.0, 4.0, 1.0);
    slider.setValue(2.0, juce::dontSendNotification);
    juce::Image image(juce::Image::ARGB, 124, 21, true);
    for (auto _ : state)
    {
        image.clear(image.getBounds());
        juce::Graphics g(image);
        look().drawLinearSlider(g, 0, 0, 124, 21, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        benchmark::ClobberMemory();
    }
    state.SetLabel(leds ? "LED cells" : "segments");
}
BENCHMARK(BM_Selector)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
