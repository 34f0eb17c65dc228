// The effect rack as the processor runs it at 8x rack oversampling on a 48 kHz host: blocks of
// 512 host samples, each run through the 8x oversampler and 4096 rack samples, with the tape
// drive, the optical compressor and the decimator in three slots (the decimator on the parallel
// bus) and the soft clip on. `xrt` is host audio seconds per second of work. FXRackAlone runs the
// same slots at 384 kHz without the oversampler, to tell the two costs apart. FXRackPressorBlock
// runs one compressor slot over 48 kHz blocks, as the default program's rack does.
//
// FXRackFlushReset: the rack's reset at the end of a flush, the only rack work that touches every
// prepared slot at once, with all six slots prepared for one module type at 384 kHz (where
// buffers are largest); one benchmark per built type, so the worst case shows as the slowest.

#include "dsp/effects/rack/FXRackEngine.h"

#include <juce_dsp/juce_dsp.h>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace fx_rack_bench
{
using namespace VynDSP;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int factor = 8;
constexpr int hostBlock = 512;

void prepareSlot(FXRackEngine& rack, int slot, FXType type, std::array<float, 5> knobs, bool parallel)
{
    rack.slots[slot].enabled = true;
    rack.slots[slot].type = type;
    rack.slots[slot].parallel = parallel;
    for (int k = 0; k < 5; ++k)
        rack.slots[slot].params[k] = knobs[static_cast<size_t>(k)];
    rack.prepareSlotDSP(static_cast<size_t>(slot), type, rack.sampleRate);
    rack.resetSlotDSP(static_cast<size_t>(slot), type);
    rack.preparedType[slot] = type;
}

std::unique_ptr<FXRackEngine> threeModuleRack()
{
    auto rack = std::make_unique<FXRackEngine>();
    rack->sampleRate = hostRate * factor;
    rack->rackOn = true;
    prepareSlot(*rack, 0, FX_CHOW, {6, 4, 6, 5, 8}, false);
    prepareSlot(*rack, 1, FX_COMP, {4, 6, 3, 4, 10}, false);
    prepareSlot(*rack, 2, FX_DECIMATOR, {5, 3, 2, 6, 5}, true);
    rack->unpackAudioSlotOrder();
    return rack;
}

// A chord-like test signal, so the compressor works and the tape is driven; copied into the work
// buffer before each block, since the rack works in place.
juce::AudioBuffer<float> chord(int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const float x = 0.3f * static_cast<float>(std::sin(twoPi * 220.0 * t) + std::sin(twoPi * 277.2 * t) +
                                                  std::sin(twoPi * 329.6 * t));
        buffer.setSample(0, i, x);
        buffer.setSample(1, i, x);
    }
    return buffer;
}

void copyInto(juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& source)
{
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom(c, 0, source, c, 0, source.getNumSamples());
}

void FXRackThreeModules8x(benchmark::State& state)
{
    auto rack = threeModuleRack();
    juce::dsp::Oversampling<float> oversampler(2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    oversampler.initProcessing(hostBlock);
    const auto source = chord(hostBlock, hostRate);
    juce::AudioBuffer<float> buffer(2, hostBlock);
    for (auto _ : state)
    {
        copyInto(buffer, source);
        juce::dsp::AudioBlock<float> block(buffer);
        auto up = oversampler.processSamplesUp(block);
        float* l = up.getChannelPointer(0);
        float* r = up.getChannelPointer(1);
        rack->unpackAudioSlotOrder();
        for (size_t i = 0; i < up.getNumSamples(); ++i)
            rack->process(l[i], r[i]);
        oversampler.processSamplesDown(block);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[hostBlock - 1]);
    }
    state.counters["xrt"] = benchmark::Counter(hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

void FXRackAlone(benchmark::State& state)
{
    auto rack = threeModuleRack();
    const auto source = chord(hostBlock * factor, hostRate * factor);
    juce::AudioBuffer<float> buffer(2, hostBlock * factor);
    for (auto _ : state)
    {
        copyInto(buffer, source);
        float* l = buffer.getWritePointer(0);
        float* r = buffer.getWritePointer(1);
        for (int i = 0; i < hostBlock * factor; ++i)
            rack->process(l[i], r[i]);
        benchmark::DoNotOptimize(l[0]);
    }
    state.counters["xrt"] = benchmark::Counter(hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

// One compressor slot over blocks of 512 samples at 48 kHz without oversampling, as the default
// program runs the rack: its runs through processRun, compressing the chord.
void FXRackPressorBlock(benchmark::State& state)
{
    auto rack = std::make_unique<FXRackEngine>();
    rack->sampleRate = hostRate;
    rack->rackOn = true;
    prepareSlot(*rack, 0, FX_BOGAUDIO_PRESSOR, {3, 7, 2, 4, 10}, false);
    rack->unpackAudioSlotOrder();
    const auto source = chord(hostBlock, hostRate);
    juce::AudioBuffer<float> buffer(2, hostBlock);
    for (auto _ : state)
    {
        copyInto(buffer, source);
        rack->processRun(buffer.getWritePointer(0), buffer.getWritePointer(1), hostBlock);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[hostBlock - 1]);
    }
    state.counters["xrt"] = benchmark::Counter(hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

void FXRackFlushReset(benchmark::State& state, FXType type)
{
    auto rack = std::make_unique<FXRackEngine>();
    rack->sampleRate = hostRate * factor;
    rack->rackOn = true;
    for (int s = 0; s < FXRackEngine::numSlots; ++s)
        prepareSlot(*rack, s, type, {7, 7, 7, 7, 10}, s % 2 == 1);
    // Some audio first, so the reset has state to clear.
    rack->unpackAudioSlotOrder();
    for (int i = 0; i < 4096; ++i)
    {
        float l = 0.5f * std::sin(0.01f * i), r = l;
        rack->process(l, r);
    }
    for (auto _ : state)
    {
        rack->reset();
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(FXRackThreeModules8x)->Unit(benchmark::kMicrosecond);
BENCHMARK(FXRackAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(FXRackPressorBlock)->Unit(benchmark::kMicrosecond);

// One flush-reset case per built module type, read from the library's module table.
const orvelin::bench::RunHooks registerFlushResets(
    []
    {
        for (int type = 0; type < FX_NUM_TYPES; ++type)
            if (const auto* row = fxModuleInfo(type); row != nullptr && row->built)
                benchmark::RegisterBenchmark((std::string("FXRackFlushReset/") + row->key).c_str(), FXRackFlushReset,
                                             static_cast<FXType>(type))
                    ->Unit(benchmark::kNanosecond);
    });
} // namespace fx_rack_bench
