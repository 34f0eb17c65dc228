// The granular modules, each alone in one rack slot at 8x rack oversampling on a 48 kHz host
// (4096 rack samples, one 512-sample host block, per iteration at 384 kHz), and all six at once
// in the six slots at 2x; the knobs at busy settings (dense, overlapping grains) and a
// chord-like signal. The oversampler itself is measured in
// FXRackBench. `xrt` is host audio seconds per second of work; `core` is the share of one core
// the module takes in real time (1 / xrt).

#include "dsp/effects/rack/FXRackEngine.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace fx_rack_granular_bench
{
using namespace VynDSP;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

struct Setting
{
    FXType type;
    std::array<float, 5> knobs;
};

constexpr Setting settings[] = {
    {FX_CRYSTAL, {8, 7, 6, 5, 10}}, {FX_REVERSE_WARP, {6, 8, 7, 10, 10}}, {FX_STUTTER, {5, 5, 5, 3, 10}},
    {FX_FREEZE, {3, 10, 5, 7, 10}}, {FX_SCRUB, {7, 5, 6, 5, 10}},         {FX_FORMANT, {5, 5, 6, 10, 10}},
};

void run(benchmark::State& state, int factor, const Setting* chosen, int count)
{
    const int rackBlock = hostBlock * factor;
    auto rack = std::make_unique<FXRackEngine>();
    rack->sampleRate = hostRate * factor;
    rack->rackOn = true;
    for (int s = 0; s < count; ++s)
    {
        const auto& setting = chosen[s];
        auto& slot = rack->slots[s];
        slot.enabled = true;
        slot.type = setting.type;
        for (int k = 0; k < 5; ++k)
            slot.params[k] = setting.knobs[static_cast<size_t>(k)];
        rack->prepareSlotDSP(static_cast<size_t>(s), setting.type, rack->sampleRate);
        rack->resetSlotDSP(static_cast<size_t>(s), setting.type);
        rack->preparedType[s] = setting.type;
    }
    rack->unpackAudioSlotOrder();

    std::vector<float> source(static_cast<size_t>(rackBlock));
    constexpr double twoPi = 2.0 * 3.14159265358979323846;
    for (int i = 0; i < rackBlock; ++i)
    {
        const double t = i / (hostRate * factor);
        source[static_cast<size_t>(i)] =
            0.3f *
            static_cast<float>(std::sin(twoPi * 220.0 * t) + std::sin(twoPi * 277.2 * t) + std::sin(twoPi * 329.6 * t));
    }
    std::vector<float> l(source.size()), r(source.size());
    for (auto _ : state)
    {
        l = source;
        r = source;
        for (int i = 0; i < rackBlock; ++i)
            rack->process(l[static_cast<size_t>(i)], r[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["xrt"] = benchmark::Counter(hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core"] = benchmark::Counter(hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

void FXRackGranularModule(benchmark::State& state, Setting setting)
{
    run(state, 8, &setting, 1);
}

void FXRackGranularWholeRack(benchmark::State& state)
{
    run(state, 2, settings, fxRackNumSlots);
}

const orvelin::bench::RunHooks registerGranularModules(
    []
    {
        for (const auto& setting : settings)
            benchmark::RegisterBenchmark((std::string("FXRackGranular8x/") + fxModuleInfo(setting.type)->key).c_str(),
                                         FXRackGranularModule, setting)
                ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("FXRackGranular2x/all_six", FXRackGranularWholeRack)
            ->Unit(benchmark::kMicrosecond);
    });
} // namespace
} // namespace fx_rack_granular_bench
