#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace VynDSP
{

// Where the effect rack's settings came from, for the rack page's chain name: a chain chosen on
// the page, or the program that loaded them; and whether they have changed since. The settings
// are those a chain holds (output, soft clip, and each slot's module, switch, routing and knobs);
// the rack's power is no part of a chain, and its display order is not compared. Message thread
// only.
class RackSource
{
public:
    enum class Kind
    {
        program,
        factoryChain,
        userChain
    };
    static constexpr int numValues = 2 + 6 * 8;

    // The rack holds what `name` gave it, as the parameters hold it now.
    void take(Kind kind, const juce::String& name, const juce::AudioProcessorValueTreeState& parameters);
    // A source read back from a saved state, with whether the rack had changed when it was saved;
    // the restored parameters are what it holds.
    void restore(Kind kind, const juce::String& name, bool changedWhenSaved,
                 const juce::AudioProcessorValueTreeState& parameters);

    Kind kind() const noexcept { return sourceKind; }
    bool isChain() const noexcept { return sourceKind != Kind::program; }
    const juce::String& name() const noexcept { return sourceName; }
    // Whether the rack's settings differ from those it held when its source was taken.
    bool changed(const juce::AudioProcessorValueTreeState& parameters) const;

    bool operator==(const RackSource&) const = default;

private:
    using Values = std::array<float, numValues>;
    static Values read(const juce::AudioProcessorValueTreeState& parameters);

    Kind sourceKind = Kind::program;
    juce::String sourceName;
    Values held {};
    // Changed before a restore: what the rack held then is not known any more.
    bool changedBeforeRestore = false;
};

} // namespace VynDSP
