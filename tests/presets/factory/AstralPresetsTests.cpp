/*
 * Checks the 35 astral factory presets and the finishing step that completes a record and appends
 * it to a list. Three presets are compared in full, then all 35 by number against sets saying
 * which rule reaches which preset. Made-up "AST 99" records go through the same step to try
 * thresholds and name keywords one at a time, and the last test renders the programs as sound. The
 * expected numbers are written out here, not read from the step, so retuning a rule means editing
 * both places.
 */
#include "presets/factory/AstralPresets.h"
#include "presets/factory/FactoryBlocks.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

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
// The five parameters of effect type 7 in slot 0. The next field list repeats them as FX_SLOT_0_P1
// to P5, so the two must change together.
const std::vector<float> grainCloud {7.5f, 6.5f, 7.2f, 8.5f, 4.0f};

// The index in the returned vector is the preset number minus one: AST 04 is block[3].
std::vector<PresetData> astralBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendAstralPresets);
}

// Runs a single record through the finishing step without the block, so a test can give just a
// name and the few fields it is about.
PresetData finishedAstral(PresetData preset)
{
    return orvelin::test::finishedBy(VynDSP::finishAstralPreset, std::move(preset));
}

// What the step gives every astral preset whose synthesizer sounds with both oscillators.
const FieldValues grainHighPassAndVibrato {{"FX_RACK_ON", 1},       {"FX_SLOT_0_TYPE", 7},      {"FX_SLOT_0_ON", 1},
                                           {"FX_SLOT_0_P1", 7.5},   {"FX_SLOT_0_P2", 6.5},      {"FX_SLOT_0_P3", 7.2},
                                           {"FX_SLOT_0_P4", 8.5},   {"FX_SLOT_0_P5", 4.0},      {"s_hpf", 190.0},
                                           {"LFO2_ON", 1},          {"LFO2_WAVE", 0},           {"LFO2_TARGET", 0},
                                           {"LFO2_SPEED", 4.8},     {"LFO2_DEPTH", 0.7},        {"LFO2_DELAY", 0.4},
                                           {"LFO2_FADE_TIME", 0.4}, {"SYNTH_VCO2_LFO_ROUTE", 2}};

// Expected only where the record brings no LFO 1 of its own. It is kept apart from the list above
// because the vibrato on LFO 2 does not depend on LFO 1.
const FieldValues filterLfo {{"LFO_ON", 1},       {"LFO_WAVE", 1},    {"LFO_TARGET", 1},
                             {"LFO_SPEED", 0.22}, {"LFO_DEPTH", 1.8}, {"SYNTH_VCO1_LFO_ROUTE", 1}};
} // namespace

// Each expected record is layered on a default PresetData, and a later list overrides an earlier
// one. Solar Wind shows why the order matters: its own resonance is 2.2, the notch rule lifts it
// to 3.8, and with "built" applied last the test would wrongly expect 2.2.
TEST(AstralPresets, FullyGivenPresetsComeOutOfTheStepFieldByField)
{
    struct Case
    {
        size_t index;
        const char* name;
        FieldValues built;
        FieldValues changed;
    };
    const Case cases[] = {
        {3,
         "AST 04: Solar Wind",
         {{"SYNTH_VCO1_WAVE", 2},       {"SYNTH_VCO1_PW", 0.45},      {"SYNTH_VCO1_PWM_SPEED", 1.2},
          {"SYNTH_VCO2_SCALE", 2},      {"SYNTH_VCO2_DETUNE", 0.18},  {"SYNTH_ANALOG_DRIFT", 4.2},
          {"CIRCUIT_AGE", 2},           {"SYNTH_UNISON_MODE", 1},     {"SYNTH_UNISON_DETUNE", 2.8},
          {"SYNTH_UNISON_SPREAD", 7.0}, {"SYNTH_VCF_CUTOFF", 4.8},    {"SYNTH_VCF_RESO", 2.2},
          {"SYNTH_VCF_EG_INT", 2.5},    {"SYNTH_EG_ATTACK", 0.03},    {"SYNTH_EG_DECAY", 1.8},
          {"SYNTH_EG_SUSTAIN", 0.65},   {"SYNTH_EG_RELEASE", 0.9},    {"SYNTH_VOLUME", 9.2},
          {"FLANGER_SPEED", 1.2},       {"FLANGER_INTENSITY", 6.5},   {"FLANGER_FEEDBACK", 4.0},
          {"FLANGER_ROUTE_SYNTHE", 1},  {"FLANGER_ROUTE_STRINGS", 1}, {"DELAY_TIME", 420.0},
          {"DELAY_FEEDBACK", 4.0},      {"DELAY_MIX", 2.2},           {"REVERB_SIZE", 7.5},
          {"REVERB_MIX", 2.5}},
         {{"SYNTH_FILTER_FM", 2.2}, {"SYNTH_VCF_MODE", 4}, {"SYNTH_VCF_RESO", 3.8}}},
        {1,
         "AST 02: Starlight Pluck",
         {{"SYNTH_VCO1_SCALE", 2},
          {"SYNTH_VCO1_WAVE", 1},
          {"SYNTH_VCO1_PW", 0.78},
          {"SYNTH_VCO2_SCALE", 3},
          {"SYNTH_VCO2_WAVE", 4},
          {"SYNTH_VCO2_DETUNE", 0.05},
          {"SYNTH_ANALOG_DRIFT", 2.4},
          {"SYNTH_VCF_CUTOFF", 4.2},
          {"SYNTH_VCF_RESO", 2.8},
          {"SYNTH_VCF_EG_INT", 5.0},
          {"SYNTH_VEL_TO_FILTER", 6.2},
          {"SYNTH_EG_ATTACK", 0.001},
          {"SYNTH_EG_DECAY", 0.55},
          {"SYNTH_EG_SUSTAIN", 0.0},
          {"SYNTH_EG_RELEASE", 0.35},
          {"SYNTH_VOLUME", 9.2},
          {"LFO_ON", 1},
          {"LFO_WAVE", 1},
          {"LFO_SPEED", 4.5},
          {"LFO_DEPTH", 0.6},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_OUTPUT", 0},
          {"DELAY_TIME", 260.0},
          {"DELAY_FEEDBACK", 5.2},
          {"DELAY_MIX", 3.4},
          {"REVERB_DAMP", 4.5},
          {"REVERB_MIX", 2.6}},
         {{"SYNTH_CROSS_MOD", 2.6}, {"SYNTH_VCF_MODE", 1}}}, // its own pitch LFO 1 stays
        {10,
         "AST 11: Celestial Harp",
         {{"SYNTH_VCO1_SCALE", 2},
          {"SYNTH_VCO1_WAVE", 1},
          {"SYNTH_VCO1_PW", 0.65},
          {"SYNTH_VCO2_SCALE", 3},
          {"SYNTH_VCO2_WAVE", 4},
          {"SYNTH_VCO2_DETUNE", 0.08},
          {"SYNTH_ANALOG_DRIFT", 3.0},
          {"SYNTH_VCF_CUTOFF", 5.2},
          {"SYNTH_VCF_RESO", 3.0},
          {"SYNTH_VCF_EG_INT", 4.5},
          {"SYNTH_VEL_TO_FILTER", 7.0},
          {"SYNTH_EG_ATTACK", 0.001},
          {"SYNTH_EG_DECAY", 0.45},
          {"SYNTH_EG_SUSTAIN", 0.0},
          {"SYNTH_EG_RELEASE", 0.2},
          {"SYNTH_VOLUME", 9.2},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_OUTPUT", 0},
          {"ARP_ON", 1},
          {"ARP_RATE_SYNC", 3}, // 1/16, the factory table's default, written out
          {"ARP_OCTAVE", 2},
          {"ARP_GATE", 60.0},
          {"DELAY_TIME", 300.0},
          {"DELAY_FEEDBACK", 5.8},
          {"DELAY_MIX", 3.6},
          {"REVERB_SIZE", 8.2},
          {"REVERB_MIX", 3.0}},
         {{"SYNTH_VCF_MODE", 1}, {"ARP_RATCHET", 7.0}}},
    };

    const auto block = astralBlock();
    // Ends the test if the block has another length, because the fixed indexes below could
    // otherwise read past the end of the vector.
    ASSERT_EQ(block.size(), 35u);
    for (const auto& c : cases)
    {
        const auto& actual = block[c.index];
        EXPECT_EQ(actual.name, c.name);
        EXPECT_EQ(actual.category, "Astral");
        // Starlight Pluck turns LFO 1 on in its own record, so it gets the empty list in place of
        // filterLfo and keeps wave 1, speed 4.5 and depth 0.6.
        const bool ownLfo = c.index == 1;
        const FieldValues keptLfo;
        expectSameFields(actual, withFields(PresetData(), {&c.built, &grainHighPassAndVibrato,
                                                           ownLfo ? &keptLfo : &filterLfo, &c.changed}));
    }
}

// The keyword steps and the two conditional steps, preset by preset, as the block's table of
// presets lists them.
TEST(AstralPresets, EachPresetTakesExactlyTheRulesItsNameAndFieldsCallFor)
{
    // The sets hold preset numbers counted from 1, not indexes. One preset can stand in several:
    // AST 04 is in filterFm, notch and sectionsOn. Renaming a preset can change its membership,
    // since the keyword rules read the name.
    const std::set<int> crossMod {1, 2, 6, 9, 21};
    const std::set<int> filterFm {1, 3, 4, 5, 10, 15, 20};
    const std::set<int> notch {4, 5, 14, 28};
    // These four bring an LFO 1 of their own, so the loop skips its wave, target, speed and depth
    // for them; the checks after the loop pin one value of each.
    const std::set<int> ownLfo {2, 20, 23, 28};
    const std::set<int> ratchet {11, 18};
    const std::set<int> sectionsOn {4, 7, 8, 12, 16, 20, 22, 25, 26, 30, 34, 35};

    const auto block = astralBlock();
    ASSERT_EQ(block.size(), 35u);
    for (int number = 1; number <= 35; ++number)
    {
        const auto& p = block[size_t(number - 1)];
        const auto& s = p.synth;
        SCOPED_TRACE(p.name.toStdString());
        // Ties the number in the name to the position, so a preset inserted or moved fails here
        // and does not just shift the meaning of the sets above.
        EXPECT_TRUE(p.name.startsWith(juce::String::formatted("AST %02d: ", number)));
        EXPECT_EQ(p.category, "Astral");
        const auto tags = juce::StringArray::fromTokens(p.tags, ";", "");
        EXPECT_EQ(tags[0], "Astral");
        EXPECT_TRUE(tags.size() == 6 || tags.size() == 7) << p.tags;

        EXPECT_EQ(s.crossMod, crossMod.count(number) ? 2.6f : 0.0f);
        EXPECT_EQ(s.filterFm, filterFm.count(number) ? 2.2f : 0.0f);
        // The notch comes first because it overrides whatever mode the record has. AST 17 is the
        // one preset that ends with mode 2, and the rest end at 12 dB, mode 1.
        EXPECT_EQ(s.vcfMode, notch.count(number) ? 4 : number == 17 ? 2 : 1);
        EXPECT_EQ(p.arp.ratchet, ratchet.count(number) ? 7.0f : 0.0f);
        // The ratchet needs a running arpeggiator, so one set answers for both: the two presets
        // with the arpeggiator on are the two that get 7.0.
        EXPECT_EQ(p.arp.on, ratchet.count(number) == 1);

        EXPECT_TRUE(s.lfo1.on);
        if (!ownLfo.count(number))
        {
            EXPECT_EQ(s.lfo1.wave, 1);
            EXPECT_EQ(s.lfo1.target, 1);
            EXPECT_EQ(s.lfo1.speed, 0.22f);
            EXPECT_EQ(s.lfo1.depth, 1.8f);
        }
        EXPECT_EQ(s.vco1LfoRoute, 1);
        EXPECT_TRUE(s.lfo2.on);
        EXPECT_EQ(s.lfo2.target, 0);
        // An LFO 2 from the record itself would keep its own delay, 0.0 unless given, so 0.4
        // throughout points to the step's vibrato.
        EXPECT_EQ(s.lfo2.delay, 0.4f);
        EXPECT_EQ(s.vco2LfoRoute, 2);
        EXPECT_FALSE(s.vco3On);

        EXPECT_EQ(s.hpfCutoff, 190.0f);
        EXPECT_GE(p.reverbMix, 1.2f);
        EXPECT_GT(s.analogDrift, 1.5f);
        EXPECT_TRUE(s.output);
        EXPECT_EQ(p.brass.output, sectionsOn.count(number) == 1);
        EXPECT_EQ(p.strings.output, sectionsOn.count(number) == 1);
        expectSlot(p, 0, 7, grainCloud);
        for (int slot = 1; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(p, slot);
    }
    // Only the notch whose resonance is too low to sing is raised.
    EXPECT_EQ(block[3].synth.vcfReso, 3.8f);
    // These three notches are already at or above the limit of 2.5 and keep their resonance, while
    // AST 04 came in with 2.2.
    EXPECT_EQ(block[4].synth.vcfReso, 5.2f);
    EXPECT_EQ(block[13].synth.vcfReso, 3.0f);
    EXPECT_EQ(block[27].synth.vcfReso, 4.2f);
    // The pitch siren and the pluck keep a pitch LFO 1; the two filter LFOs of their own keep
    // their own speeds.
    EXPECT_EQ(block[1].synth.lfo1.target, 0);
    EXPECT_EQ(block[22].synth.lfo1.target, 0);
    EXPECT_EQ(block[19].synth.lfo1.speed, 0.3f);
    EXPECT_EQ(block[27].synth.lfo1.speed, 0.8f);
}

// A row checks only the fields it lists. Limits are tried from both sides: resonance 2.4 becomes
// 3.8 but 2.5 stays, and a high-pass of 16.0 becomes 190 but 16.5 stays. The name "AST 99: Plain"
// holds no keyword, which keeps the name rules out of rows about field values.
TEST(AstralFinishingStep, ThresholdsKeywordsAndTheRecordsOwnValues)
{
    struct Case
    {
        const char* what;
        const char* name;
        FieldValues built;
        FieldValues expected;
    };
    // Some rules move several fields together. A reverb mix of 0 replaces size, damp and mix at
    // once, so a damp of 7.0 becomes 3.2, while a mix of 0.5 protects all three. The vibrato sets
    // the routes of oscillators 2 and 3 to 2; where the record has its own LFO 2, a route of 0
    // only rises to 1. With oscillator 2 off there is no vibrato, and its route may stay at 0.
    const Case cases[] = {
        {"a cross modulation of its own stays",
         "AST 99: Pulsar",
         {{"SYNTH_CROSS_MOD", 0.5}},
         {{"SYNTH_CROSS_MOD", 0.5}}},
        {"0.001 counts as unset", "AST 99: Pulsar", {{"SYNTH_CROSS_MOD", 0.001}}, {{"SYNTH_CROSS_MOD", 2.6}}},
        {"a filter FM of its own stays", "AST 99: Horizon", {{"SYNTH_FILTER_FM", 1.0}}, {{"SYNTH_FILTER_FM", 1.0}}},
        {"keywords are case-sensitive",
         "AST 99: solar wind over a dark nebula",
         {},
         {{"SYNTH_FILTER_FM", 0.0}, {"SYNTH_VCF_MODE", 1}, {"SYNTH_CROSS_MOD", 0.0}}},
        {"keywords match inside words",
         "AST 99: Quasars of Windmills",
         {},
         {{"SYNTH_CROSS_MOD", 2.6}, {"SYNTH_FILTER_FM", 2.2}}},
        {"a notch keeps a resonance of exactly 2.5",
         "AST 99: Solar Wind",
         {{"SYNTH_VCF_RESO", 2.5}},
         {{"SYNTH_VCF_MODE", 4}, {"SYNTH_VCF_RESO", 2.5}}},
        {"a notch raises 2.4", "AST 99: Space Echoes", {{"SYNTH_VCF_RESO", 2.4}}, {{"SYNTH_VCF_RESO", 3.8}}},
        {"a notch replaces band-pass", "AST 99: Emerald Aurora", {{"SYNTH_VCF_MODE", 2}}, {{"SYNTH_VCF_MODE", 4}}},
        {"only 24 dB becomes 12 dB", "AST 99: Plain", {{"SYNTH_VCF_MODE", 3}}, {{"SYNTH_VCF_MODE", 3}}},
        {"a high-pass of exactly 16 is raised", "AST 99: Plain", {{"s_hpf", 16.0}}, {{"s_hpf", 190.0}}},
        {"a higher high-pass stays", "AST 99: Plain", {{"s_hpf", 16.5}}, {{"s_hpf", 16.5}}},
        {"no reverb gets the category's",
         "AST 99: Plain",
         {{"REVERB_MIX", 0.0}, {"REVERB_DAMP", 7.0}},
         {{"REVERB_SIZE", 6.8}, {"REVERB_DAMP", 3.2}, {"REVERB_MIX", 2.4}}},
        {"a reverb of its own stays",
         "AST 99: Plain",
         {{"REVERB_MIX", 0.5}, {"REVERB_DAMP", 7.0}},
         {{"REVERB_SIZE", 7.0}, {"REVERB_DAMP", 7.0}, {"REVERB_MIX", 0.5}}},
        {"a ratchet only with the arpeggiator on", "AST 99: Plain", {}, {{"ARP_RATCHET", 0.0}}},
        {"a ratchet of its own stays", "AST 99: Plain", {{"ARP_ON", 1}, {"ARP_RATCHET", 3.0}}, {{"ARP_RATCHET", 3.0}}},
        {"a silent synthesizer gets no LFO, yet a sounding route",
         "AST 99: Plain",
         {{"SYNTH_OUTPUT", 0}, {"SYNTH_VCO1_LFO_ROUTE", 0}, {"SYNTH_VCO2_LFO_ROUTE", 0}},
         {{"LFO_ON", 0}, {"LFO2_ON", 0}, {"SYNTH_VCO1_LFO_ROUTE", 1}, {"SYNTH_VCO2_LFO_ROUTE", 1}}},
        {"an LFO 1 of its own still gets the vibrato",
         "AST 99: Plain",
         {{"LFO_ON", 1}, {"LFO_TARGET", 2}, {"LFO_SPEED", 3.0}, {"SYNTH_VCO1_LFO_ROUTE", 2}},
         {{"LFO_TARGET", 2},
          {"LFO_SPEED", 3.0},
          {"SYNTH_VCO1_LFO_ROUTE", 2},
          {"LFO2_ON", 1},
          {"SYNTH_VCO2_LFO_ROUTE", 2}}},
        {"no vibrato without the second oscillator",
         "AST 99: Plain",
         {{"SYNTH_VCO2_ON", 0}, {"SYNTH_VCO2_LFO_ROUTE", 0}},
         {{"LFO_ON", 1}, {"LFO2_ON", 0}, {"SYNTH_VCO2_LFO_ROUTE", 0}}},
        {"a third oscillator follows the vibrato",
         "AST 99: Plain",
         {{"SYNTH_VCO3_ON", 1}},
         {{"SYNTH_VCO3_LFO_ROUTE", 2}}},
        {"an LFO 2 of its own stays, its third route raised from off",
         "AST 99: Plain",
         {{"LFO2_ON", 1}, {"LFO2_SPEED", 2.0}, {"SYNTH_VCO3_ON", 1}, {"SYNTH_VCO3_LFO_ROUTE", 0}},
         {{"LFO2_SPEED", 2.0}, {"LFO2_DELAY", 0.0}, {"SYNTH_VCO2_LFO_ROUTE", 1}, {"SYNTH_VCO3_LFO_ROUTE", 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto result = finishedAstral(named(c.name, c.built));
        EXPECT_EQ(result.category, "Astral");
        // Both sides are narrowed to float because the table holds doubles: 2.6 as a double is not
        // equal to 2.6f.
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(float(field(result, name)), float(value)) << name;
    }
}

TEST(AstralFinishingStep, GrainSlotReplacesSlotZeroWholeAndLeavesTheOthers)
{
    auto in = named("AST 99: Plain");
    // Slot 0 starts with another type, switched off, parallel and with zero parameters, so a step
    // that merged its values into the old slot would not give the expected one.
    in.fxSlots[0] = {3, false, true, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    in.fxSlots[2] = {11, true, true, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}};
    const auto p = finishedAstral(in);
    expectSlot(p, 0, 7, grainCloud);
    EXPECT_EQ(p.fxSlots[2].type, 11);
    EXPECT_TRUE(p.fxSlots[2].on);
    EXPECT_TRUE(p.fxSlots[2].parallel);
    EXPECT_EQ(p.fxSlots[2].params[4], 5.0f);
}

// The two default records in front must come through unchanged. "Keys" is the category a default
// PresetData has, so finding it at index 1 shows that the step writes "Astral" to the record it
// adds and not to its neighbour.
TEST(AstralFinishingStep, AppendsExactlyOnceAtTheEndWhateverTheName)
{
    std::vector<PresetData> list(2);
    list[0].name = "first";
    list[1].name = "second";
    VynDSP::finishAstralPreset(list, named("AST 99: No Keyword"));
    VynDSP::finishAstralPreset(list, named("AST 98: Supernova Flare"));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "first");
    EXPECT_EQ(list[1].category, "Keys");
    EXPECT_EQ(list[2].name, "AST 99: No Keyword");
    EXPECT_EQ(list[3].name, "AST 98: Supernova Flare");
}

// Each program as a player meets it, after the list build's later passes (catalogue, trims): a
// held chord is audible and stays below full scale.
TEST(AstralPresets, EveryProgramSoundsBelowFullScale)
{
    // The bounds are inclusive program numbers, 326 to 360 for the 35 presets, and must move if
    // presets are added or removed ahead of this block. The chord is released after 1.5 of the 2.0
    // seconds, so the render also covers the start of the release.
    orvelin::test::expectProgramsAudibleAndUnclipped(
        326, 360, {.notes = {55, 60, 64}, .holdSeconds = 1.5, .seconds = 2.0, .floorDb = -50.0f});
}
