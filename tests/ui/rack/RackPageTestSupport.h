/*
 * Builds a fresh VynAudioProcessor for each test and gives the tests its parameters in plain
 * units, its slot order as it stands and the order it saves. The helpers that reach the processor
 * work only between SetUp() and TearDown(), and a derived fixture must let go of what hangs on the
 * processor before calling this TearDown().
 */
#pragma once

// What the rack page's tests share: a processor of their own (its user files in a temporary home)
// and plain-value access to its parameters.

#include "../UiTestSupport.h"
#include "TestSupport.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace orvelin::test::ui
{

class RackPageTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        processor = std::make_unique<VynAudioProcessor>();
    }
    void TearDown() override
    {
        processor.reset();
        UiTest::TearDown();
    }

    // The id must exist, as the caller gets a reference.
    juce::RangedAudioParameter& param(const juce::String& id)
    {
        auto* p = processor->getValueTreeState().getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    void set(const juce::String& id, float plain)
    {
        auto& p = param(id);
        // Parameters take 0..1, so the plain value is converted first; listeners are notified as
        // for a host's change.
        p.setValueNotifyingHost(p.convertTo0to1(plain));
    }
    float get(const juce::String& id) { return processor->getValueTreeState().getRawParameterValue(id)->load(); }

    static juce::String slotId(int slot, const juce::String& what)
    {
        return "FX_SLOT_" + juce::String(slot) + "_" + what;
    }
    void setType(int slot, int type) { set(slotId(slot, "TYPE"), static_cast<float>(type)); }
    void setTypes(const std::array<int, 6>& types)
    {
        for (int slot = 0; slot < 6; ++slot)
            setType(slot, types[static_cast<size_t>(slot)]);
    }

    std::vector<int> order() const
    {
        std::vector<int> o;
        for (int position = 0; position < 6; ++position)
            o.push_back(processor->getEditorLink().rackSlotAt(position));
        return o;
    }
    juce::String savedOrder()
    {
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
        // Tells unreadable state from a missing attribute, which gives an empty string.
        return xml != nullptr ? xml->getStringAttribute("fxOrder") : juce::String("(no state)");
    }

    // Constructed before SetUp() creates the processor, and destroyed after it.
    ScopedTemporaryHome home;
    std::unique_ptr<VynAudioProcessor> processor;
};

} // namespace orvelin::test::ui
