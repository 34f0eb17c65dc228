#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace VynDSP
{

// Stand-in for the ten-band master equalizer: keeps its state element so saved states
// round-trip, passes audio through until the bands land.
class MasterEqualizer
{
public:
    MasterEqualizer() { setupDefaultBands(); }

    void setupDefaultBands() {}
    void prepare(double rate, int) { sampleRate = rate > 1000.0 ? rate : 44100.0; }
    void processBlock(float*, float*, int) {}

    std::unique_ptr<juce::XmlElement> saveToXml() const
    {
        return std::make_unique<juce::XmlElement>("MasterEqualizer");
    }
    void loadFromXml(const juce::XmlElement*) {}

    double sampleRate = 44100.0;
};

} // namespace VynDSP
