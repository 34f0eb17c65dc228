// The brass section at 48 kHz in 512-sample blocks on one core; "x_realtime" is seconds of audio
// rendered per second of CPU time.
//
// brassEightHeld: the engine alone with eight held notes. Argument: 0 the default program's
// footage (16' alone), 1 both footages, 2 both footages with cross modulation and filter FM
// (the cutoff then follows the oscillator every sub-sample), 3 both footages with the pitch bend
// held at two semitones.
//
// wholeInstrument: the real processor on its default program with the delay and the reverb
// mixed in, all three engines playing the 16-note chord of `orvelin-cli render --notes 16` (the
// default program has the brass and string outputs off: they are switched on here).
// Argument: 1 all three engines, 0 with the brass section's output switched off (its share).

#include "../tools/cli/OfflineRender.h"
#include "dsp/voices/brass/BrassEngine.h"
#include "processor/PluginProcessor.h"

#include "BenchParameters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace brass_bench
{
namespace
{

constexpr double kRate = orvelin::cli::renderDefaultRate;
constexpr int kBlock = orvelin::cli::renderBlockSize;

[[gnu::noinline]] void renderBrassBlock(VynDSP::BrassEngine& engine, const VynDSP::BrassParams& params, float* left,
                                        float* right, float bendSemitones)
{
    // In runs of 16 samples, as the block loop hands them over.
    constexpr int run = 16;
    float pitch[run], bend[run], volume[run];
    std::fill(pitch, pitch + run, 1.0f);
    std::fill(bend, bend + run, bendSemitones);
    std::fill(volume, volume + run, params.volume);
    engine.prepareBlock(params);
    for (int i = 0; i < kBlock; i += run)
        engine.processChunk(params, volume, pitch, bend, run, left + i, right + i);
}

void brassEightHeld(benchmark::State& state)
{
    auto engine = std::make_unique<VynDSP::BrassEngine>();
    engine->setSampleRate(kRate);
    engine->reset();
    engine->allNotesOff();
    VynDSP::BrassParams params;
    if (state.range(0) >= 1)
        params.scale8 = true;
    const float bend = state.range(0) == 3 ? 2.0f : 0.0f;
    if (state.range(0) == 2)
    {
        params.crossMod = 4.0f;
        params.filterFm = 4.0f;
    }

    const auto keys = orvelin::cli::chordKeys(VynDSP::BrassEngine::numVoices);
    for (int key : keys)
        engine->noteOn(key, orvelin::cli::chordVelocity, params, 1);

    float left[kBlock], right[kBlock];
    for (int b = 0; b < static_cast<int>(0.5 * kRate / kBlock); ++b)
        renderBrassBlock(*engine, params, left, right, bend);

    for (auto _ : state)
    {
        renderBrassBlock(*engine, params, left, right, bend);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

using orvelin::bench::setPlain;

void wholeInstrument(benchmark::State& state)
{
    auto processor = std::make_unique<VynAudioProcessor>();
    setPlain(*processor, "DELAY_MIX", 3.0f);
    setPlain(*processor, "REVERB_MIX", 3.0f);
    setPlain(*processor, "STRINGS_OUTPUT", 1.0f);
    setPlain(*processor, "BRASS_OUTPUT", state.range(0) == 0 ? 0.0f : 1.0f);
    orvelin::cli::prepareForRender(*processor, kRate, kBlock);

    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer scratch;
    const auto chord = orvelin::cli::chordMidi(16, -1);
    for (int b = 0; b < static_cast<int>(0.5 * kRate / kBlock); ++b)
        orvelin::cli::renderBlock(*processor, block, chord, b * kBlock, scratch);

    juce::MidiBuffer none;
    for (auto _ : state)
    {
        block.clear();
        processor->processBlock(block, none);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    processor->releaseResources();
}

} // namespace

BENCHMARK(brassEightHeld)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeInstrument)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace brass_bench
