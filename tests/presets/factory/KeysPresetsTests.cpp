/*
 * Checks the keys block and its finishing step from two sides. The KeysPresets tests build the
 * block through appendKeysPresets and look presets up by number: some are compared field by field,
 * some against the template they start from, and all 36 against the shared rules. The
 * KeysFinishingStep tests skip the block and hand small records to finishKeysPreset, which returns
 * the finished record, so that thresholds and keywords can be tried alone. A changed number in the
 * finishing step can therefore show up in both groups.
 */
#include "presets/PresetManager.h"
#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/KeysPresets.h"

#include "FactoryFieldMap.generated.h"
#include "PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

using VynDSP::PresetData;

namespace
{
using Fields = orvelin::test::FieldMap;
using orvelin::test::entry;
using orvelin::test::expectExactly;
using orvelin::test::named;
using orvelin::test::with;

// The keys block as it leaves its finishing step, before the passes over the whole list.
std::vector<PresetData> finishedKeysBlock()
{
    // Declared before the manager so that it is built first and destroyed last; the manager lives
    // entirely inside the temporary home.
    orvelin::test::ScopedTemporaryHome home;
    VynDSP::PresetManager manager; // its templates are what KEY 01, 03 and 04 start from
    std::vector<PresetData> list;
    VynDSP::appendKeysPresets(list, manager.templatePresets);
    return list;
}

// The sub level of 1.8 with sub wave 1 and the high-pass of 85 are the finishing step's fill-ins
// for a sub level at or below 0.001 and a high-pass at or below 16. A preset with its own values
// there, such as KEY 01 with 1.2 and 90, cannot be described on top of this map.
const Fields keysCommon = {
    {"BRASS_OUTPUT", 0}, {"STRINGS_OUTPUT", 0}, {"SYNTH_SUB_LEVEL", 1.8}, {"SYNTH_SUB_WAVE", 1}, {"s_hpf", 85}};

} // namespace

TEST(KeysPresets, TellingPresetsFinishFieldByField)
{
    const auto block = finishedKeysBlock();
    // This has to stop the test, since the lookups below go up to number 31 and mean nothing in a
    // shorter block.
    ASSERT_EQ(block.size(), 36u);
    // The room an analog voice gets when it arrives dry. It is part of KEY 02 and KEY 07 but not
    // of KEY 31, which runs key engine 1 and so has its reverb mix cleared.
    const Fields defaultRoom = {{"REVERB_SIZE", 5.5}, {"REVERB_DAMP", 4.0}, {"REVERB_MIX", 1.8}};
    // Expected fields for a family effect in the first slot, including the rack switch that goes
    // with it. The knob names count from P1, while the params array checked further down counts
    // from 0.
    const auto slot0 = [](int type, float a, float b, float c, float d, float e)
    {
        return Fields {{"FX_RACK_ON", 1},   {"FX_SLOT_0_TYPE", type}, {"FX_SLOT_0_ON", 1}, {"FX_SLOT_0_P1", a},
                       {"FX_SLOT_0_P2", b}, {"FX_SLOT_0_P3", c},      {"FX_SLOT_0_P4", d}, {"FX_SLOT_0_P5", e}};
    };

    // Lookup is by the number in the preset's name, counted from 1. The name check shows at once
    // when the order of the block has moved.
    const auto& wurlitzer = entry(block, 2);
    EXPECT_EQ(wurlitzer.name, "KEY 02: Wurlitzer 200A");
    // Wave 26, filter mode 1, keyboard tracking 2 and slot type 0 are what the reed family sets;
    // the velocity amount of 4.5 is the general fill-in.
    expectExactly(wurlitzer, with(with(with(keysCommon, defaultRoom), slot0(0, 2.8f, 1.5f, 5.5f, 2.0f, 3.8f)),
                                  {{"SYNTH_VCO1_WAVE", 26},
                                   {"SYNTH_VCO1_PW", 0.35},
                                   {"SYNTH_VCO2_SCALE", 0},
                                   {"SYNTH_VCF_CUTOFF", 4.6},
                                   {"SYNTH_VCF_RESO", 1.4},
                                   {"SYNTH_VCF_MODE", 1},
                                   {"SYNTH_VCF_KBD_TRACK", 2},
                                   {"SYNTH_VCF_EG_INT", 3.2},
                                   {"SYNTH_VEL_TO_FILTER", 4.5},
                                   {"SYNTH_EG_ATTACK", 0.002},
                                   {"SYNTH_EG_DECAY", 1.4},
                                   {"SYNTH_EG_SUSTAIN", 0.08},
                                   {"SYNTH_EG_RELEASE", 0.22},
                                   {"SYNTH_VOLUME", 9.2}}));

    const auto& gospel = entry(block, 7);
    EXPECT_EQ(gospel.name, "KEY 07: B3 Gospel Organ");
    // A gospel organ gets waves 25 and 24, the reverse of what a Hammond name gets. Keyboard
    // tracking is not listed because the organ family leaves it at 1.
    expectExactly(gospel, with(with(with(keysCommon, defaultRoom), slot0(31, 6.2f, 5.0f, 3.2f, 8.0f, 7.5f)),
                               {{"SYNTH_VCO1_WAVE", 25},
                                {"SYNTH_VCO2_WAVE", 24},
                                {"SYNTH_VCF_CUTOFF", 7.5},
                                {"SYNTH_VCF_RESO", 5.5},
                                {"SYNTH_VCF_MODE", 1},
                                {"SYNTH_VEL_TO_FILTER", 4.5},
                                {"SYNTH_VCA_EG_MODE", 1},
                                {"SYNTH_EG_SUSTAIN", 1.0},
                                {"SYNTH_EG_RELEASE", 0.01},
                                {"SYNTH_VOLUME", 9.2},
                                {"FLANGER_SPEED", 2.2},
                                {"FLANGER_INTENSITY", 7.0},
                                {"FLANGER_MANUAL", 0.35},
                                {"FLANGER_ROUTE_SYNTHE", 1}}));

    const auto& suitcase = entry(block, 31);
    EXPECT_EQ(suitcase.name, "KEY 31: Rhodes 73 Suitcase");
    // The second path's cutoff of 6.75 is what a main cutoff of 5.0 gives when multiplied by 1.35,
    // and its decay of 0.2 is the lower limit of that rule. The family fills slot 0 only, so the
    // slot 1 values are the preset's own.
    expectExactly(suitcase,
                  with(with(keysCommon, slot0(32, 2.2f, 1.8f, 1.4f, 5.2f, 4.2f)), {{"SYNTH_VCO1_WAVE", 13},
                                                                                   {"SYNTH_VCO2_WAVE", 12},
                                                                                   {"SYNTH_VCO2_VCF_CUTOFF", 6.75},
                                                                                   {"SYNTH_VCO2_VCF_RESO", 1.0},
                                                                                   {"SYNTH_VCO2_EG_DECAY", 0.2},
                                                                                   {"SYNTH_VEL_TO_FILTER", 5.8},
                                                                                   {"SYNTH_VCF_MODE", 1},
                                                                                   {"SYNTH_VCF_KBD_TRACK", 2},
                                                                                   {"SYNTH_VOLUME", 9.2},
                                                                                   {"LFO_ON", 1},
                                                                                   {"LFO_TARGET", 2},
                                                                                   {"LFO_SPEED", 4.2},
                                                                                   {"LFO_DEPTH", 2.4},
                                                                                   {"SYNTH_KEY_ENGINE", 1},
                                                                                   {"SYNTH_HAMMER_STRIKE", 5.2},
                                                                                   {"SYNTH_TINE_BARK", 5.0},
                                                                                   {"SYNTH_KEY_TONE", 5.4},
                                                                                   {"SYNTH_KEY_DECAY", 5.4},
                                                                                   {"SYNTH_KEY_UNISON", 4.8},
                                                                                   {"FX_SLOT_1_TYPE", 0},
                                                                                   {"FX_SLOT_1_ON", 1},
                                                                                   {"FX_SLOT_1_P1", 2.2},
                                                                                   {"FX_SLOT_1_P2", 1.5},
                                                                                   {"FX_SLOT_1_P3", 5.5},
                                                                                   {"FX_SLOT_1_P4", 0.8},
                                                                                   {"FX_SLOT_1_P5", 3.5}}));
}

// The checks pick fields that a finishing rule either changes or has to leave alone.
TEST(KeysPresets, TemplateCopiesKeepTheirTemplatesExceptWhatFamilyAndRoomChange)
{
    const auto block = finishedKeysBlock();

    const auto& dynoTine = entry(block, 1);
    EXPECT_EQ(dynoTine.synth.keyEngine, 1);
    EXPECT_EQ(dynoTine.reverbMix, 0.0f); // the template's 1.8 is cleared for the key model
    EXPECT_EQ(dynoTine.reverbSize, 5.5f);
    // The cutoff of 4.2 times 1.35 gives about 5.67, below the cap of 9.5. Writing the float
    // product out allows an exact comparison, while the decay below is compared with tolerance
    // because 1.21 is a rounded literal for 2.2 times 0.55.
    EXPECT_EQ(dynoTine.synth.vco2VcfCutoff, 4.2f * 1.35f);
    EXPECT_FLOAT_EQ(dynoTine.synth.vco2EgDecay, 1.21f);
    // Both this 1.2 and the high-pass of 90 lie above the thresholds of 0.001 and 16, so the
    // fill-ins of 1.8 and 85 do not replace them.
    EXPECT_EQ(dynoTine.synth.subLevel, 1.2f);
    EXPECT_EQ(dynoTine.synth.hpfCutoff, 90.0f);
    EXPECT_EQ(dynoTine.fxSlots[0].type, 32);

    const auto& grand = entry(block, 3);
    EXPECT_EQ(grand.synth.keyEngine, 2);
    EXPECT_EQ(grand.synth.temperament, 2);
    EXPECT_EQ(grand.synth.vco1Wave, 29);
    EXPECT_EQ(grand.synth.velToFilter, 5.2f);
    EXPECT_EQ(grand.synth.hpfCutoff, 45.0f);
    // Clearing for a key model touches the mix alone, which is why the damping is still 5.0 and
    // not the default room's 4.0.
    EXPECT_EQ(grand.reverbMix, 0.0f);
    EXPECT_EQ(grand.reverbDamp, 5.0f);
    // The piano family sets waves, velocity and temperament but no slot effect, so nothing
    // switches the rack on.
    EXPECT_FALSE(grand.fxRackOn);

    const auto& clavinet = entry(block, 4);
    EXPECT_EQ(clavinet.synth.vco1Wave, 7);
    // The clavinet family sets only the first wave; this second 7 is the template's own.
    EXPECT_EQ(clavinet.synth.vco2Wave, 7);
    // 4.0 is above the clavinet floor of 3.0 and stays; only a lower resonance would become 4.8.
    EXPECT_EQ(clavinet.synth.vcfReso, 4.0f);
    EXPECT_EQ(clavinet.synth.subLevel, 1.8f);
    EXPECT_EQ(clavinet.synth.hpfCutoff, 110.0f);
    // A mix of 1.2 counts as a room of its own, so neither it nor the size of 4.5 gives way to the
    // default room.
    EXPECT_EQ(clavinet.reverbMix, 1.2f);
    EXPECT_EQ(clavinet.reverbSize, 4.5f);
    EXPECT_EQ(clavinet.fxSlots[0].type, 11);
    const float springKnobs[] = {4.5f, 5.0f, 6.0f, 3.5f, 3.8f};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(clavinet.fxSlots[0].params[k], springKnobs[k]) << "knob " << k + 1;
}

// What the whole block shares, and each preset's family slot.
TEST(KeysPresets, EveryPresetIsASynthesizerKeyboardWithItsFamilySlotAndRoom)
{
    const auto block = finishedKeysBlock();
    ASSERT_EQ(block.size(), 36u);
    // Slot 0 type per preset: organ 31, electric piano 32, reed 0, clavinet 11, bells 10, and
    // 16 (empty) where no family sets one.
    const int slotTypes[36] = {32, 0,  16, 11, 11, 16, 31, 31, 31, 10, 10, 16, 16, 32, 16, 31, 16, 16,
                               10, 16, 16, 0,  16, 16, 16, 16, 16, 16, 16, 16, 32, 32, 32, 32, 32, 32};
    for (int n = 1; n <= 36; ++n)
    {
        const auto& p = entry(block, n);
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_EQ(p.category, "Keys");
        EXPECT_EQ(p.tags, "Vintage");
        EXPECT_TRUE(p.synth.output);
        EXPECT_FALSE(p.brass.output);
        EXPECT_FALSE(p.strings.output);
        EXPECT_FALSE(p.arp.on);
        // KEY 01 keeps a sub level of 1.2, less than the fill-in of 1.8, so the bound for the
        // whole block has to be the lower of the two.
        EXPECT_GE(p.synth.subLevel, 1.2f);
        EXPECT_GE(p.synth.velToFilter, 4.5f);
        EXPECT_EQ(p.fxSlots[0].type, slotTypes[n - 1]);
        EXPECT_EQ(p.fxRackOn, slotTypes[n - 1] != 16 || n >= 31);
        // Starts at 2 because the presets from KEY 31 on use slot 1 themselves.
        for (int s = 2; s < PresetData::numFXSlots; ++s)
            EXPECT_EQ(p.fxSlots[s].type, 16) << "slot " << s;

        // Slot type 10 serves as the mark of the bell family here. Bells get a high-pass of 180
        // instead of 85, and the three template copies keep their own values.
        const bool bells = slotTypes[n - 1] == 10;
        const float hpf = n == 1 ? 90.0f : n == 3 ? 45.0f : n == 4 ? 110.0f : bells ? 180.0f : 85.0f;
        EXPECT_EQ(p.synth.hpfCutoff, hpf);

        // There are three outcomes: a key model ends with no reverb mix, KEY 04 keeps its
        // template's room and is skipped here, and the others get the whole default room.
        if (p.synth.keyEngine != 0)
        {
            EXPECT_EQ(p.reverbMix, 0.0f);
        }
        else if (n != 4)
        {
            EXPECT_EQ(p.reverbSize, 5.5f);
            EXPECT_EQ(p.reverbDamp, 4.0f);
            EXPECT_EQ(p.reverbMix, 1.8f);
        }
        EXPECT_EQ(p.synth.keyEngine, n == 1 || n >= 31 ? 1 : n == 3 ? 2 : 0);
        if (n >= 31)
        {
            EXPECT_TRUE(p.fxSlots[1].on) << "the Rhodes presets keep their own slot 1";
        }
    }
}

// These minimums are fill-ins and not clamps. A value at or below the threshold jumps to the
// default, while one just above it stays however small it is: a velocity amount of 0.001 becomes
// 4.5, but 0.0011 stays 0.0011.
TEST(KeysFinishingStep, MinimumsRaiseOnlyWhatIsAtOrBelowTheirThreshold)
{
    struct Case
    {
        // Inputs come first; the fields ending in 2 are the expected results in the same order.
        float vel, drift, sub, hpf;
        float vel2, drift2, sub2, hpf2;
        int subWave2;
    };
    const Case cases[] = {
        {-1.0f, 0.0f, 0.0f, 15.0f, 4.5f, 1.3f, 1.8f, 85.0f, 1},            // record defaults and silence
        {0.001f, 0.001f, 0.001f, 16.0f, 4.5f, 1.3f, 1.8f, 85.0f, 1},       // exactly at the thresholds
        {0.0011f, 0.0011f, 0.5f, 16.5f, 0.0011f, 0.0011f, 0.5f, 16.5f, 2}, // just above: kept
        {7.0f, 2.0f, 3.0f, 200.0f, 7.0f, 2.0f, 3.0f, 200.0f, 2},
    };
    for (const auto& c : cases)
    {
        // The name holds no family keyword, so no family value can mask what the minimums do.
        auto p = named("KEY 99: Plain Test");
        p.synth.velToFilter = c.vel;
        p.synth.analogDrift = c.drift;
        p.synth.subLevel = c.sub;
        // Starts at 2 so that a change to 1 is visible. The wave is replaced only together with
        // the level: with a level of 0.5 it stays 2.
        p.synth.subWave = 2;
        p.synth.hpfCutoff = c.hpf;
        // Tags the record brings must survive, whereas the arpeggiator and the brass section are
        // switched on here to prove that the step forces them off.
        p.tags = "Mine;Own";
        p.arp.on = true;
        p.brass.output = true;
        const auto f = VynDSP::finishKeysPreset(p);
        SCOPED_TRACE(c.vel);
        EXPECT_EQ(f.synth.velToFilter, c.vel2);
        EXPECT_EQ(f.synth.analogDrift, c.drift2);
        EXPECT_EQ(f.synth.subLevel, c.sub2);
        EXPECT_EQ(f.synth.subWave, c.subWave2);
        EXPECT_EQ(f.synth.hpfCutoff, c.hpf2);
        EXPECT_EQ(f.category, "Keys");
        EXPECT_EQ(f.tags, "Mine;Own");
        EXPECT_FALSE(f.arp.on);
        EXPECT_FALSE(f.brass.output);
        EXPECT_FALSE(f.strings.output);
    }
}

// Names with two keywords pin the order of the families: organ, electric piano, reed, clavinet,
// bells, piano. "Reed Clav", for example, gets the reed's wave 26 and slot type 0, not the
// clavinet's 7 and 11. Moving a family within the step changes the result for such names.
TEST(KeysFinishingStep, FirstFamilyInOrderDecidesWavesFilterAndSlot)
{
    struct Case
    {
        const char* name;
        int wave1, wave2, mode, slotType, temperament;
        float hpf, vel;
    };
    // Starting record: PresetData() (waves 0, mode 0, temperament 0, velocity -1).
    const Case cases[] = {
        {"KEY 90: Church Organ", 27, 28, 1, 31, 0, 85.0f, 4.5f},
        {"KEY 90: Pipe Gospel Organ", 27, 28, 1, 31, 0, 85.0f, 4.5f},
        {"KEY 90: Gospel B3", 25, 24, 1, 31, 0, 85.0f, 4.5f},
        {"KEY 90: Hammond Rhodes", 24, 25, 1, 31, 0, 85.0f, 4.5f}, // organ before electric piano
        {"KEY 90: DX Wurlitzer", 13, 12, 1, 32, 0, 85.0f, 5.8f},
        {"KEY 90: Reed Clav", 26, 0, 1, 0, 0, 85.0f, 4.5f},
        {"KEY 90: Clav Bell", 7, 0, 2, 11, 2, 85.0f, 4.5f},
        {"KEY 90: Toy Piano Bell", 16, 22, 0, 10, 0, 180.0f, 4.5f}, // bells before piano
        {"KEY 90: Grand Upright", 29, 0, 0, 16, 2, 85.0f, 5.2f},
        {"KEY 90: Farfisa Combo", 0, 0, 0, 16, 0, 85.0f, 4.5f},
        {"KEY 90: organ dx clavinet", 0, 0, 0, 16, 0, 85.0f, 4.5f}, // keywords are case-sensitive
    };
    for (const auto& c : cases)
    {
        auto p = named(c.name);
        // Slot 1 is filled and slot 0 set to parallel beforehand, so that an unwanted write to the
        // one or a missing write to the other is noticed.
        p.fxSlots[1].type = 5;
        p.fxSlots[1].on = true;
        p.fxSlots[0].parallel = true;
        const auto f = VynDSP::finishKeysPreset(p);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.synth.vco1Wave, c.wave1);
        EXPECT_EQ(f.synth.vco2Wave, c.wave2);
        EXPECT_EQ(f.synth.vcfMode, c.mode);
        EXPECT_EQ(f.synth.temperament, c.temperament);
        EXPECT_EQ(f.synth.hpfCutoff, c.hpf);
        EXPECT_EQ(f.synth.velToFilter, c.vel);
        EXPECT_EQ(f.fxSlots[0].type, c.slotType);
        // "Grand Upright" belongs to a family but has no slot effect, so here it behaves like a
        // name without any family.
        const bool slotSet = c.slotType != 16;
        EXPECT_EQ(f.fxRackOn, slotSet);
        EXPECT_EQ(f.fxSlots[0].on, slotSet);
        EXPECT_EQ(f.fxSlots[0].parallel, !slotSet); // a family slot always runs in series
        EXPECT_EQ(f.fxSlots[1].type, 5);
        EXPECT_TRUE(f.fxSlots[1].on);
        // Tracking is 1 for names without a family (first wave still 0) and for organs (type 31),
        // and 2 for the other families, the piano included.
        EXPECT_EQ(f.synth.vcfKbdTrack, c.wave1 == 0 || c.slotType == 31 ? 1 : 2);
    }
}

// The second path's cutoff is the main cutoff times 1.35, at most 9.5, and its decay is the main
// decay times 0.55, at least 0.2. A cutoff of 7.5 would give 10.125 and is held at 9.5; a decay of
// 0.3 would give 0.165 and is raised to 0.2.
TEST(KeysFinishingStep, ElectricPianoSecondPathFollowsTheMainFilterAndEnvelope)
{
    struct Case
    {
        float cutoff, decay;
        float cutoff2, decay2;
    };
    const Case cases[] = {
        {5.0f, 0.3f, 6.75f, 0.2f}, {7.5f, 2.2f, 9.5f, 1.21f}, {9.0f, 0.0f, 9.5f, 0.2f}, {1.0f, 1.0f, 1.35f, 0.55f}};
    for (const auto& c : cases)
    {
        auto p = named("KEY 90: Tine Test");
        p.synth.vcfCutoff = c.cutoff;
        p.synth.egDecay = c.decay;
        const auto f = VynDSP::finishKeysPreset(p);
        SCOPED_TRACE(c.cutoff);
        EXPECT_FLOAT_EQ(f.synth.vco2VcfCutoff, c.cutoff2);
        EXPECT_FLOAT_EQ(f.synth.vco2EgDecay, c.decay2);
        EXPECT_EQ(f.synth.vco2VcfReso, 1.0f);
        EXPECT_EQ(f.synth.vco2Wave, 12);
    }

    // With the second oscillator off, its path is left as built.
    auto p = named("KEY 90: Rhodes Solo");
    // Wave 3 is neither the default 0 nor the family's 12, so any write to it would show. The
    // first oscillator still gets its wave 13.
    p.synth.vco2On = false;
    p.synth.vco2Wave = 3;
    const auto f = VynDSP::finishKeysPreset(p);
    EXPECT_EQ(f.synth.vco1Wave, 13);
    EXPECT_EQ(f.synth.vco2Wave, 3);
    EXPECT_EQ(f.synth.vco2VcfCutoff, -1.0f);
    EXPECT_EQ(f.synth.vco2VcfReso, -1.0f);
    EXPECT_EQ(f.synth.vco2EgDecay, -1.0f);

    // The same rule for a bell name: the bell case in the family table expects second wave 22, but
    // an oscillator that is off keeps its 0.
    auto bell = named("KEY 90: Chime Solo");
    bell.synth.vco2On = false;
    EXPECT_EQ(VynDSP::finishKeysPreset(bell).synth.vco2Wave, 0);
}

// The floor tests for below 3.0 but raises to 4.8, so 2.99 ends up higher than 3.0 does.
TEST(KeysFinishingStep, ClavinetResonanceFloorIsStrict)
{
    // Only the first element names std::pair; that fixes the element type for the plain braces
    // after it.
    for (const auto& [reso, expected] : {std::pair {3.0f, 3.0f}, {2.99f, 4.8f}, {0.0f, 4.8f}, {6.2f, 6.2f}})
    {
        auto p = named("KEY 90: Clav");
        p.synth.vcfReso = reso;
        EXPECT_EQ(VynDSP::finishKeysPreset(p).synth.vcfReso, expected) << reso;
    }
}

// Any key engine other than 0 sets the mix to 0 and leaves size and damping alone. With engine 0,
// a mix at or below 0.001 replaces all three values, while 0.002 already counts as the preset's
// own room and keeps them.
TEST(KeysFinishingStep, KeyModelsLoseTheReverbMixAndAnalogVoicesGetARoomOnlyWhenDry)
{
    struct Case
    {
        int engine;
        float mix;
        float size2, damp2, mix2;
    };
    const Case cases[] = {
        {1, 2.5f, 6.0f, 3.0f, 0.0f},   {2, 0.0f, 6.0f, 3.0f, 0.0f},     {0, 0.0f, 5.5f, 4.0f, 1.8f},
        {0, 0.001f, 5.5f, 4.0f, 1.8f}, {0, 0.002f, 6.0f, 3.0f, 0.002f}, {0, 4.0f, 6.0f, 3.0f, 4.0f},
    };
    for (const auto& c : cases)
    {
        auto p = named("KEY 90: Room Test");
        p.synth.keyEngine = c.engine;
        // Size 6.0 and damping 3.0 differ from the default room's 5.5 and 4.0, so the results tell
        // a kept room from a replaced one.
        p.reverbSize = 6.0f;
        p.reverbDamp = 3.0f;
        p.reverbMix = c.mix;
        const auto f = VynDSP::finishKeysPreset(p);
        SCOPED_TRACE(testing::Message() << "engine " << c.engine << " mix " << c.mix);
        EXPECT_EQ(f.reverbSize, c.size2);
        EXPECT_EQ(f.reverbDamp, c.damp2);
        EXPECT_EQ(f.reverbMix, c.mix2);
    }
}
