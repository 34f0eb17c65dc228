// The step-sequencer page's cost per frame: a full paint of the 1466 x 444 page into a software
// image with 32 steps, every shape in use and the playhead showing. At 30 Hz a frame should stay
// under 5 ms.

#include "processor/PluginProcessor.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/pages/sequencer/ShaperStepToolComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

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
    auto& sequencer = processor.getEditorLink().sequencer();
    for (int i = 0; i < 32; ++i)
    {
        sequencer.setLevel(i, static_cast<float>((i * 7) % 32) / 31.0f);
        sequencer.setShape(i, i % 5);
        sequencer.setGate(i, (i % 7) != 3);
    }
    // The sequencer on, 32 steps long, its clock started by a held note: the audio thread
    // publishes the length and the playhead the page shows.
    for (const auto& [id, value] : {std::pair {"SEQ_ON", 1.0f}, std::pair {"SEQ_LENGTH", 32.0f}})
        if (auto* param = processor.getValueTreeState().getParameter(id))
            param->setValueNotifyingHost(param->convertTo0to1(value));
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    juce::AudioBuffer<float> block(2, 512);
    for (int i = 0; i < 40; ++i)
    {
        processor.processBlock(block, midi);
        midi.clear();
    }

    VynUI::DerurodLookAndFeel lookAndFeel;
    VynUI::ShaperStepToolComponent page(processor.getEditorLink(), processor.getValueTreeState(), lookAndFeel);
    page.setSize(1466, 444);
    juce::Image image(juce::Image::ARGB, 1466, 444, true);
    for (auto _ : state)
    {
        image.clear(image.getBounds());
        juce::Graphics g(image);
        page.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SequencerPageFrame)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace sequencer_page_bench
