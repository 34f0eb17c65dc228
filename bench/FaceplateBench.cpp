// Paint times of the rack's module faceplates, drawn into a software image as the rack canvas
// draws them. The canvas repaints whole on every knob movement, so six faces together have to
// stay well inside a frame: the aim is under 8 ms for a rack of the six costliest faces.

#include "dsp/effects/rack/FXModuleList.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"
#include "ui/rack/faceplates/ModuleFaceplatePainter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace faceplate_bench
{
namespace
{
constexpr float faceHeight = 356.0f;

// The faces' text comes from the application's typeface, as in the editor.
void useEditorTypeface()
{
    static VynUI::DerurodLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
}

VynUI::FaceplateLiveValues liveValues()
{
    VynUI::FaceplateLiveValues live;
    live.tapeDriveLevel = 0.7f;
    live.compressorGainReductionDb = 6.0f;
    live.gainReductionDbForSlot = [](int) { return 9.0f; }; // the ladder and bar half lit
    return live;
}

// Argument: the module type. One face at 240 px wide.
void BM_Face(benchmark::State& state)
{
    useEditorTypeface();
    const auto type = static_cast<VynDSP::FXType>(state.range(0));
    juce::Image image(juce::Image::ARGB, 240, 380, true);
    const auto live = liveValues();
    for (auto _ : state)
    {
        juce::Graphics g(image);
        VynUI::ModuleFaceplatePainter::paintModuleFaceplate(g, 0, type, {0.0f, 12.0f, 240.0f, faceHeight}, true, live);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Face)->DenseRange(0, VynDSP::FX_NUM_TYPES - 1)->Unit(benchmark::kMicrosecond);

// A full canvas paint of six faces side by side at their natural widths, as the rack page shows
// them: background, then per slot the drop shadow and the face.
void BM_RackOfSixCostliestFaces(benchmark::State& state)
{
    useEditorTypeface();
    // The six dearest faces of types 0 to 21 by BM_Face (medians of three runs; every face costs
    // about the same, most of it the panel's gradient, and types 22 to 44 cost no more).
    const VynDSP::FXType types[6] = {VynDSP::FX_CHOW,  VynDSP::FX_BEFACO_SPRING, VynDSP::FX_COMP,
                                     VynDSP::FX_RINGS, VynDSP::FX_FLAME,         VynDSP::FX_BODE};
    float width = 16.0f;
    for (auto type : types)
        width += VynUI::ModularRackCanvas::getDefForType(type).width + 4.0f;
    width += 12.0f;
    juce::Image image(juce::Image::ARGB, static_cast<int>(width), 380, true);
    const auto live = liveValues();
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff0d0f12u));
        float x = 16.0f;
        for (int i = 0; i < 6; ++i)
        {
            const float w = VynUI::ModularRackCanvas::getDefForType(types[i]).width;
            const juce::Rectangle<float> bounds(x, 12.0f, w, faceHeight);
            g.setColour(juce::Colours::black.withAlpha(0.4f));
            g.fillRoundedRectangle(bounds.translated(0.0f, 2.0f), 4.0f);
            VynUI::ModuleFaceplatePainter::paintModuleFaceplate(g, i, types[i], bounds, true, live);
            x += w + 4.0f;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RackOfSixCostliestFaces)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace faceplate_bench
