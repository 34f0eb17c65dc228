/*
 * Checks the table of factory effect chains and the two-way traffic between a chain record and the
 * rack's parameters. Applying writes a record into the processor's value tree, capturing reads one
 * back, and a second apply call also takes the canvas so that the view follows. The fixture
 * supplies the before and after pictures: scrambleRack puts the parameters into a repeatable
 * untidy state, a chain is applied, and the parameters are read singly or through rackValues. The
 * rack's power switch and the display order are expected to stay outside a chain.
 */
#include "../RackPageTestSupport.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/rack/FXRackViewComponent.h"
#include "ui/rack/chains/FXChainPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace orvelin::test::ui;
using VynUI::FXChainPreset;
using VynUI::FXSlotSetting;

// Eight parameters per slot, in the order rackValues reads them. With six slots and the two master
// values this makes 2 + 6 * 8 = 50 floats to compare.
const char* const slotFields[] = {"TYPE", "ON", "PARALLEL", "P1", "P2", "P3", "P4", "P5"};

class ChainPresetTest : public RackPageTest
{
protected:
    // Every value a chain covers, slot fields in slot order.
    std::vector<float> rackValues()
    {
        // FX_RACK_ON is not in the list, because applying a chain must leave it as it was.
        std::vector<float> values {get("FX_RACK_OUT_VOL"), get("FX_RACK_SOFTCLIP")};
        for (int n = 0; n < 6; ++n)
            for (const auto* field : slotFields)
                values.push_back(get(slotId(n, field)));
        return values;
    }

    // A rack set away from every default: modules, routings, switches and knobs that differ per slot.
    void scrambleRack(int seed)
    {
        // A fixed seed gives the same rack on each run, so a failure can be repeated. nextInt(101)
        // yields 0 to 100, which puts the volume and the knobs on 0.0 to 10.0 in steps of 0.1.
        juce::Random random(seed);
        set("FX_RACK_OUT_VOL", 0.1f * static_cast<float>(random.nextInt(101)));
        set("FX_RACK_SOFTCLIP", static_cast<float>(random.nextInt(2)));
        for (int n = 0; n < 6; ++n)
        {
            // The range 0 to 44 includes 16, the empty type, so a scrambled slot may also be an
            // empty one.
            setType(n, random.nextInt(45));
            set(slotId(n, "ON"), static_cast<float>(random.nextInt(2)));
            set(slotId(n, "PARALLEL"), static_cast<float>(random.nextInt(2)));
            for (int k = 1; k <= 5; ++k)
                set(slotId(n, "P" + juce::String(k)), 0.1f * static_cast<float>(random.nextInt(101)));
        }
    }
};

TEST(FactoryFXChains, HoldTheirTable)
{
    const auto& chains = VynUI::getFactoryFXChains();
    ASSERT_EQ(chains.size(), 39u);
    EXPECT_EQ(&chains, &VynUI::getFactoryFXChains()) << "built once and kept";

    struct Row
    {
        // Counted from 1, so row 4 is read from chains[3].
        int number;
        const char* name;
        float out;
    };
    const Row rows[] = {{1, "Warm Tape & Opto Glue", 7.0f},   {4, "West-Coast Pluck", 7.0f},
                        {25, "Shoegaze Ambient Cloud", 6.8f}, {29, "Warm Sallen-Key Dub", 6.8f},
                        {36, "Robot Vocoder", 7.0f},          {38, "Modal Harp & Strum Resonator", 7.2f},
                        {39, "Bypass / Default Clean", 7.0f}};
    for (const auto& row : rows)
    {
        const auto& chain = chains[static_cast<size_t>(row.number - 1)];
        EXPECT_EQ(chain.name, row.name) << row.number;
        EXPECT_FLOAT_EQ(chain.outVolume, row.out) << row.number;
    }

    for (size_t i = 0; i < chains.size(); ++i)
    {
        const auto& chain = chains[i];
        SCOPED_TRACE(chain.name);
        EXPECT_EQ(chain.category, "Factory");
        EXPECT_FALSE(chain.masterOn);
        EXPECT_TRUE(chain.softClip);
        ASSERT_EQ(chain.slots.size(), 6u);
        // The sixth slot is empty in each factory chain, so one of them brings five modules at
        // most.
        EXPECT_EQ(chain.slots[5].typeId, FXSlotSetting::emptyType);
        // Numbers 1 and 39 keep their empty slots switched off, the others keep them on. An empty
        // slot is therefore known by its type and not by its switch.
        const bool emptyOn = i != 0 && i != 38;
        for (const auto& slot : chain.slots)
        {
            ASSERT_GE(slot.typeId, 0);
            ASSERT_LE(slot.typeId, 44);
            if (slot.typeId == FXSlotSetting::emptyType)
            {
                EXPECT_EQ(slot.enabled, emptyOn);
                EXPECT_FALSE(slot.parallel);
                for (const auto p : slot.p)
                    EXPECT_EQ(p, 5.0f);
            }
            else
                EXPECT_TRUE(slot.enabled);
        }
    }
    // A slot's type is the slot type parameter's choice of the same name.
    EXPECT_STREQ(VynUI::fxTypeNames.text(chains[1].slots[0].typeId), "DIMENSION BBD");
    EXPECT_STREQ(VynUI::fxTypeNames.text(chains[35].slots[0].typeId), "VOCODER BANK");
}

TEST_F(ChainPresetTest, ApplyingWestCoastPluckSetsItsSlotsAndLeavesTheRackPower)
{
    set("FX_RACK_ON", 0.0f);
    // Scrambled first, so that the values read below must have been written by the chain.
    scrambleRack(4);
    VynUI::applyFXChainToParameters(processor->getValueTreeState(), VynUI::getFactoryFXChains()[3]);
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), 17.0f);
    EXPECT_EQ(get("FX_SLOT_0_P4"), 0.0f);
    EXPECT_EQ(get("FX_SLOT_0_P5"), 9.0f);
    EXPECT_EQ(get("FX_SLOT_1_TYPE"), 11.0f);
    EXPECT_EQ(get("FX_SLOT_1_PARALLEL"), 1.0f);
    for (int n = 2; n < 6; ++n)
    {
        // Type 16 is the empty slot. It reads as switched on because this chain, number 4, is not
        // one of the two whose empty slots are off.
        EXPECT_EQ(get(slotId(n, "TYPE")), 16.0f) << n;
        EXPECT_EQ(get(slotId(n, "ON")), 1.0f) << n;
    }
    EXPECT_EQ(get("FX_RACK_ON"), 0.0f);
}

TEST_F(ChainPresetTest, NoFactoryChainSwitchesTheRackOnOrOff)
{
    // Both states are needed: with one alone, a chain that wrote that same value would go
    // unnoticed.
    for (const float power : {0.0f, 1.0f})
    {
        set("FX_RACK_ON", power);
        for (const auto& chain : VynUI::getFactoryFXChains())
        {
            VynUI::applyFXChainToParameters(processor->getValueTreeState(), chain);
            ASSERT_EQ(get("FX_RACK_ON"), power) << chain.name;
        }
    }
}

TEST_F(ChainPresetTest, BypassEmptiesAndSwitchesOffAllSixSlots)
{
    scrambleRack(39);
    // The last chain is number 39, whose empty slots are off, unlike the ones that fill up a short
    // record.
    VynUI::applyFXChainToParameters(processor->getValueTreeState(), VynUI::getFactoryFXChains().back());
    for (int n = 0; n < 6; ++n)
    {
        EXPECT_EQ(get(slotId(n, "TYPE")), 16.0f) << n;
        EXPECT_EQ(get(slotId(n, "ON")), 0.0f) << n;
    }
}

TEST_F(ChainPresetTest, AShortRecordFillsTheRemainingSlotsWithEmptyOnes)
{
    scrambleRack(2);
    FXChainPreset chain;
    // Two of six slots are given. The other four must be overwritten with type 16, switched on,
    // not parallel and knobs at 5.0, or modules of the scrambled rack would play on behind the new
    // chain.
    chain.slots = {FXSlotSetting {0, true, false, {1, 2, 3, 4, 5}}, FXSlotSetting {8, false, true, {6, 7, 8, 9, 10}}};
    VynUI::applyFXChainToParameters(processor->getValueTreeState(), chain);
    EXPECT_EQ(get("FX_SLOT_1_TYPE"), 8.0f);
    EXPECT_EQ(get("FX_SLOT_1_P5"), 10.0f);
    for (int n = 2; n < 6; ++n)
    {
        EXPECT_EQ(get(slotId(n, "TYPE")), 16.0f) << n;
        EXPECT_EQ(get(slotId(n, "ON")), 1.0f) << n;
        EXPECT_EQ(get(slotId(n, "PARALLEL")), 0.0f) << n;
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(get(slotId(n, "P" + juce::String(k))), 5.0f) << n << " P" << k;
    }
}

TEST_F(ChainPresetTest, CaptureWithoutANameIsAUserChain)
{
    const auto chain = VynUI::captureCurrentFXChain(processor->getValueTreeState(), {});
    EXPECT_EQ(chain.name, "User Chain");
    EXPECT_EQ(chain.category, "User");
    EXPECT_EQ(chain.slots.size(), 6u);
    EXPECT_EQ(VynUI::captureCurrentFXChain(processor->getValueTreeState(), "Mine").name, "Mine");
}

TEST_F(ChainPresetTest, CapturedChainBringsBackEveryValueWhateverTheSlotOrder)
{
    for (const int seed : {1, 2, 3})
    {
        scrambleRack(seed);
        // The moves make the display order differ from the slot numbers before the capture, so a
        // capture that followed the display would put modules into the wrong slots.
        processor->getEditorLink().moveRackSlot(0, 5);
        processor->getEditorLink().moveRackSlot(1, 3);
        const auto before = rackValues();
        const auto order = this->order();
        const auto chain = VynUI::captureCurrentFXChain(processor->getValueTreeState(), "Snapshot");

        VynUI::applyFXChainToParameters(processor->getValueTreeState(), chain);
        // Exact float comparison: a value must survive capture and apply without rounding.
        EXPECT_EQ(rackValues(), before) << "seed " << seed << ": applying what was captured changed the rack";

        // Another seed changes the contents but moves no slot, so the second apply has real values
        // to restore while the order should still be the one noted above.
        scrambleRack(seed + 100);
        VynUI::applyFXChainToParameters(processor->getValueTreeState(), chain);
        EXPECT_EQ(rackValues(), before) << "seed " << seed;
        EXPECT_EQ(this->order(), order) << "the display order is not part of a chain";
    }
}

TEST_F(ChainPresetTest, ValuesOutsideTheirRangesNeverReachTheParameters)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    FXChainPreset chain;
    chain.outVolume = nan;
    // Values that are not finite fall back to 7.0 for the volume and 5.0 for a knob, while finite
    // ones are clamped to 0 to 10: 12 becomes 10 and -3 becomes 0. A type outside the table, 99 or
    // -1, turns into the empty type 16.
    chain.slots = {FXSlotSetting {99, true, false, {nan, inf, -inf, 12.0f, -3.0f}},
                   FXSlotSetting {-1, true, false, {5, 5, 5, 5, 5}}};
    VynUI::applyFXChainToParameters(processor->getValueTreeState(), chain);
    EXPECT_EQ(get("FX_RACK_OUT_VOL"), 7.0f);
    EXPECT_EQ(get("FX_SLOT_0_TYPE"), 16.0f);
    EXPECT_EQ(get("FX_SLOT_1_TYPE"), 16.0f);
    const float expected[] = {5.0f, 5.0f, 5.0f, 10.0f, 0.0f};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(get("FX_SLOT_0_P" + juce::String(k + 1)), expected[k]) << k;
}

TEST_F(ChainPresetTest, ApplyingThroughTheCanvasShowsTheNewModulesAtOnce)
{
    // Declared before the page, which is given a reference to it, so that it is destroyed after
    // the page.
    VynUI::DerurodLookAndFeel look;
    setTypes({16, 16, 16, 16, 16, 16});
    VynUI::FXRackViewComponent page(processor->getEditorLink(), processor->getValueTreeState(), look);
    page.setBounds(0, 0, 1466, 444);
    VynUI::applyFXChainPreset(processor->getValueTreeState(), page.canvas, VynUI::getFactoryFXChains()[8]);
    // Read straight after the call, with no message loop run in between, so the canvas must
    // already be up to date. The add button shows only where a slot is empty: hidden on slot 0,
    // visible on slot 3.
    EXPECT_EQ(page.canvas.slotTypes[0], 5);
    EXPECT_EQ(page.canvas.slotTypes[1], 6);
    EXPECT_EQ(page.canvas.slotTypes[2], 8);
    EXPECT_FALSE(page.canvas.addButtons[0].isVisible());
    EXPECT_TRUE(page.canvas.addButtons[3].isVisible());
}

} // namespace
