// The editor's link used from a second thread, as the message thread uses it, while another
// renders: the sequencer's steps and the equalizer's bands are edited, the playhead, the meters
// and the scope are read. ThreadSanitizer runs this file and must find nothing; the plain build
// checks that the output stays finite and that the last edits reach the audio thread.
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using orvelin::test::setPlainValue;

TEST(EditorLinkThreads, StepsAndBandsEditedWhileTheAudioThreadRenders)
{
    orvelin::test::ScopedTemporaryHome home;
    VynAudioProcessor p;
    auto& link = p.getEditorLink();
    auto& seq = link.sequencer();
    // The sequencer runs whatever the notes do, through its filter and panner too.
    setPlainValue(p, "SEQ_ON", 1.0f);
    setPlainValue(p, "SEQ_TRIG", static_cast<float>(VynDSP::FREE));
    setPlainValue(p, "SEQ_FILTER_DEPTH", 50.0f);
    setPlainValue(p, "SEQ_PAN_DEPTH", 50.0f);
    p.prepareToPlay(48000.0, 256);

    std::atomic<bool> done {false};
    bool finite = true;
    std::thread audio(
        [&]
        {
            juce::MidiBuffer midi;
            for (int note : {48, 55, 60, 64})
                midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
            juce::AudioBuffer<float> buffer(2, 256);
            for (int block = 0; block < orvelin::test::roundsOutsideSanitizers(400, 4); ++block)
            {
                p.processBlock(buffer, midi);
                midi.clear();
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        finite = finite && std::isfinite(buffer.getSample(c, i));
            }
            done = true;
        });

    // The message thread's side: every kind of edit and read the pages make, over and over.
    int round = 0;
    while (!done)
    {
        const int step = round % SequencerLink::maxSteps;
        seq.setLevel(step, static_cast<float>(round % 7) / 6.0f);
        seq.setShape(step, round % 5);
        seq.setGate(step, round % 3 != 0);
        switch (round % 6)
        {
        case 0:
            seq.invert();
            break;
        case 1:
            seq.reverse(8 + round % 25);
            break;
        case 2:
            seq.loadPattern(round % static_cast<int>(seq.patterns().size()));
            break;
        case 3:
            seq.requestPattern((round * 7) % static_cast<int>(seq.patterns().size()));
            break;
        default:
            break;
        }
        // The page's paint and timer reads.
        static_cast<void>(seq.playingStep());
        static_cast<void>(seq.running());

        const int band = round % 5;
        const auto& b = link.equalizerBands()[static_cast<size_t>(band)];
        link.setEqualizerBand(band, b.type, 200.0f + 100.0f * static_cast<float>(round % 40),
                              static_cast<float>(round % 13) - 6.0f, 0.7f, true);
        if (round % 4 == 0)
        {
            const int added = link.addEqualizerBand(VynDSP::FilterType::Bell, 3000.0f, 4.0f, 2.0f);
            if (added >= 0)
                link.removeEqualizerBand(added);
        }
        static_cast<void>(link.equalizerMagnitudeDb(1000.0f));

        static_cast<void>(link.scopeChannel(0)[link.scopeWriteIndex() % EditorLink::scopeSize].load());
        static_cast<void>(link.modulationLevel(0));
        static_cast<void>(link.pressureLevel());
        static_cast<void>(link.rackClipLevel());
        ++round;
        std::this_thread::yield();
    }
    audio.join();

    // The equalizer's boosts come after the output clamp, so only finiteness bounds the level.
    EXPECT_TRUE(finite);
    EXPECT_GT(round, 0);

    // Once the editing stops, the next block runs exactly the steps the editor holds.
    seq.setLevel(3, 0.25f);
    seq.setShape(3, VynDSP::SHAPE_TRIANGLE);
    seq.setGate(3, false);
    orvelin::test::renderBlocks(p, 1, 256);
    const auto held = seq.capture();
    const auto& engine = ProcessorProbe::shaperStepEngine(p);
    EXPECT_EQ(engine.currentPatternIndex, held.pattern);
    for (int i = 0; i < SequencerLink::maxSteps; ++i)
    {
        EXPECT_EQ(engine.levels[i], held.levels[i]) << i;
        EXPECT_EQ(engine.shapes[i], held.shapes[i]) << i;
        EXPECT_EQ(engine.gates[i], held.gates[i]) << i;
    }
}

} // namespace
