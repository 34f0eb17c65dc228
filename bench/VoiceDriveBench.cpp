// The voice's drive stage on its own: the drive shapers, then decimation and declick, of 16
// voices side by side as the engine runs them (SynthVoice::shapeDriveLanes, then
// SynthVoice::completeSampleLanes), per host sample.
//
// Arguments: the sub-samples per host sample (1, 2 or 4) and the instruction set (0 baseline,
// 1 AVX2 where the processor has it).

#include "dsp/voices/SynthVoice.h"
#include "dsp/voices/VoiceSimd.h"

#include <benchmark/benchmark.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <cmath>
#include <vector>

namespace
{

constexpr int kVoices = 16;
constexpr int kFrames = 4096;

void driveStage(benchmark::State& state)
{
    const int subSamples = static_cast<int>(state.range(0));
    const auto level = state.range(1) == 0 ? VynDSP::VoiceSimd::baseline : VynDSP::VoiceSimd::avx2;
    if (!VynDSP::voiceSimdAvailable(level))
    {
        state.SkipWithError("instruction set not available");
        return;
    }
    const auto previous = VynDSP::setVoiceSimd(level);
#if defined(__SSE2__)
    // Denormals flushed, as the processor renders.
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040u);
#endif

    std::vector<VynDSP::SynthVoice> voices(kVoices);
    VynDSP::SynthVoice* lanes[kVoices];
    for (int v = 0; v < kVoices; ++v)
    {
        auto& voice = voices[static_cast<size_t>(v)];
        voice.driveGain = 0.9f + 0.02f * static_cast<float>(v);
        voice.crossover = 0.2f;
        voice.asymmetry = 0.012f;
        voice.inFlight.subSamples = subSamples;
        lanes[v] = &voice;
    }
    // Saws at unrelated pitches, as a held chord hands them to the drive.
    std::vector<float> input(static_cast<size_t>(kFrames * kVoices * subSamples));
    for (int v = 0; v < kVoices; ++v)
    {
        const double increment = 0.003 * (1.0 + 0.19 * v) / subSamples;
        double phase = 0.1 * v;
        for (int n = 0; n < kFrames * subSamples; ++n)
        {
            phase += increment;
            phase -= std::floor(phase);
            input[static_cast<size_t>((n / subSamples) * kVoices * subSamples + v * subSamples + n % subSamples)] =
                static_cast<float>(0.8 * (2.0 * phase - 1.0));
        }
    }

    float out[kVoices];
    int frame = 0;
    for (auto _ : state)
    {
        const float* in = input.data() + static_cast<size_t>(frame * kVoices * subSamples);
        for (int v = 0; v < kVoices; ++v)
            for (int i = 0; i < subSamples; ++i)
                voices[static_cast<size_t>(v)].inFlight.driveIn[i] = in[v * subSamples + i];
        VynDSP::SynthVoice::shapeDriveLanes(lanes, kVoices);
        VynDSP::SynthVoice::completeSampleLanes(lanes, kVoices, out);
        benchmark::DoNotOptimize(out);
        frame = frame + 1 < kFrames ? frame + 1 : 0;
    }
    VynDSP::setVoiceSimd(previous);
#if defined(__SSE2__)
    _mm_setcsr(csr);
#endif
}

} // namespace

BENCHMARK(driveStage)->ArgsProduct({{1, 2, 4}, {0, 1}});

BENCHMARK_MAIN();
