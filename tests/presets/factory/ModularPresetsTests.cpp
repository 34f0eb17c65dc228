/*
 * Checks the thirty modular presets at three levels: as the append function lays them out, through
 * their finishing step on small made-up records, and as rendered programs. An expected record is
 * built by laying field lists over a default PresetData, first what the preset sets itself, then
 * the rack the step should add, and is compared number by number. The step's own tests feed it a
 * record and compare the result with that same input plus a rack, so a field changed without
 * reason shows up as well.
 */
#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/ModularPresets.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using orvelin::test::expectSameFields;
using orvelin::test::expectSlot;
using orvelin::test::expectSlotUntouched;
using orvelin::test::FieldValues;
using orvelin::test::withFields;
using VynDSP::PresetData;

namespace
{
// Both type numbers appear again as FX_SLOT_0_TYPE in the field lists below; a change to one has
// to reach the other.
constexpr int32_t granularCloud = 7;
constexpr int32_t modalResonator = 10;
// Knob values in the order P1 to P5. The slot check compares whole vectors for equality, so order,
// count and single precision all matter.
const std::vector<float> resonatorKnobs {5.0f, 6.5f, 2.2f, 6.0f, 3.4f};
const std::vector<float> cloudKnobs {6.8f, 5.8f, 5.0f, 7.5f, 3.2f};

// Starts from an empty list, so index 0 holds MOD 01 and a preset numbered n sits at n - 1.
std::vector<PresetData> modularBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendModularPresets);
}

// The record is taken by value, which leaves the caller's copy as it was for comparison with the
// result.
PresetData finishedModular(PresetData preset)
{
    return orvelin::test::finishedBy(VynDSP::finishModularPreset, std::move(preset));
}

// Other fields stay at their defaults, the rack switch among them, so a rack found in the result
// was put there by the step.
PresetData fixture(const char* name, const char* category)
{
    PresetData preset;
    preset.name = name;
    preset.category = category;
    return preset;
}

// The same settings as resonatorKnobs, by field name and in double. The comparison casts both
// sides to float, so 2.2 here equals 2.2f in a slot.
const FieldValues resonator {{"FX_RACK_ON", 1},     {"FX_SLOT_0_TYPE", 10}, {"FX_SLOT_0_ON", 1}, {"FX_SLOT_0_P1", 5},
                             {"FX_SLOT_0_P2", 6.5}, {"FX_SLOT_0_P3", 2.2},  {"FX_SLOT_0_P4", 6}, {"FX_SLOT_0_P5", 3.4}};
const FieldValues cloud {{"FX_RACK_ON", 1},     {"FX_SLOT_0_TYPE", 7}, {"FX_SLOT_0_ON", 1},   {"FX_SLOT_0_P1", 6.8},
                         {"FX_SLOT_0_P2", 5.8}, {"FX_SLOT_0_P3", 5},   {"FX_SLOT_0_P4", 7.5}, {"FX_SLOT_0_P5", 3.2}};
} // namespace

TEST(ModularPresets, FullyGivenPresetsComeOutOfTheStepFieldByField)
{
    struct Case
    {
        // Counted from 0, unlike the preset's own number: index 2 is MOD 03.
        size_t index;
        const char* name;
        const char* category;
        const char* tags; // empty: not checked
        // What the preset sets before the finishing step. The rack list is laid over it afterwards
        // and would win if both named a field.
        FieldValues built;
        const FieldValues* rack;
    };
    // One preset for each way to a rack: MOD 03 gets the resonator through its name although it is
    // filed under Keys, MOD 02 through its Arp category, and MOD 12 matches neither and gets the
    // cloud.
    const Case cases[] = {
        {2,
         "MOD 03: Morning Kalimba",
         "Keys",
         "Organic;Acoustic;Kalimba;Acoustic;Wavefold;Organic;Bells;Textured;Warm",
         {{"SYNTH_VCO1_WAVE", 5},     {"SYNTH_VCO1_WAVEFOLD", 4.2}, {"SYNTH_VCO1_NOISE_COLOR", 6.5},
          {"SYNTH_SUB_LEVEL", 1.8},   {"SYNTH_SUB_WAVE", 1},        {"SYNTH_ANALOG_DRIFT", 2.5},
          {"SYNTH_VCF_CUTOFF", 5.4},  {"SYNTH_VCF_RESO", 1.6},      {"SYNTH_VCF_EG_INT", 3.6},
          {"SYNTH_EG_ATTACK", 0.001}, {"SYNTH_EG_DECAY", 0.65},     {"SYNTH_EG_SUSTAIN", 0},
          {"SYNTH_EG_RELEASE", 0.35}, {"SYNTH_VOLUME", 9.4},        {"SYNTH_JUNO_CHORUS", 1},
          {"TEMPERAMENT", 2},         {"BRASS_OUTPUT", 0},          {"STRINGS_OUTPUT", 0},
          {"DELAY_TIME", 340},        {"DELAY_FEEDBACK", 3.8},      {"DELAY_MIX", 2.8},
          {"REVERB_SIZE", 8.0},       {"REVERB_DAMP", 4.5},         {"REVERB_MIX", 3.2}},
         &resonator},
        {11,
         "MOD 12: Open Eye",
         "Pad",
         "Cinematic;Deep;Cinematic;Breathing;Wavefold;JunoChorus;Cathedral;Immense",
         {{"SYNTH_VCO1_SCALE", 0}, {"SYNTH_VCO1_WAVE", 4},      {"SYNTH_VCO1_WAVEFOLD", 3.2},
          {"SYNTH_VCO2_SCALE", 0}, {"SYNTH_VCO2_DETUNE", 0.14}, {"SYNTH_SUB_LEVEL", 4.5},
          {"SYNTH_SUB_WAVE", 1},   {"SYNTH_ANALOG_DRIFT", 3.5}, {"SYNTH_VCF_CUTOFF", 5.2},
          {"SYNTH_VCF_RESO", 1.8}, {"SYNTH_VCF_EG_INT", 3.0},   {"SYNTH_EG_ATTACK", 1.4},
          {"SYNTH_EG_DECAY", 3.0}, {"SYNTH_EG_SUSTAIN", 0.85},  {"SYNTH_EG_RELEASE", 3.5},
          {"SYNTH_VOLUME", 9.3},   {"SYNTH_JUNO_CHORUS", 2},    {"LFO_ON", 1},
          {"LFO_WAVE", 5},         {"LFO_TARGET", 1},           {"LFO_SPEED", 0.75},
          {"LFO_DEPTH", 3.2},      {"STRINGS_ATTACK", 1.2},     {"STRINGS_RELEASE", 3.0},
          {"STRINGS_VOLUME", 8.6}, {"DELAY_TIME", 450},         {"DELAY_FEEDBACK", 4.8},
          {"DELAY_MIX", 3.2},      {"REVERB_SIZE", 9.8},        {"REVERB_DAMP", 2.5},
          {"REVERB_MIX", 4.8}},
         &cloud},
        {1,
         "MOD 02: Spiraling Modular",
         "Arp",
         "",
         {{"SYNTH_VCO1_WAVE", 4},
          {"SYNTH_VCO1_WAVEFOLD", 5.6},
          {"SYNTH_VCO2_SCALE", 2},
          {"SYNTH_VCO2_DETUNE", 0.15},
          {"SYNTH_VCF_CUTOFF", 4.8},
          {"SYNTH_VCF_RESO", 4.5},
          {"SYNTH_VCF_EG_INT", 4.5},
          {"SYNTH_VEL_TO_FILTER", 6.0},
          {"SYNTH_EG_ATTACK", 0.002},
          {"SYNTH_EG_DECAY", 0.28},
          {"SYNTH_EG_SUSTAIN", 0},
          {"SYNTH_EG_RELEASE", 0.12},
          {"SYNTH_VOLUME", 9.3},
          {"SYNTH_JUNO_CHORUS", 1},
          {"SYNTH_CROSS_MOD", 3.2},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_OUTPUT", 0},
          {"ARP_ON", 1},
          {"ARP_MODE", 2},
          {"ARP_OCTAVE", 2},
          {"ARP_SWING", 62},
          {"ARP_RATCHET", 5.0},
          {"DELAY_TIME", 280},
          {"DELAY_FEEDBACK", 4.8},
          {"DELAY_DAMP", 4.0},
          {"DELAY_MIX", 3.8},
          {"REVERB_SIZE", 6.5},
          {"REVERB_MIX", 2.2}},
         &resonator},
    };

    const auto block = modularBlock();
    // Has to stop the test on failure, because the loop indexes the block without a bounds check.
    ASSERT_EQ(block.size(), 30u);
    for (const auto& c : cases)
    {
        const auto& actual = block[c.index];
        EXPECT_EQ(actual.name, c.name);
        EXPECT_EQ(actual.category, c.category);
        if (*c.tags != 0)
        {
            EXPECT_EQ(actual.tags, c.tags);
        }
        // A field in neither list must equal its default, so a preset that sets one field more
        // than listed fails. Names, category and tags are not numbers and are checked separately
        // above.
        expectSameFields(actual, withFields(PresetData(), {&c.built, c.rack}));
    }
}

TEST(ModularPresets, EveryPresetGetsItsRackModuleAndKeepsItsBuild)
{
    // These sets use preset numbers from 1. The resonated ones are the Arp presets plus number 3,
    // the kalimba, which qualifies by name.
    const std::set<int> resonated {2, 3, 9, 15, 16, 23};
    const std::set<int> arpCategory {2, 9, 15, 16, 23};
    const std::set<int> layered {12, 24, 30};
    const std::map<int, int> temperaments {{1, 1}, {18, 1}, {24, 1}, {3, 2},  {13, 2}, {4, 3},
                                           {6, 4}, {22, 4}, {14, 5}, {27, 5}, {29, 5}};
    const auto block = modularBlock();
    ASSERT_EQ(block.size(), 30u);
    for (int number = 1; number <= 30; ++number)
    {
        const auto& preset = block[size_t(number - 1)];
        SCOPED_TRACE(preset.name.toStdString());
        // Ties each position to the number in the name, so swapping two presets fails even if
        // their settings agree.
        EXPECT_TRUE(preset.name.startsWith(juce::String::formatted("MOD %02d: ", number)));
        if (resonated.count(number) > 0)
            expectSlot(preset, 0, modalResonator, resonatorKnobs);
        else
            expectSlot(preset, 0, granularCloud, cloudKnobs);
        for (int slot = 1; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(preset, slot);

        EXPECT_EQ(preset.arp.on, arpCategory.count(number) > 0);
        // Comparing two truth values checks both directions: the listed presets are Arp and no
        // others are.
        EXPECT_EQ(preset.category == "Arp", arpCategory.count(number) > 0);
        EXPECT_EQ(preset.brass.output, layered.count(number) > 0);
        EXPECT_EQ(preset.strings.output, layered.count(number) > 0);
        const auto temperament = temperaments.find(number);
        // A number missing from the map must have temperament 0.
        EXPECT_EQ(preset.synth.temperament, temperament == temperaments.end() ? 0 : temperament->second);
        // Colour is stored 0..1; only the kalimba keeps the literal that clamps to full colour.
        if (number == 3)
        {
            EXPECT_EQ(preset.synth.vco1NoiseColor, 6.5f);
        }
        else
        {
            EXPECT_LE(preset.synth.vco1NoiseColor, 1.0f);
        }
    }
}

TEST(ModularFinishingStep, ChoosesTheModuleByCategoryAndNameAlone)
{
    struct Case
    {
        const char* name;
        const char* category;
        const char* tags;
        const FieldValues* rack;
    };
    // The first three rows share a name without a keyword, so only the category can decide between
    // the modules.
    const Case cases[] = {
        {"MOD 99: Plain", "Arp", "", &resonator},
        {"MOD 99: Plain", "Arp/Seq", "", &cloud}, // the whole category must be "Arp"
        {"MOD 99: Plain", "arp", "", &cloud},
        {"MOD 99: Kalimba Thing", "Keys", "", &resonator},
        {"MOD 99: Slow Arp", "Pad", "", &resonator},
        {"MOD 99: Harpsichord", "Keys", "", &cloud}, // "arp" inside a word, lower case
        {"MOD 99: Sharp Edge", "Keys", "", &cloud},
        {"MOD 99: Plain", "Pad", "Arp;Kalimba", &cloud}, // the tags are not read
    };
    for (const auto& c : cases)
    {
        PresetData preset = fixture(c.name, c.category);
        preset.tags = c.tags;
        const auto result = finishedModular(preset);
        SCOPED_TRACE(std::string(c.name) + " / " + c.category);
        EXPECT_EQ(result.category, c.category);
        EXPECT_EQ(result.tags, c.tags);
        // Expects the input plus the rack and nothing else.
        expectSameFields(result, withFields(preset, {c.rack}));
    }
}

TEST(ModularFinishingStep, RackThatArrivesOnIsKeptUnchanged)
{
    // Differs from both modules the step could choose: type 3, slot 0 switched off and slot 2 in
    // use. Any overwriting would be visible.
    const FieldValues ownRack {{"FX_RACK_ON", 1},   {"FX_SLOT_0_TYPE", 3}, {"FX_SLOT_0_ON", 0},
                               {"FX_SLOT_0_P1", 1}, {"FX_SLOT_2_TYPE", 5}, {"FX_SLOT_2_ON", 1}};
    for (const char* category : {"Arp", "Pad"})
    {
        // The name and, in the first pass, the category as well would select the resonator, so it
        // is the rack already being on that holds the step back.
        const PresetData preset = withFields(fixture("MOD 99: Kalimba Arp", category), {&ownRack});
        // Two records already in the list show that the step appends behind them: the result must
        // be the third.
        std::vector<PresetData> list(2);
        VynDSP::finishModularPreset(list, preset);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list.back().name, preset.name);
        EXPECT_EQ(list.back().category, category);
        expectSameFields(list.back(), preset);
    }
}

TEST(ModularPresets, EveryProgramSoundsBelowFullScale)
{
    // Both ends count, 458 - 429 + 1 = 30, one program for each preset. Adding or removing
    // programs ahead of this range moves it.
    orvelin::test::expectProgramsAudibleAndUnclipped(429, 458, {.notes = {48, 60, 64}});
}
