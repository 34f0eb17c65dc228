#pragma once

// Offline rendering through the real processor, shared by `orvelin-cli render` and the render
// benchmark so both play exactly the same chord the same way.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

namespace orvelin::cli
{

constexpr int renderBlockSize = 512;
constexpr double renderDefaultRate = 48000.0;
constexpr int maxChordNotes = 32;
constexpr float chordVelocity = 100.0f / 127.0f;

// Keys of the test chord: stacked Cmaj7 shapes from C2 upward (36 40 43 47, 48 52 55 59, ...),
// so every count is a plain, widely spread chord that keeps the voices apart.
inline std::vector<int> chordKeys(int count)
{
    static constexpr int shape[4] = {0, 4, 7, 11};
    std::vector<int> keys;
    for (int i = 0; i < std::clamp(count, 1, maxChordNotes); ++i)
    {
        const int key = 36 + 12 * (i / 4) + shape[i % 4];
        if (key > 127)
            break;
        keys.push_back(key);
    }
    return keys;
}

// Note-ons (and, when offSample >= 0, note-offs) of the chord, at absolute sample positions.
inline juce::MidiBuffer chordMidi(int count, int offSample)
{
    juce::MidiBuffer midi;
    for (int key : chordKeys(count))
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, key, chordVelocity), 0);
        if (offSample >= 0)
            midi.addEvent(juce::MidiMessage::noteOff(1, key), offSample);
    }
    return midi;
}

// Prepares a processor for offline stereo rendering at a rate in fixed-size blocks.
inline void prepareForRender(juce::AudioProcessor& processor, double rate, int blockSize = renderBlockSize)
{
    processor.setNonRealtime(true);
    processor.setPlayConfigDetails(0, 2, rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
}

// Renders one block whose MIDI comes from `midi` (absolute positions) starting at `start`.
inline void renderBlock(juce::AudioProcessor& processor, juce::AudioBuffer<float>& block, const juce::MidiBuffer& midi,
                        int start, juce::MidiBuffer& scratch)
{
    const int n = block.getNumSamples();
    scratch.clear();
    for (const auto metadata : midi)
        if (metadata.samplePosition >= start && metadata.samplePosition < start + n)
            scratch.addEvent(metadata.getMessage(), metadata.samplePosition - start);
    block.clear();
    processor.processBlock(block, scratch);
}

} // namespace orvelin::cli
