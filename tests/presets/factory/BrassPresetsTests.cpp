/*
 * Checks the thirty brass factory presets and the step that finishes them. The block tests collect
 * what appendBrassPresets produces and compare it with expected records, while the step tests push
 * one hand-made record through finishBrassPreset to probe a single rule at its threshold. Expected
 * records are built in layers: a default record, the fields the builder gives, then the lists of
 * what the step adds, which both kinds of test share. The last test turns from fields to sound and
 * renders the programs.
 */
#include "presets/factory/BrassPresets.h"
#include "presets/factory/FactoryBlocks.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using orvelin::test::expectSameFields;
using orvelin::test::expectSlot;
using orvelin::test::expectSlotUntouched;
using orvelin::test::FieldValues;
using orvelin::test::named;
using orvelin::test::withFields;
using VynDSP::PresetData;

namespace
{
// Knob values in the order P1 to P5. The same figures stand in taped as named fields, so the two
// have to change together.
const std::vector<float> brassTape {2.6f, 1.5f, 5.8f, 1.2f, 3.8f};

std::vector<PresetData> brassBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendBrassPresets);
}

// Takes the record by value and moves it on, so a test can hand in a temporary and look only at
// what the step made of it.
PresetData finishedBrass(PresetData preset)
{
    return orvelin::test::finishedBy(VynDSP::finishBrassPreset, std::move(preset));
}

// What the step adds to a sounding synthesizer that has neither unison nor vibrato. Unison and LFO
// values form one layer because the tests expect them to arrive together.
const FieldValues thickened {
    {"SYNTH_UNISON_MODE", 1}, {"SYNTH_UNISON_DETUNE", 2.8}, {"SYNTH_UNISON_SPREAD", 7.5}, {"LFO_ON", 1},
    {"LFO_TARGET", 0},        {"LFO_SPEED", 5.2},           {"LFO_DEPTH", 1.0},           {"LFO_DELAY", 0.5},
    {"LFO_FADE_TIME", 0.4}};
const FieldValues taped {{"FX_RACK_ON", 1},     {"FX_SLOT_0_TYPE", 0}, {"FX_SLOT_0_ON", 1},   {"FX_SLOT_0_P1", 2.6},
                         {"FX_SLOT_0_P2", 1.5}, {"FX_SLOT_0_P3", 5.8}, {"FX_SLOT_0_P4", 1.2}, {"FX_SLOT_0_P5", 3.8}};
} // namespace

TEST(BrassPresets, FullyGivenPresetsComeOutOfTheStepFieldByField)
{
    // Values common to all three cases. A field that appears in no list stays in the expected
    // record as PresetData() has it.
    const FieldValues shared {{"STRINGS_OUTPUT", 0}, {"SYNTH_VEL_TO_FILTER", 5.2}, {"s_hpf", 110.0},
                              {"REVERB_SIZE", 6.8},  {"REVERB_DAMP", 4.0},         {"REVERB_MIX", 2.4}};
    // An empty layer changes nothing, which lets a case state that thickening or tape must not be
    // added.
    const FieldValues none;
    struct Case
    {
        size_t index;
        const char* name;
        FieldValues built;
        const FieldValues* unisonAndVibrato;
        const FieldValues* tape;
    };
    // Indices count from zero and names from one, so index 23 is BRS 24. The cases cover three
    // outcomes: BRS 02 has a sounding synthesizer and tape words in its name and gets both layers,
    // BRS 06 has its synthesizer off and gets tape alone, and BRS 24 sounds through the
    // synthesizer with no tape word and gets the thickening alone.
    const Case cases[] = {
        {1,
         "BRS 02: Blade Runner CS-80",
         {{"SYNTH_VCO2_DETUNE", 0.08},
          {"SYNTH_ANALOG_DRIFT", 3.0},
          {"SYNTH_VCF_CUTOFF", 3.2},
          {"SYNTH_VCF_EG_INT", 3.0},
          {"SYNTH_EG_ATTACK", 0.12},
          {"SYNTH_EG_RELEASE", 0.8},
          {"SYNTH_PORTA_TIME", 0.12},
          {"SYNTH_VOLUME", 9.0},
          {"BRASS_SCALE_8", 1},
          {"BRASS_VCF_CUTOFF", 3.0},
          {"BRASS_VCF_RESO", 1.0},
          {"BRASS_VCF_EG_INT", 6.5},
          {"BRASS_EG_ATTACK", 0.12},
          {"BRASS_EG_DECAY", 1.5},
          {"BRASS_EG_SUSTAIN", 0.75},
          {"BRASS_EG_RELEASE", 0.8},
          {"BRASS_VOLUME", 8.8}},
         &thickened,
         &taped},
        {5,
         "BRS 06: Trumpet Fanfare",
         {{"SYNTH_OUTPUT", 0},
          {"BRASS_SCALE_16", 0},
          {"BRASS_SCALE_8", 1},
          {"BRASS_VCF_CUTOFF", 3.5},
          {"BRASS_VCF_RESO", 4.0},
          {"BRASS_VCF_EG_INT", 8.5},
          {"BRASS_EG_ATTACK", 0.03},
          {"BRASS_EG_DECAY", 1.0},
          {"BRASS_EG_SUSTAIN", 0.7},
          {"BRASS_VOLUME", 8.9}},
         &none,
         &taped},
        {23,
         "BRS 24: Inverted Brass Wah",
         {{"SYNTH_VCO1_WAVE", 1},
          {"SYNTH_VCO1_PW", 0.6},
          {"SYNTH_VCF_CUTOFF", 7.5},
          {"SYNTH_VCF_RESO", 6.5},
          {"SYNTH_VCF_EG_INT", -3.0},
          {"SYNTH_EG_ATTACK", 0.15},
          {"SYNTH_EG_DECAY", 0.8},
          {"SYNTH_EG_SUSTAIN", 0.2},
          {"SYNTH_EG_RELEASE", 0.2},
          {"SYNTH_VOLUME", 9.2},
          {"BRASS_OUTPUT", 0}},
         &thickened,
         &none},
    };

    const auto block = brassBlock();
    // Ends the test on a wrong count, because the fixed indices below are not range-checked by the
    // vector.
    ASSERT_EQ(block.size(), 30u);
    for (const auto& c : cases)
    {
        const auto& actual = block[c.index];
        EXPECT_EQ(actual.name, c.name);
        EXPECT_EQ(actual.category, "Brass");
        EXPECT_EQ(actual.tags, "Vintage");
        expectSameFields(actual, withFields(PresetData(), {&c.built, &shared, c.unisonAndVibrato, c.tape}));
    }
}

TEST(BrassPresets, EveryPresetSharesHighPassReverbAndTheEnginesItWasBuiltWith)
{
    // Numbers of the presets in which the synthesizer sounds along with the brass. BRS 24 is left
    // out because its brass is off; synthAlone covers it.
    const std::set<int> layered {2, 10, 14, 20, 25, 30};
    const std::set<int> tapeWords {2, 6, 20};
    const auto block = brassBlock();
    ASSERT_EQ(block.size(), 30u);
    for (int number = 1; number <= 30; ++number)
    {
        const auto& preset = block[size_t(number - 1)];
        EXPECT_TRUE(preset.name.startsWith(juce::String::formatted("BRS %02d: ", number))) << preset.name;
        EXPECT_EQ(preset.category, "Brass");
        EXPECT_FALSE(preset.strings.output) << preset.name;
        EXPECT_FALSE(preset.arp.on) << preset.name;
        EXPECT_EQ(preset.synth.hpfCutoff, 110.0f) << preset.name;
        EXPECT_EQ(preset.synth.velToFilter, 5.2f) << preset.name;
        EXPECT_EQ(preset.reverbSize, 6.8f) << preset.name;
        EXPECT_EQ(preset.reverbDamp, 4.0f) << preset.name;
        EXPECT_EQ(preset.reverbMix, 2.4f) << preset.name;

        const bool synthAlone = number == 24;
        const bool synthOn = synthAlone || layered.count(number) > 0;
        EXPECT_EQ(preset.synth.output, synthOn) << preset.name;
        EXPECT_EQ(preset.brass.output, !synthAlone) << preset.name;
        // Unison and the first LFO follow the synthesizer's switch: preset 10 is layered and
        // expects mode 1 with the LFO running, preset 11 is not and expects mode 0 with the LFO
        // off.
        EXPECT_EQ(preset.synth.unisonMode, synthOn ? 1 : 0) << preset.name;
        EXPECT_EQ(preset.synth.lfo1.on, synthOn) << preset.name;

        EXPECT_EQ(preset.fxRackOn, tapeWords.count(number) > 0) << preset.name;
        if (tapeWords.count(number) > 0)
            expectSlot(preset, 0, 0, brassTape);
        // Where tape fills slot 0 the check for stray effects starts at slot 1; elsewhere slot 0
        // has to be untouched too.
        for (int slot = tapeWords.count(number) > 0 ? 1 : 0; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(preset, slot);
    }
}

TEST(BrassFinishingStep, MinimumsReplaceOnlyUnsetValues)
{
    struct Case
    {
        const char* field;
        double before;
        double after;
    };
    // Rows come in pairs around each threshold. A negative velocity amount counts as unset while
    // 0.0 is a real choice, drift is replaced at 0.001 but kept at 0.01, and a high-pass of
    // exactly 16 gives way to 110 while 16.5 stays, although it is far below 110. The two switches
    // are forced off even when they were on.
    const Case cases[] = {
        {"STRINGS_OUTPUT", 1, 0},
        {"ARP_ON", 1, 0},
        {"SYNTH_VEL_TO_FILTER", -0.5, 5.2},
        {"SYNTH_VEL_TO_FILTER", 0.0, 0.0},
        {"SYNTH_ANALOG_DRIFT", 0.001, 2.2},
        {"SYNTH_ANALOG_DRIFT", 0.01, 0.01},
        {"s_hpf", 16.0, 110.0},
        {"s_hpf", 16.5, 16.5},
    };
    for (const auto& c : cases)
    {
        // Both sides are narrowed to float before comparing, since a figure such as 5.2 differs
        // between float and double.
        const auto result = finishedBrass(named("BRS 99: Plain", {{c.field, c.before}}));
        EXPECT_EQ(float(orvelin::test::factoryField(c.field).get(result)), float(c.after))
            << c.field << " " << c.before;
    }

    // A mix of exactly 0.001 counts as dry; any wetter mix keeps the room as built.
    const auto dry =
        finishedBrass(named("BRS 99: Plain", {{"REVERB_MIX", 0.001}, {"REVERB_SIZE", 2.0}, {"REVERB_DAMP", 9.0}}));
    EXPECT_EQ(dry.reverbSize, 6.8f);
    EXPECT_EQ(dry.reverbDamp, 4.0f);
    EXPECT_EQ(dry.reverbMix, 2.4f);
    // Size, damping and mix are decided as one group by the mix alone: here all three survive,
    // whereas the dry record above lost a size and damping it had set itself.
    const auto wet =
        finishedBrass(named("BRS 99: Plain", {{"REVERB_MIX", 0.002}, {"REVERB_SIZE", 2.0}, {"REVERB_DAMP", 9.0}}));
    EXPECT_EQ(wet.reverbSize, 2.0f);
    EXPECT_EQ(wet.reverbDamp, 9.0f);
    EXPECT_EQ(wet.reverbMix, 0.002f);
}

TEST(BrassFinishingStep, UnisonAndVibratoThickenOnlyASoundingSynthesizerThatHasNone)
{
    const auto brassAlone = finishedBrass(named("BRS 99: Plain", {{"SYNTH_OUTPUT", 0}}));
    EXPECT_EQ(brassAlone.synth.unisonMode, 0);
    EXPECT_FALSE(brassAlone.synth.lfo1.on);
    EXPECT_FALSE(brassAlone.synth.output) << "the step never switches an engine";
    EXPECT_TRUE(brassAlone.brass.output);

    const auto synthAlone = finishedBrass(named("BRS 99: Plain", {{"BRASS_OUTPUT", 0}}));
    const FieldValues shared {{"BRASS_OUTPUT", 0}, {"STRINGS_OUTPUT", 0}, {"SYNTH_VEL_TO_FILTER", 5.2},
                              {"s_hpf", 110.0},    {"REVERB_SIZE", 6.8},  {"REVERB_MIX", 2.4}};
    expectSameFields(synthAlone, withFields(named("BRS 99: Plain"), {&shared, &thickened}));

    // Apart from the LFO switch, these values all differ from those in thickened, so a step that
    // overwrote an existing setting would show.
    const FieldValues own {
        {"SYNTH_UNISON_MODE", 2}, {"SYNTH_UNISON_DETUNE", 1.1}, {"SYNTH_UNISON_SPREAD", 3.3}, {"LFO_ON", 1},
        {"LFO_TARGET", 1},        {"LFO_SPEED", 1.0},           {"LFO_DEPTH", 3.0},           {"LFO_DELAY", 0.0},
        {"LFO_FADE_TIME", 0.2}};
    const auto kept = finishedBrass(named("BRS 99: Plain", own));
    for (const auto& [name, value] : own)
        EXPECT_EQ(float(orvelin::test::factoryField(name).get(kept)), float(value)) << name;
}

TEST(BrassFinishingStep, TapeGoesOnPresetsNamedAfterItsWordsOnce)
{
    // The first name holds two of the words, yet the tape must still land in slot 0 alone.
    for (const char* name :
         {"BRS 99: Blade Runner CS-80", "BRS 99: Blade Runner", "BRS 99: CS-80", "BRS 99: Fanfare", "BRS 99: Stadium"})
    {
        SCOPED_TRACE(name);
        const auto result = finishedBrass(named(name));
        expectSlot(result, 0, 0, brassTape);
        for (int slot = 1; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(result, slot);
    }
    // Near misses: the match needs the space, the hyphen and the capital letter exactly as
    // written.
    for (const char* name : {"BRS 99: BladeRunner", "BRS 99: stadium", "BRS 99: CS80"})
    {
        const auto result = finishedBrass(named(name));
        EXPECT_FALSE(result.fxRackOn) << name;
        expectSlotUntouched(result, 0);
    }
}

TEST(BrassFinishingStep, AppendsExactlyOnceAtTheEnd)
{
    std::vector<PresetData> list(1);
    list[0].name = "first";
    // The list already holds an entry, so this shows that the step appends behind it and puts the
    // rack on the new record, not on its neighbour.
    VynDSP::finishBrassPreset(list, named("BRS 99: Fanfare"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "first");
    EXPECT_FALSE(list[0].fxRackOn);
    EXPECT_EQ(list[1].name, "BRS 99: Fanfare");
}

// Each program as a player meets it, after the list build's later passes (texts, trims): one held
// note is audible and stays below full scale.
TEST(BrassPresets, EveryProgramSoundsBelowFullScale)
{
    // The range includes both ends, 197 - 168 + 1 = 30 programs, the size of the block. It depends
    // on where the brass presets sit in the full list.
    orvelin::test::expectProgramsAudibleAndUnclipped(168, 197, {.notes = {60}});
}
