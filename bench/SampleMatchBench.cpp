// The sample matcher's inner loop at 44.1 kHz on one core: one candidate rendered and scored
// the way the search scores it. A full search renders and scores 420 short candidates (0.85 s)
// and up to 51 full ones (2.2 s), so these figures times those counts give its cost.
//
// BM_RenderCandidate/N: one rendering of N samples (argument 0: the synthesizer alone,
// 1: with the brass and string layers and the echo).
// BM_RenderBatch/N/L: N short candidates (the synthesizer alone, or with the layers and the echo
// when L is 1) rendered together, their voices side by side, as the search renders a generation.
// BM_MelLoss/N: the spectral loss of an N-sample rendering against a target.
// BM_SubOctaveShare/F: the sub-octave share of a short rendering at F Hz, frame by frame over
// twelve frames at most, which the search adds to the loss of every candidate with a sub
// oscillator or a 16' layer, for notes from 70 Hz up (the lowest take the longest frames).
// BM_Analyze: the analysis of an 8-second stereo file, without the search.
// BM_Match/T: the whole match of a 2.2-second 44.1 kHz plucked note, analysis and search, with
// its candidates rendered on T threads. T = 1 is the one-core figure (target: at most 10 s); the
// match job renders on up to four threads, with the same result.
// BM_MatchSustained/T: the same for a held, slowly rising stereo ensemble note, whose candidates
// bring in the string and brass layers: the slowest kind of file to match.

#include "matching/AudioSampleMatcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace sample_match_bench
{
namespace
{
constexpr double kRate = 44100.0;
constexpr int kShort = 37485; // 0.85 s
constexpr int kFull = 97020;  // 2.2 s

VynDSP::SampleAnalysisResult candidate(bool layers)
{
    VynDSP::SampleAnalysisResult c;
    c.midiNote = 57;
    c.vco2On = true;
    c.subLevel = 4.0f;
    if (layers)
    {
        c.brassOn = true;
        c.stringsOn = true;
        c.delayMix = 3.0f;
    }
    return c;
}

std::vector<float> sine(int length)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(6.283185307 * 220.0 * i / kRate));
    return x;
}

void BM_RenderCandidate(benchmark::State& state)
{
    const auto c = candidate(state.range(1) != 0);
    const int length = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(VynDSP::AudioSampleMatcher::renderOfflineVoice(c, length, length / 2, kRate));
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(length) / kRate * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCandidate)->Args({kShort, 0})->Args({kShort, 1})->Args({kFull, 0})->Unit(benchmark::kMillisecond);

void BM_RenderBatch(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<VynDSP::SampleAnalysisResult> candidates;
    for (int i = 0; i < count; ++i)
    {
        auto c = candidate(state.range(1) != 0);
        c.filterCutoff = 2.0f + 0.3f * static_cast<float>(i); // every lane a different filter
        candidates.push_back(c);
    }
    std::vector<const VynDSP::SampleAnalysisResult*> list;
    for (const auto& c : candidates)
        list.push_back(&c);
    std::vector<std::vector<float>> out(static_cast<size_t>(count));
    for (auto _ : state)
    {
        VynDSP::AudioSampleMatcher::renderOfflineVoices(list.data(), count, kShort, kShort / 2, kRate, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(kShort) / kRate * count * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBatch)->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMillisecond);

void BM_MelLoss(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const auto target = sine(length);
    const auto rendering = VynDSP::AudioSampleMatcher::renderOfflineVoice(candidate(false), length, -1, kRate);
    for (auto _ : state)
        benchmark::DoNotOptimize(VynDSP::AudioSampleMatcher::evaluateMelSpectralLoss(target, rendering, kRate));
}
BENCHMARK(BM_MelLoss)->Arg(kShort)->Arg(kFull)->Unit(benchmark::kMicrosecond);

void BM_SubOctaveShare(benchmark::State& state)
{
    const auto hz = static_cast<float>(state.range(0));
    const auto rendering = VynDSP::AudioSampleMatcher::renderOfflineVoice(candidate(false), kShort, -1, kRate);
    for (auto _ : state)
        benchmark::DoNotOptimize(VynDSP::AudioSampleMatcher::subOctaveShares(rendering.data(), kShort, kRate, hz, 12));
}
BENCHMARK(BM_SubOctaveShare)->Arg(70)->Arg(220)->Unit(benchmark::kMicrosecond);

void BM_Analyze(benchmark::State& state)
{
    const int length = static_cast<int>(8 * kRate);
    const auto x = sine(length);
    juce::AudioBuffer<float> buffer(2, length);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom(ch, 0, x.data(), length);
    for (auto _ : state)
        benchmark::DoNotOptimize(VynDSP::AudioSampleMatcher::analyze(buffer, kRate, false));
}
BENCHMARK(BM_Analyze)->Unit(benchmark::kMillisecond);

// A plucked sawtooth at 220 Hz, decaying over the excerpt, as a synthesizer sample would be.
juce::AudioBuffer<float> pluckedSaw(int length)
{
    juce::AudioBuffer<float> buffer(1, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / kRate;
        const double phase = t * 220.0 - std::floor(t * 220.0);
        buffer.setSample(0, i,
                         static_cast<float>(0.7 * std::min(1.0, t / 0.01) * std::exp(-t * 0.7) * (2.0 * phase - 1.0)));
    }
    return buffer;
}

void BM_Match(benchmark::State& state)
{
    const auto buffer = pluckedSaw(kFull);
    int tests = 0;
    for (auto _ : state)
    {
        const auto result =
            VynDSP::AudioSampleMatcher::analyze(buffer, kRate, true, {nullptr, static_cast<int>(state.range(0))});
        tests = result.testsRun;
        benchmark::DoNotOptimize(result.bestLoss);
    }
    state.counters["testsRun"] = tests;
}
BENCHMARK(BM_Match)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Three sawtooths a few cents apart, two in each channel, rising over 80 ms and held.
juce::AudioBuffer<float> sustainedEnsemble(int length)
{
    juce::AudioBuffer<float> buffer(2, length);
    const double detunes[2][2] = {{1.0, 1.004}, {0.997, 1.0}};
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / kRate;
            double y = 0.0;
            for (const double d : detunes[ch])
            {
                const double cycles = t * 220.0 * d;
                y += 2.0 * (cycles - std::floor(cycles)) - 1.0;
            }
            buffer.setSample(ch, i, static_cast<float>(0.3 * std::min(1.0, t / 0.08) * y));
        }
    return buffer;
}

void BM_MatchSustained(benchmark::State& state)
{
    const auto buffer = sustainedEnsemble(kFull);
    int tests = 0;
    bool strings = false;
    for (auto _ : state)
    {
        const auto result =
            VynDSP::AudioSampleMatcher::analyze(buffer, kRate, true, {nullptr, static_cast<int>(state.range(0))});
        tests = result.testsRun;
        strings = result.stringsOn;
        benchmark::DoNotOptimize(result.bestLoss);
    }
    state.counters["testsRun"] = tests;
    state.counters["stringsOn"] = strings ? 1 : 0;
}
BENCHMARK(BM_MatchSustained)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
} // namespace
} // namespace sample_match_bench
