/*
 * Runs a whole processor in 8-sample blocks and judges the arpeggiator by the voices it starts.
 * Player switches the arpeggiator on at 1/16; press and render feed it MIDI and advance `now`, and
 * after each block the voices are scanned for new notes, which become onsets. The tests compare
 * those onsets with expected step lengths and keys, check that switching off releases the sounding
 * note, and run a chord of every key under an allocation guard.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// The arpeggiator heard through the processor: keys go in as MIDI, the block loop clocks it at
// the standalone application's 120 BPM, and the synthesizer's voices show which notes it
// started and when.
namespace
{
using orvelin::test::setPlainValue;
constexpr double rate = 48000.0;
constexpr int block = 8; // onsets are read to the block, and every step length here is a multiple of it

struct Onset
{
    long sample;
    int key;
};

struct Player
{
    std::unique_ptr<VynAudioProcessor> p = std::make_unique<VynAudioProcessor>();
    juce::AudioBuffer<float> buffer {2, block};
    long now = 0;
    uint64_t lastOrder = 0;
    std::vector<Onset> onsets;
    float peak = 0.0f;

    Player()
    {
        // The neutral patch of a default record, not the factory "Default" voicing.
        p->applyPresetDataToParameters(VynDSP::PresetData());
        p->prepareToPlay(rate, block);
        setPlainValue(*p, "ARP_ON", 1.0f);
        setPlainValue(*p, "ARP_RATE_SYNC", 3.0f); // "1/16"
    }

    // Works in whole blocks, so a length that is not a multiple of 8 is rounded up and `now` ends
    // past the requested point.
    void render(long samples, juce::MidiBuffer midi = {})
    {
        for (long end = now + samples; now < end; now += block)
        {
            juce::MidiBuffer slice;
            // Event times in `midi` count from the start of this call, so each block takes its own
            // 8 samples and shifts them back to 0. The second block takes events 8 to 15 and moves
            // them by -8.
            slice.addEvents(midi, static_cast<int>(now - (end - samples)), block,
                            -static_cast<int>(now - (end - samples)));
            p->processBlock(buffer, slice);
            peak = std::max(peak, buffer.getMagnitude(0, block));
            for (int v = 0; v < VynDSP::SynthEngine::numVoices; ++v)
            {
                const auto& note = ProcessorProbe::synthEngine(*p).voiceNote(v);
                // A voice keeps its noteOrder after the block that started it, so only an order
                // above the highest seen so far counts as a new onset.
                if (note.noteOrder > lastOrder)
                {
                    onsets.push_back({now, note.key});
                    lastOrder = std::max(lastOrder, note.noteOrder);
                }
            }
        }
    }

    void press(std::initializer_list<int> keys)
    {
        juce::MidiBuffer midi;
        for (int k : keys)
            midi.addEvent(juce::MidiMessage::noteOn(1, k, 0.8f), 0);
        render(block, midi);
    }

    std::vector<long> stepLengths() const
    {
        std::vector<long> out;
        for (size_t i = 1; i < onsets.size(); ++i)
            out.push_back(onsets[i].sample - onsets[i - 1].sample);
        return out;
    }
};
} // namespace

TEST(ArpeggiatorRender, StepsSoundInOrderAtTheTempo)
{
    struct Case
    {
        const char* name;
        float rateSync, swing;
        std::vector<long> lengths;
    };
    // At 120 BPM and 48 kHz a quarter note is 24000 samples, so 1/16 is 6000 and 1/8T is 8000.
    // Swing 75 splits a pair of 1/16 steps, 12000 samples, into 9000 and 3000.
    const Case cases[] = {
        {"1/16", 3.0f, 50.0f, {6000, 6000, 6000, 6000}},
        {"1/8", 1.0f, 50.0f, {12000, 12000, 12000, 12000}},
        {"1/8T", 2.0f, 50.0f, {8000, 8000, 8000, 8000}},
        {"1/16 swung", 3.0f, 75.0f, {9000, 3000, 9000, 3000}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Player t;
        setPlainValue(*t.p, "ARP_RATE_SYNC", c.rateSync);
        setPlainValue(*t.p, "ARP_SWING", c.swing);
        t.press({67, 60, 64});
        long total = 0;
        for (long n : c.lengths)
            total += n;
        t.render(total + block);
        // Must stop the test here: with fewer onsets, the resize below would pad the list with
        // zeroed entries.
        ASSERT_GE(t.onsets.size(), 5u);
        t.onsets.resize(5);
        EXPECT_EQ(t.onsets[0].sample, 0);
        EXPECT_EQ(t.stepLengths(), c.lengths);
        std::vector<int> keys;
        for (const auto& o : t.onsets)
            keys.push_back(o.key);
        EXPECT_EQ(keys, (std::vector<int> {60, 64, 67, 60, 64}));
    }
}

TEST(ArpeggiatorRender, SwitchingItOffReleasesTheNotesItLeftSounding)
{
    Player t;
    // The long gate keeps the note sounding for most of its 6000-sample step, so it is still held
    // when checked after 1008 samples.
    setPlainValue(*t.p, "ARP_GATE", 98.0f);
    t.press({60});
    t.render(1000);
    auto held = [&t]()
    {
        int n = 0;
        for (int v = 0; v < VynDSP::SynthEngine::numVoices; ++v)
        {
            const auto& note = ProcessorProbe::synthEngine(*t.p).voiceNote(v);
            n += note.active && note.keyHeld ? 1 : 0;
        }
        return n;
    };
    ASSERT_EQ(held(), 1);

    setPlainValue(*t.p, "ARP_ON", 0.0f);
    t.render(block);
    EXPECT_EQ(held(), 0);
    EXPECT_FALSE(ProcessorProbe::arpeggiator(*t.p).gateOpen);

    // The key is still down but no longer arpeggiated; nothing new starts.
    const auto before = t.onsets.size();
    // Spans four 1/16 steps, so an arpeggiator that was still running would add onsets.
    t.render(24000);
    EXPECT_EQ(t.onsets.size(), before);
}

TEST(ArpeggiatorRender, EveryKeyOverFourOctavesPlaysWithoutAllocating)
{
    Player t;
    setPlainValue(*t.p, "ARP_MODE", 5.0f);   // CHORD
    setPlainValue(*t.p, "ARP_OCTAVE", 3.0f); // 4 OCT
    t.render(block * 4);                // the settings reach the block loop

    juce::MidiBuffer midi;
    for (int k = 0; k < 128; ++k)
        midi.addEvent(juce::MidiMessage::noteOn(1, k, 0.8f), k % block);
    // Both MIDI buffers are built before the guard starts, so their own allocations are not
    // counted.
    juce::MidiBuffer none;
    {
        orvelin::test::ScopedAllocationGuard guard;
        // Calls processBlock directly because render builds MIDI slices and grows the onset list,
        // which could allocate.
        t.p->processBlock(t.buffer, midi);
        for (int b = 0; b < 3000; ++b) // two steps and more
            t.p->processBlock(t.buffer, none);
        EXPECT_EQ(guard.allocations(), 0);
    }
    EXPECT_EQ(ProcessorProbe::arpeggiator(*t.p).heldNotes.size(), 128);
    // Notes above 127 are left out of each higher octave: 128 + 116 + 104 + 92 = 440.
    EXPECT_EQ(ProcessorProbe::arpeggiator(*t.p).pattern.size(), 440);
    EXPECT_GT(ProcessorProbe::arpeggiator(*t.p).stepCount, 1u);
}
