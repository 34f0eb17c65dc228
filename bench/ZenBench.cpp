// The Zen page's cost: one fluid step plus the 640 x 360 render (target: median under 3 ms), and
// a whole frame, one timer tick and a full paint of the 1466 x 444 page into a software image
// (target: median under 8 ms at 100 %, half the 60 Hz frame budget). 200 % is reported too.

#include "ScopeRing.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/zen/FluidSimulation2D.h"
#include "ui/pages/zen/ZenHeroComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace zen_bench
{
namespace
{
// One ring of output: a bass note with a pulsing mid partial, so onsets, bass and mid splats all
// occur.
const orvelin::bench::ScopeRingSignal& ringSignal()
{
    static const orvelin::bench::ScopeRingSignal signal = []
    {
        orvelin::bench::ScopeRingSignal s;
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            const double t = static_cast<double>(i) / 48000.0;
            const double pulse = (i / 1024) % 2 == 0 ? 1.0 : 0.2;
            s.left[i] = s.right[i] =
                static_cast<float>(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 82.0 * t) +
                                   0.2 * pulse * std::sin(2.0 * juce::MathConstants<double>::pi * 1200.0 * t));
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

void BM_FluidStepAndRender(benchmark::State& state)
{
    auto fluid = std::make_unique<VynUI::FluidSimulation2D>();
    int n = 0;
    for (auto _ : state)
    {
        if (n++ % 8 == 0)
            fluid->splat(0.3f + 0.05f * static_cast<float>(n % 9), 0.5f, 80.0f, -30.0f, juce::Colour(0xffff8400),
                         0.045f);
        fluid->step(0.016f);
        fluid->renderToImage();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FluidStepAndRender)->Unit(benchmark::kMillisecond);

// Argument: display scale in percent.
void BM_ZenFrame(benchmark::State& state)
{
    auto page = std::make_unique<VynUI::ZenHeroComponent>(processor().getEditorLink());
    page->setSize(1466, 444);
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    juce::Image image(juce::Image::ARGB, juce::roundToInt(1466 * scale), juce::roundToInt(444 * scale), true);
    for (auto _ : state)
    {
        page->timerCallback();
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        page->paintEntireComponent(g, true);
        benchmark::ClobberMemory();
        advanceRing(800); // a 60th of a second at 48 kHz
    }
    state.SetLabel(juce::String(state.range(0)).toStdString() + " %");
}
BENCHMARK(BM_ZenFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace zen_bench
