/*
 * Checks the forty classic factory presets and the rules of the step that finishes them. The block
 * is built from three templates held by a PresetManager, so a helper creates one in a temporary
 * home and keeps copies of the templates for comparison. Block tests compare whole records or
 * sweep all forty by number range, and step tests vary one name, category or field at a time. In
 * these rules the category picks the rack effect and high-pass, while words in the name refine the
 * result. A closing test renders every preset.
 */
#include "presets/PresetManager.h"
#include "presets/factory/ClassicPresets.h"
#include "presets/factory/FactoryBlocks.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using orvelin::test::expectSameFields;
using orvelin::test::expectSlot;
using orvelin::test::expectSlotUntouched;
using orvelin::test::factoryField;
using orvelin::test::FieldValues;
using orvelin::test::named;
using orvelin::test::withFields;
using VynDSP::PresetData;

namespace
{
// These four lists give P1 to P5 for the rack effects the step can put in slot 0. They serve
// expectSlot directly and rackSlot as named fields, so a changed knob needs editing here alone.
const std::vector<float> cassetteKnobs {2.5f, 1.8f, 1.8f, 5.0f, 4.2f};
const std::vector<float> springKnobs {4.5f, 5.0f, 6.0f, 3.5f, 3.8f};
const std::vector<float> dimensionKnobs {1.0f, 3.5f, 6.0f, 8.0f, 5.0f};
const std::vector<float> tapeKnobs {3.5f, 2.0f, 5.5f, 1.0f, 4.5f};

// Holds the templates by value, so they remain usable after the manager they came from is gone.
struct ClassicBlock
{
    PresetData templates[3];
    std::vector<PresetData> list;
};

// The block as it leaves its finishing step, with the templates it started from.
ClassicBlock classicBlock()
{
    // Has to come before the manager: the manager is then constructed inside the temporary home
    // and destroyed before that home is.
    orvelin::test::ScopedTemporaryHome home;
    VynDSP::PresetManager manager;
    ClassicBlock block;
    for (int i = 0; i < 3; ++i)
        block.templates[i] = manager.templatePresets[i];
    VynDSP::appendClassicPresets(block.list, manager.templatePresets);
    return block;
}

// Runs the step on a single record. The category travels as a separate argument because the step
// both stores it in the record and chooses its rules by it.
PresetData finishedClassic(PresetData preset, const char* category)
{
    return orvelin::test::finishedBy(VynDSP::finishClassicPreset, std::move(preset), juce::String(category));
}

// Spells out a filled first slot as named fields, ready to be layered onto an expected record. The
// knobs are indexed without a check, so the list must hold at least five values.
FieldValues rackSlot(int type, const std::vector<float>& knobs)
{
    return {{"FX_RACK_ON", 1},          {"FX_SLOT_0_TYPE", type},   {"FX_SLOT_0_ON", 1},
            {"FX_SLOT_0_P1", knobs[0]}, {"FX_SLOT_0_P2", knobs[1]}, {"FX_SLOT_0_P3", knobs[2]},
            {"FX_SLOT_0_P4", knobs[3]}, {"FX_SLOT_0_P5", knobs[4]}};
}

// The room given to a preset whose own mix is at or below 0.001. Damping is not listed because the
// step leaves it as it was.
const FieldValues defaultRoom {{"REVERB_SIZE", 6.0}, {"REVERB_MIX", 2.0}};
} // namespace

TEST(ClassicPresets, FullyGivenPresetsComeOutOfTheStepFieldByField)
{
    const auto dimension = rackSlot(5, dimensionKnobs);
    const auto tape = rackSlot(0, tapeKnobs);
    // These lists hold what the step adds beyond rack and room. Solina's age rises to 2 and its
    // category lifts the high-pass to 180; Detroit gets filter mode 5 and the bass high-pass of
    // 18; the disco sequence gets a ratchet because its arpeggiator is on and sets none.
    const FieldValues solinaStep {{"CIRCUIT_AGE", 2}, {"s_hpf", 180}};
    const FieldValues detroitStep {{"s_hpf", 18}, {"SYNTH_VCF_MODE", 5}};
    const FieldValues discoStep {{"ARP_RATCHET", 4.8}};
    const FieldValues none;
    struct Case
    {
        size_t index;
        const char* name;
        const char* category;
        FieldValues built;
        // Points at lists declared above, which must outlive the cases. The number of layers
        // differs from case to case, hence a vector.
        std::vector<const FieldValues*> added;
    };
    // The index is the preset number less one. Solina sets its own reverb mix of 2.2 and so gets
    // no default room, while the other two give no mix and receive it. Detroit's age of 0 has to
    // survive the step.
    const Case cases[] = {
        {10,
         "ARC 11: Solina Ensemble",
         "Strings",
         {{"SYNTH_OUTPUT", 0},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_ATTACK", 1.2},
          {"STRINGS_RELEASE", 2.5},
          {"STRINGS_VOLUME", 8.8},
          {"REVERB_MIX", 2.2}},
         {&solinaStep, &dimension}},
        {27,
         "ARC 28: Detroit Techno",
         "Bass",
         {{"SYNTH_VCO1_SCALE", 0},
          {"SYNTH_VCO1_WAVE", 1},
          {"CIRCUIT_AGE", 0},
          {"SYNTH_VCF_CUTOFF", 2.8},
          {"SYNTH_VCF_RESO", 5.2},
          {"SYNTH_VCF_EG_INT", 3.8},
          {"SYNTH_EG_ATTACK", 0.001},
          {"SYNTH_EG_DECAY", 0.24},
          {"SYNTH_EG_SUSTAIN", 0.0},
          {"SYNTH_EG_RELEASE", 0.08},
          {"SYNTH_VOLUME", 9.4},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_OUTPUT", 0}},
         {&tape, &detroitStep, &defaultRoom}},
        {35,
         "ARC 36: Disco Chase Seq",
         "Arp",
         {{"SYNTH_VCO1_SCALE", 0},
          {"SYNTH_VCO1_WAVE", 1},
          {"SYNTH_VCO1_PW", 0.45},
          {"SYNTH_VCF_CUTOFF", 2.8},
          {"SYNTH_VCF_RESO", 4.2},
          {"SYNTH_VCF_EG_INT", 4.0},
          {"SYNTH_EG_ATTACK", 0.001},
          {"SYNTH_EG_DECAY", 0.2},
          {"SYNTH_EG_SUSTAIN", 0.0},
          {"SYNTH_EG_RELEASE", 0.08},
          {"SYNTH_VOLUME", 9.3},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_OUTPUT", 0},
          {"ARP_ON", 1},
          {"ARP_MODE", 2},
          {"ARP_GATE", 50},
          {"DELAY_TIME", 240},
          {"DELAY_MIX", 2.2}},
         {&discoStep, &defaultRoom}},
    };

    const auto block = classicBlock();
    ASSERT_EQ(block.list.size(), 40u);
    for (const auto& c : cases)
    {
        const auto& actual = block.list[c.index];
        EXPECT_EQ(actual.name, c.name);
        EXPECT_EQ(actual.category, c.category);
        EXPECT_EQ(actual.tags, "Vintage");
        // The layers go on one at a time because a braced list has a length fixed in the source,
        // while added varies.
        auto expected = withFields(PresetData(), {&c.built});
        for (const auto* more : c.added)
            expected = withFields(expected, {more});
        expectSameFields(actual, expected);
    }
}

// Starts each expected record from the template instead of PresetData(), so a template field lost
// or altered by the builder or the step breaks the comparison.
TEST(ClassicPresets, TemplateCopiesKeepEveryTemplateFieldTheirBuildersDoNotSet)
{
    const FieldValues rhodes {{"CIRCUIT_AGE", 2},
                              {"SYNTH_VCF_CUTOFF", 3.8},
                              {"SYNTH_VCF_RESO", 1.5},
                              {"SYNTH_VEL_TO_FILTER", 4.8},
                              {"SYNTH_EG_ATTACK", 0.002},
                              {"SYNTH_EG_DECAY", 0.8},
                              {"SYNTH_EG_SUSTAIN", 0.35},
                              {"SYNTH_EG_RELEASE", 0.25},
                              {"LFO_ON", 1},
                              {"LFO_WAVE", 0},
                              {"LFO_TARGET", 2},
                              {"LFO_SPEED", 4.6},
                              {"LFO_DEPTH", 2.2},
                              {"LFO2_ON", 1},
                              {"LFO2_WAVE", 0},
                              {"LFO2_TARGET", 0},
                              {"LFO2_SPEED", 0.65},
                              {"LFO2_DEPTH", 0.35},
                              {"SYNTH_VCO1_LFO_ROUTE", 1},
                              {"SYNTH_VCO2_LFO_ROUTE", 2},
                              {"REVERB_SIZE", 5.5},
                              {"REVERB_MIX", 2.4}};
    const FieldValues grand {{"CIRCUIT_AGE", 1},           {"SYNTH_VCF_CUTOFF", 4.5},  {"SYNTH_VCF_RESO", 2.2},
                             {"SYNTH_VEL_TO_FILTER", 5.2}, {"SYNTH_EG_ATTACK", 0.001}, {"SYNTH_EG_DECAY", 0.9},
                             {"SYNTH_EG_SUSTAIN", 0.25},   {"SYNTH_EG_RELEASE", 0.2},  {"DELAY_TIME", 260},
                             {"DELAY_FEEDBACK", 2.5},      {"DELAY_MIX", 1.4}};
    const FieldValues clav {{"CIRCUIT_AGE", 1},        {"SYNTH_VCF_CUTOFF", 2.2},  {"SYNTH_VCF_RESO", 4.5},
                            {"SYNTH_VCF_EG_INT", 4.8}, {"SYNTH_EG_ATTACK", 0.001}, {"SYNTH_EG_DECAY", 0.35},
                            {"SYNTH_EG_SUSTAIN", 0.0}, {"SYNTH_EG_RELEASE", 0.06}};
    const auto cassette = rackSlot(32, cassetteKnobs);
    const auto spring = rackSlot(11, springKnobs);
    const FieldValues none;

    const auto block = classicBlock();
    ASSERT_EQ(block.list.size(), 40u);
    struct Case
    {
        // Preset number and template index do not run in parallel: presets 1, 2 and 3 come from
        // templates 1, 0 and 2.
        int number;
        int templateIndex;
        const FieldValues* built;
        const FieldValues* rack;
        const FieldValues* room;
        // Not part of the built fields, so it comes from the template. The grand's 45 is below the
        // 80 that keyboards are raised to, yet it stays, because raising applies only to values of
        // 16 or less.
        float highPass;
    };
    const Case cases[] = {{1, 1, &rhodes, &cassette, &none, 90.0f},
                          {2, 0, &grand, &cassette, &defaultRoom, 45.0f},
                          {3, 2, &clav, &spring, &none, 110.0f}};
    for (const auto& c : cases)
    {
        const auto& actual = block.list[size_t(c.number - 1)];
        SCOPED_TRACE(actual.name.toStdString());
        EXPECT_EQ(actual.category, "Keys");
        EXPECT_EQ(actual.tags, "Vintage");
        expectSameFields(actual, withFields(block.templates[c.templateIndex], {c.built, c.rack, c.room}));
        // The comparison above is relative to the templates, so it would follow a change in them;
        // these checks pin the actual figures.
        EXPECT_EQ(actual.synth.hpfCutoff, c.highPass);
        EXPECT_FALSE(actual.brass.output);
        EXPECT_FALSE(actual.strings.output);
    }
    // The grand ends with the default room over the template's damping.
    EXPECT_EQ(block.list[1].reverbDamp, 5.0f);
    // The template's mix of 1.2 is above the dry threshold, so this preset keeps its own room.
    EXPECT_EQ(block.list[2].reverbMix, 1.2f);
}

TEST(ClassicPresets, CategoryDecidesRackAndHighPassAcrossTheBlock)
{
    const auto block = classicBlock();
    ASSERT_EQ(block.list.size(), 40u);
    // Presets that leave their builder with a mix at or below 0.001 and therefore end with the
    // default room. The whole bass range, 21 to 30, is among them.
    const std::set<int> dry {2, 4, 5, 7, 8, 12, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 36, 37, 38, 40};
    for (int number = 1; number <= 40; ++number)
    {
        const auto& p = block.list[size_t(number - 1)];
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_TRUE(p.name.startsWith(juce::String::formatted("ARC %02d: ", number)));
        EXPECT_EQ(p.tags, "Vintage");
        if (number > 3) // the template copies keep their templates' tuning
        {
            EXPECT_EQ(p.synth.temperament, 0);
        }
        // The step fills slot 0 at most, so the remaining slots must be untouched in every preset,
        // whatever its category.
        for (int slot = 1; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(p, slot);

        if (number <= 10)
        {
            EXPECT_EQ(p.category, "Keys");
            // Preset 3 is the only keyboard here with the spring effect; the others share the
            // cassette. Its high-pass is not checked below, because the first three presets carry
            // values from their templates.
            expectSlot(p, 0, number == 3 ? 11 : 32, number == 3 ? springKnobs : cassetteKnobs);
            if (number >= 4)
            {
                EXPECT_EQ(p.synth.hpfCutoff, 80.0f);
            }
        }
        else if (number <= 20)
        {
            EXPECT_TRUE(p.category == "Pad" || p.category == "Strings");
            expectSlot(p, 0, 5, dimensionKnobs);
            EXPECT_EQ(p.synth.hpfCutoff, 180.0f);
        }
        else if (number <= 30)
        {
            EXPECT_EQ(p.category, "Bass");
            expectSlot(p, 0, 0, tapeKnobs);
            EXPECT_EQ(p.synth.hpfCutoff, 18.0f);
        }
        else
        {
            EXPECT_EQ(p.category, number <= 35 ? "Brass" : "Arp");
            // Brass and Arp have no rack or high-pass rule, so slot 0 stays empty and the
            // high-pass keeps the 15 it was built with.
            EXPECT_FALSE(p.fxRackOn);
            expectSlotUntouched(p, 0);
            EXPECT_EQ(p.synth.hpfCutoff, 15.0f);
        }
        // The ratchet goes only to presets with a running arpeggiator, which here means 36 to 40.
        EXPECT_EQ(p.arp.ratchet, number >= 36 ? 4.8f : 0.0f);
        if (dry.count(number) > 0)
        {
            EXPECT_EQ(p.reverbSize, 6.0f);
            EXPECT_EQ(p.reverbMix, 2.0f);
        }
        else
        {
            // Presets outside the dry set keep a mix of their own, and each of those is clearly
            // wet, well away from the 0.001 threshold.
            EXPECT_GT(p.reverbMix, 1.0f);
        }
    }
    EXPECT_EQ(block.list[10].synth.circuitAge, 2); // Solina, raised from 1
    EXPECT_EQ(block.list[20].synth.circuitAge, 0); // Minitaur keeps its own
    EXPECT_EQ(block.list[26].synth.circuitAge, 3); // Motown keeps its own
    EXPECT_EQ(block.list[11].synth.vcfMode, 1);    // OB-8 built with 12 dB
    EXPECT_EQ(block.list[18].synth.vcfMode, 1);    // Jupiter moved from 24 dB
    EXPECT_EQ(block.list[27].synth.vcfMode, 5);    // Detroit
    EXPECT_EQ(block.list[5].synth.vco2Scale, 3) << "stored as built; applying the preset maps it";
    EXPECT_EQ(block.list[6].synth.vco2Scale, 3);
}

TEST(ClassicFinishingStep, CategoryTextIsComparedWhole)
{
    // The name holds both a filter word and the spring word, so a category matched loosely would
    // show up as a changed mode or a filled slot. The list tries wrong case, a trailing space, a
    // plural, a shortened word and an empty text.
    for (const char* other : {"Brass", "Arp", "strings", "Strings ", "Pads", "Key", ""})
    {
        SCOPED_TRACE(other);
        const auto result = finishedClassic(named("ARC 99: OB-8 Clav"), other);
        EXPECT_EQ(result.category, other);
        EXPECT_FALSE(result.fxRackOn);
        expectSlotUntouched(result, 0);
        EXPECT_EQ(result.synth.hpfCutoff, 15.0f);
        EXPECT_EQ(result.synth.vcfMode, 0);
    }
    const auto pad = finishedClassic(named("ARC 99: Jupiter"), "Pad");
    expectSlot(pad, 0, 5, dimensionKnobs);
    EXPECT_EQ(pad.synth.vcfMode, 1);
    // Mode 0 is the 24 dB filter that the pad rule turns into mode 1. Starting from mode 2 shows
    // that another choice is respected.
    const auto strings = finishedClassic(named("ARC 99: OB-8", {{"SYNTH_VCF_MODE", 2}}), "Strings");
    expectSlot(strings, 0, 5, dimensionKnobs);
    EXPECT_EQ(strings.synth.vcfMode, 2) << "only a 24 dB filter is changed";
    // The name alone never selects a branch.
    EXPECT_EQ(finishedClassic(named("ARC 99: OB-8"), "Keys").synth.vcfMode, 0);
    // The word Bass in a name does not bring the bass tape. The category Keys selects the keyboard
    // rules, and within them Clav selects the spring.
    expectSlot(finishedClassic(named("ARC 99: Bass Clav"), "Keys"), 0, 11, springKnobs);
}

TEST(ClassicFinishingStep, HighPassIsRaisedForKeysAndPadsButSetForBass)
{
    struct Case
    {
        const char* category;
        double before;
        float after;
    };
    // A NaN compares false with every number, so a test for values of 16 or less does not catch it
    // and it passes through unchanged.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Keyboards, pads and strings are raised only from 16 or below: Strings at 90 stays at 90 and
    // does not climb to 180. Bass is assigned without looking at the old value, so 200 drops to
    // 18. Brass keeps even 0.
    const Case cases[] = {
        {"Keys", 16.0, 80.0f},    {"Keys", 16.5, 16.5f},  {"Keys", -5.0, 80.0f}, {"Pad", 16.0, 180.0f},
        {"Strings", 90.0, 90.0f}, {"Bass", 200.0, 18.0f}, {"Bass", 0.0, 18.0f},  {"Brass", 0.0, 0.0f},
    };
    for (const auto& c : cases)
    {
        const auto result = finishedClassic(named("ARC 99: Plain", {{"s_hpf", c.before}}), c.category);
        EXPECT_EQ(result.synth.hpfCutoff, c.after) << c.category << " " << c.before;
    }
    EXPECT_TRUE(std::isnan(finishedClassic(named("ARC 99: Plain", {{"s_hpf", nan}}), "Keys").synth.hpfCutoff));
}

TEST(ClassicFinishingStep, AgeRatchetFilterAndRoomRulesTouchOnlyWhatTheyName)
{
    // The age rule replaces only the record's usual 1. An explicit 3 or 0 is kept, so the rule is
    // not a plain minimum, and the lower-case spelling does not match.
    EXPECT_EQ(finishedClassic(named("ARC 99: Motown"), "Bass").synth.circuitAge, 2);
    EXPECT_EQ(finishedClassic(named("ARC 99: Motown", {{"CIRCUIT_AGE", 3}}), "Bass").synth.circuitAge, 3);
    EXPECT_EQ(finishedClassic(named("ARC 99: Rhodes", {{"CIRCUIT_AGE", 0}}), "Keys").synth.circuitAge, 0);
    EXPECT_EQ(finishedClassic(named("ARC 99: rhodes"), "Keys").synth.circuitAge, 1);
    EXPECT_EQ(finishedClassic(named("ARC 99: Plain"), "Keys").synth.circuitAge, 1);

    // At 0.001 the drift counts as unset and becomes 1.5; 0.3 is below that figure but was chosen,
    // so it stays.
    EXPECT_EQ(finishedClassic(named("ARC 99: Plain", {{"SYNTH_ANALOG_DRIFT", 0.001}}), "Arp").synth.analogDrift, 1.5f);
    EXPECT_EQ(finishedClassic(named("ARC 99: Plain", {{"SYNTH_ANALOG_DRIFT", 0.3}}), "Arp").synth.analogDrift, 0.3f);

    // Needs both conditions: the arpeggiator on and no ratchet of its own. With the arpeggiator
    // off the value stays at 0.
    EXPECT_EQ(finishedClassic(named("ARC 99: Plain", {{"ARP_ON", 1}}), "Arp").arp.ratchet, 4.8f);
    EXPECT_EQ(finishedClassic(named("ARC 99: Plain", {{"ARP_ON", 1}, {"ARP_RATCHET", 1.0}}), "Arp").arp.ratchet, 1.0f);
    EXPECT_EQ(finishedClassic(named("ARC 99: Plain"), "Arp").arp.ratchet, 0.0f);

    // Unlike the pad rule, this one ignores both the category and the previous mode, so mode 2 in
    // an Arp preset still becomes 5.
    EXPECT_EQ(finishedClassic(named("ARC 99: Detroit", {{"SYNTH_VCF_MODE", 2}}), "Arp").synth.vcfMode, 5);
    EXPECT_EQ(finishedClassic(named("ARC 99: detroit"), "Bass").synth.vcfMode, 0);

    const auto dry = finishedClassic(named("ARC 99: Plain", {{"REVERB_MIX", 0.001}, {"REVERB_DAMP", 9.0}}), "Brass");
    EXPECT_EQ(dry.reverbSize, 6.0f);
    EXPECT_EQ(dry.reverbMix, 2.0f);
    EXPECT_EQ(dry.reverbDamp, 9.0f) << "the damping stays as built";
    const auto wet = finishedClassic(named("ARC 99: Plain", {{"REVERB_MIX", 0.002}, {"REVERB_SIZE", 3.0}}), "Brass");
    EXPECT_EQ(wet.reverbSize, 3.0f);
    EXPECT_EQ(wet.reverbMix, 0.002f);

    // The step never switches sections, LFOs or tuning.
    const auto plain = finishedClassic(named("ARC 99: Plain", {{"SYNTH_OUTPUT", 0}}), "Strings");
    EXPECT_FALSE(plain.synth.output);
    EXPECT_TRUE(plain.brass.output);
    EXPECT_TRUE(plain.strings.output);
    EXPECT_FALSE(plain.synth.lfo1.on);
    EXPECT_FALSE(plain.synth.lfo2.on);
    EXPECT_EQ(plain.synth.temperament, 0);
}

TEST(ClassicFinishingStep, AppendsExactlyOnceAtTheEnd)
{
    std::vector<PresetData> list(1);
    list[0].name = "first";
    // The Bass category brings a tape rack, so the check that the first entry's rack is off shows
    // that the effect went to the appended record alone.
    VynDSP::finishClassicPreset(list, named("ARC 99: Plain"), "Bass");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "first");
    EXPECT_FALSE(list[0].fxRackOn);
    EXPECT_EQ(list[1].name, "ARC 99: Plain");
    EXPECT_EQ(list[1].category, "Bass");
}

TEST(ClassicPresets, EveryPresetSoundsWithoutClipping)
{
    // The temporary block lives until the whole call has finished, so its list can be passed on
    // directly.
    orvelin::test::expectEachAudibleAndUnclipped(classicBlock().list);
}
