#pragma once

#include "dsp/effects/rack/FXRackEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace VynDSP
{

// Where the effect rack's settings came from, for the rack page's chain name: a chain chosen on
// the page, or the program that loaded them; and whether they have changed since. The settings
// are those a chain holds (output, soft clip, each slot's module, switch, routing and knobs, and
// the slot order, which changes the sound as much); the rack's power is no part of a chain.
// Message thread only.
class RackSource
{
public:
    enum class Kind
    {
        program,
        factoryChain,
        userChain
    };
    static constexpr int numSlots = FXRackEngine::numSlots;
    static constexpr int numValues = 2 + numSlots * 8;
    using Order = int[numSlots];

    // The rack holds what `name` gave it, as the parameters and `order` (the rack's slot order)
    // hold it now.
    void take(Kind kind, const juce::String& name, const juce::AudioProcessorValueTreeState& parameters,
              const Order& order);
    // A source read back from a saved state, with whether the rack had changed when it was saved;
    // the restored parameters and order are what it holds.
    void restore(Kind kind, const juce::String& name, bool changedWhenSaved,
                 const juce::AudioProcessorValueTreeState& parameters, const Order& order);

    Kind kind() const noexcept { return sourceKind; }
    bool isChain() const noexcept { return sourceKind != Kind::program; }
    const juce::String& name() const noexcept { return sourceName; }
    // Whether the rack's settings differ from those it held when its source was taken.
    bool changed(const juce::AudioProcessorValueTreeState& parameters, const Order& order) const;

    bool operator==(const RackSource&) const = default;

private:
    using Values = std::array<float, numValues>;
    static Values read(const juce::AudioProcessorValueTreeState& parameters);

    Kind sourceKind = Kind::program;
    juce::String sourceName;
    Values held {};
    std::array<int, numSlots> heldOrder {0, 1, 2, 3, 4, 5};
    // Changed before a restore: what the rack held then is not known any more.
    bool changedBeforeRestore = false;
};

} // namespace VynDSP
