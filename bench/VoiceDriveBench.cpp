// The voices' output stage on its own: the drive shapers, then decimation and declick, of 16
// voice slots side by side in VoiceOutputLanes. driveStage sets a run up every host sample, as the
// engine's sample-by-sample path did (begin, queue, flush); driveStageChunked runs 16 host
// samples per run (begin, 16 x queue and flush). Both report ns_per_sample.
//
// Arguments: the sub-samples per host sample (1, 2 or 4) and the instruction set (0 baseline,
// 1 AVX2, 2 AVX-512, where the processor has it).

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include <benchmark/benchmark.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace voice_drive_bench
{
namespace
{

constexpr int kVoices = 16;
constexpr int kFrames = 4096;
constexpr int kChunk = 16; // host samples per run

// 16 voices with a warm drive and a crossover notch, and saws at unrelated pitches as a held
// chord hands them to the drive: input[(frame * subSamples + sub) * kVoices + voice].
struct DriveFixture
{
    std::unique_ptr<VynDSP::VoiceOutputLanes> lanes = std::make_unique<VynDSP::VoiceOutputLanes>();
    std::vector<float> input;
    static constexpr uint32_t allSlots = (1u << kVoices) - 1u;

    explicit DriveFixture(int subSamples)
    {
        for (int v = 0; v < kVoices; ++v)
            lanes->set(v, 0.9f + 0.02f * static_cast<float>(v), 1.0f, 0.012f, 0.2f);
        input.resize(static_cast<size_t>(kFrames * kVoices * subSamples));
        for (int v = 0; v < kVoices; ++v)
        {
            const double increment = 0.003 * (1.0 + 0.19 * v) / subSamples;
            double phase = 0.1 * v;
            for (int n = 0; n < kFrames * subSamples; ++n)
            {
                phase += increment;
                phase -= std::floor(phase);
                input[static_cast<size_t>(n * kVoices + v)] = static_cast<float>(0.8 * (2.0 * phase - 1.0));
            }
        }
    }
};

// Chooses the instruction set and flushes denormals, as the processor renders; undone on exit.
class BenchScope
{
public:
    explicit BenchScope(VynDSP::KernelSet level) : previous(VynDSP::useKernelSet(level))
    {
#if defined(__SSE2__)
        csr = _mm_getcsr();
        _mm_setcsr(csr | 0x8040u);
#endif
    }
    ~BenchScope()
    {
        VynDSP::useKernelSet(previous);
#if defined(__SSE2__)
        _mm_setcsr(csr);
#endif
    }

private:
    VynDSP::KernelSet previous;
    unsigned int csr = 0;
};

bool chooseLevel(benchmark::State& state, VynDSP::KernelSet& level)
{
    level = static_cast<VynDSP::KernelSet>(state.range(1));
    if (VynDSP::kernelSetAvailable(level))
        return true;
    state.SkipWithError("instruction set not available");
    return false;
}

void reportPerSample(benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(samplesPerIteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void driveStage(benchmark::State& state)
{
    const int subSamples = static_cast<int>(state.range(0));
    VynDSP::KernelSet level;
    if (!chooseLevel(state, level))
        return;
    BenchScope scope(level);
    DriveFixture f(subSamples);

    alignas(64) float out[kVoices];
    int frame = 0;
    for (auto _ : state)
    {
        f.lanes->begin(VynDSP::kernelSet(), DriveFixture::allSlots, subSamples);
        f.lanes->queue(f.input.data() + static_cast<size_t>(frame * kVoices * subSamples), out);
        f.lanes->flush();
        benchmark::DoNotOptimize(out);
        frame = frame + 1 < kFrames ? frame + 1 : 0;
    }
    reportPerSample(state, 1);
}

void driveStageChunked(benchmark::State& state)
{
    const int subSamples = static_cast<int>(state.range(0));
    VynDSP::KernelSet level;
    if (!chooseLevel(state, level))
        return;
    BenchScope scope(level);
    DriveFixture f(subSamples);

    alignas(64) float out[kVoices];
    int frame = 0;
    for (auto _ : state)
    {
        f.lanes->begin(VynDSP::kernelSet(), DriveFixture::allSlots, subSamples);
        for (int n = 0; n < kChunk; ++n)
        {
            f.lanes->queue(f.input.data() + static_cast<size_t>((frame + n) * kVoices * subSamples), out);
            f.lanes->flush();
            benchmark::DoNotOptimize(out);
        }
        frame = frame + 2 * kChunk <= kFrames ? frame + kChunk : 0;
    }
    reportPerSample(state, kChunk);
}

// As driveStageChunked, with each run of 16 host samples queued (through a VCA of unit gains,
// which hands the inputs on unchanged) and flushed at once, as the engine's group runs a piece.
void driveStageQueued(benchmark::State& state)
{
    constexpr int stride = VynDSP::VoiceOutputLanes::maxLanes;
    const int subSamples = static_cast<int>(state.range(0));
    VynDSP::KernelSet level;
    if (!chooseLevel(state, level))
        return;
    BenchScope scope(level);
    DriveFixture f(subSamples);

    // The inputs again, 64-byte aligned (a frame's row is a whole number of 64-byte lines).
    std::vector<float> storage(f.input.size() + 16);
    float* const input = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t {63});
    std::copy(f.input.begin(), f.input.end(), input);
    alignas(64) float ones[stride];
    std::fill(std::begin(ones), std::end(ones), 1.0f);
    alignas(64) float to[kChunk][4 * stride];
    alignas(64) float out[kChunk][stride];
    int frame = 0;
    for (auto _ : state)
    {
        f.lanes->begin(VynDSP::kernelSet(), DriveFixture::allSlots, subSamples);
        for (int n = 0; n < kChunk; ++n)
        {
            const VynDSP::VoiceOutputLanes::Vca vca {
                to[n], {input + static_cast<size_t>((frame + n) * kVoices * subSamples)}, {ones}, {ones}, ones, ones};
            f.lanes->queue(vca, out[n]);
        }
        f.lanes->flush();
        benchmark::DoNotOptimize(out);
        frame = frame + 2 * kChunk <= kFrames ? frame + kChunk : 0;
    }
    reportPerSample(state, kChunk);
}

} // namespace

BENCHMARK(driveStage)->ArgsProduct({{1, 2, 4}, {0, 1, 2}});
BENCHMARK(driveStageChunked)->ArgsProduct({{1, 2, 4}, {0, 1, 2}});
BENCHMARK(driveStageQueued)->ArgsProduct({{1, 2, 4}, {0, 1, 2}});
} // namespace voice_drive_bench
