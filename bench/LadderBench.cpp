// The ladder filters of a 16-note chord side by side, as the synth engine runs them: 24 dB
// low-pass, no resonance, thermal 0.4, two sub-samples per host sample (2x oversampling at
// 48 kHz). Each filter sits in its own voice-sized object, and each host sample's input
// depends on the previous output, so host samples do not overlap in the processor any more
// than they do in the engine, where a voice's other work lies between them. The notes start
// together, so the filters' heat updates fall on the same sub-samples.
//
// Arguments: the number of filters side by side (1 runs each filter alone through
// processSubSamples; more are gathered into LadderLanes and run at every host sample), and 1 to
// run the lanes on the baseline instruction set (0: the best one). The held case takes the number
// of host samples between gathers instead.

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/filters/LadderFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using VynDSP::LadderFilter;

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace ladder_bench
{
namespace
{

constexpr int kVoices = 16;
constexpr int kBlock = 512;

struct FakeVoice
{
    char before[1024] {};
    LadderFilter filter;
    float filterIn[4] {};
    float filterOut[4] {};
    char after[1024] {};
};

void ladderChord(benchmark::State& state)
{
    const int perCall = static_cast<int>(state.range(0));
    const VynDSP::KernelSet before =
        VynDSP::useKernelSet(state.range(1) != 0 ? VynDSP::KernelSet::baseline : VynDSP::bestKernelSet());
    auto voices = std::make_unique<FakeVoice[]>(kVoices);
    float phase[kVoices] {};
    for (int v = 0; v < kVoices; ++v)
    {
        auto& f = voices[v].filter;
        f.setSampleRate(48000.0, 2);
        f.prepareCoefficients(900.0f + 150.0f * static_cast<float>(v), 0.0f, 0.4f);
        phase[v] = 0.06f * static_cast<float>(v);
    }
    const auto mode = LadderFilter::FilterMode::LowPass24;
    auto lanes = std::make_unique<VynDSP::LadderLanes>();
    alignas(64) float in[2 * LadderFilter::maxLanes] {};
    alignas(64) float out[2 * LadderFilter::maxLanes] {};
    float carry = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            for (int v = 0; v < kVoices; ++v)
            {
                phase[v] += 0.005f + 0.0007f * static_cast<float>(v);
                if (phase[v] >= 1.0f)
                    phase[v] -= 1.0f;
                // carry is tiny: it orders the host samples without moving the input.
                const float x = 1.6f * phase[v] - 0.8f + carry;
                voices[v].filterIn[0] = x;
                voices[v].filterIn[1] = x + 0.002f;
            }
            if (perCall <= 1)
            {
                for (int v = 0; v < kVoices; ++v)
                    voices[v].filter.processSubSamples(voices[v].filterIn, voices[v].filterOut, 2, mode, 0.4f);
            }
            else
            {
                for (int v0 = 0; v0 < kVoices; v0 += perCall)
                {
                    const int count = std::min(perCall, kVoices - v0);
                    LadderFilter* filters[kVoices] {};
                    for (int l = 0; l < count; ++l)
                    {
                        FakeVoice& voice = voices[v0 + l];
                        filters[l] = &voice.filter;
                        in[l] = voice.filterIn[0];
                        in[LadderFilter::maxLanes + l] = voice.filterIn[1];
                    }
                    lanes->gather(filters, count);
                    if (!lanes->process(VynDSP::kernelSet(), in, out, 2, mode, 0.4f))
                        state.SkipWithError("more lanes than LadderLanes holds");
                    for (int l = 0; l < count; ++l)
                    {
                        voices[v0 + l].filterOut[0] = out[l];
                        voices[v0 + l].filterOut[1] = out[LadderFilter::maxLanes + l];
                    }
                }
            }
            float sum = 0.0f;
            for (int v = 0; v < kVoices; ++v)
                sum += voices[v].filterOut[1];
            carry = sum * 1.0e-30f;
        }
        benchmark::DoNotOptimize(carry);
    }
    VynDSP::useKernelSet(before);
    state.counters["ns_per_host_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same chord through LadderLanes, as the engine runs a group of voices over a chunk of host
// samples: the filters are gathered and run `chunk` host samples with their inputs and outputs in
// the lanes' arrays.
void ladderChordHeld(benchmark::State& state)
{
    const int chunk = static_cast<int>(state.range(0));
    const VynDSP::KernelSet before =
        VynDSP::useKernelSet(state.range(1) != 0 ? VynDSP::KernelSet::baseline : VynDSP::bestKernelSet());
    auto voices = std::make_unique<FakeVoice[]>(kVoices);
    float phase[kVoices] {};
    LadderFilter* filters[kVoices] {};
    for (int v = 0; v < kVoices; ++v)
    {
        auto& f = voices[v].filter;
        f.setSampleRate(48000.0, 2);
        f.prepareCoefficients(900.0f + 150.0f * static_cast<float>(v), 0.0f, 0.4f);
        phase[v] = 0.06f * static_cast<float>(v);
        filters[v] = &f;
    }
    const auto mode = LadderFilter::FilterMode::LowPass24;
    auto lanes = std::make_unique<VynDSP::LadderLanes>();
    alignas(64) float in[2 * LadderFilter::maxLanes] {};
    alignas(64) float out[2 * LadderFilter::maxLanes] {};
    float carry = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            if (i % chunk == 0)
                lanes->gather(filters, kVoices);
            for (int v = 0; v < kVoices; ++v)
            {
                phase[v] += 0.005f + 0.0007f * static_cast<float>(v);
                if (phase[v] >= 1.0f)
                    phase[v] -= 1.0f;
                const float x = 1.6f * phase[v] - 0.8f + carry;
                in[v] = x;
                in[LadderFilter::maxLanes + v] = x + 0.002f;
            }
            if (!lanes->process(VynDSP::kernelSet(), in, out, 2, mode, 0.4f))
                state.SkipWithError("no SIMD lanes on this target");
            float sum = 0.0f;
            for (int v = 0; v < kVoices; ++v)
                sum += out[LadderFilter::maxLanes + v];
            carry = sum * 1.0e-30f;
        }
        benchmark::DoNotOptimize(carry);
    }
    VynDSP::useKernelSet(before);
    state.counters["ns_per_host_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The held lanes as the two engines run them, each host sample's input independent of the
// previous output (the engines' next inputs come from their oscillators, worked out here ahead
// of time so the case times the filters alone): the brass section's eight resonant ladders in one
// bank (lanes:8), or the synth's two paths of 16 in a pair (lanes:32). Argument resonance: 0 (the
// synth's default, no Newton step) or 1 (0.2, the brass section's default, with the Newton step).
void ladderEngineHeld(benchmark::State& state)
{
    const int lanes = static_cast<int>(state.range(0));
    const float resonance = state.range(1) != 0 ? 0.2f : 0.0f;
    const bool pair = lanes > LadderFilter::maxLanes;
    const int perBank = pair ? lanes / 2 : lanes;
    constexpr int stride = LadderFilter::maxLanes;
    auto voices = std::make_unique<FakeVoice[]>(static_cast<size_t>(lanes));
    LadderFilter* filters[2][kVoices] {};
    for (int v = 0; v < lanes; ++v)
    {
        auto& f = voices[v].filter;
        f.setSampleRate(48000.0, 2);
        f.prepareCoefficients(900.0f + 150.0f * static_cast<float>(v % kVoices), resonance, 0.4f);
        filters[v / perBank][v % perBank] = &f;
    }
    const auto mode = LadderFilter::FilterMode::LowPass24;
    auto banks = std::make_unique<VynDSP::LadderLanes[]>(2);
    banks[0].gather(filters[0], perBank);
    if (pair)
        banks[1].gather(filters[1], perBank);

    // A period of saw-like inputs: [bank][host sample][sub-sample * stride + lane].
    constexpr int period = 128;
    struct alignas(64) Samples
    {
        float v[2 * stride];
    };
    auto in = std::make_unique<Samples[]>(2 * period);
    for (int v = 0; v < lanes; ++v)
    {
        float phase = 0.06f * static_cast<float>(v);
        for (int i = 0; i < period; ++i)
        {
            phase += 0.005f + 0.0007f * static_cast<float>(v % kVoices);
            if (phase >= 1.0f)
                phase -= 1.0f;
            const float x = 1.6f * phase - 0.8f;
            auto& at = in[(v / perBank) * period + i];
            at.v[v % perBank] = x;
            at.v[stride + v % perBank] = x + 0.002f;
        }
    }
    Samples out[2] {};
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const float* a = in[i % period].v;
            const float* b = in[period + i % period].v;
            const bool ran = pair ? VynDSP::LadderLanes::processPair(VynDSP::kernelSet(), banks[0], banks[1], a, b,
                                                                     out[0].v, out[1].v, 2, mode, mode, 0.4f)
                                  : banks[0].process(VynDSP::kernelSet(), a, out[0].v, 2, mode, 0.4f);
            if (!ran)
                state.SkipWithError("no SIMD lanes on this target");
            sum += out[0].v[stride];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_host_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(ladderEngineHeld)
    ->ArgNames({"lanes", "resonance"})
    ->ArgsProduct({{8, 32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(ladderChordHeld)
    ->ArgNames({"chunk", "baseline"})
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(ladderChord)
    ->ArgNames({"lanes", "baseline"})
    ->ArgsProduct({{1, 8, 16}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
} // namespace ladder_bench
