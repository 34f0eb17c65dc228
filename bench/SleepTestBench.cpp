// The cost of the block loop's silence test, which must stay negligible next to a block.
//
// SleepTestQuietBlocks: the processor with the default program, its echo, reverb and flanger on
// and a one-second tape echo in every rack slot, at 48 kHz in blocks of 64 samples; each
// iteration is one block carrying an unassigned controller message (which restarts the quiet
// count) and 16 quiet blocks after it, which run the whole silence test while the processor is
// kept from sleeping. items_per_second counts blocks.
//
// SleepTestTails: the effects' tail queries alone, as the silence test adds them up once the
// quiet has lasted 16 blocks: the echo, the reverb, the flanger and a rack of six running slots.

#include "dsp/effects/master/FlangerEffect.h"
#include "dsp/effects/master/StereoDelay.h"
#include "dsp/effects/master/StereoReverb.h"
#include "dsp/effects/rack/FXRackEngine.h"
#include "processor/PluginProcessor.h"

#include "BenchParameters.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace sleep_test_bench
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;
constexpr int quietBlocks = 16;

using orvelin::bench::setPlain;

void SleepTestQuietBlocks(benchmark::State& state)
{
    auto p = std::make_unique<VynAudioProcessor>();
    setPlain(*p, "DELAY_MIX", 3.0f);
    setPlain(*p, "REVERB_MIX", 3.0f);
    setPlain(*p, "FLANGER_ROUTE_SYNTHE", 1.0f);
    setPlain(*p, "FX_RACK_ON", 1.0f);
    for (int s = 0; s < 6; ++s)
    {
        const std::string slot = "FX_SLOT_" + std::to_string(s) + "_";
        setPlain(*p, slot + "ON", 1.0f);
        setPlain(*p, slot + "TYPE", 6.0f); // TAPE DELAY
        setPlain(*p, slot + "P1", 10.0f);
        setPlain(*p, slot + "P5", 5.0f);
    }
    p->prepareToPlay(rate, block);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer controller, none;
    controller.addEvent(juce::MidiMessage::controllerEvent(1, 3, 0), 0);
    for (auto _ : state)
    {
        p->processBlock(buffer, controller);
        for (int b = 0; b < quietBlocks; ++b)
            p->processBlock(buffer, none);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[block - 1]);
    }
    state.SetItemsProcessed(state.iterations() * (quietBlocks + 1));
}

void SleepTestTails(benchmark::State& state)
{
    VynDSP::StereoDelay delay;
    delay.prepare(rate);
    delay.mix = 0.3f;
    VynDSP::StereoReverb reverb;
    reverb.setSampleRate(rate);
    reverb.mix = 0.3f;
    VynDSP::FlangerEffect flanger;
    flanger.setSampleRate(rate);
    flanger.routeSynth = true;
    auto rack = std::make_unique<VynDSP::FXRackEngine>();
    const VynDSP::FXType types[6] = {VynDSP::FX_SPACE_ECHO, VynDSP::FX_BEFACO_CRUSH, VynDSP::FX_CLOUDS,
                                     VynDSP::FX_PLATEAU,    VynDSP::FX_LUBADH,       VynDSP::FX_FREEZE};
    for (int s = 0; s < 6; ++s)
    {
        rack->slots[s].enabled = true;
        rack->slots[s].type = types[s];
        rack->prepareSlotDSP(static_cast<size_t>(s), types[s], rate);
        rack->preparedType[s] = types[s];
    }
    rack->rackOn = true;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&delay);
        benchmark::DoNotOptimize(rack.get());
        const auto total = static_cast<int64_t>(rack->tailSamples() / 8) + flanger.tailSamples() + delay.tailSamples() +
                           reverb.tailSamples();
        benchmark::DoNotOptimize(total);
    }
}
} // namespace

BENCHMARK(SleepTestQuietBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(SleepTestTails);

} // namespace sleep_test_bench
