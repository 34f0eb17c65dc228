#pragma once

#include "presets/PresetData.h"
#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace orvelin::test
{

// Every sample of every channel is a finite number.
inline void expectFiniteOutput(const juce::AudioBuffer<float>& audio, const std::string& name)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const float* samples = audio.getReadPointer(channel);
        EXPECT_TRUE(std::all_of(samples, samples + audio.getNumSamples(), [](float x) { return std::isfinite(x); }))
            << name;
    }
}

// Plays a finished factory record as the application would after selecting it: the record is
// applied to a fresh processor (with its path 2 and 3 fields completed, as the list build
// leaves them), then a four-note chord in the middle of the keyboard is held for two seconds
// (the arpeggiator, when on, runs at the standalone's 120 BPM) and released. The preset must be
// audible and its peak stay below full scale.
// Under a sanitizer the chord is held and let ring a quarter as long and the output is only
// checked for finite samples: the levels are judged in the plain build, and the shortened play
// still runs the preset's engines, effects and release under the sanitizer's checks.
inline void expectAudibleAndUnclipped(VynDSP::PresetData preset)
{
    SCOPED_TRACE(preset.name.toStdString());
    preset.synth.resolveVcoFilterEnvDefaults();
    ScopedTemporaryHome home;
    auto processor = createPreparedProcessor();
    ASSERT_NE(processor, nullptr);
    processor->applyPresetDataToParameters(preset);

    constexpr double rate = 48000.0;
    constexpr int start = int(0.1 * rate); // after the fade that applying a preset asks for
    constexpr double playScale = sanitizerBuild ? 0.25 : 1.0;
    constexpr int release = start + int(2.0 * playScale * rate);
    juce::MidiBuffer midi;
    for (int note : {48, 55, 60, 64})
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, note, uint8_t(100)), start);
        midi.addEvent(juce::MidiMessage::noteOff(1, note), release);
    }
    const auto out = renderSamples(*processor, release + int(0.5 * playScale * rate), 512, midi);
    if constexpr (sanitizerBuild)
    {
        expectFiniteOutput(out, preset.name.toStdString());
        return;
    }

    float loudest = 0.0f;
    float held = 0.0f;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        loudest = std::max(loudest, peak(out.getReadPointer(ch), out.getNumSamples()));
        held = std::max(held, rms(out.getReadPointer(ch, start), release - start));
    }
    const float heldDb = 20.0f * std::log10(std::max(held, 1.0e-10f));
    ::testing::Test::RecordProperty(
        preset.name.toStdString(),
        (juce::String(heldDb, 1) + " dB rms, peak " + juce::String(loudest, 3)).toStdString());
    EXPECT_GT(heldDb, -50.0f) << "peak " << loudest;
    EXPECT_LT(loudest, 1.0f) << "rms " << heldDb << " dB";
}

// A sweep plays every preset of a block in the plain build, which checks each one's level.
// Under a sanitizer, whose instrumented render is several times slower, it plays every fourth
// (the first included): a spread of the block still runs its engines and effects under the
// sanitizer's checks, in a quarter of the time.
inline constexpr int sweepStride = sanitizerBuild ? 4 : 1;

template <typename Presets> void expectEachAudibleAndUnclipped(const Presets& presets)
{
    for (std::size_t i = 0; i < std::size(presets); i += sweepStride)
        expectAudibleAndUnclipped(presets[i]);
}

// How a block's programs are played for the level check: the held keys, when they are
// released, how long is rendered, and the level the quieter channel must reach (measured over
// the whole render, or only while the keys are held).
struct ProgramPlay
{
    std::vector<int> notes;
    double holdSeconds = 0.7;
    double seconds = 1.0;
    float floorDb = -60.0f;
    bool measureHeldOnly = false;
};

// Selects each program in [first, last] on one processor, as a user stepping through the list
// would, lets the change's fade-out pass, plays `play` and checks that every channel stays
// below full scale and is audible. Every program is played in every build: what a program
// leaves behind (effect tails, modulation phases) sounds into the next one, so a spread would
// hear other neighbours than the plain build does.
// Under a sanitizer, whose instrumented render is several times slower, each program is played
// a quarter as long (its keys still released before the end) and only checked for finite
// output: the levels are judged in the plain build, and the shortened sweep still runs every
// program's change, engines, effects and release under the sanitizer's checks.
inline void expectProgramsAudibleAndUnclipped(int first, int last, const ProgramPlay& play)
{
    ScopedTemporaryHome home;
    auto processor = createPreparedProcessor();
    ASSERT_NE(processor, nullptr);
    constexpr double rate = 48000.0;
    constexpr double playScale = sanitizerBuild ? 0.25 : 1.0;
    const int release = int(play.holdSeconds * playScale * rate);
    juce::MidiBuffer midi;
    for (int note : play.notes)
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, note, uint8_t(100)), 0);
        midi.addEvent(juce::MidiMessage::noteOff(1, note), release);
    }
    for (int program = first; program <= last; ++program)
    {
        processor->setCurrentProgram(program);
        renderSamples(*processor, int(rate / 10), 512); // the change's fade-out
        const auto audio = renderSamples(*processor, int(play.seconds * playScale * rate), 512, midi);
        const auto name = processor->getProgramName(program).toStdString();
        if constexpr (sanitizerBuild)
        {
            expectFiniteOutput(audio, name);
            continue;
        }
        const int measured = play.measureHeldOnly ? release : audio.getNumSamples();
        float loudest = 0.0f;
        float quietest = 1.0e30f;
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            loudest = std::max(loudest, peak(audio.getReadPointer(channel), audio.getNumSamples()));
            quietest = std::min(quietest, rms(audio.getReadPointer(channel), measured));
        }
        const float quietestDb = 20.0f * std::log10(std::max(quietest, 1.0e-10f));
        ::testing::Test::RecordProperty(
            name, (juce::String(quietestDb, 1) + " dB rms, peak " + juce::String(loudest, 3)).toStdString());
        EXPECT_LT(loudest, 1.0f) << name;
        EXPECT_GT(quietestDb, play.floorDb) << name;
    }
}

} // namespace orvelin::test
