// Paint times of the instrument's knob and stepped selector, drawn by the look-and-feel into a
// software image as the editor's repaint does. A front panel repaints about sixty knobs, so a
// knob has to stay near 0.15 ms for the panel to fit a 16 ms frame. The rack page's thirty
// module knobs, drawn in their looks by the rack look-and-feel, repaint together whenever one of
// them moves.

#include "ui/look/ControlProperties.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/rack/FXModulesLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace look_bench
{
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

struct PlacedKnob
{
    std::unique_ptr<juce::Slider> slider;
    juce::Rectangle<int> bounds;
};

// Five knobs per face where the canvas puts them: the big one centred at the top, four below in
// two rows at 28 % and 72 % of the face.
std::vector<PlacedKnob> placeFaces(const std::array<VynDSP::FXType, 6>& types)
{
    std::vector<PlacedKnob> knobs;
    float x = 16.0f;
    for (const auto type : types)
    {
        const auto& def = VynUI::ModularRackCanvas::getDefForType(type);
        const float w = def.width;
        std::array<juce::Rectangle<float>, 5> places {
            juce::Rectangle<float>(x + (w - 44.0f) / 2.0f, 119.0f, 44.0f, 44.0f),
            juce::Rectangle<float>(36.0f, 36.0f).withCentre({x + 0.28f * w, 227.0f}),
            juce::Rectangle<float>(36.0f, 36.0f).withCentre({x + 0.72f * w, 227.0f}),
            juce::Rectangle<float>(36.0f, 36.0f).withCentre({x + 0.28f * w, 317.0f}),
            juce::Rectangle<float>(36.0f, 36.0f).withCentre({x + 0.72f * w, 317.0f})};
        for (const auto& place : places)
        {
            auto slider =
                std::make_unique<juce::Slider>(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            slider->setComponentID(def.knobStyle);
            knobs.push_back({std::move(slider), place.toNearestInt()});
        }
        x += w;
    }
    return knobs;
}

// Argument: 0 the six costliest looks (tick scales, the needle, gradient ring and radial cap),
// 1 six plain ones.
void BM_RackModuleKnobs(benchmark::State& state)
{
    using namespace VynDSP;
    const bool costly = state.range(0) == 0;
    const std::array<FXType, 6> faces =
        costly ? std::array<FXType, 6> {FX_CHOW, FX_EQ, FX_PLATEAU, FX_FLAME, FX_BOGAUDIO_PRESSOR, FX_BUTTERCOMP}
               : std::array<FXType, 6> {FX_DIMENSION, FX_DECIMATOR, FX_OCHD, FX_BEFACO_SPRING, FX_CLOUDS, FX_WARPS};
    VynUI::FXModulesLookAndFeel look;
    auto knobs = placeFaces(faces);
    juce::Image image(juce::Image::ARGB, 1466, 444, true);
    float position = 0.0f;
    for (auto _ : state)
    {
        juce::Graphics g(image);
        for (auto& knob : knobs)
        {
            const auto& b = knob.bounds;
            look.drawRotarySlider(g, b.getX(), b.getY(), b.getWidth(), b.getHeight(), position, startAngle, endAngle,
                                  *knob.slider);
        }
        position = position < 0.99f ? position + 0.013f : 0.0f;
        benchmark::ClobberMemory();
    }
    state.SetLabel(costly ? "30 knobs, costliest six faces" : "30 knobs, plain six faces");
}
BENCHMARK(BM_RackModuleKnobs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace look_bench
