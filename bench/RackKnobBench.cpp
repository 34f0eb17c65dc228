// Paint time of the rack's thirty module knobs: six faces of five knobs each, drawn in their looks
// by the rack look-and-feel into a software image as a canvas repaint does. Moving one knob
// repaints them all, so the thirty together are the figure that matters.

#include "dsp/effects/rack/FXModule.h"
#include "ui/rack/FXModulesLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.75f;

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
