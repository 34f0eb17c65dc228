// Paint times of the whole editor as a full repaint draws it, Release, on one core: the front
// panel at 100 % (1560 x 720) and 200 % (3120 x 1440), and the pieces of the 100 % repaint on
// their own (background and texture, logo, lamp and header, frames and sub-headers, captions,
// the controls). A full repaint should stay well under one 60 Hz frame (16 ms).

#include "processor/PluginProcessor.h"
#include "ui/editor/FrontPanelArtwork.h"
#include "ui/editor/PluginEditor.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace editor_bench
{
namespace
{
namespace art = VynUI::PanelArt;

struct Bench
{
    Bench() { editor.reset(dynamic_cast<VynAudioProcessorEditor*>(processor.createEditorIfNeeded())); }
    ~Bench()
    {
        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }
    VynAudioProcessor processor;
    std::unique_ptr<VynAudioProcessorEditor> editor;
};

// Made on first use and deleted once the cases ran, while JUCE is still initialised: a static
// editor would outlive the initialiser and crash on exit.
std::unique_ptr<Bench>& benchInstance()
{
    static std::unique_ptr<Bench> instance;
    return instance;
}

const orvelin::bench::RunHooks releaseEditor({}, [] { benchInstance().reset(); });

Bench& bench()
{
    auto& instance = benchInstance();
    if (instance == nullptr)
        instance = std::make_unique<Bench>();
    return *instance;
}

// Argument: zoom in percent.
void BM_EditorFullRepaint(benchmark::State& state)
{
    auto& editor = *bench().editor;
    const int zoom = static_cast<int>(state.range(0));
    editor.setSize(1560 * zoom / 100, 720 * zoom / 100);
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(image.getWidth()) + " x " + std::to_string(image.getHeight()) + " at " +
                   std::to_string(zoom) + " %");
    editor.setSize(1560, 720);
}
BENCHMARK(BM_EditorFullRepaint)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: which piece of the panel artwork.
void BM_PanelPiece(benchmark::State& state)
{
    auto& editor = *bench().editor;
    editor.setSize(1560, 720);
    const auto& look = editor.derurodLookAndFeel;
    const art::LogoLayers logo {editor.logoFace, editor.logoHighlight, editor.logoDropShadow};
    juce::Image image(juce::Image::ARGB, 1560, 720, true);
    const int piece = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        juce::Graphics g(image);
        switch (piece)
        {
        case 0:
            art::drawBackground(g, editor.panelImages, 1560, 720);
            break;
        case 1:
            art::drawLogo(g, logo);
            break;
        case 2:
            art::drawPowerLamp(g, look, 1468.0f, 0.9f);
            art::drawHeaderLabels(g, look);
            break;
        case 3:
            art::drawFrames(g, look);
            art::drawOscillatorPanel(g);
            art::drawSubHeaders(g, look);
            break;
        case 4:
            art::drawCaptions(g, look);
            break;
        case 5:
            // Every visible control of the panel, each painted in its own place.
            for (auto* child : editor.mainContent.getChildren())
                if (child->isVisible())
                {
                    juce::Graphics::ScopedSaveState save(g);
                    g.setOrigin(child->getPosition());
                    child->paintEntireComponent(g, true);
                }
            break;
        case 6:
            editor.mainContent.paint(g);
            break;
        default:
            break;
        }
        benchmark::ClobberMemory();
    }
    static const char* names[] = {"background, texture, sides", "logo (5 layers)",
                                  "lamp and header labels",     "frames, oscillator panel, sub-headers",
                                  "109 captions twice",         "controls",
                                  "whole panel artwork"};
    state.SetLabel(names[piece]);
}
BENCHMARK(BM_PanelPiece)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The controls by kind: the summed paint time of every visible child of one class.
void BM_ControlsByClass(benchmark::State& state)
{
    auto& editor = *bench().editor;
    editor.setSize(1560, 720);
    juce::Image image(juce::Image::ARGB, 1560, 720, true);
    std::map<std::string, double> millis;
    std::map<std::string, int> counts;
    for (auto _ : state)
        for (auto* child : editor.mainContent.getChildren())
            if (child->isVisible())
            {
                const auto name = std::string(typeid(*child).name());
                const auto started = juce::Time::getMillisecondCounterHiRes();
                juce::Graphics g(image);
                g.setOrigin(child->getPosition());
                child->paintEntireComponent(g, true);
                millis[name] += juce::Time::getMillisecondCounterHiRes() - started;
                ++counts[name];
            }
    std::string label;
    for (const auto& [name, ms] : millis)
        label += name + "=" + std::to_string(ms / static_cast<double>(state.iterations())) + "ms/" +
                 std::to_string(counts[name] / state.iterations()) + " ";
    state.SetLabel(label);
}
BENCHMARK(BM_ControlsByClass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Renders a short block, as the audio thread would between two editor ticks.
void renderTickBlock(VynAudioProcessor& processor, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> block(2, 64);
    processor.processBlock(block, midi);
    midi.clear();
}

// One editor-timer tick (30 a second). Argument 0: nothing moves, so the tick should touch no
// pixel; 1: the filter modulation swings each tick, so the cutoff knob's ring is repainted too
// (its paint included here, as the window would draw it). The swing comes from the audio thread:
// a held note's filter envelope, its depth switched between two settings and a block rendered
// before each tick, outside the timing.
void BM_EditorTimerTick(benchmark::State& state)
{
    auto& editor = *bench().editor;
    auto& processor = bench().processor;
    auto* knob = editor.getPanelSlider("SYNTH_VCF_CUTOFF");
    const bool moving = state.range(0) != 0;
    auto* depth = processor.getValueTreeState().getParameter("SYNTH_VCF_EG_INT");
    const float restingDepth = depth->getValue();
    juce::MidiBuffer midi;
    if (moving)
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
        for (int i = 0; i < 1500; ++i) // two seconds: the envelope settles at its sustain
            renderTickBlock(processor, midi);
    }
    juce::Image image(juce::Image::ARGB, juce::jmax(1, knob->getWidth()), juce::jmax(1, knob->getHeight()), true);
    int tick = 0;
    for (auto _ : state)
    {
        if (moving)
        {
            state.PauseTiming();
            depth->setValueNotifyingHost((++tick & 1) != 0 ? 0.7f : 0.9f);
            renderTickBlock(processor, midi);
            state.ResumeTiming();
        }
        editor.timerCallback();
        if (moving)
        {
            juce::Graphics g(image);
            knob->paintEntireComponent(g, true);
        }
        benchmark::ClobberMemory();
    }
    if (moving)
    {
        // The note released and rung out, so the ring comes to rest for whatever runs next.
        depth->setValueNotifyingHost(restingDepth);
        midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        for (int i = 0; i < 6000 && processor.getEditorLink().modulationLevel(0) != 0.0f; ++i)
            renderTickBlock(processor, midi);
        editor.timerCallback();
    }
    state.SetLabel(moving ? "ring moving" : "idle");
}
BENCHMARK(BM_EditorTimerTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
} // namespace editor_bench
