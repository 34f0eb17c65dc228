// Paint time of the effect rack page's module canvas: any knob movement repaints the whole canvas
// (some faces show knob values), so a full paint of its widest natural layout, six PLATEAU
// modules, all switched on, has to stay well inside a frame; the aim is under 8 ms. The canvas
// is painted with its thirty knobs and its switches, into a software image as the editor's
// repaint does. The second case is the whole page as the editor shows it (header, viewport and
// the part of the canvas in view).

#include "processor/PluginProcessor.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/rack/FXRackViewComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace rack_page_bench
{
namespace
{
std::unique_ptr<VynAudioProcessor> rackOfSixPlateaus()
{
    auto processor = std::make_unique<VynAudioProcessor>();
    for (int slot = 0; slot < 6; ++slot)
    {
        const juce::String prefix = "FX_SLOT_" + juce::String(slot) + "_";
        for (const auto& [what, value] : {std::pair {"TYPE", 8.0f}, std::pair {"ON", 1.0f}})
            if (auto* param = processor->getValueTreeState().getParameter(prefix + what))
                param->setValueNotifyingHost(param->convertTo0to1(value));
    }
    return processor;
}

// Argument: 0 the canvas alone (1654 x 404, every slot in view), 1 the page (1466 x 444).
void BM_RackPagePaint(benchmark::State& state)
{
    VynUI::DerurodLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    {
        auto processor = rackOfSixPlateaus();
        VynUI::FXRackViewComponent page(processor->getEditorLink(), processor->getValueTreeState(), look);
        page.setBounds(0, 0, 1466, 444);
        page.canvas.updateSlotConfigs();
        page.resized();
        page.setVisible(true);

        const bool wholePage = state.range(0) != 0;
        juce::Component& target = wholePage ? static_cast<juce::Component&>(page) : page.canvas;
        juce::Image image(juce::Image::ARGB, target.getWidth(), target.getHeight(), true);
        for (auto _ : state)
        {
            image.clear(image.getBounds());
            juce::Graphics g(image);
            target.paintEntireComponent(g, true);
            benchmark::ClobberMemory();
        }
        const auto label = juce::String(target.getWidth()) + " x " + juce::String(target.getHeight()) +
                           (wholePage ? ", page" : ", canvas of six PLATEAU");
        state.SetLabel(label.toStdString());
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
BENCHMARK(BM_RackPagePaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace rack_page_bench
