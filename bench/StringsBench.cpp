// Sixteen held string notes through the strings engine at 48 kHz, in 512-sample blocks on one
// core: prepareBlock per block, processChunk per 16 samples, as the block loop drives it. The
// "x_realtime" counter is seconds of audio rendered per second of CPU time.
//
// Argument 0: the default section (16' and 8', vibrato off, ensemble on, circuit age 1).
// Argument 1: the heaviest one (all three footages, delayed vibrato and pressure vibrato
// running on every voice).
//
// fewStrings: the default section with only a few notes held (1, 2, 4 or 8), whose saws are a
// few lanes of their registers. stringVoiceAlone: one string voice on its own (as the sample
// matcher renders it: the section's lanes at width one, in runs of 64), a held note with 1, 2 or 3
// footages.

#include "dsp/voices/strings/StringsEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <memory>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace strings_bench
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

[[gnu::noinline]] float renderBlock(VynDSP::StringsEngine& engine, const VynDSP::StringsParams& params)
{
    // In runs of 16 samples, as the block loop hands them over.
    constexpr int run = 16;
    float pitch[run], bend[run], volume[run], left[run], right[run];
    std::fill(pitch, pitch + run, 1.0f);
    std::fill(bend, bend + run, 0.0f);
    std::fill(volume, volume + run, params.volume);
    engine.prepareBlock(params);
    float sum = 0.0f;
    for (int i = 0; i < kBlock; i += run)
    {
        engine.processChunk(params, volume, pitch, bend, run, left, right);
        for (int j = 0; j < run; ++j)
            sum += left[j] + right[j];
    }
    return sum;
}

std::unique_ptr<VynDSP::StringsEngine> silentEngine()
{
    auto engine = std::make_unique<VynDSP::StringsEngine>();
    engine->setSampleRate(kRate);
    engine->reset();
    engine->allNotesOff();
    return engine;
}

// Renders 0.5 s (past the attack) before timing starts, then times `block` (one block of audio).
template <typename Block> void timeBlocks(benchmark::State& state, Block&& block)
{
    for (int b = 0; b < static_cast<int>(0.5 * kRate / kBlock); ++b)
        block();
    for (auto _ : state)
        benchmark::DoNotOptimize(block());
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void heldStrings(benchmark::State& state)
{
    auto engine = silentEngine();

    VynDSP::StringsParams params;
    if (state.range(0) == 1)
    {
        params.scale4 = true;
        params.vibratoOff = false;
        params.vibDelay = 0.0f;
        params.vibInt = 5.0f;
        params.atVibrato = 5.0f;
    }
    for (int k = 0; k < VynDSP::StringsEngine::numVoices; ++k)
        engine->noteOn(36 + 3 * k, 0.8f, params, 1);
    if (state.range(0) == 1)
        engine->handleChannelPressure(0.7f);

    timeBlocks(state, [&] { return renderBlock(*engine, params); });
}

void fewStrings(benchmark::State& state)
{
    auto engine = silentEngine();
    const VynDSP::StringsParams params;
    for (int k = 0; k < static_cast<int>(state.range(0)); ++k)
        engine->noteOn(48 + 7 * k, 0.8f, params, 1);
    timeBlocks(state, [&] { return renderBlock(*engine, params); });
}

void stringVoiceAlone(benchmark::State& state)
{
    VynDSP::StringsParams params;
    const int footages = static_cast<int>(state.range(0));
    params.scale16 = true;
    params.scale8 = footages >= 2;
    params.scale4 = footages >= 3;
    auto voice = std::make_unique<VynDSP::StringVoice>();
    voice->setSampleRate(kRate);
    voice->start(0, 57, 0.8f, params, 1);
    constexpr int run = VynDSP::StringVoice::maxChunk;
    float pitch[run], bend[run], out[run];
    double vibrato[run];
    std::fill(pitch, pitch + run, 1.0f);
    std::fill(bend, bend + run, 0.0f);
    std::fill(vibrato, vibrato + run, 0.0);
    timeBlocks(state,
               [&]
               {
                   float sum = 0.0f;
                   for (int i = 0; i < kBlock; i += run)
                   {
                       std::fill(out, out + run, 0.0f);
                       voice->render(params, pitch, bend, vibrato, run, out);
                       sum += out[run - 1];
                   }
                   return sum;
               });
}
} // namespace

BENCHMARK(heldStrings)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(fewStrings)->ArgName("notes")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(stringVoiceAlone)->ArgName("footages")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
} // namespace strings_bench
