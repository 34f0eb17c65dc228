// The scope page's cost per frame: one timer tick (capture, measurements and, in the spectrum
// view, the analysis) plus a full paint of the 1466 x 444 page into a software image. At 40 Hz
// the page should stay under 20 % of a core, 5 ms a frame.

#include "ScopeRing.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/scope/OscilloscopeComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace scope_bench
{
namespace
{
// One ring of output: a two-note chord with a little stereo difference, as a played patch
// leaves the ring.
const orvelin::bench::ScopeRingSignal& ringSignal()
{
    static const orvelin::bench::ScopeRingSignal signal = []
    {
        orvelin::bench::ScopeRingSignal s;
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            const double t = static_cast<double>(i) / 48000.0;
            const float a = 0.3f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            const float b = 0.2f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 330.0 * t));
            s.left[i] = a + b;
            s.right[i] = a + 0.8f * b;
        }
        return s;
    }();
    return signal;
}

VynAudioProcessor& processor()
{
    static const auto instance = orvelin::bench::makeScopeRingProcessor(ringSignal());
    return *dynamic_cast<VynAudioProcessor*>(instance.get());
}

void advanceRing(int count)
{
    orvelin::bench::advanceScopeRing(processor(), ringSignal(), count);
}

// Arguments: view (0 waveform, 3 spectrum), timebase in ms.
void BM_ScopeFrame(benchmark::State& state)
{
    VynUI::OscilloscopeComponent scope(processor().getEditorLink());
    scope.setSize(1466, 444);
    scope.viewMode = static_cast<int>(state.range(0));
    scope.timebaseMs = static_cast<float>(state.range(1));
    juce::Image image(juce::Image::ARGB, 1466, 444, true);
    for (auto _ : state)
    {
        scope.timerCallback();
        image.clear(image.getBounds());
        juce::Graphics g(image);
        scope.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
        advanceRing(1200); // the audio thread moved on a block or two
    }
    state.SetLabel(state.range(0) == 0 ? "waveform" : "spectrum");
}
BENCHMARK(BM_ScopeFrame)->Args({0, 50})->Args({0, 10})->Args({3, 10})->Unit(benchmark::kMillisecond);

// Keeps the areas a component asks to repaint, as a window's repaint manager does.
class AskedAreas : public juce::CachedComponentImage
{
public:
    explicit AskedAreas(juce::Component& c) : component(c) {}
    void paint(juce::Graphics& g) override { component.paintEntireComponent(g, false); }
    bool invalidateAll() override
    {
        areas.add(component.getLocalBounds());
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return true;
    }
    void releaseResources() override {}
    juce::RectangleList<int> areas;

private:
    juce::Component& component;
};

// A frame as the window draws it while a chord plays: one tick, then a paint of only the areas
// the tick asked for (the traces' band and, when a readout changed, the HUD) over the last
// frame. Arguments as BM_ScopeFrame's.
void BM_ScopePartialFrame(benchmark::State& state)
{
    VynUI::OscilloscopeComponent scope(processor().getEditorLink());
    scope.setSize(1466, 444);
    scope.viewMode = static_cast<int>(state.range(0));
    scope.timebaseMs = static_cast<float>(state.range(1));
    // Only a visible component asks for repaints.
    scope.setVisible(true);
    auto* asked = new AskedAreas(scope);
    scope.setCachedComponentImage(asked);
    juce::Image image(juce::Image::ARGB, 1466, 444, true);
    {
        juce::Graphics g(image);
        scope.paintEntireComponent(g, true);
    }
    double pixels = 0.0;
    for (auto _ : state)
    {
        asked->areas.clear();
        scope.timerCallback();
        image.clear(asked->areas.getBounds());
        juce::Graphics g(image);
        g.reduceClipRegion(asked->areas);
        scope.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
        for (const auto& area : asked->areas)
            pixels += static_cast<double>(area.getWidth()) * area.getHeight();
        advanceRing(1200);
    }
    state.counters["painted"] = benchmark::Counter(pixels / (1466.0 * 444.0), benchmark::Counter::kAvgIterations);
    state.SetLabel(state.range(0) == 0 ? "waveform" : "spectrum");
}
BENCHMARK(BM_ScopePartialFrame)->Args({0, 50})->Args({0, 10})->Args({3, 10})->Unit(benchmark::kMillisecond);

// The EQ view with all ten bands active and one selected (badge drawn): a tick (capture and the
// analyser behind the curves) plus a full paint. Aim: under 5 ms a frame.
void BM_ScopeEqFrame(benchmark::State& state)
{
    auto& link = processor().getEditorLink();
    const auto before = link.equalizerBands();
    const float gains[5] = {3.0f, -4.0f, 5.0f, -2.0f, 6.0f};
    for (int i = 0; i < 5; ++i)
    {
        const auto& b = before[static_cast<size_t>(i)];
        link.setEqualizerBand(i, b.type, b.freqHz, gains[i], b.q, true);
    }
    const VynDSP::FilterType types[5] = {VynDSP::FilterType::Bell, VynDSP::FilterType::Notch,
                                         VynDSP::FilterType::TiltShelf, VynDSP::FilterType::LowCut,
                                         VynDSP::FilterType::HighCut};
    int added[5] {};
    for (int i = 0; i < 5; ++i)
        added[i] =
            link.addEqualizerBand(types[i], 40.0f * std::pow(3.0f, static_cast<float>(i)), 4.0f - 2.0f * i, 1.5f);

    VynUI::OscilloscopeComponent scope(processor().getEditorLink());
    scope.setSize(1466, 444);
    scope.viewMode = VynUI::OscilloscopeComponent::eqView;
    scope.selectedBand = 7;
    juce::Image image(juce::Image::ARGB, 1466, 444, true);
    for (auto _ : state)
    {
        scope.timerCallback();
        image.clear(image.getBounds());
        juce::Graphics g(image);
        scope.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
        advanceRing(1200);
    }
    state.SetLabel("eq, ten bands");
    for (const int band : added)
        link.removeEqualizerBand(band);
    for (int i = 0; i < 5; ++i)
    {
        const auto& b = before[static_cast<size_t>(i)];
        link.setEqualizerBand(i, b.type, b.freqHz, b.gainDb, b.q, b.enabled);
    }
}
BENCHMARK(BM_ScopeEqFrame)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace scope_bench
