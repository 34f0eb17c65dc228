// One oscillator of each waveform family at the synthesizer voice's 2x internal rate
// (48 kHz host rate, 96 kHz oscillator rate), rendered in blocks of one 256-sample host block.

#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/osc/WavetableBank.h"
#include "dsp/voices/synth/StepwiseOscillatorLanes.h"

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using VynDSP::SawLanes;

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace oscillator_bench
{
namespace
{
constexpr double kInternalRate = 96000.0;
constexpr int kBlock = 512;

float smoothing() noexcept
{
    return std::clamp(1.0f - static_cast<float>(std::exp(-2.0 * M_PI * 36000.0 / kInternalRate)), 0.05f, 1.0f);
}

// Lane `lane` of `lanes` as a fresh oscillator on `wave` at `frequency`.
void makeOscillator(SawLanes& lanes, int lane, uint32_t wave, double frequency)
{
    lanes.prepare(lane);
    VynDSP::OscillatorWave& w = lanes.wave(lane);
    w.sampleRate = kInternalRate;
    w.waveIndex = wave;
    w.shape = std::min(wave, 5u);
    lanes.setFrequency(lane, frequency, frequency / kInternalRate);
    lanes.setOutputCoefficient(lane, smoothing());
}

void renderWave(benchmark::State& state)
{
    VynDSP::WavetableBank::getInstance(); // built outside the timed loop, as before audio starts
    auto lanes = std::make_unique<SawLanes>();
    makeOscillator(*lanes, 0, static_cast<uint32_t>(state.range(0)), 261.63);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kBlock; ++i)
            sum += lanes->renderOscillator(0, false, 0.0, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void renderHardSync(benchmark::State& state)
{
    auto lanes = std::make_unique<SawLanes>();
    makeOscillator(*lanes, 0, VynDSP::osc::saw, 130.81);
    makeOscillator(*lanes, 16, static_cast<uint32_t>(state.range(0)), 341.0);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kBlock; ++i)
        {
            bool wrapped = false;
            double fraction = 0.0;
            lanes->renderOscillator(0, false, 0.0, &wrapped, &fraction);
            sum += lanes->renderOscillator(16, wrapped, fraction, nullptr, nullptr);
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
    auto lanes = std::make_unique<SawLanes>();
    for (int v = 0; v < kVoices; ++v)
    {
        const double f = 130.81 * std::exp2(v / 7.0);
        makeOscillator(*lanes, v, wave, f);
        makeOscillator(*lanes, 16 + v, wave, f * 1.003);
        lanes->setPhase(v, v / 16.0);
        lanes->setPhase(16 + v, v / 17.0);
        lanes->oscillator(16 + v).driftState += v * 7919;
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
                    const float o = lanes->renderOscillator(v, false, 0.0, &wrapped, &fraction);
                    const float m = lanes->renderOscillator(16 + v, false, 0.0, nullptr, nullptr);
                    mix[v] = mix[v] * 0.5f + o + 0.95f * m + (wrapped ? static_cast<float>(fraction) : 0.0f);
                }
        benchmark::DoNotOptimize(mix);
    }
    state.SetItemsProcessed(state.iterations() * kBlock / 2 * kVoices * 2 * 2);
}

// The default program's 16-note chord as the engine's lanes see it: VCO 1 and VCO 2 of 16 voices
// (32 drifting saws), two sub-samples per host sample, held in sawtooth lanes.
constexpr int kSaws = 32;
constexpr int kHostSamples = 256;

// Saw k of the chord into lane `lane` of `lanes`.
void makeChordSaw(SawLanes& lanes, int lane, int k)
{
    const double f = 130.81 * std::exp2((k / 2) / 7.0) * (k % 2 == 0 ? 1.0 : 1.003);
    makeOscillator(lanes, lane, VynDSP::osc::saw, f);
    lanes.setPhase(lane, k / 37.0);
    lanes.oscillator(lane).driftState += k * 7919;
}

void reportPerHostSample(benchmark::State& state)
{
    // Seconds per host sample (printed with its SI prefix, e.g. 180n).
    state.counters["per_host_sample"] =
        benchmark::Counter(kHostSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The saws in a SawLanes of their own, set up once.
void sawLanesHeld(benchmark::State& state)
{
    auto lanes = std::make_unique<VynDSP::SawLanes>();
    lanes->holdStill();
    for (int k = 0; k < kSaws; ++k)
        makeChordSaw(*lanes, k, k);
    alignas(32) float out[2 * VynDSP::SawLanes::maxLanes];
    float mix[kSaws] = {};
    for (auto _ : state)
    {
        for (int n = 0; n < kHostSamples; ++n)
        {
            lanes->renderHeld(VynDSP::kernelSet(), out, 2, 0, kSaws, 0);
            for (int k = 0; k < kSaws; ++k)
                mix[k] = mix[k] * 0.5f + out[k] + out[VynDSP::SawLanes::maxLanes + k];
        }
        benchmark::DoNotOptimize(mix);
    }
    reportPerHostSample(state);
}

// The synth group's oscillators on the default program's chord, as renderOscillatorsStepwise
// runs them: VCO 2 of 16 voices in a register of its own, then per host sample VCO 2's powers of
// two and VCO 1 cross-modulated by it, with the sine sub-oscillators VCO 1 clocks, two sub-samples
// a host sample, in chunks of 16 host samples.
void stepwiseChunked(benchmark::State& state)
{
    constexpr int kVoices = 16;
    constexpr int kChunk = 16;
    using VynDSP::StepwiseOscillatorLanes;
    double target[kVoices];
    float amount[kVoices];
    // The sub-oscillators live in their lanes, voice l in lane l, VCO 1 in sawtooth lane l and
    // VCO 2 in lane 16 + l.
    auto stepwise = std::make_unique<StepwiseOscillatorLanes>();
    auto sawLanes = std::make_unique<VynDSP::SawLanes>();
    VynDSP::SawLanes& saw = *sawLanes;
    saw.holdStill();
    for (int l = 0; l < kVoices; ++l)
    {
        makeChordSaw(saw, l, 2 * l);
        makeChordSaw(saw, kVoices + l, 2 * l + 1);
        stepwise->prepare(l);
        VynDSP::OscillatorWave& sub = stepwise->wave(l);
        sub.shape = sub.waveIndex = VynDSP::osc::sine;
        stepwise->setRate(l, kInternalRate, smoothing());
        stepwise->setGain(l, 0.4f);
        target[l] = saw.frequency(l);
        amount[l] = 0.8f;
    }
    alignas(64) float vcoOut[2 * VynDSP::SawLanes::maxLanes] = {};
    alignas(64) float subOut[2 * StepwiseOscillatorLanes::maxLanes] = {};
    alignas(64) float lastVco2[kVoices] = {};
    alignas(64) double powers[4][StepwiseOscillatorLanes::maxLanes];
    float mix[kVoices] = {};
    for (auto _ : state)
    {
        for (int n = 0; n < kHostSamples; n += kChunk)
        {
            for (int j = 0; j < kChunk; ++j)
            {
                saw.renderHeld(VynDSP::kernelSet(), vcoOut, 2, kVoices, kSaws, 0);
                const float* sources[2] = {lastVco2, vcoOut + kVoices};
                StepwiseOscillatorLanes::crossPowers(VynDSP::kernelSet(), sources, amount, kVoices, 2, powers);
                const StepwiseOscillatorLanes::Cross cross {target, amount, powers, kVoices, kInternalRate};
                if (!stepwise->renderRun(VynDSP::kernelSet(), saw, vcoOut, subOut, kVoices, kVoices, 2, 2, &cross, 0u))
                {
                    state.SkipWithError("VCO 1 left the lanes");
                    return;
                }
                StepwiseOscillatorLanes::keepRow(VynDSP::kernelSet(), lastVco2,
                                                 vcoOut + VynDSP::SawLanes::maxLanes + kVoices, kVoices);
                for (int l = 0; l < kVoices; ++l)
                    mix[l] = mix[l] * 0.5f + vcoOut[l] + subOut[l] + lastVco2[l];
            }
        }
        benchmark::DoNotOptimize(mix);
    }
    reportPerHostSample(state);
}

// One voice's three drifting saws, two sub-samples a host sample, as a voice alone renders them:
// held for good in sawtooth lanes and run through the lane kernel with every other lane standing
// still, its VCOs a register apart, VCO k in lane 16 k (layout 1: where the engine's rows put a
// voice), or side by side in lanes 0..2 (layout 2); the lanes on the instruction set chosen at
// start (set -1) or on the one given (KernelSet's value). Layout 3 keeps the VCOs where layout 1
// does and steps each lane alone in place (renderLane).
void sawVoiceAlone(benchmark::State& state)
{
    constexpr int kVcos = 3;
    const int layout = static_cast<int>(state.range(0));
    float mix = 0.0f;
    auto lanes = std::make_unique<VynDSP::SawLanes>();
    for (int l = 0; l < VynDSP::SawLanes::maxLanes; ++l)
        makeChordSaw(*lanes, l, l % kSaws);
    int lane[kVcos];
    uint64_t still = ~uint64_t {0};
    for (int k = 0; k < kVcos; ++k)
    {
        lane[k] = layout == 1 ? 16 * k : k;
        still &= ~(uint64_t {1} << lane[k]);
    }
    const int to = lane[kVcos - 1] + 1;
    if (layout == 3)
    {
        for (auto _ : state)
        {
            for (int n = 0; n < kHostSamples; ++n)
                for (int k = 0; k < kVcos; ++k)
                {
                    float two[2];
                    lanes->renderLane(16 * k, two, 2);
                    mix = (mix * 0.5f + two[0]) * 0.5f + two[1];
                }
            benchmark::DoNotOptimize(mix);
        }
        reportPerHostSample(state);
        return;
    }
    const auto wanted = static_cast<VynDSP::KernelSet>(state.range(1));
    if (state.range(1) >= 0 && !VynDSP::kernelSetAvailable(wanted))
    {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    const VynDSP::KernelSet chosen = state.range(1) >= 0 ? VynDSP::useKernelSet(wanted) : VynDSP::kernelSet();
    alignas(64) float out[2 * VynDSP::SawLanes::maxLanes];
    for (auto _ : state)
    {
        for (int n = 0; n < kHostSamples; ++n)
        {
            lanes->renderHeld(VynDSP::kernelSet(), out, 2, 0, to, still);
            for (int k = 0; k < kVcos; ++k)
                mix = (mix * 0.5f + out[lane[k]]) * 0.5f + out[VynDSP::SawLanes::maxLanes + lane[k]];
        }
        benchmark::DoNotOptimize(mix);
    }
    VynDSP::useKernelSet(chosen);
    reportPerHostSample(state);
}

// A voice's three VCOs on a wave the sawtooth lanes cannot take (wave: 1 pulse, 4 triangle,
// 5 sine, 20 a wavetable), two sub-samples per host sample, each stepped alone in its lane (VCO k
// at lane 16 k) through the oscillator step.
void waveThroughLane(benchmark::State& state)
{
    constexpr int kVcos = 3;
    VynDSP::WavetableBank::getInstance();
    const auto wave = static_cast<uint32_t>(state.range(0));
    auto lanes = std::make_unique<SawLanes>();
    for (int k = 0; k < kVcos; ++k)
    {
        makeOscillator(*lanes, 16 * k, wave, 130.81 * std::exp2(k / 7.0));
        lanes->setPhase(16 * k, k / 37.0);
    }
    float mix = 0.0f;
    for (auto _ : state)
    {
        for (int n = 0; n < kHostSamples; ++n)
            for (int k = 0; k < kVcos; ++k)
            {
                float two[2];
                lanes->renderRun(16 * k, two, 2);
                mix = (mix * 0.5f + two[0]) * 0.5f + two[1];
            }
        benchmark::DoNotOptimize(mix);
    }
    reportPerHostSample(state);
}
} // namespace

BENCHMARK(renderWave)->ArgName("wave")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(20)->Arg(47);
BENCHMARK(renderHardSync)->ArgName("slaveWave")->Arg(0)->Arg(1);
BENCHMARK(renderVoices)->ArgName("wave")->Arg(0)->Arg(1);
BENCHMARK(sawLanesHeld);
BENCHMARK(stepwiseChunked);
BENCHMARK(sawVoiceAlone)
    ->ArgNames({"layout", "set"})
    ->Args({1, -1})
    ->Args({2, -1})
    ->Args({3, -1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0});
BENCHMARK(waveThroughLane)->ArgName("wave")->Arg(1)->Arg(4)->Arg(5)->Arg(20);
} // namespace oscillator_bench
