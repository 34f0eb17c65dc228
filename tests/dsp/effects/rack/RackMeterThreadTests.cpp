// The editor's rack meters read each slot's switch and type on the message thread while the
// audio thread's parameter snapshot rewrites them every block. Built with ThreadSanitizer this
// test is the check that nothing the meters read crosses threads unsynchronised.

#include "dsp/effects/rack/FXRackEngine.h"
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST(RackMeters, AreReadWhileTheAudioThreadMovesSlots)
{
    orvelin::test::ScopedTemporaryHome home;
    auto p = orvelin::test::createPreparedProcessor(48000.0, 128);
    auto set = [&](const juce::String& id, float plain)
    {
        auto* parameter = p->getValueTreeState().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    };
    set("FX_RACK_ON", 1.0f);
    // Tape drives and compressors drive the two meters; the other types and the empty slot move
    // the slots in and out of them.
    const int types[] = {VynDSP::FX_CHOW, VynDSP::FX_COMP, VynDSP::FX_EMPTY, VynDSP::FX_DIMENSION};
    for (int n = 0; n < VynDSP::FXRackEngine::numSlots; ++n)
    {
        set("FX_SLOT_" + juce::String(n) + "_TYPE", static_cast<float>(types[n % 2]));
        set("FX_SLOT_" + juce::String(n) + "_ON", 1.0f);
    }
    p->syncFXRackPreparation();

    std::atomic<bool> done {false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, 48, 1.0f), 0);
            for (int block = 0; block < orvelin::test::roundsOutsideSanitizers(400, 4); ++block)
            {
                buffer.clear();
                p->processBlock(buffer, midi);
                midi.clear();
            }
            done = true;
        });

    juce::Random random(93);
    int reads = 0;
    bool finite = true;
    const auto& rack = ProcessorProbe::fxRackEngine(*p);
    while (!done)
    {
        const int n = random.nextInt(VynDSP::FXRackEngine::numSlots);
        set("FX_SLOT_" + juce::String(n) + "_TYPE", static_cast<float>(types[random.nextInt(4)]));
        set("FX_SLOT_" + juce::String(n) + "_ON", random.nextBool() ? 1.0f : 0.0f);
        if (random.nextInt(8) == 0)
            p->syncFXRackPreparation();
        for (int s = 0; s < VynDSP::FXRackEngine::numSlots; ++s)
            finite = finite && std::isfinite(rack.getGainReductionDbForSlot(s));
        finite = finite && std::isfinite(rack.getCompressorGR()) && std::isfinite(rack.getDriveLevel());
        ++reads;
    }
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_GT(reads, 0);
}
