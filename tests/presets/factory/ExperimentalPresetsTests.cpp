/*
 * Checks the thirty "Experimental" factory presets and the finishing step that gives each of them
 * its common sound. Some tests build the whole block and compare it with expected field lists and
 * sets of preset numbers; others hand the step a single preset with a chosen name and starting
 * fields, because its result depends on keywords in the name and on values already present. The
 * expected values are gathered in constants that are layered over a default record. The last test
 * renders the block through the audio processor and judges its level.
 */
#include "presets/factory/ExperimentalPresets.h"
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
// Expected knobs of effect slot 0. The same five numbers stand in `shared` as FX_SLOT_0_P1 to P5,
// so a change to the rack has to be made in both places.
const std::vector<float> grainKnobs {7.5f, 6.2f, 5.0f, 8.5f, 4.2f};
const std::vector<float> crushKnobs {4.5f, 5.0f, 6.0f, 5.0f, 3.5f};

std::vector<PresetData> experimentalBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendExperimentalPresets);
}

// Runs one preset through the finishing step alone, so that a test can pick the name and the
// starting values the step reacts to.
PresetData finishedExperimental(PresetData preset)
{
    return orvelin::test::finishedBy(VynDSP::finishExperimentalPreset, std::move(preset));
}

// What every preset of the block gets, whatever its name.
const FieldValues shared {
    {"TEMPERAMENT", 1},    {"FX_RACK_ON", 1},          {"FX_SLOT_0_TYPE", 7}, {"FX_SLOT_0_ON", 1},
    {"FX_SLOT_0_P1", 7.5}, {"FX_SLOT_0_P2", 6.2},      {"FX_SLOT_0_P3", 5.0}, {"FX_SLOT_0_P4", 8.5},
    {"FX_SLOT_0_P5", 4.2}, {"FX_SLOT_1_TYPE", 13},     {"FX_SLOT_1_ON", 1},   {"FX_SLOT_1_P1", 4.5},
    {"FX_SLOT_1_P2", 5.0}, {"FX_SLOT_1_P3", 6.0},      {"FX_SLOT_1_P4", 5.0}, {"FX_SLOT_1_P5", 3.5},
    {"LFO2_ON", 1},        {"LFO2_WAVE", 3},           {"LFO2_TARGET", 1},    {"LFO2_SPEED", 2.2},
    {"LFO2_DEPTH", 1.8},   {"SYNTH_VCO2_LFO_ROUTE", 2}};
// Expected when a sounding preset arrives with LFO 1 off. A preset that switches LFO 1 on itself,
// such as EXP 06 with speed 6.5, keeps its own settings and must not have this group in its
// expectation.
const FieldValues experimentalFilterLfo {{"LFO_ON", 1},       {"LFO_WAVE", 1},    {"LFO_TARGET", 1},
                                         {"LFO_SPEED", 0.18}, {"LFO_DEPTH", 2.4}, {"SYNTH_VCO1_LFO_ROUTE", 1}};
// The room a preset gets when it arrives dry. EXP 06 and EXP 08 name no reverb of their own and
// receive it; EXP 01 brings size 9.0 and mix 4.2 and does not.
const FieldValues experimentalRoom {{"REVERB_SIZE", 8.2}, {"REVERB_DAMP", 3.0}, {"REVERB_MIX", 3.5}};
// The voice that "Drone" or "Horizon" in a name selects, unless another voice family in the name
// takes precedence.
const FieldValues droneVoice {{"SYNTH_VCO1_WAVE", 35}, {"SYNTH_VCO3_ON", 1},        {"SYNTH_VCO3_SCALE", 0},
                              {"SYNTH_VCO3_WAVE", 33}, {"SYNTH_VCO3_DETUNE", 0.07}, {"SYNTH_VCO3_LFO_ROUTE", 2}};
} // namespace

// Compares three presets in full. Between them they cover the drone voice, the alien voice and the
// notch filter, with and without an own LFO 1 and an own reverb.
TEST(ExperimentalPresets, FullyGivenPresetsComeOutOfTheStepFieldByField)
{
    const FieldValues none;
    const FieldValues alien {
        {"SYNTH_VCO1_WAVE", 47}, {"SYNTH_VCO1_LFO_ON", 0}, {"SYNTH_VCO2_LFO_ON", 1}, {"SYNTH_CROSS_MOD", 3.2}};
    const FieldValues notch {{"SYNTH_VCF_MODE", 4}};
    // `index` counts from zero, so "EXP 06" is index 5. `built` holds the preset's own values, and
    // `added` points to the groups the finishing step is expected to lay on top for this name and
    // these values.
    struct Case
    {
        size_t index;
        const char* name;
        FieldValues built;
        std::vector<const FieldValues*> added;
    };
    const Case cases[] = {
        {0,
         "EXP 01: Deep Space Horizon",
         {{"SYNTH_VCO1_SCALE", 0},
          {"SYNTH_VCO1_WAVE", 3},
          {"SYNTH_VCO1_NOISE_COLOR", 0.8},
          {"SYNTH_VCO2_DETUNE", 0.2},
          {"CIRCUIT_AGE", 3},
          {"SYNTH_VCF_CUTOFF", 2.2},
          {"SYNTH_VCF_RESO", 5.0},
          {"SYNTH_VCF_EG_INT", 1.5},
          {"SYNTH_EG_ATTACK", 0.8},
          {"SYNTH_EG_DECAY", 1.5},
          {"SYNTH_EG_SUSTAIN", 0.9},
          {"SYNTH_EG_RELEASE", 1.2},
          {"SYNTH_VOLUME", 9.2},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_ATTACK", 4.0},
          {"STRINGS_RELEASE", 5.0},
          {"STRINGS_VOLUME", 7.3},
          {"REVERB_SIZE", 9.0},
          {"REVERB_MIX", 4.2}},
         {&droneVoice, &experimentalFilterLfo}},
        {5,
         "EXP 06: Alien Transmission",
         {{"SYNTH_VCO1_SCALE", 2},
          {"SYNTH_VCO1_WAVE", 1},
          {"SYNTH_VCO1_PW", 0.4},
          {"SYNTH_VCF_CUTOFF", 4.0},
          {"SYNTH_VCF_RESO", 7.0},
          {"SYNTH_EG_ATTACK", 0.001},
          {"SYNTH_EG_DECAY", 0.25},
          {"SYNTH_EG_SUSTAIN", 0.1},
          {"SYNTH_EG_RELEASE", 0.15},
          {"SYNTH_VOLUME", 9.2},
          {"LFO_ON", 1},
          {"LFO_WAVE", 3},
          {"LFO_SPEED", 6.5},
          {"LFO_DEPTH", 5.0},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_OUTPUT", 0},
          {"DELAY_TIME", 280},
          {"DELAY_FEEDBACK", 5.0},
          {"DELAY_MIX", 3.5}},
         {&alien, &experimentalRoom}},
        {7,
         "EXP 08: Wormhole Crossing",
         {{"SYNTH_VCO1_SCALE", 0},
          {"SYNTH_VCO1_WAVE", 3},
          {"SYNTH_VCO1_NOISE_COLOR", 0.4},
          {"SYNTH_VCO2_DETUNE", 0.3},
          {"CIRCUIT_AGE", 2},
          {"SYNTH_VCF_CUTOFF", 2.0},
          {"SYNTH_VCF_RESO", 6.5},
          {"SYNTH_VCF_EG_INT", 4.0},
          {"SYNTH_EG_ATTACK", 1.0},
          {"SYNTH_EG_DECAY", 2.0},
          {"SYNTH_EG_SUSTAIN", 0.6},
          {"SYNTH_EG_RELEASE", 1.5},
          {"SYNTH_VOLUME", 9.2},
          {"BRASS_OUTPUT", 0},
          {"STRINGS_VOLUME", 7.3},
          {"FLANGER_SPEED", 0.15},
          {"FLANGER_INTENSITY", 9.0},
          {"FLANGER_FEEDBACK", 7.0},
          {"FLANGER_ROUTE_SYNTHE", 1}},
         {&notch, &experimentalRoom, &experimentalFilterLfo}},
    };

    const auto block = experimentalBlock();
    // Stops the test here if the block has another size, since the indexing below would otherwise
    // run past its end.
    ASSERT_EQ(block.size(), 30u);
    for (const auto& c : cases)
    {
        const auto& actual = block[c.index];
        EXPECT_EQ(actual.name, c.name);
        EXPECT_EQ(actual.category, "Experimental");
        EXPECT_EQ(actual.tags, "Cinematic, Sci-Fi, Ambient, Drone");
        // Starts from a default record, so a field that none of the lists names is expected to
        // keep its default.
        auto expected = withFields(PresetData(), {&c.built, &shared});
        // These groups must come after `built`, because they replace some of its values: EXP 01
        // has SYNTH_VCO1_WAVE 3 in `built` and ends at 35 from `droneVoice`.
        for (const auto* more : c.added)
            expected = withFields(expected, {more});
        expectSameFields(actual, expected);
    }
}

// Checks the common rules over the whole block, with the exceptions listed by preset number. A
// preset that gains its own LFO 1 or reverb, or a name that selects another voice, needs these
// sets updated.
TEST(ExperimentalPresets, EveryPresetIsJustlyTunedWithTheGrainRackAndSampleAndHoldLfo)
{
    // The sets hold the numbers from the preset names, 1 to 30, not indices into `block`: 29 here
    // is block[28].
    const std::set<int> thirdOscillator {1, 23, 27, 29};
    const std::set<int> ownLfo1 {5, 6, 9, 13, 15, 20, 29};
    const std::set<int> dry {3, 5, 6, 8, 9, 10, 11, 13, 15, 17, 18, 20, 22, 24, 25, 26, 28, 29};
    const auto block = experimentalBlock();
    ASSERT_EQ(block.size(), 30u);
    for (int number = 1; number <= 30; ++number)
    {
        const auto& p = block[size_t(number - 1)];
        SCOPED_TRACE(p.name.toStdString());
        // Ties position to number, for example block[0] to "EXP 01: ", so that moving a preset
        // within the block shows up here and not as a puzzling mismatch in the sets.
        EXPECT_TRUE(p.name.startsWith(juce::String::formatted("EXP %02d: ", number)));
        EXPECT_EQ(p.category, "Experimental");
        EXPECT_EQ(p.synth.temperament, 1);
        EXPECT_TRUE(p.synth.output);
        EXPECT_FALSE(p.arp.on);
        // The step raises a low ratchet only while the arpeggiator runs, and it is off in this
        // block.
        EXPECT_EQ(p.arp.ratchet, 0.0f);
        expectSlot(p, 0, 7, grainKnobs);
        expectSlot(p, 1, 13, crushKnobs);
        for (int slot = 2; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(p, slot);

        EXPECT_TRUE(p.synth.lfo1.on);
        if (ownLfo1.count(number) == 0)
        {
            EXPECT_EQ(p.synth.lfo1.speed, 0.18f);
        }
        EXPECT_TRUE(p.synth.lfo2.on);
        EXPECT_EQ(p.synth.lfo2.wave, 3);
        EXPECT_EQ(p.synth.lfo2.target, 1);
        EXPECT_EQ(p.synth.lfo2.speed, 2.2f);
        EXPECT_EQ(p.synth.lfo2.depth, 1.8f);
        EXPECT_EQ(p.synth.vco2LfoRoute, 2);
        EXPECT_EQ(p.synth.vco1LfoRoute, 1);

        const bool third = thirdOscillator.count(number) > 0;
        EXPECT_EQ(p.synth.vco3On, third);
        // The step routes the third oscillator to LFO 2 along with the voice that switches it on;
        // otherwise the route stays at 1.
        EXPECT_EQ(p.synth.vco3LfoRoute, third ? 2 : 1);

        if (dry.count(number) > 0)
        {
            EXPECT_EQ(p.reverbSize, 8.2f);
            EXPECT_EQ(p.reverbDamp, 3.0f);
            EXPECT_EQ(p.reverbMix, 3.5f);
        }
        else
        {
            // The step leaves a wet preset's room alone, so these bounds describe what the presets
            // bring themselves, such as EXP 01 with mix 4.2 and size 9.0.
            EXPECT_GE(p.reverbMix, 3.0f);
            EXPECT_GE(p.reverbSize, 8.2f);
        }
    }
    // Later names in the catalogue hold "Drone", but the rules read the code-stage names.
    EXPECT_FALSE(block[1].synth.vco3On);
    EXPECT_FALSE(block[7].synth.vco3On);
    EXPECT_FALSE(block[20].synth.vco3On);
    // EXP 29 gets both the drone voice and cross-modulation.
    EXPECT_EQ(block[28].synth.vco1Wave, 35);
    EXPECT_EQ(block[28].synth.crossMod, 3.2f);
    EXPECT_EQ(block[14].synth.crossMod, 3.2f); // "Ring-Mod Bell"
    EXPECT_EQ(block[19].synth.filterFm, 2.8f); // "Modular Chaos"
    EXPECT_EQ(block[1].synth.filterFm, 2.8f);  // "2049 Foghorn"
}

// A name can hold keywords of several voice families, but one family sets the oscillators. Alien
// wins over Ghost and Drone, and Ghost wins over Horizon.
TEST(ExperimentalFinishingStep, OnlyTheFirstVoiceFamilyInTheNameActs)
{
    const auto alien = finishedExperimental(named("EXP 99: Alien Ghost Drone"));
    EXPECT_EQ(alien.synth.vco1Wave, 47);
    EXPECT_FALSE(alien.synth.vco1LfoOn);
    EXPECT_TRUE(alien.synth.vco2LfoOn);
    // The drone and ghost voices both switch the third oscillator on, so finding it off shows that
    // neither was laid over the alien voice.
    EXPECT_FALSE(alien.synth.vco3On);
    EXPECT_EQ(alien.synth.crossMod, 3.2f);

    const auto ghost = finishedExperimental(named("EXP 99: Ghost Horizon"));
    // "Horizon" alone would select the drone voice with wave 35 and a third oscillator detuned by
    // 0.07; 42 here and the detune of 0 below show that Ghost replaced it entirely.
    EXPECT_EQ(ghost.synth.vco1Wave, 42);
    EXPECT_EQ(ghost.synth.vco2Wave, 38);
    EXPECT_TRUE(ghost.synth.vco3On);
    EXPECT_EQ(ghost.synth.vco3Scale, 2);
    EXPECT_EQ(ghost.synth.vco3Wave, 46);
    EXPECT_EQ(ghost.synth.vco3Detune, 0.0f);
    EXPECT_EQ(ghost.synth.vco3LfoRoute, 2);
    EXPECT_EQ(ghost.synth.crossMod, 0.0f);

    // Keywords are case-sensitive: lower-case words change nothing.
    const auto plain = finishedExperimental(named("EXP 99: drone horizon ring alien ghost wormhole chaos"));
    EXPECT_EQ(plain.synth.vco1Wave, 0);
    EXPECT_FALSE(plain.synth.vco3On);
    EXPECT_EQ(plain.synth.crossMod, 0.0f);
    EXPECT_EQ(plain.synth.filterFm, 0.0f);
    EXPECT_EQ(plain.synth.vcfMode, 0);
}

TEST(ExperimentalFinishingStep, NotchNameAndMinimumsReplaceOnlyWhatTheyMust)
{
    struct Case
    {
        const char* name;
        const char* field;
        double before;
        double after;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"EXP 99: Laser Harp", "SYNTH_VCF_RESO", 2.4, 4.5},    {"EXP 99: Laser Harp", "SYNTH_VCF_RESO", 2.5, 2.5},
        {"EXP 99: Meteorite", "SYNTH_VCF_RESO", 0.0, 4.5},     {"EXP 99: Laser", "SYNTH_VCF_RESO", 0.0, 0.0},
        {"EXP 99: Plain", "SYNTH_ANALOG_DRIFT", 0.001, 3.2},   {"EXP 99: Plain", "SYNTH_ANALOG_DRIFT", -1.0, 3.2},
        {"EXP 99: Plain", "SYNTH_ANALOG_DRIFT", 0.002, 0.002}, {"EXP 99: Modular", "SYNTH_CROSS_MOD", 0.001, 3.2},
        {"EXP 99: Modular", "SYNTH_CROSS_MOD", 0.5, 0.5},      {"EXP 99: Chaos", "SYNTH_FILTER_FM", -0.2, 2.8},
        {"EXP 99: Chaos", "SYNTH_FILTER_FM", 1.0, 1.0},        {"EXP 99: Plain", "SYNTH_CROSS_MOD", 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        const auto result = finishedExperimental(named(c.name, {{c.field, c.before}}));
        // Both sides are narrowed to float because the table holds doubles: 3.2 as a double is not
        // equal to 3.2f widened back to double.
        EXPECT_EQ(float(factoryField(c.field).get(result)), float(c.after))
            << c.name << " " << c.field << " " << c.before;
    }
    EXPECT_EQ(finishedExperimental(named("EXP 99: Wormhole")).synth.vcfMode, 4);

    // A NaN fails every threshold and is left as it is.
    const auto broken = finishedExperimental(named("EXP 99: Laser Harp Modular Chaos", {{"SYNTH_ANALOG_DRIFT", nan},
                                                                                        {"SYNTH_VCF_RESO", nan},
                                                                                        {"SYNTH_CROSS_MOD", nan},
                                                                                        {"SYNTH_FILTER_FM", nan},
                                                                                        {"REVERB_MIX", nan}}));
    // A NaN is unequal even to itself, so EXPECT_EQ could not confirm that it was kept.
    EXPECT_TRUE(std::isnan(broken.synth.analogDrift));
    EXPECT_TRUE(std::isnan(broken.synth.vcfReso));
    EXPECT_TRUE(std::isnan(broken.synth.crossMod));
    EXPECT_TRUE(std::isnan(broken.synth.filterFm));
    EXPECT_TRUE(std::isnan(broken.reverbMix));
    // The input gives no size, so 7.0 instead of the dry room's 8.2 shows that a NaN mix does not
    // count as dry.
    EXPECT_EQ(broken.reverbSize, 7.0f);

    // The ratchet minimum needs a running arpeggiator.
    EXPECT_EQ(finishedExperimental(named("EXP 99: Plain", {{"ARP_ON", 1}})).arp.ratchet, 6.0f);
    EXPECT_EQ(finishedExperimental(named("EXP 99: Plain", {{"ARP_ON", 1}, {"ARP_RATCHET", 2.0}})).arp.ratchet, 2.0f);
    EXPECT_EQ(finishedExperimental(named("EXP 99: Plain")).arp.ratchet, 0.0f);

    // A wet preset keeps its whole room; a mix of exactly 0.001 counts as dry.
    const auto wet = finishedExperimental(
        named("EXP 99: Plain", {{"REVERB_MIX", 0.002}, {"REVERB_SIZE", 2.0}, {"REVERB_DAMP", 9.0}}));
    EXPECT_EQ(wet.reverbSize, 2.0f);
    EXPECT_EQ(wet.reverbDamp, 9.0f);
    EXPECT_EQ(wet.reverbMix, 0.002f);
    const auto dry = finishedExperimental(named("EXP 99: Plain", {{"REVERB_MIX", 0.001}, {"REVERB_DAMP", 9.0}}));
    // Becoming dry replaces the whole room, so the preset's own damping of 9.0 is lost along with
    // its mix.
    EXPECT_EQ(dry.reverbDamp, 3.0f);
    EXPECT_EQ(dry.reverbMix, 3.5f);
}

// Covers when the step adds each LFO, which of its fields it leaves alone, and how oscillator
// routes that point at no LFO are raised.
TEST(ExperimentalFinishingStep, LfosAreAddedOnlyToASoundingSynthesizerAndRoutesGetFloors)
{
    // Own LFO 1 settings stay, including those the default would not touch.
    const FieldValues own {{"LFO_ON", 1}, {"LFO_WAVE", 2}, {"LFO_SPEED", 9.0}, {"LFO_DEPTH", 3.0}, {"LFO_DELAY", 0.7}};
    const auto kept = finishedExperimental(named("EXP 99: Plain", own));
    for (const auto& [name, value] : own)
        EXPECT_EQ(float(factoryField(name).get(kept)), float(value)) << name;

    // Delay and fade time are not part of the added LFO 1 setup, so they survive even when the
    // step switches the LFO on.
    const auto added = finishedExperimental(named("EXP 99: Plain", {{"LFO_DELAY", 0.7}, {"LFO_FADE_TIME", 1.1}}));
    EXPECT_TRUE(added.synth.lfo1.on);
    EXPECT_EQ(added.synth.lfo1.delay, 0.7f);
    EXPECT_EQ(added.synth.lfo1.fadeTime, 1.1f);

    const auto silent = finishedExperimental(named("EXP 99: Plain", {{"SYNTH_OUTPUT", 0}}));
    EXPECT_FALSE(silent.synth.lfo1.on);
    EXPECT_FALSE(silent.synth.lfo2.on);
    // A silent synthesizer misses only the LFOs here; the tuning and the effects rack are still
    // applied.
    EXPECT_EQ(silent.synth.temperament, 1);
    EXPECT_TRUE(silent.fxRackOn);

    // Without the second oscillator LFO 2 stays off and its route floor does not apply.
    const auto single =
        finishedExperimental(named("EXP 99: Plain", {{"SYNTH_VCO2_ON", 0}, {"SYNTH_VCO2_LFO_ROUTE", 0}}));
    // LFO 2 needs the second oscillator as well as a sounding synthesizer. With that oscillator
    // off, a route of 0 stays 0 instead of rising to 1 as in the case below.
    EXPECT_FALSE(single.synth.lfo2.on);
    EXPECT_EQ(single.synth.vco2LfoRoute, 0);

    // Routes at 0 or below are raised to LFO 1 once both LFOs were on already.
    const auto floors = finishedExperimental(named("EXP 99: Plain", {{"LFO_ON", 1},
                                                                     {"LFO2_ON", 1},
                                                                     {"SYNTH_VCO3_ON", 1},
                                                                     {"SYNTH_VCO1_LFO_ROUTE", -1},
                                                                     {"SYNTH_VCO2_LFO_ROUTE", 0},
                                                                     {"SYNTH_VCO3_LFO_ROUTE", 0}}));
    EXPECT_EQ(floors.synth.vco1LfoRoute, 1);
    // The route becomes 2 only when the step itself adds LFO 2. Here LFO 2 was already on, so the
    // route just gets the floor of 1.
    EXPECT_EQ(floors.synth.vco2LfoRoute, 1);
    EXPECT_EQ(floors.synth.vco3LfoRoute, 1);
    EXPECT_EQ(floors.synth.lfo2.speed, 5.0f) << "an LFO 2 already on keeps its settings";
}

// The step appends to a list that may already hold presets. The earlier entry must stay as it was,
// with its effects rack off, and the new one must arrive finished: "Horizon" has switched its
// third oscillator on.
TEST(ExperimentalFinishingStep, AppendsExactlyOnceAtTheEnd)
{
    std::vector<PresetData> list(1);
    list[0].name = "first";
    VynDSP::finishExperimentalPreset(list, named("EXP 99: Event Horizon"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "first");
    EXPECT_FALSE(list[0].fxRackOn);
    EXPECT_EQ(list[1].name, "EXP 99: Event Horizon");
    EXPECT_TRUE(list[1].synth.vco3On);
}

// Plays each preset on a fresh processor and expects more than -50 dB rms while the chord is held
// and a peak below 1.0. A sanitizer build takes every fourth preset, indices 0, 4 and so on to 28,
// which makes eight of the thirty, and checks only for finite samples.
TEST(ExperimentalPresets, EveryPresetSoundsWithoutClipping)
{
    orvelin::test::expectEachAudibleAndUnclipped(experimentalBlock());
}
