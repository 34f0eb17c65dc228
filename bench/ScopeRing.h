#pragma once

// The scope pages' benches: a processor whose output ring holds one turn of a fixed signal, and
// the audio thread's moving on through it between frames.

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace orvelin::bench
{

// One turn of the ring, left and right: sample i goes to ring position i.
struct ScopeRingSignal
{
    std::vector<float> left = std::vector<float>(VynAudioProcessor::scopeSize);
    std::vector<float> right = std::vector<float>(VynAudioProcessor::scopeSize);
};

// Moves the ring's write position on by `count` samples, as the audio thread would, writing the
// samples the signal holds for those positions, so every frame sees the same signal.
inline void advanceScopeRing(VynAudioProcessor& processor, const ScopeRingSignal& signal, int count)
{
    for (int n = 0; count > 0; count -= n)
    {
        const int write = processor.getEditorLink().scopeWriteIndex();
        n = std::min(count, VynAudioProcessor::scopeSize - write);
        processor.feedScope(signal.left.data() + write, signal.right.data() + write, n);
    }
}

// A processor prepared at 48 kHz whose ring holds the signal.
inline std::unique_ptr<juce::AudioProcessor> makeScopeRingProcessor(const ScopeRingSignal& signal)
{
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    advanceScopeRing(*dynamic_cast<VynAudioProcessor*>(p.get()), signal, VynAudioProcessor::scopeSize);
    return p;
}

} // namespace orvelin::bench
