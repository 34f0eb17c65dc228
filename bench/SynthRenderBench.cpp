// The chord of `orvelin-cli render --notes 16` held on the default program, rendered through
// the real processor at 48 kHz in 512-sample blocks on one core. The "x_realtime" counter is
// seconds of audio rendered per second of CPU time.
//
// Argument: the voice oversampling choice ("2x Standard", "4x Ultra HD", "1x Eco (Low CPU)"
// as 0, 1, 2), or -1 to leave the program's own setting.

#include "../tools/cli/OfflineRender.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace synth_render_bench
{
namespace
{

constexpr double kRate = orvelin::cli::renderDefaultRate;
constexpr int kBlock = orvelin::cli::renderBlockSize;

void setChoice(VynAudioProcessor& processor, const char* id, int choice)
{
    if (auto* param = processor.getValueTreeState().getParameter(id))
        param->setValueNotifyingHost(param->convertTo0to1(static_cast<float>(choice)));
}

// The timed loop, on its own so that an instruction count can take it alone
// (valgrind --tool=callgrind --toggle-collect='*renderHeld*').
[[gnu::noinline]] void renderHeld(benchmark::State& state, VynAudioProcessor& processor,
                                  juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        block.clear();
        processor.processBlock(block, none);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
}

// The chord of `notes` notes with the oversampling choice `oversampling` (-1: the program's own).
void renderChordAfter(benchmark::State& state, double warmUpSeconds, int oversampling, int notes)
{
    auto processor = std::make_unique<VynAudioProcessor>();
    if (oversampling >= 0)
        setChoice(*processor, "SYNTH_VOICE_OVERSAMPLING", oversampling);
    orvelin::cli::prepareForRender(*processor, kRate, kBlock);

    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer scratch;
    const auto chord = orvelin::cli::chordMidi(notes, -1);
    const int warmUpBlocks = static_cast<int>(warmUpSeconds * kRate / kBlock);
    for (int b = 0; b < warmUpBlocks; ++b)
        orvelin::cli::renderBlock(*processor, block, chord, b * kBlock, scratch);

    renderHeld(state, *processor, block);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    processor->releaseResources();
}

// Past the attack and the chorus fade-in before timing starts: 0.5 s.
void renderChord(benchmark::State& state)
{
    renderChordAfter(state, 0.5, static_cast<int>(state.range(0)), 16);
}

// The same chord once every envelope has settled into its sustain (for instruction counts of
// the held state, which short runs of renderChord do not reach).
void renderChordSustained(benchmark::State& state)
{
    renderChordAfter(state, 8.0, static_cast<int>(state.range(0)), 16);
}

// The chord of `state.range(0)` notes, past its attack: how the cost grows with the number of
// voices the engine runs side by side (the instruction set follows it).
void renderChordOf(benchmark::State& state)
{
    renderChordAfter(state, 0.5, -1, static_cast<int>(state.range(0)));
}

// Eight notes whose voices take the sample-by-sample path (VCO 1's pulse wave keeps them off the
// group path, whose lanes take sawtooth VCOs), held past their attack: the step path's filters
// side by side. Argument: the filter mode (0: the 24 dB ladder, 1: the 12 dB two-pole filter).
void stepPathEight(benchmark::State& state)
{
    auto processor = std::make_unique<VynAudioProcessor>();
    setChoice(*processor, "SYNTH_VCO1_WAVE", 1);
    setChoice(*processor, "SYNTH_VCF_MODE", static_cast<int>(state.range(0)));
    orvelin::cli::prepareForRender(*processor, kRate, kBlock);

    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer scratch;
    const auto chord = orvelin::cli::chordMidi(8, -1);
    for (int b = 0; b < static_cast<int>(0.5 * kRate / kBlock); ++b)
        orvelin::cli::renderBlock(*processor, block, chord, b * kBlock, scratch);

    renderHeld(state, *processor, block);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    processor->releaseResources();
}

} // namespace

BENCHMARK(stepPathEight)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderChord)->Arg(-1)->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderChordSustained)->Arg(-1)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderChordOf)->ArgName("notes")->DenseRange(1, 8)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);
} // namespace synth_render_bench
