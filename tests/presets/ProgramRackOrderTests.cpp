// The rack's slot order that a program brings: a program the user saved comes back in the order
// it was heard in; anything that records no order runs in slot-number order, unless the rack is
// locked.

#include "presets/PluginState.h"
#include "presets/PresetFiles.h"
#include "presets/PresetXml.h"
#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

using orvelin::test::createPreparedProcessor;
using orvelin::test::ScopedTemporaryHome;

namespace
{
using Order = std::array<int, 6>;
constexpr Order slotNumbers {0, 1, 2, 3, 4, 5};
constexpr Order reversed {5, 4, 3, 2, 1, 0};

// A factory program whose rack runs two modules in series ("KEY 31: Rhodes 73 Suitcase").
constexpr int rackProgram = 80;

Order orderOf(VynAudioProcessor& p)
{
    Order order {};
    for (int position = 0; position < 6; ++position)
        order[static_cast<size_t>(position)] = p.getEditorLink().rackSlotAt(position);
    return order;
}

juce::String savedOrder(VynAudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    return xml != nullptr ? xml->getStringAttribute("fxOrder") : juce::String("(no state)");
}

// A held chord after the program has settled in, as the user hears it.
juce::AudioBuffer<float> chord(VynAudioProcessor& p)
{
    p.syncFXRackPreparation();
    juce::MidiBuffer midi;
    for (int note : {48, 55, 60, 64})
        midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
    return orvelin::test::renderSamples(p, 24000, 512, midi);
}

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(channel, i) != b.getSample(channel, i))
                return false;
    return true;
}
} // namespace

// The program the user saves, as a preset or as a user program in the state, records the order;
// after a restart that order comes back with it, over whatever the rack ran in meanwhile.
TEST(ProgramRackOrder, AProgramSavedFromAReorderedRackComesBackInItsOrder)
{
    ScopedTemporaryHome home;
    const Order heard {1, 0, 2, 3, 4, 5};
    juce::MemoryBlock state;
    {
        VynAudioProcessor p;
        p.getEditorLink().setRackSlotOrder(heard);
        const auto saved = p.getEditorLink().captureCurrentParametersToPresetData("Plate First", "Synths");
        ASSERT_TRUE(p.getPresetManager().addCustomPreset(saved));
        p.getPresetManager().saveUserProgram(0, 2, saved);
        p.setCurrentProgram(rackProgram);
        ASSERT_EQ(orderOf(p), slotNumbers);
        p.getStateInformation(state);
    }

    VynAudioProcessor restarted;
    restarted.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(restarted.getPresetManager().userPrograms[2].fxOrder, heard);
    const int entry = VynDSP::PresetFiles::entryHoldingStoredPreset(restarted.getPresetManager(), "Plate First");
    ASSERT_GE(entry, 0) << "the preset was read back from its file";
    ASSERT_EQ(orderOf(restarted), slotNumbers);
    restarted.setCurrentProgram(entry);
    EXPECT_EQ(orderOf(restarted), heard);
    EXPECT_EQ(savedOrder(restarted), "1,0,2,3,4,5");
}

// After a reordered rack, a factory program and a preset file that records no order (or one that
// is no order) run in slot order, one that records an order runs in it, and each sounds as on a
// processor that was never reordered; a locked rack keeps its order through all of them.
TEST(ProgramRackOrder, WhatRecordsNoOrderRunsInSlotOrderUnlessTheRackIsLocked)
{
    ScopedTemporaryHome home;
    const auto presetFile = [&](const char* name, const char* order)
    {
        const VynDSP::PresetManager factory;
        auto record = *factory.getPreset(rackProgram);
        record.name = name;
        auto element = VynDSP::PresetXml::toXml(record);
        if (order != nullptr)
            element->setAttribute(VynDSP::PresetXml::orderAttribute, order);
        const auto file = home.folder().getChildFile(juce::String(name) + ".vynpreset");
        EXPECT_TRUE(element->writeTo(file));
        return file;
    };
    const auto file = [&](const char* order)
    {
        return [file = presetFile(order != nullptr ? order : "none", order)](VynAudioProcessor& p)
        { ASSERT_TRUE(p.importPresetFromFile(file)); };
    };
    struct Row
    {
        const char* what;
        std::function<void(VynAudioProcessor&)> apply;
        Order runs;
    };
    const Row rows[] = {
        {"factory program", [](VynAudioProcessor& p) { p.setCurrentProgram(rackProgram); }, slotNumbers},
        {"preset file without an order", file(nullptr), slotNumbers},
        {"preset file whose order is no order", file("0,0,1,2,3,4"), slotNumbers},
        {"preset file with an order", file("1,0,2,3,4,5"), {1, 0, 2, 3, 4, 5}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto& apply = row.apply;
        auto fresh = createPreparedProcessor();
        apply(*fresh);
        const auto freshSound = chord(*fresh);

        auto reordered = createPreparedProcessor();
        reordered->getEditorLink().setRackSlotOrder(reversed);
        apply(*reordered);
        EXPECT_EQ(orderOf(*reordered), row.runs);
        EXPECT_EQ(savedOrder(*reordered), VynDSP::PluginState::writeSlotOrder(row.runs.data()));
        EXPECT_TRUE(sameSamples(chord(*reordered), freshSound));

        // Run the other way round, the program sounds otherwise: the comparison above means
        // something.
        Order otherWayRound = row.runs;
        std::reverse(otherWayRound.begin(), otherWayRound.end());
        auto heardReversed = createPreparedProcessor();
        apply(*heardReversed);
        heardReversed->getEditorLink().setRackSlotOrder(otherWayRound);
        EXPECT_FALSE(sameSamples(chord(*heardReversed), freshSound));

        auto locked = createPreparedProcessor();
        locked->getEditorLink().setRackSlotOrder(reversed);
        locked->getEditorLink().setFxRackLocked(true);
        apply(*locked);
        EXPECT_EQ(orderOf(*locked), reversed);
    }
}
