// One oscillator of each waveform family at the synthesizer voice's 2x internal rate
// (48 kHz host rate, 96 kHz oscillator rate), rendered in blocks of one 256-sample host block.

#include "dsp/voices/PolyBLEPOscillator.h"
#include "dsp/voices/WavetableBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using VynDSP::PolyBLEPOscillator;

namespace
{
constexpr double kInternalRate = 96000.0;
constexpr int kBlock = 512;

PolyBLEPOscillator makeOscillator(uint32_t wave, double frequency)
{
    PolyBLEPOscillator osc;
    osc.sampleRate = kInternalRate;
    osc.frequency = frequency;
    osc.phaseIncrement = frequency / kInternalRate;
    osc.waveIndex = wave;
    osc.shape = std::min(wave, 5u);
    osc.outputCoefficient =
        std::clamp(1.0f - static_cast<float>(std::exp(-2.0 * M_PI * 36000.0 / kInternalRate)), 0.05f, 1.0f);
    return osc;
}

void renderWave(benchmark::State& state)
{
    VynDSP::WavetableBank::getInstance(); // built outside the timed loop, as before audio starts
    auto osc = makeOscillator(static_cast<uint32_t>(state.range(0)), 261.63);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kBlock; ++i)
            sum += osc.render(false, 0.0, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void renderHardSync(benchmark::State& state)
{
    auto master = makeOscillator(PolyBLEPOscillator::saw, 130.81);
    auto slave = makeOscillator(static_cast<uint32_t>(state.range(0)), 341.0);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kBlock; ++i)
        {
            bool wrapped = false;
            double fraction = 0.0;
            master.render(false, 0.0, &wrapped, &fraction);
            sum += slave.render(wrapped, fraction, nullptr, nullptr);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
} // namespace

BENCHMARK(renderWave)->ArgName("wave")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(20)->Arg(47);
BENCHMARK(renderHardSync)->ArgName("slaveWave")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
