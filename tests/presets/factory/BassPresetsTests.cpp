/*
 * Checks the 52 bass factory presets and the finishing step that fills in their shared settings,
 * applies rules found by words in the name, and appends the record. The block tests compare three
 * presets in full, then the common settings and rack slots of all 52, then single fields where
 * rules meet. The step tests use invented names to isolate one rule or to set several against each
 * other, which matters because rules share effect slot 0 and a later one can replace what an
 * earlier one loaded.
 */
#include "presets/factory/BassPresets.h"
#include "presets/factory/FactoryBlocks.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using orvelin::test::expectSameFields;
using orvelin::test::expectSlot;
using orvelin::test::expectSlotUntouched;
using orvelin::test::factoryField;
using orvelin::test::field;
using orvelin::test::FieldValues;
using orvelin::test::named;
using orvelin::test::withFields;
using VynDSP::PresetData;

namespace
{
// Parameters P1 to P5 of the effects that the name rules load. The effect type is not part of the
// list and is given at each check. Three of the drives share type 20, so the parameters alone tell
// the acid, rubber and slap rules apart.
const std::vector<float> subCompressor {3.5f, 4.5f, 5.0f, 5.5f, 7.0f};
const std::vector<float> acidDrive {4.5f, 6.5f, 6.5f, 5.2f, 4.5f};
const std::vector<float> rubberDrive {4.0f, 6.0f, 6.2f, 5.0f, 4.0f};
const std::vector<float> punchTape {3.6f, 2.0f, 5.5f, 1.0f, 4.2f};
const std::vector<float> punchCompressor {4.8f, 6.0f, 4.0f, 6.0f, 6.5f};
const std::vector<float> organRotary {5.5f, 4.5f, 3.0f, 7.5f, 6.0f};
const std::vector<float> slapDrive {3.8f, 6.5f, 6.5f, 4.8f, 4.0f};

// BAS 01 is at index 0, so the tests subtract one from a preset number.
std::vector<PresetData> bassBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendBassPresets);
}

PresetData finishedBass(PresetData preset)
{
    return orvelin::test::finishedBy(VynDSP::finishBassPreset, std::move(preset));
}

} // namespace

TEST(BassPresets, FullyGivenPresetsComeOutOfTheStepFieldByField)
{
    // Holds for the three presets below because none of them stacks voices: a preset with a unison
    // mode of its own keeps its spread and does not get 0.0.
    const FieldValues shared {{"STRINGS_OUTPUT", 0},
                              {"SYNTH_ASSIGN_MODE", 1},
                              {"SYNTH_UNISON_SPREAD", 0.0},
                              {"SYNTH_VEL_TO_FILTER", 5.0},
                              {"s_hpf", 18.0}};
    struct Case
    {
        size_t index;
        const char* name;
        FieldValues built;
        FieldValues changed;
    };
    // Each row is one timbre rule. Deep House Organ also meets the sub rule, which lifts the
    // attack from 0.001 to 0.006 and gives the missing sub a level of 6.5 and wave 1; the organ
    // rule then puts its type 31 effect in slot 0, where the sub rule's compressor would be. The
    // other two names have no sub word and get the general sub level of 4.5. The slap keeps its
    // resonance of 4.5 because that is above the rule's limit of 3.0.
    const Case cases[] = {
        {0,
         "BAS 01: Moogish 16ft Punch",
         {{"SYNTH_VCO1_SCALE", 0},
          {"SYNTH_VCO2_DETUNE", 0.05},
          {"SYNTH_VCF_CUTOFF", 0.8},
          {"SYNTH_VCF_RESO", 1.5},
          {"SYNTH_VCF_EG_INT", 3.5},
          {"SYNTH_EG_ATTACK", 0.001},
          {"SYNTH_EG_DECAY", 0.5},
          {"SYNTH_EG_SUSTAIN", 0.25},
          {"SYNTH_EG_RELEASE", 0.2},
          {"SYNTH_VOLUME", 9.3},
          {"BRASS_OUTPUT", 0}},
         {{"SYNTH_SUB_LEVEL", 4.5},
          {"SYNTH_WARP_MODE", 2},
          {"SYNTH_VCO1_WAVEFOLD", 2.2},
          {"FX_RACK_ON", 1},
          {"FX_SLOT_0_TYPE", 0},
          {"FX_SLOT_0_ON", 1},
          {"FX_SLOT_0_P1", 3.6},
          {"FX_SLOT_0_P2", 2.0},
          {"FX_SLOT_0_P3", 5.5},
          {"FX_SLOT_0_P4", 1.0},
          {"FX_SLOT_0_P5", 4.2},
          {"FX_SLOT_1_TYPE", 1},
          {"FX_SLOT_1_ON", 1},
          {"FX_SLOT_1_P1", 4.8},
          {"FX_SLOT_1_P2", 6.0},
          {"FX_SLOT_1_P3", 4.0},
          {"FX_SLOT_1_P4", 6.0},
          {"FX_SLOT_1_P5", 6.5}}},
        {21,
         "BAS 22: Deep House Organ",
         {{"SYNTH_VCO1_SCALE", 0},
          {"SYNTH_VCO1_WAVE", 1},
          {"SYNTH_VCO1_PW", 0.4},
          {"SYNTH_VCO2_SCALE", 2},
          {"SYNTH_VCO2_DETUNE", 0.03},
          {"SYNTH_VCF_CUTOFF", 2.0},
          {"SYNTH_VCF_RESO", 3.0},
          {"SYNTH_EG_ATTACK", 0.001},
          {"SYNTH_EG_DECAY", 0.35},
          {"SYNTH_EG_SUSTAIN", 0.0},
          {"SYNTH_EG_RELEASE", 0.08},
          {"SYNTH_VOLUME", 9.3},
          {"BRASS_OUTPUT", 0}},
         {{"SYNTH_EG_ATTACK", 0.006},
          {"SYNTH_SUB_LEVEL", 6.5},
          {"SYNTH_SUB_WAVE", 1},
          {"SYNTH_VCO1_WAVE", 24},
          {"SYNTH_VCO2_WAVE", 25},
          {"FX_RACK_ON", 1},
          {"FX_SLOT_0_TYPE", 31},
          {"FX_SLOT_0_ON", 1},
          {"FX_SLOT_0_P1", 5.5},
          {"FX_SLOT_0_P2", 4.5},
          {"FX_SLOT_0_P3", 3.0},
          {"FX_SLOT_0_P4", 7.5},
          {"FX_SLOT_0_P5", 6.0}}},
        {25,
         "BAS 26: 80s Slap Bass",
         {{"SYNTH_VCO1_SCALE", 0},
          {"SYNTH_VCO1_WAVE", 1},
          {"SYNTH_VCO1_PW", 0.88},
          {"SYNTH_VCO2_SCALE", 2},
          {"SYNTH_VCO2_DETUNE", 0.1},
          {"SYNTH_VCF_CUTOFF", 1.8},
          {"SYNTH_VCF_RESO", 4.5},
          {"SYNTH_EG_ATTACK", 0.002},
          {"SYNTH_EG_DECAY", 0.38},
          {"SYNTH_EG_SUSTAIN", 0.1},
          {"SYNTH_EG_RELEASE", 0.15},
          {"SYNTH_VOLUME", 9.3},
          {"BRASS_OUTPUT", 0}},
         {{"SYNTH_SUB_LEVEL", 4.5},
          {"SYNTH_VCO1_WAVE", 15},
          {"SYNTH_VCF_MODE", 2},
          {"SYNTH_CROSS_MOD", 2.4},
          {"FX_RACK_ON", 1},
          {"FX_SLOT_0_TYPE", 20},
          {"FX_SLOT_0_ON", 1},
          {"FX_SLOT_0_P1", 3.8},
          {"FX_SLOT_0_P2", 6.5},
          {"FX_SLOT_0_P3", 6.5},
          {"FX_SLOT_0_P4", 4.8},
          {"FX_SLOT_0_P5", 4.0}}},
    };

    const auto block = bassBlock();
    ASSERT_EQ(block.size(), 52u);
    for (const auto& c : cases)
    {
        const auto& actual = block[c.index];
        EXPECT_EQ(actual.name, c.name);
        EXPECT_EQ(actual.category, "Bass");
        EXPECT_EQ(actual.tags, "Vintage");
        // The changes go last so that they win over the record's own values, as with the organ's
        // attack: 0.001 in "built", 0.006 in "changed".
        expectSameFields(actual, withFields(PresetData(), {&c.built, &shared, &c.changed}));
    }
}

TEST(BassPresets, EveryPresetSharesCategoryEnginesAssignmentHighPassAndItsRackSlots)
{
    // Slot 0 of each preset that a rule gives a rack setting, by code-stage number.
    const std::map<int, int32_t> slotZeroType {{1, 0},   {5, 20}, {6, 1},   {10, 20}, {11, 20}, {14, 1}, {19, 20},
                                               {22, 31}, {23, 1}, {24, 1},  {26, 20}, {28, 1},  {32, 1}, {34, 1},
                                               {36, 1},  {38, 1}, {40, 20}, {41, 1},  {43, 1},  {45, 1}, {46, 1},
                                               {48, 20}, {49, 1}, {50, 20}, {51, 31}};

    const auto block = bassBlock();
    ASSERT_EQ(block.size(), 52u);
    for (int number = 1; number <= 52; ++number)
    {
        const auto& preset = block[size_t(number - 1)];
        EXPECT_TRUE(preset.name.startsWith(juce::String::formatted("BAS %02d: ", number))) << preset.name;
        EXPECT_EQ(preset.category, "Bass");
        EXPECT_FALSE(preset.strings.output) << preset.name;
        EXPECT_FALSE(preset.arp.on) << preset.name;
        EXPECT_EQ(preset.synth.assignMode, 1) << preset.name;
        EXPECT_EQ(preset.synth.hpfCutoff, 18.0f) << preset.name;
        // Zero is a valid choice here and only a negative value counts as unset. BAS 52 uses this
        // to stay at 0.0, so the check cannot ask for 5.0 everywhere.
        EXPECT_GE(preset.synth.velToFilter, 0.0f) << preset.name;
        // A level of 0.001 or less counts as no sub, and the step fills it for each preset,
        // including the two whose synthesizer output is off.
        EXPECT_GT(preset.synth.subLevel, 0.001f) << preset.name;
        // Brass alone in BAS 07 and 08, the synthesizer alone everywhere else.
        const bool brassBass = number == 7 || number == 8;
        EXPECT_EQ(preset.synth.output, !brassBass) << preset.name;
        EXPECT_EQ(preset.brass.output, brassBass) << preset.name;

        // A number missing from the map means that no rule loaded an effect, so the rack must be
        // off and slot 0 still at its defaults.
        const auto type = slotZeroType.find(number);
        EXPECT_EQ(preset.fxRackOn, type != slotZeroType.end()) << preset.name;
        if (type != slotZeroType.end())
            EXPECT_TRUE(preset.fxSlots[0].on && preset.fxSlots[0].type == type->second) << preset.name;
        else
            expectSlotUntouched(preset, 0);
        // Slot 1 is used by the punch rule alone, and BAS 01 is the one preset in the block that
        // it reaches.
        if (number != 1)
            expectSlotUntouched(preset, 1);
        for (int slot = 2; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(preset, slot);
    }
}

TEST(BassPresets, BlockEdgeCasesComeOutAsBuiltOrAsTheRulesLeaveThem)
{
    struct Case
    {
        int number;
        const char* field;
        double value;
    };
    // The values are chosen to show who set them. BAS 35 has detune 2.5 and spread 6.0 where the
    // unison rule would give 2.4 and 5.0, so its own stacking was kept. BAS 40 has filter FM 2.2
    // where the acid rule would give 1.9, so that was its own too, while its second wave 8 comes
    // from the rule.
    const Case cases[] = {
        // Three sub words and two timbre words: attack raised, its own sub level kept, the sine replaced.
        {6, "SYNTH_EG_ATTACK", 0.006},
        {6, "SYNTH_SUB_LEVEL", 8.8},
        {6, "SYNTH_VCO1_WAVE", 35},
        {45, "SYNTH_EG_ATTACK", 0.006},
        // Already stacking voices: the saw keeps mode, detune and the default spread.
        {35, "SYNTH_UNISON_MODE", 3},
        {35, "SYNTH_UNISON_DETUNE", 2.5},
        {35, "SYNTH_UNISON_SPREAD", 6.0},
        {39, "SYNTH_UNISON_DETUNE", 3.8},
        {39, "SYNTH_FILTER_FM", 1.9},
        {27, "SYNTH_UNISON_SPREAD", 5.0},
        {30, "SYNTH_UNISON_MODE", 3},
        {52, "SYNTH_VEL_TO_FILTER", 0.0},
        {40, "SYNTH_FILTER_FM", 2.2},
        {40, "SYNTH_VCO2_WAVE", 8},
        {5, "SYNTH_VCO1_WAVE", 7},
        {15, "SYNTH_CROSS_MOD", 2.4},
        // Brass-engine basses still get the synthesizer rules.
        {7, "SYNTH_SUB_LEVEL", 4.5},
        {8, "SYNTH_VEL_TO_FILTER", 5.0},
        {47, "SYNTH_SUB_WAVE", 2},
        {10, "SYNTH_VCF_MODE", 5},
    };
    const auto block = bassBlock();
    for (const auto& c : cases)
        EXPECT_EQ(float(field(block[size_t(c.number - 1)], c.field)), float(c.value))
            << "BAS " << c.number << " " << c.field;
}

// Two kinds of setting are mixed here. Strings, arpeggiator, assignment and high-pass are forced
// whatever the record says: 200 and 0 both become 18. Drift, attack, drive and sub level are
// filled only when practically zero, so each has a row at the limit and one just above it, such as
// attack 0.0001 becoming 0.0035 while 0.0002 stays.
TEST(BassFinishingStep, SharedSettingsAndMinimumsReplaceOnlyUnsetValues)
{
    struct Case
    {
        const char* field;
        double before;
        double after;
    };
    const Case cases[] = {
        {"STRINGS_OUTPUT", 1, 0},
        {"ARP_ON", 1, 0},
        {"SYNTH_ASSIGN_MODE", 0, 1},
        {"SYNTH_UNISON_SPREAD", 8.0, 0.0},
        {"SYNTH_VEL_TO_FILTER", -0.5, 5.0},
        {"SYNTH_VEL_TO_FILTER", 0.0, 0.0},
        {"SYNTH_ANALOG_DRIFT", 0.001, 1.0},
        {"SYNTH_ANALOG_DRIFT", 0.002, 0.002},
        {"s_hpf", 200.0, 18.0},
        {"s_hpf", 0.0, 18.0},
        {"SYNTH_EG_ATTACK", 0.0001, 0.0035},
        {"SYNTH_EG_ATTACK", 0.0002, 0.0002},
        {"SYNTH_VCF_DRIVE", 0.001, 2.8},
        {"SYNTH_VCF_DRIVE", 0.3, 0.3},
        {"SYNTH_SUB_LEVEL", 0.001, 4.5},
        {"SYNTH_SUB_LEVEL", 0.002, 0.002},
    };
    for (const auto& c : cases)
    {
        const auto result = finishedBass(named("BAS 99: Plain Line", {{c.field, c.before}}));
        EXPECT_EQ(float(field(result, c.field)), float(c.after)) << c.field << " " << c.before;
        EXPECT_EQ(result.category, "Bass");
        EXPECT_FALSE(result.fxRackOn) << "no rule word in the name";
    }

    // Stacked voices keep their spread.
    const auto stacked = finishedBass(named("BAS 99: Plain Line", {{"SYNTH_UNISON_MODE", 2}}));
    // 6.0 is the default spread, which would have become 0.0 had the record not asked for unison
    // mode 2.
    EXPECT_EQ(stacked.synth.unisonSpread, 6.0f);
}

// The attack is raised to at least 0.006, so 0.003 rises and 0.01 stays. Level, octave and wave go
// together: a level above 0.001 keeps all three, and a missing one gets 6.5, 0 and 1, or 4.5, 0
// and 0 without a sub word. The sub rule has to see the level before the general fill does, or it
// would find 4.5 and leave it.
TEST(BassFinishingStep, SubRuleRaisesTheAttackFillsAMissingSubAndLoadsTheCompressor)
{
    struct Case
    {
        const char* name;
        double attack, subLevel, subOct, subWave;
        double wantAttack, wantLevel, wantOct, wantWave;
        bool compressor;
    };
    const Case cases[] = {
        {"BAS 98: Deep Sub 30Hz Sine", 0.003, 8.8, 1, 2, 0.006, 8.8, 1, 2, true},
        {"BAS 98: Dub", 0.01, 0.001, 1, 2, 0.01, 6.5, 0, 1, true},
        {"BAS 98: Motown", 0.006, 0.0, 1, 0, 0.006, 6.5, 0, 1, true},
        {"BAS 98: Subtle", 0.001, 0.0, 0, 0, 0.006, 6.5, 0, 1, true}, // a plain substring test
        {"BAS 98: Plain", 0.003, 0.001, 1, 2, 0.003, 4.5, 0, 0, false},
        {"BAS 98: Plain", 0.003, 3.0, 1, 2, 0.003, 3.0, 1, 2, false},
        {"BAS 98: deep sub", 0.003, 0.0, 1, 2, 0.003, 4.5, 0, 0, false}, // case-sensitive
    };
    for (const auto& c : cases)
    {
        const auto result = finishedBass(named(c.name, {{"SYNTH_EG_ATTACK", c.attack},
                                                        {"SYNTH_SUB_LEVEL", c.subLevel},
                                                        {"SYNTH_SUB_OCT", c.subOct},
                                                        {"SYNTH_SUB_WAVE", c.subWave}}));
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result.synth.egAttack, float(c.wantAttack));
        EXPECT_EQ(result.synth.subLevel, float(c.wantLevel));
        EXPECT_EQ(result.synth.subOct, int(c.wantOct));
        EXPECT_EQ(result.synth.subWave, int(c.wantWave));
        if (c.compressor)
            expectSlot(result, 0, 1, subCompressor);
        else
            EXPECT_FALSE(result.fxRackOn);
    }
}

// Both rules set filter mode 5 and load an effect of type 20, so the proof that acid won lies in
// the waves 7 and 8, the filter FM and the drive's parameters.
TEST(BassFinishingStep, AcidWinsOverTheRubberWordsAndSetsItsWavesAndDrive)
{
    const auto acid = finishedBass(named("BAS 98: Acid Rubber Zap", {{"SYNTH_VCO1_WAVE", 1}}));
    EXPECT_EQ(acid.synth.vco1Wave, 7);
    EXPECT_EQ(acid.synth.vco2Wave, 8);
    EXPECT_EQ(acid.synth.vcfMode, 5);
    EXPECT_EQ(acid.synth.filterFm, 1.9f);
    expectSlot(acid, 0, 20, acidDrive);

    // Without a second oscillator its wave stays; a filter FM already set stays.
    const auto single =
        finishedBass(named("BAS 98: Acid", {{"SYNTH_VCO2_ON", 0}, {"SYNTH_VCO2_WAVE", 3}, {"SYNTH_FILTER_FM", 2.2}}));
    // The first wave changes even so; only the second depends on its oscillator being on.
    EXPECT_EQ(single.synth.vco1Wave, 7);
    EXPECT_EQ(single.synth.vco2Wave, 3);
    EXPECT_EQ(single.synth.filterFm, 2.2f);

    // Each word has to trigger the rule by itself. The waves 1 and 2 are not the defaults' job to
    // supply: they are set here so that a rule touching them, as acid does, would show.
    for (const char* name : {"BAS 98: Rubber", "BAS 98: Detroit", "BAS 98: Zap"})
    {
        const auto rubber = finishedBass(named(name, {{"SYNTH_VCO1_WAVE", 1}, {"SYNTH_VCO2_WAVE", 2}}));
        SCOPED_TRACE(name);
        EXPECT_EQ(rubber.synth.vco1Wave, 1);
        EXPECT_EQ(rubber.synth.vco2Wave, 2);
        EXPECT_EQ(rubber.synth.vcfMode, 5);
        expectSlot(rubber, 0, 20, rubberDrive);
    }
}

TEST(BassFinishingStep, OnlyTheFirstMatchingTimbreActs)
{
    // Every timbre word at once: only the punch acts, over the sub rule's compressor.
    const auto punch = finishedBass(named("BAS 98: Moog Sub Organ Slap", {{"SYNTH_VCF_RESO", 1.0}}));
    // The next checks rule out the losers one by one: organ would leave wave 24, slap would leave
    // wave 15, filter mode 2 and a resonance raised from 1.0 to 5.2.
    EXPECT_EQ(punch.synth.warpMode, 2);
    EXPECT_EQ(punch.synth.vco1Wavefold, 2.2f);
    EXPECT_EQ(punch.synth.vco1Wave, 0);
    EXPECT_EQ(punch.synth.vcfMode, 0);
    EXPECT_EQ(punch.synth.vcfReso, 1.0f);
    EXPECT_EQ(punch.synth.crossMod, 2.4f) << "the cross-mod rule reads the name on its own";
    expectSlot(punch, 0, 0, punchTape);
    expectSlot(punch, 1, 1, punchCompressor);
    EXPECT_EQ(finishedBass(named("BAS 98: Punch", {{"SYNTH_VCO1_WAVEFOLD", 3.0}})).synth.vco1Wavefold, 3.0f);

    // The second wave becomes 25 although oscillator 2 is off, unlike in the acid rule, which
    // leaves that wave alone.
    const auto organ = finishedBass(named("BAS 98: Deep House Organ", {{"SYNTH_VCO2_ON", 0}}));
    EXPECT_EQ(organ.synth.vco1Wave, 24);
    EXPECT_EQ(organ.synth.vco2Wave, 25);
    expectSlot(organ, 0, 31, organRotary);
    expectSlotUntouched(organ, 1);

    // The resonance limit is 3.0 and belongs to the side that stays: 2.99 becomes 5.2, 3.0 is
    // kept. A cross modulation already set is kept as well.
    const auto slap = finishedBass(named("BAS 98: Slap", {{"SYNTH_VCF_RESO", 2.99}, {"SYNTH_CROSS_MOD", 1.0}}));
    EXPECT_EQ(slap.synth.vco1Wave, 15);
    EXPECT_EQ(slap.synth.vcfMode, 2);
    EXPECT_EQ(slap.synth.vcfReso, 5.2f);
    EXPECT_EQ(slap.synth.crossMod, 1.0f);
    expectSlot(slap, 0, 20, slapDrive);
    EXPECT_EQ(finishedBass(named("BAS 98: Slap", {{"SYNTH_VCF_RESO", 3.0}})).synth.vcfReso, 3.0f);
}

// The mode decides for all three fields: any stacking in the record keeps its detune and spread
// too, while mode 0 becomes 3 with 2.4 and 5.0. That 5.0 must survive the shared rule that sets
// the spread of unstacked presets to 0.0.
TEST(BassFinishingStep, UnisonRuleStacksOnlyPresetsThatDoNotStackAlready)
{
    for (const char* name : {"BAS 98: Reese", "BAS 98: Sync", "BAS 98: Saw"})
    {
        const auto stacked = finishedBass(named(name));
        SCOPED_TRACE(name);
        EXPECT_EQ(stacked.synth.unisonMode, 3);
        EXPECT_EQ(stacked.synth.unisonDetune, 2.4f);
        EXPECT_EQ(stacked.synth.unisonSpread, 5.0f);
    }
    const auto kept = finishedBass(
        named("BAS 98: Saw", {{"SYNTH_UNISON_MODE", 2}, {"SYNTH_UNISON_DETUNE", 3.3}, {"SYNTH_UNISON_SPREAD", 4.0}}));
    EXPECT_EQ(kept.synth.unisonMode, 2);
    EXPECT_EQ(kept.synth.unisonDetune, 3.3f);
    EXPECT_EQ(kept.synth.unisonSpread, 4.0f);
}

// The records already in the list keep their name and category; "Keys" is the default category, so
// "Bass" was written to the new record alone.
TEST(BassFinishingStep, AppendsExactlyOnceAtTheEnd)
{
    std::vector<PresetData> list(2);
    list[0].name = "first";
    list[1].name = "second";
    VynDSP::finishBassPreset(list, named("BAS 98: Acid"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "first");
    EXPECT_EQ(list[1].category, "Keys");
    EXPECT_EQ(list[2].name, "BAS 98: Acid");
}

// Each program as a player meets it, after the list build's later passes (texts, trims): one held
// note is audible and stays below full scale.
TEST(BassPresets, EveryProgramSoundsBelowFullScale)
{
    // Programs 116 to 167, both included, are the 52 presets of this block, so the bounds must
    // follow any change in its length or in the blocks before it.
    orvelin::test::expectProgramsAudibleAndUnclipped(116, 167, {.notes = {48}});
}
