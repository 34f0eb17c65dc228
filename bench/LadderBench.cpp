// The ladder filters of a 16-note chord, as the synth engine runs them: 24 dB low-pass, no
// resonance, thermal 0.4, two sub-samples per host sample (2x oversampling at 48 kHz). The filters
// are held in lanes for good; each host sample's input depends on the previous output, so host
// samples do not overlap in the processor any more than they do in the engine, where a voice's
// other work lies between them. The notes start together, so the filters' heat updates fall on
// the same sub-samples.
//
// Arguments: the number of filters run together (1 runs each lane alone, as a voice alone does;
// more run those lanes side by side at every host sample), and 1 to run the lanes on the baseline
// instruction set (0: the best one).

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/filters/LadderLanes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using VynDSP::LadderLanes;

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace ladder_bench
{
namespace
{

constexpr int kVoices = 16;
constexpr int kBlock = 512;

// `lanes` filters at 48 kHz, 2x oversampling, their cutoffs spread over the chord.
void prepareChord(VynDSP::LadderLanes& bank, int lanes, int first, float resonance)
{
    bank.prepare(lanes, 48000.0, 2);
    alignas(64) float cutoff[VynDSP::LadderLanes::maxLanes] {};
    alignas(64) float resonances[VynDSP::LadderLanes::maxLanes] {};
    for (int l = 0; l < lanes; ++l)
    {
        cutoff[l] = 900.0f + 150.0f * static_cast<float>((first + l) % kVoices);
        resonances[l] = resonance;
    }
    bank.set(VynDSP::kernelSet(), cutoff, resonances, (1u << lanes) - 1u, 0.4f);
}

void ladderChord(benchmark::State& state)
{
    const int perCall = static_cast<int>(state.range(0));
    const VynDSP::KernelSet before =
        VynDSP::useKernelSet(state.range(1) != 0 ? VynDSP::KernelSet::baseline : VynDSP::bestKernelSet());
    auto lanes = std::make_unique<VynDSP::LadderLanes>();
    prepareChord(*lanes, kVoices, 0, 0.0f);
    float phase[kVoices] {};
    for (int v = 0; v < kVoices; ++v)
        phase[v] = 0.06f * static_cast<float>(v);
    float filterIn[kVoices][2] {};
    float filterOut[kVoices][2] {};
    const auto mode = VynDSP::FilterMode::LowPass24;
    alignas(64) float in[2 * LadderLanes::maxLanes] {};
    alignas(64) float out[2 * LadderLanes::maxLanes] {};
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
                filterIn[v][0] = x;
                filterIn[v][1] = x + 0.002f;
            }
            if (perCall <= 1)
            {
                for (int v = 0; v < kVoices; ++v)
                {
                    in[v] = filterIn[v][0];
                    in[LadderLanes::maxLanes + v] = filterIn[v][1];
                    lanes->process(VynDSP::kernelSet(), 1u << v, in, out, 2, mode, 0.4f);
                    filterOut[v][0] = out[v];
                    filterOut[v][1] = out[LadderLanes::maxLanes + v];
                }
            }
            else
            {
                for (int v0 = 0; v0 < kVoices; v0 += perCall)
                {
                    const int count = std::min(perCall, kVoices - v0);
                    for (int l = v0; l < v0 + count; ++l)
                    {
                        in[l] = filterIn[l][0];
                        in[LadderLanes::maxLanes + l] = filterIn[l][1];
                    }
                    const uint32_t run = ((1u << count) - 1u) << v0;
                    if (!lanes->process(VynDSP::kernelSet(), run, in, out, 2, mode, 0.4f))
                        state.SkipWithError("more lanes than LadderLanes holds");
                    for (int l = v0; l < v0 + count; ++l)
                    {
                        filterOut[l][0] = out[l];
                        filterOut[l][1] = out[LadderLanes::maxLanes + l];
                    }
                }
            }
            float sum = 0.0f;
            for (int v = 0; v < kVoices; ++v)
                sum += filterOut[v][1];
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
    const bool pair = lanes > LadderLanes::maxLanes;
    const int perBank = pair ? lanes / 2 : lanes;
    constexpr int stride = LadderLanes::maxLanes;
    const auto mode = VynDSP::FilterMode::LowPass24;
    auto banks = std::make_unique<VynDSP::LadderLanes[]>(2);
    prepareChord(banks[0], perBank, 0, resonance);
    if (pair)
        prepareChord(banks[1], perBank, perBank, resonance);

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
            const uint32_t all = (1u << perBank) - 1u;
            const bool ran = pair ? VynDSP::LadderLanes::processPair(VynDSP::kernelSet(), banks[0], banks[1], all, a, b,
                                                                     out[0].v, out[1].v, 2, mode, mode, 0.4f)
                                  : banks[0].process(VynDSP::kernelSet(), all, a, out[0].v, 2, mode, 0.4f);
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

BENCHMARK(ladderChord)
    ->ArgNames({"lanes", "baseline"})
    ->ArgsProduct({{1, 8, 16}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
} // namespace ladder_bench
