// The built-in master effects at 48 kHz on one core, fed with noise so no path rests. The
// "x_realtime" counter is seconds of audio processed per second of CPU time.

#include "dsp/effects/master/FlangerEffect.h"
#include "dsp/effects/master/StereoDelay.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Six channels of quiet noise, one block long, the same every block.
std::vector<float> noiseBlock(int channels)
{
    std::vector<float> v(static_cast<size_t>(channels * kBlock));
    uint32_t state = 12345u;
    for (auto& x : v)
    {
        state = state * 1664525u + 1013904223u;
        x = 0.25f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

void setRealtimeCounter(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

// The flanger on all three engines, their sum through the delay (ping-pong, a long feedback).
void flangerThreeRoutesAndDelay(benchmark::State& state)
{
    VynDSP::FlangerEffect flanger;
    flanger.setSampleRate(kRate);
    flanger.routeSynth = flanger.routeBrass = flanger.routeStrings = true;
    flanger.intensity = 0.8f;
    flanger.feedback = 0.6f;
    VynDSP::StereoDelay delay;
    delay.prepare(kRate);
    delay.mix = 0.4f;
    delay.feedback = 0.6f;
    delay.time = 0.375f;
    delay.setDamp(0.4f);
    const auto input = noiseBlock(6);
    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            float x[6];
            for (int c = 0; c < 6; ++c)
                x[c] = input[static_cast<size_t>(c * kBlock + n)];
            flanger.process(x[0], x[1], x[2], x[3], x[4], x[5]);
            float left = x[0] + x[2] + x[4];
            float right = x[1] + x[3] + x[5];
            delay.process(left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    setRealtimeCounter(state);
}

} // namespace

BENCHMARK(flangerThreeRoutesAndDelay)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
