#pragma once

// Playing a held chord through the processor offline while the editor watches: each rendered
// block goes into the processor's output ring as the audio thread writes it with an editor open,
// and the timers of whatever is on screen tick in step with the rendered time, so the same
// arguments always give the same picture.

#include "OfflineRender.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace orvelin::cli
{

// What the audio thread does with each block while an editor is open.
inline void feedScopeRing(VynAudioProcessor& processor, const juce::AudioBuffer<float>& block)
{
    processor.feedScope(block.getReadPointer(0), block.getReadPointer(block.getNumChannels() > 1 ? 1 : 0),
                        block.getNumSamples());
}

// A timer driven by rendered time: `tick` runs `hz` times per rendered second.
struct RenderedTimer
{
    double hz = 0.0;
    std::function<void()> tick;
};

// Renders `seconds` of `midi` at `rate` on a processor already prepared for it, feeds the ring
// block by block, and after each block fires every timer once for each of its periods that ended
// within the time rendered so far.
inline void playIntoScopeRing(VynAudioProcessor& processor, const juce::MidiBuffer& midi, double seconds, double rate,
                              const std::vector<RenderedTimer>& timers)
{
    const int total = static_cast<int>(seconds * rate);
    std::vector<double> period, next;
    for (const auto& timer : timers)
    {
        period.push_back(timer.hz > 0.0 ? rate / timer.hz : 0.0);
        next.push_back(period.back());
    }
    juce::AudioBuffer<float> block(2, renderBlockSize);
    juce::MidiBuffer scratch;
    for (int start = 0; start < total; start += block.getNumSamples())
    {
        block.setSize(2, std::min(renderBlockSize, total - start), false, false, true);
        renderBlock(processor, block, midi, start, scratch);
        feedScopeRing(processor, block);
        const int end = start + block.getNumSamples();
        for (size_t i = 0; i < timers.size(); ++i)
            for (; period[i] > 0.0 && next[i] <= end; next[i] += period[i])
                timers[i].tick();
    }
}

} // namespace orvelin::cli
