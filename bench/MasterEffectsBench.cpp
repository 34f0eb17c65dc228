// The built-in master effects at 48 kHz on one core, fed with noise so no path rests. The
// "x_realtime" counter is seconds of audio processed per second of CPU time.

#include "dsp/effects/master/AnalogConsoleStage.h"
#include "dsp/effects/master/FlangerEffect.h"
#include "dsp/effects/master/MasterEqualizer.h"
#include "dsp/effects/master/StereoDelay.h"
#include "dsp/effects/master/StereoReverb.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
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

void prepareFlanger(VynDSP::FlangerEffect& flanger)
{
    flanger.setSampleRate(kRate);
    flanger.routeSynth = flanger.routeBrass = flanger.routeStrings = true;
    flanger.intensity = 0.8f;
    flanger.feedback = 0.6f;
}

void prepareDelay(VynDSP::StereoDelay& delay)
{
    delay.prepare(kRate);
    delay.mix = 0.4f;
    delay.feedback = 0.6f;
    delay.time = 0.375f;
    delay.setDamp(0.4f);
}

void prepareReverb(VynDSP::StereoReverb& reverb)
{
    reverb.setSampleRate(kRate);
    reverb.mix = reverb.smoothedMix = 0.3f;
    reverb.decay = 0.8f;
    reverb.damping = 0.3f;
}

// Sample n of the six engine channels through the flanger, summed and through the delay.
void flangeEnginesAndDelay(VynDSP::FlangerEffect& flanger, VynDSP::StereoDelay& delay, const std::vector<float>& input,
                           int n, float& left, float& right)
{
    float x[6];
    for (int c = 0; c < 6; ++c)
        x[c] = input[static_cast<size_t>(c * kBlock + n)];
    flanger.process(x[0], x[1], x[2], x[3], x[4], x[5]);
    left = x[0] + x[2] + x[4];
    right = x[1] + x[3] + x[5];
    delay.process(left, right);
}

// The flanger on all three engines, their sum through the delay (ping-pong, a long feedback).
void flangerThreeRoutesAndDelay(benchmark::State& state)
{
    VynDSP::FlangerEffect flanger;
    prepareFlanger(flanger);
    VynDSP::StereoDelay delay;
    prepareDelay(delay);
    const auto input = noiseBlock(6);
    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            float left, right;
            flangeEnginesAndDelay(flanger, delay, input, n, left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    setRealtimeCounter(state);
}

// The plate alone on a stereo signal.
void reverbAlone(benchmark::State& state)
{
    VynDSP::StereoReverb reverb;
    prepareReverb(reverb);
    const auto input = noiseBlock(2);
    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            float left = input[static_cast<size_t>(n)];
            float right = input[static_cast<size_t>(kBlock + n)];
            reverb.process(left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    setRealtimeCounter(state);
}

// The whole built-in chain as the block loop runs it: the flanger on all three engines, their
// sum through the delay and the reverb, then the console stage fully in and the equalizer's five
// default bands, each given a few decibels so that they all filter.
void masterChain(benchmark::State& state)
{
    VynDSP::FlangerEffect flanger;
    prepareFlanger(flanger);
    VynDSP::StereoDelay delay;
    prepareDelay(delay);
    VynDSP::StereoReverb reverb;
    prepareReverb(reverb);
    VynDSP::AnalogConsoleStage console;
    console.prepare(kRate);
    auto equalizer = std::make_unique<VynDSP::MasterEqualizer>();
    equalizer->prepare(kRate, kBlock);
    for (int band = 0; band < 5; ++band)
    {
        const auto& b = equalizer->bands[static_cast<size_t>(band)];
        equalizer->setBandParameters(band, b.type, b.freqHz, band % 2 == 0 ? 3.0f : -3.0f, b.q, true);
    }
    const auto input = noiseBlock(6);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            float l, r;
            flangeEnginesAndDelay(flanger, delay, input, n, l, r);
            reverb.process(l, r);
            left[static_cast<size_t>(n)] = l;
            right[static_cast<size_t>(n)] = r;
        }
        for (int n = 0; n < kBlock; ++n)
        {
            const float yL = console.processChannel(left[static_cast<size_t>(n)], console.left);
            const float yR = console.processChannel(right[static_cast<size_t>(n)], console.right);
            left[static_cast<size_t>(n)] = yL - 0.00025f * yR;
            right[static_cast<size_t>(n)] = yR - 0.00025f * yL;
        }
        equalizer->processBlock(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    setRealtimeCounter(state);
}

} // namespace

BENCHMARK(flangerThreeRoutesAndDelay)->Unit(benchmark::kMicrosecond);
BENCHMARK(reverbAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(masterChain)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
