// The grand piano key model at 48 kHz in 512-sample blocks on one core; "x_realtime" is seconds
// of audio rendered per second of CPU time. A held grand note thins out as its partials die and
// are dropped, so every key is struck afresh every half second of audio: the figure covers the
// first, fullest half second of sixteen notes, set-up included.
//
// grandSixteenHeld: sixteen key models alone (the chord of `orvelin-cli render --notes 16`).
// Argument: 0 at a steady pitch, 1 under a slow vibrato (the rotations are recomputed every
// 32 samples).
//
// grandThroughProcessor: the same chord played by the real processor with the synthesizer's key
// engine on "GRAND PIANO" and the brass and strings sections off (voice, engine, chorus and
// output stage included).

#include "../tools/cli/OfflineRender.h"
#include "dsp/voices/keys/PhysicalKeyVoice.h"
#include "processor/PluginProcessor.h"

#include "BenchParameters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace keys_bench
{
namespace
{

constexpr double kRate = orvelin::cli::renderDefaultRate;
constexpr int kBlock = orvelin::cli::renderBlockSize;
constexpr int kVoices = 16;
constexpr int kRestrikeBlocks = static_cast<int>(0.5 * kRate / kBlock);

void strike(VynDSP::PhysicalKeyVoice& k, int note, const VynDSP::KeyModelParams& params)
{
    k.strike(2, note, orvelin::cli::chordVelocity, kRate, 440.0 * std::exp2((note - 69) / 12.0), params);
}

[[gnu::noinline]] void renderKeysBlock(std::vector<VynDSP::PhysicalKeyVoice>& keys, const double* ratios, float* out)
{
    for (int i = 0; i < kBlock; ++i)
        out[i] = 0.0f;
    // The set an engine's block entry chooses for the modes' sixteen lanes.
    const VynDSP::KernelSet set = VynDSP::kernelSetFor(16);
    for (auto& k : keys)
        for (int i = 0; i < kBlock; ++i)
            out[i] += k.process(set, ratios[i]);
}

void grandSixteenHeld(benchmark::State& state)
{
    VynDSP::KeyModelParams params;
    params.keyEngine = 2;
    params.hammerStrike = 5.0f;
    std::vector<VynDSP::PhysicalKeyVoice> keys(kVoices);
    const auto notes = orvelin::cli::chordKeys(kVoices);
    const double depth = state.range(0) != 0 ? 0.0116 : 0.0;
    float out[kBlock];
    double ratios[kBlock];
    int block = 0;
    double phase = 0.0;
    double modes = 0.0;
    for (auto _ : state)
    {
        if (block % kRestrikeBlocks == 0)
            for (int v = 0; v < kVoices; ++v)
                strike(keys[static_cast<size_t>(v)], notes[static_cast<size_t>(v)], params);
        // 5 Hz, up to 20 cents: moves the ratio past the recompute threshold all the time.
        for (int i = 0; i < kBlock; ++i)
            ratios[i] = 1.0 + depth * std::sin(phase + 6.283185307179586 * 5.0 * i / kRate);
        renderKeysBlock(keys, ratios, out);
        benchmark::DoNotOptimize(out);
        for (const auto& k : keys)
            modes += k.modes.count;
        phase += 6.283185307179586 * 5.0 * kBlock / kRate;
        ++block;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    state.counters["modes_per_voice"] = modes / (static_cast<double>(state.iterations()) * kVoices);
}

using orvelin::bench::setPlain;

void grandThroughProcessor(benchmark::State& state)
{
    auto processor = std::make_unique<VynAudioProcessor>();
    setPlain(*processor, "SYNTH_KEY_ENGINE", 2.0f);
    setPlain(*processor, "BRASS_OUTPUT", 0.0f);
    setPlain(*processor, "STRINGS_OUTPUT", 0.0f);
    orvelin::cli::prepareForRender(*processor, kRate, kBlock);

    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer strikeChord;
    juce::MidiBuffer releaseChord;
    for (int key : orvelin::cli::chordKeys(kVoices))
    {
        strikeChord.addEvent(juce::MidiMessage::noteOn(1, key, orvelin::cli::chordVelocity), 0);
        releaseChord.addEvent(juce::MidiMessage::noteOff(1, key), kBlock - 1);
    }
    juce::MidiBuffer none;
    int count = 0;
    for (auto _ : state)
    {
        const int phase = count % kRestrikeBlocks;
        block.clear();
        processor->processBlock(block, phase == 0 ? strikeChord : phase == kRestrikeBlocks - 1 ? releaseChord : none);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        ++count;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    processor->releaseResources();
}

} // namespace

BENCHMARK(grandSixteenHeld)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(grandThroughProcessor)->Unit(benchmark::kMicrosecond);
} // namespace keys_bench
