// The drive, folding and dynamics modules, each alone in one rack slot, as the processor runs
// them at 8x rack oversampling on a 48 kHz host: 4096 rack samples (one 512-sample host block)
// per iteration at 384 kHz, the knobs at busy settings and a chord-like signal that keeps the
// drives driven and the compressors compressing. The oversampler itself is measured in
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
namespace fx_rack_drive_bench
{
using namespace VynDSP;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int factor = 8;
constexpr int hostBlock = 512;
constexpr int rackBlock = hostBlock * factor;

struct Setting
{
    FXType type;
    std::array<float, 5> knobs;
};

constexpr Setting settings[] = {
    {FX_FLAME, {7, 6, 6, 5, 10}},      {FX_CENTAUR, {7, 6, 5, 6, 10}}, {FX_DEBRIATUS, {5, 5, 5, 5, 10}},
    {FX_ATHRU, {6, 6, 4, 5, 10}},      {FX_SPANK, {8, 3, 6, 5, 10}},   {FX_BOGAUDIO_PRESSOR, {3, 7, 2, 4, 10}},
    {FX_BUTTERCOMP, {7, 6, 4, 5, 10}},
};

void FXRackDriveModule(benchmark::State& state, Setting setting)
{
    auto rack = std::make_unique<FXRackEngine>();
    rack->sampleRate = hostRate * factor;
    rack->rackOn = true;
    auto& slot = rack->slots[0];
    slot.enabled = true;
    slot.type = setting.type;
    for (int k = 0; k < 5; ++k)
        slot.params[k] = setting.knobs[static_cast<size_t>(k)];
    rack->prepareSlotDSP(0, setting.type, rack->sampleRate);
    rack->resetSlotDSP(0, setting.type);
    rack->preparedType[0] = setting.type;
    rack->unpackAudioSlotOrder();

    std::vector<float> source(rackBlock);
    constexpr double twoPi = 2.0 * 3.14159265358979323846;
    for (int i = 0; i < rackBlock; ++i)
    {
        const double t = i / (hostRate * factor);
        source[static_cast<size_t>(i)] =
            0.3f *
            static_cast<float>(std::sin(twoPi * 220.0 * t) + std::sin(twoPi * 277.2 * t) + std::sin(twoPi * 329.6 * t));
    }
    std::vector<float> l(rackBlock), r(rackBlock);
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

const orvelin::bench::RunHooks registerDriveModules(
    []
    {
        for (const auto& setting : settings)
            benchmark::RegisterBenchmark((std::string("FXRackDrive8x/") + fxModuleInfo(setting.type)->key).c_str(),
                                         FXRackDriveModule, setting)
                ->Unit(benchmark::kMicrosecond);
    });
} // namespace
} // namespace fx_rack_drive_bench
