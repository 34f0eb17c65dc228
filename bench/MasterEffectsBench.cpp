// The built-in master effects at 48 kHz on one core, fed with noise so no path rests. The
// "x_realtime" counter is seconds of audio processed per second of CPU time.

#include "dsp/effects/master/AnalogConsoleStage.h"
#include "dsp/effects/master/FlangerEffect.h"
#include "dsp/effects/master/MasterEqualizer.h"
#include "dsp/effects/master/StereoDelay.h"
#include "dsp/effects/master/StereoReverb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace master_effects_bench
{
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

// The block loop hands the effects runs of up to 16 samples.
constexpr int kRun = 16;

// The six engine channels of a run through the flanger, their sum through the delay (and the
// reverb, when given), as the block loop runs them.
void runEffects(VynDSP::FlangerEffect& flanger, VynDSP::StereoDelay& delay, VynDSP::StereoReverb* reverb,
                const std::vector<float>& input, int start, float* left, float* right)
{
    float x[6][kRun];
    for (int c = 0; c < 6; ++c)
        std::copy_n(input.data() + c * kBlock + start, kRun, x[c]);
    flanger.processBlock(x[0], x[1], x[2], x[3], x[4], x[5], kRun);
    for (int j = 0; j < kRun; ++j)
    {
        left[j] = x[0][j] + x[2][j] + x[4][j];
        right[j] = x[1][j] + x[3][j] + x[5][j];
    }
    delay.processBlock(left, right, kRun);
    if (reverb != nullptr)
        reverb->processBlock(left, right, kRun);
}

// The flanger on all three engines, their sum through the delay (ping-pong, a long feedback).
void flangerThreeRoutesAndDelay(benchmark::State& state)
{
    VynDSP::FlangerEffect flanger;
    prepareFlanger(flanger);
    VynDSP::StereoDelay delay;
    prepareDelay(delay);
    const auto input = noiseBlock(6);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; n += kRun)
            runEffects(flanger, delay, nullptr, input, n, left.data() + n, right.data() + n);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    setRealtimeCounter(state);
}

// The plate alone on a stereo signal.
void reverbAlone(benchmark::State& state)
{
    VynDSP::StereoReverb reverb;
    prepareReverb(reverb);
    const auto input = noiseBlock(2);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state)
    {
        std::copy_n(input.data(), kBlock, left.data());
        std::copy_n(input.data() + kBlock, kBlock, right.data());
        for (int n = 0; n < kBlock; n += kRun)
            reverb.processBlock(left.data() + n, right.data() + n, kRun);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    setRealtimeCounter(state);
}

// The delay and the plate over whole blocks, as the processor runs them after its block loop
// when both channels are written (its default program has the flanger off).
void delayAndReverbBlocks(benchmark::State& state)
{
    VynDSP::StereoDelay delay;
    prepareDelay(delay);
    VynDSP::StereoReverb reverb;
    prepareReverb(reverb);
    const auto input = noiseBlock(2);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state)
    {
        std::copy_n(input.data(), kBlock, left.data());
        std::copy_n(input.data() + kBlock, kBlock, right.data());
        delay.processBlock(left.data(), right.data(), kBlock);
        reverb.processBlock(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    setRealtimeCounter(state);
}

// The whole built-in chain as the block loop runs it: the flanger on the three engines, their
// sum through the delay and the reverb, then the console stage fully in and the equalizer.
// Argument 1: the flanger on all three engines and the equalizer's five default bands each given
// a few decibels so that they all filter. Argument 0: the default program's chain, the flanger's
// routes off and the bands flat.
void masterChain(benchmark::State& state)
{
    const bool everything = state.range(0) != 0;
    VynDSP::FlangerEffect flanger;
    prepareFlanger(flanger);
    flanger.routeSynth = flanger.routeBrass = flanger.routeStrings = everything;
    VynDSP::StereoDelay delay;
    prepareDelay(delay);
    VynDSP::StereoReverb reverb;
    prepareReverb(reverb);
    VynDSP::AnalogConsoleStage console;
    console.prepare(kRate);
    auto equalizer = std::make_unique<VynDSP::MasterEqualizer>();
    equalizer->prepare(kRate, kBlock);
    for (int band = 0; everything && band < 5; ++band)
    {
        const auto& b = equalizer->bands[static_cast<size_t>(band)];
        equalizer->setBandParameters(band, b.type, b.freqHz, band % 2 == 0 ? 3.0f : -3.0f, b.q, true);
    }
    const auto input = noiseBlock(6);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; n += kRun)
            runEffects(flanger, delay, &reverb, input, n, left.data() + n, right.data() + n);
        std::array<float, kBlock> yL, yR;
        console.processStereo(left.data(), right.data(), yL.data(), yR.data(), kBlock);
        for (size_t n = 0; n < kBlock; ++n)
        {
            left[n] = yL[n] - 0.00025f * yR[n];
            right[n] = yR[n] - 0.00025f * yL[n];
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
BENCHMARK(delayAndReverbBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(masterChain)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace master_effects_bench
