// The rack's filter, delay, granular, tape loop, cassette, reverb, resonator and compressor
// modules, each alone in one slot at 8x rack oversampling on a 48 kHz host (384 kHz), on a
// chord-like signal in blocks of 4096 rack samples (512 host samples), with the knobs moving once
// per block as automation would. `xrt` is host audio seconds per second of work; the share of one
// core is 1/xrt. The oversampler itself is measured by FXRackBench.

#include "dsp/effects/rack/FXRackEngine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace fx_rack_module_bench
{
using namespace VynDSP;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int factor = 8;
constexpr int hostBlock = 512;
constexpr int rackBlock = hostBlock * factor;

void FXRackModule8x(benchmark::State& state, FXType type, std::array<float, 5> knobs)
{
    auto rack = std::make_unique<FXRackEngine>();
    rack->sampleRate = hostRate * factor;
    rack->rackOn = true;
    auto& slot = rack->slots[0];
    slot.enabled = true;
    slot.type = type;
    for (int k = 0; k < 5; ++k)
        slot.params[k] = knobs[static_cast<size_t>(k)];
    rack->prepareSlotDSP(0, type, rack->sampleRate);
    rack->resetSlotDSP(0, type);
    rack->preparedType[0] = type;
    rack->unpackAudioSlotOrder();

    std::vector<float> source(rackBlock), l(rackBlock), r(rackBlock);
    for (int i = 0; i < rackBlock; ++i)
    {
        const double t = i / (hostRate * factor);
        source[static_cast<size_t>(i)] =
            0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * t) + std::sin(2.0 * M_PI * 277.2 * t) +
                                      std::sin(2.0 * M_PI * 329.6 * t));
    }
    int block = 0;
    for (auto _ : state)
    {
        // A small knob move every block, so the coefficient updates are part of the cost.
        slot.params[0] = knobs[0] + 0.01f * static_cast<float>(block++ % 8);
        l = source;
        r = source;
        for (int i = 0; i < rackBlock; ++i)
            rack->process(l[static_cast<size_t>(i)], r[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["xrt"] = benchmark::Counter(hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_CAPTURE(FXRackModule8x, moog, FX_MOOG, {6, 7, 1, 4, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, eq, FX_EQ, {7, 3, 6, 8, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, ripples, FX_RIPPLES, {6, 7, 10, 4, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, bf22, FX_BF22, {6, 3, 7, 4, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, vocoder, FX_VOCODER, {5, 6, 4, 7, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, space_echo, FX_SPACE_ECHO, {6, 7, 4, 5, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, clouds, FX_CLOUDS, {10, 10, 6, 5, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, crush, FX_BEFACO_CRUSH, {4, 7, 6, 3, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, lubadh, FX_LUBADH, {4, 8, 6, 5, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, beads, FX_BEADS, {5, 10, 10, 6, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, cassette, FX_CASSETTE, {6, 6, 8, 5, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, plateau, FX_PLATEAU, {8, 6, 4, 5, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, rings, FX_RINGS, {4, 8, 3, 5, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, spring, FX_BEFACO_SPRING, {5, 5, 5, 6, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, rescomb, FX_RESCOMB, {4, 8, 6, 3, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, elements, FX_ELEMENTS, {4, 8, 5, 6, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FXRackModule8x, pressor, FX_BOGAUDIO_PRESSOR, {4, 6, 2, 4, 10})->Unit(benchmark::kMicrosecond);
} // namespace fx_rack_module_bench
