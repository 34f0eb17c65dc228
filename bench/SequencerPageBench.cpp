// The step-sequencer page's cost per frame: a full paint of the 1466 x 444 page into a software
// image with 32 steps, every shape in use and the playhead showing. At 30 Hz a frame should stay
// under 5 ms.

#include "processor/PluginProcessor.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/pages/sequencer/ShaperStepToolComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace sequencer_page_bench
{
namespace
{
void BM_SequencerPageFrame(benchmark::State& state)
{
    std::unique_ptr<juce::AudioProcessor> owner(createPluginFilter());
    owner->setPlayConfigDetails(0, 2, 48000.0, 512);
    owner->prepareToPlay(48000.0, 512);
    auto& processor = *dynamic_cast<VynAudioProcessor*>(owner.get());
    auto& engine = processor.shaperStepEngine;
    engine.steps = 32;
    engine.enabled = true;
    for (int i = 0; i < 32; ++i)
    {
        engine.levels[i] = static_cast<float>((i * 7) % 32) / 31.0f;
        engine.shapes[i] = i % 5;
        engine.gates[i] = (i % 7) != 3;
    }

    VynUI::DerurodLookAndFeel lookAndFeel;
    VynUI::ShaperStepToolComponent page(processor.getEditorLink(), processor.parameters, lookAndFeel);
    page.setSize(1466, 444);
    juce::Image image(juce::Image::ARGB, 1466, 444, true);
    int step = 0;
    for (auto _ : state)
    {
        engine.currentStep = step;
        step = (step + 1) % 32;
        image.clear(image.getBounds());
        juce::Graphics g(image);
        page.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SequencerPageFrame)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace sequencer_page_bench
