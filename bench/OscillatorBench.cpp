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

// The default program's oscillators as the synth engine runs them: 16 voices in turn, each
// rendering VCO 1 (the sync master, reporting its wraps) and VCO 2 twice per host sample, with
// drift on. Unlike one oscillator in a tight loop, each render here has other work around it, as
// in the voice, so the delay from a sample's phase to its output counts as well as the work.
void renderVoices(benchmark::State& state)
{
    constexpr int kVoices = 16;
    const auto wave = static_cast<uint32_t>(state.range(0));
    PolyBLEPOscillator vco1[kVoices], vco2[kVoices];
    for (int v = 0; v < kVoices; ++v)
    {
        const double f = 130.81 * std::exp2(v / 7.0);
        vco1[v] = makeOscillator(wave, f);
        vco2[v] = makeOscillator(wave, f * 1.003);
        vco1[v].phase = v / 16.0;
        vco2[v].phase = v / 17.0;
        vco2[v].driftState += static_cast<uint32_t>(v) * 7919u;
    }
    float mix[kVoices] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock / 2; ++i)
            for (int v = 0; v < kVoices; ++v)
                for (int k = 0; k < 2; ++k)
                {
                    bool wrapped = false;
                    double fraction = 0.0;
                    const float o = vco1[v].render(false, 0.0, &wrapped, &fraction);
                    const float m = vco2[v].render(false, 0.0, nullptr, nullptr);
                    mix[v] = mix[v] * 0.5f + o + 0.95f * m + (wrapped ? static_cast<float>(fraction) : 0.0f);
                }
        benchmark::DoNotOptimize(mix);
    }
    state.SetItemsProcessed(state.iterations() * kBlock / 2 * kVoices * 2 * 2);
}
} // namespace

BENCHMARK(renderWave)->ArgName("wave")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(20)->Arg(47);
BENCHMARK(renderHardSync)->ArgName("slaveWave")->Arg(0)->Arg(1);
BENCHMARK(renderVoices)->ArgName("wave")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
