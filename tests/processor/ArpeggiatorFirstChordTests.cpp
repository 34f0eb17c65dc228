// A chord pressed into the arpeggiator plays the mode and octave count of its own block, also
// when nothing clocked the arpeggiator before the press: the first block after start-up, the
// first after the processor slept, the first after a state was restored. The notes are read off
// the synthesizer's voices, in the order the engine received them.

#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace
{
using orvelin::test::setPlainValue;
using Arp = VynDSP::Arpeggiator;

constexpr double rate = 48000.0;
constexpr int blockSize = 64;
// "1/16" at the standalone's 120 BPM.
constexpr int stepSamples = 6000;
// Pressed in this order, all at the first sample of a block.
constexpr int chordKeys[] = {67, 60, 64};

struct ArpSetting
{
    int mode;
    int octaves;
};

void setArp(VynAudioProcessor& p, ArpSetting s)
{
    setPlainValue(p, "ARP_ON", 1.0f);
    setPlainValue(p, "ARP_ROUTE_SYNTHE", 1.0f);
    setPlainValue(p, "ARP_RATE_SYNC", 3.0f);
    setPlainValue(p, "ARP_MODE", static_cast<float>(s.mode));
    setPlainValue(p, "ARP_OCTAVE", static_cast<float>(s.octaves - 1));
}

// A plain synthesizer without effect tails, so that a released chord lets the processor sleep soon.
std::unique_ptr<VynAudioProcessor> arpProcessor(ArpSetting s)
{
    auto p = orvelin::test::createPreparedProcessor(rate, blockSize);
    for (const char* id : {"BRASS_OUTPUT", "STRINGS_OUTPUT", "DELAY_MIX", "REVERB_MIX", "FX_RACK_ON",
                           "SYNTH_UNISON_MODE", "SYNTH_EG_RELEASE"})
        setPlainValue(*p, id, 0.0f);
    setPlainValue(*p, "SYNTH_OUTPUT", 1.0f);
    setArp(*p, s);
    return p;
}

juce::MidiBuffer chordOn()
{
    juce::MidiBuffer midi;
    for (int key : chordKeys)
        midi.addEvent(juce::MidiMessage::noteOn(1, key, 0.8f), 0);
    return midi;
}

juce::MidiBuffer chordOff()
{
    juce::MidiBuffer midi;
    for (int key : chordKeys)
        midi.addEvent(juce::MidiMessage::noteOff(1, key), 0);
    return midi;
}

void renderBlock(VynAudioProcessor& p, const juce::MidiBuffer& midi = {})
{
    juce::AudioBuffer<float> buffer(2, p.getBlockSize());
    auto copy = midi;
    p.processBlock(buffer, copy);
}

// The keys the synthesizer received from now on, in the order of their note-ons: each block's
// voices are read after it, and a note shows on its voice for longer than a block.
struct NoteRecorder
{
    VynAudioProcessor& p;
    uint64_t before = 0;
    std::map<uint64_t, int> keysByOrder;

    explicit NoteRecorder(VynAudioProcessor& processor) : p(processor)
    {
        const auto& engine = ProcessorProbe::synthEngine(p);
        for (int v = 0; v < VynDSP::SynthEngine::numVoices; ++v)
            if (engine.voiceNote(v).active)
                before = std::max(before, engine.voiceNote(v).noteOrder);
    }

    void read()
    {
        const auto& engine = ProcessorProbe::synthEngine(p);
        for (int v = 0; v < VynDSP::SynthEngine::numVoices; ++v)
            if (const auto& note = engine.voiceNote(v); note.active && note.noteOrder > before)
                keysByOrder[note.noteOrder] = note.key;
    }

    // Hands `midi` to the next block and renders `samples` samples from its start.
    void play(const juce::MidiBuffer& midi, int samples)
    {
        renderBlock(p, midi);
        read();
        for (int n = p.getBlockSize(); n < samples; n += p.getBlockSize())
        {
            renderBlock(p);
            read();
        }
    }

    std::vector<int> keys() const
    {
        std::vector<int> out;
        for (const auto& [order, key] : keysByOrder)
            out.push_back(key);
        return out;
    }

    // Plays the chord at the start of the next block and holds it for `samples` samples.
    std::vector<int> playChord(int samples)
    {
        play(chordOn(), samples);
        return keys();
    }
};

// What the arpeggiator played before, in the cases where it ran with other settings.
constexpr ArpSetting earlier {Arp::ORDER, 4};

// Plays the chord briefly with the earlier settings and releases it.
void playEarlierChord(VynAudioProcessor& p)
{
    renderBlock(p, chordOn());
    for (int n = 0; n < stepSamples * 3; n += blockSize)
        renderBlock(p);
    renderBlock(p, chordOff());
}

enum class Before
{
    startUp,      // the first block the processor renders
    sleep,        // the settings changed while the processor slept
    sleepOnEcho,  // the same, where the earlier chord rang on in a long echo before the sleep
    stateRestore, // a state restored into a processor that had played with others
};

std::unique_ptr<VynAudioProcessor> processorBeforeChord(Before before, ArpSetting s)
{
    if (before == Before::startUp)
        return arpProcessor(s);

    auto p = arpProcessor(earlier);
    if (before == Before::sleepOnEcho)
    {
        setPlainValue(*p, "DELAY_TIME", 0.4f);
        setPlainValue(*p, "DELAY_FEEDBACK", 4.0f);
        setPlainValue(*p, "DELAY_MIX", 6.0f);
    }
    playEarlierChord(*p);
    if (before == Before::sleep || before == Before::sleepOnEcho)
    {
        for (int b = 0; b < 20000 && !ProcessorProbe::sleeping(*p); ++b)
            renderBlock(*p);
        EXPECT_TRUE(ProcessorProbe::sleeping(*p));
        setArp(*p, s);
        return p;
    }

    juce::MemoryBlock state;
    arpProcessor(s)->getStateInformation(state);
    p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return p;
}
} // namespace

TEST(ArpeggiatorFirstChord, PlaysTheModeAndOctavesOfItsOwnBlock)
{
    struct Case
    {
        const char* name;
        ArpSetting setting;
        std::vector<int> played;
    };
    const Case cases[] = {
        {"up, one octave", {Arp::UP, 1}, {60, 64, 67, 60, 64, 67, 60}},
        {"up, four octaves", {Arp::UP, 4}, {60, 64, 67, 72, 76, 79, 84, 88, 91, 96, 100, 103, 60}},
        {"down, one octave", {Arp::DOWN, 1}, {67, 64, 60, 67, 64, 60, 67}},
        {"down, two octaves", {Arp::DOWN, 2}, {79, 76, 72, 67, 64, 60, 79}},
        {"up/down, three octaves", {Arp::UP_DOWN, 3}, {60, 64, 67, 72, 76, 79, 84, 88, 91, 88, 84, 79}},
        {"order, two octaves", {Arp::ORDER, 2}, {67, 60, 64, 79, 72, 76, 67}},
        {"chord, two octaves", {Arp::CHORD, 2}, {67, 60, 64, 79, 72, 76, 67, 60, 64, 79, 72, 76}},
    };
    const std::pair<const char*, Before> befores[] = {{"at start-up", Before::startUp},
                                                      {"after sleeping", Before::sleep},
                                                      {"after sleeping once the echo died", Before::sleepOnEcho},
                                                      {"after a restore", Before::stateRestore}};

    for (const auto& [beforeName, before] : befores)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(beforeName) + ": " + c.name);
            auto p = processorBeforeChord(before, c.setting);
            NoteRecorder recorder(*p);
            const int steps = c.setting.mode == Arp::CHORD ? 2 : static_cast<int>(c.played.size());
            // One step more: after a pause the clock first runs out the step it was in.
            auto played = recorder.playChord((steps + 1) * stepSamples);
            played.resize(std::min(played.size(), c.played.size()));
            EXPECT_EQ(played, c.played);
        }
}

constexpr double programSeconds = 1.5;
constexpr int programBlockSize = 256;

// Every factory program that runs the arpeggiator plays its first chord, pressed at the very first
// sample, as it plays the same chord pressed a moment later, once the clock has run.
TEST(ArpeggiatorFirstChord, FactoryArpeggioProgramsPlayTheFirstChordAsALaterOne)
{
    orvelin::test::ScopedTemporaryHome home;
    auto probe = orvelin::test::createPreparedProcessor(rate, programBlockSize);
    int programs = 0, heard = 0;
    for (int program = 0; program < probe->getNumPrograms(); ++program)
    {
        probe->setCurrentProgram(program);
        if (orvelin::test::plainValue(*probe, "ARP_ON") < 0.5f)
            continue;
        ++programs;
        SCOPED_TRACE(probe->getProgramName(program).toStdString());

        // Selected as the command-line render selects it: before the processor is prepared.
        auto play = [program](int silentBlocks)
        {
            auto p = orvelin::test::createPreparedProcessor(rate, programBlockSize);
            p->setCurrentProgram(program);
            p->prepareToPlay(rate, programBlockSize);
            for (int b = 0; b < silentBlocks; ++b)
                renderBlock(*p);
            NoteRecorder recorder(*p);
            return recorder.playChord(static_cast<int>(programSeconds * rate));
        };
        // A program may route the arpeggiator past the synthesizer or split the chord away from it.
        const auto first = play(0);
        heard += first.empty() ? 0 : 1;
        EXPECT_EQ(first, play(2));
    }
    EXPECT_GT(heard, programs / 2);
}

// The settings reach the arpeggiator every block, but a mode changed while keys are held still
// reorders the pattern only at the next key press or release.
TEST(ArpeggiatorFirstChord, AModeChangedUnderHeldKeysWaitsForTheNextKey)
{
    auto p = arpProcessor({Arp::UP, 1});
    NoteRecorder recorder(*p);
    recorder.play(chordOn(), stepSamples * 5 / 2);
    setPlainValue(*p, "ARP_MODE", static_cast<float>(Arp::DOWN));
    recorder.play({}, stepSamples * 3);
    juce::MidiBuffer press;
    press.addEvent(juce::MidiMessage::noteOn(1, 72, 0.8f), 0);
    recorder.play(press, stepSamples * 4);
    EXPECT_EQ(recorder.keys(), (std::vector<int> {60, 64, 67, 60, 64, 67, 72, 67, 64, 60}));
}
