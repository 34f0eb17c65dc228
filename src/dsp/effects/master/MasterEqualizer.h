#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace VynDSP
{

// Stand-in for the ten-band master equalizer: keeps its state element so saved states
// round-trip, passes audio through until the bands land. It counts the channel blocks it is
// handed (a null right channel, as for a mono output, counts none) so the block loop's tests
// can see that no channel runs through it twice.
class MasterEqualizer
{
public:
    MasterEqualizer() { setupDefaultBands(); }

    void setupDefaultBands() {}
    void prepare(double rate, int) { sampleRate = rate > 1000.0 ? rate : 44100.0; }
    void processBlock(float* left, float* right, int numSamples)
    {
        if (numSamples <= 0 || left == nullptr)
            return;
        channelBlocksProcessed += right != nullptr ? 2 : 1;
    }

    std::unique_ptr<juce::XmlElement> saveToXml() const
    {
        return std::make_unique<juce::XmlElement>("MasterEqualizer");
    }
    void loadFromXml(const juce::XmlElement*) {}

    double sampleRate = 44100.0;
    int channelBlocksProcessed = 0;
};

} // namespace VynDSP
