/*
 * Checks the thirty pad presets, first as a finished block and then through the finishing step
 * alone. For the block, expected records are layered from maps: what all pads share, what sounding
 * synthesizers are filled with, an effect slot, and the preset's own values. The step takes one
 * record and returns the finished one, working from the name, from which sections sound and from
 * the values already present. Its tests start from a default record, change the few fields that
 * one rule looks at, and often set the opposite of the expected result first so that a pass cannot
 * come from a default.
 */
#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/PadPresets.h"

#include "FactoryFieldMap.generated.h"
#include "PresetFieldExpectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

using VynDSP::PresetData;

namespace
{
using Fields = orvelin::test::FieldMap;
using orvelin::test::entry;
using orvelin::test::expectExactly;
using orvelin::test::named;
using orvelin::test::with;

// No finishing call follows the append, yet the tests expect finished values, so the append
// function has to apply the step itself.
std::vector<PresetData> finishedPadBlock()
{
    std::vector<PresetData> list;
    VynDSP::appendPadPresets(list);
    return list;
}

// What every pad gets: the high-pass floor, the room and the echo.
const Fields padCommon = {{"s_hpf", 190},      {"REVERB_SIZE", 7.5},    {"REVERB_DAMP", 3.5}, {"REVERB_MIX", 3.2},
                          {"DELAY_TIME", 420}, {"DELAY_FEEDBACK", 3.8}, {"DELAY_MIX", 2.0},   {"DELAY_PINGPONG", 1}};
// What every synthesizer pad that left them off gets: unison, sub-oscillator and both LFOs.
const Fields synthFills = {{"SYNTH_UNISON_MODE", 1},
                           {"SYNTH_UNISON_DETUNE", 2.4},
                           {"SYNTH_UNISON_SPREAD", 7.8},
                           {"SYNTH_SUB_LEVEL", 2.6},
                           {"SYNTH_SUB_WAVE", 1},
                           {"LFO_ON", 1},
                           {"LFO_WAVE", 1},
                           {"LFO_TARGET", 1},
                           {"LFO_SPEED", 0.3},
                           {"LFO_DEPTH", 1.5},
                           {"LFO2_ON", 1},
                           {"LFO2_WAVE", 0},
                           {"LFO2_TARGET", 0},
                           {"LFO2_SPEED", 4.8},
                           {"LFO2_DEPTH", 0.75},
                           {"LFO2_DELAY", 0.45},
                           {"LFO2_FADE_TIME", 0.4},
                           {"SYNTH_VCO2_LFO_ROUTE", 2}};

// Switches on the rack together with the slot, since the step is expected to do both at once. The
// five floats are the knobs P1 to P5.
Fields slot0(int type, float a, float b, float c, float d, float e)
{
    return {{"FX_RACK_ON", 1},   {"FX_SLOT_0_TYPE", type}, {"FX_SLOT_0_ON", 1}, {"FX_SLOT_0_P1", a},
            {"FX_SLOT_0_P2", b}, {"FX_SLOT_0_P3", c},      {"FX_SLOT_0_P4", d}, {"FX_SLOT_0_P5", e}};
}
} // namespace

// Three presets that take different ways through the step: a synthesizer pad with a timbre
// keyword, a pad of strings alone, and one where a motion keyword changes the filter and slot.
TEST(PadPresets, TellingPresetsFinishFieldByField)
{
    const auto block = finishedPadBlock();
    ASSERT_EQ(block.size(), 30u);

    const auto& choir = entry(block, 13);
    EXPECT_EQ(choir.name, "PAD 13: Cathedral Choir");
    EXPECT_EQ(choir.category, "Pad");
    // Fields left out here must hold the table default, and a listed name that is no field fails
    // too, so the lists have to be complete and correctly spelled.
    expectExactly(choir, with(with(with(padCommon, synthFills), slot0(7, 7.2f, 6.2f, 6.5f, 8.0f, 3.8f)),
                              {{"SYNTH_VCO1_WAVE", 42},
                               {"SYNTH_VCO2_WAVE", 36},
                               {"SYNTH_VCO2_SCALE", 2},
                               {"SYNTH_VCO2_DETUNE", 0.16},
                               {"SYNTH_VCO3_ON", 1},
                               {"SYNTH_VCO3_SCALE", 2},
                               {"SYNTH_VCO3_WAVE", 46},
                               {"SYNTH_VCO3_DETUNE", 0.08},
                               {"SYNTH_VCO3_EG_ATTACK", 0.8f * 1.2f},
                               {"SYNTH_VCO3_EG_RELEASE", 1.5f * 1.5f},
                               {"SYNTH_VCO3_LFO_ROUTE", 2},
                               {"SYNTH_VCF_CUTOFF", 5.5},
                               {"SYNTH_VCF_RESO", 6.5},
                               {"SYNTH_EG_ATTACK", 0.8},
                               {"SYNTH_EG_DECAY", 1.5},
                               {"SYNTH_EG_SUSTAIN", 0.9},
                               {"SYNTH_EG_RELEASE", 1.5},
                               {"SYNTH_VOLUME", 9.2},
                               {"BRASS_OUTPUT", 0},
                               {"STRINGS_OUTPUT", 0},
                               {"DELAY_VIBRATO_ON", 1},
                               {"DELAY_VIBRATO_INT", 3.5}}));
    // The third oscillator's envelope is derived from the main one: attack 0.8 times 1.2 is 0.96,
    // release 1.5 times 1.5 is 2.25. These literals pin the products used in the list above, with
    // tolerance for float rounding.
    EXPECT_FLOAT_EQ(choir.synth.vco3EgAttack, 0.96f);
    EXPECT_FLOAT_EQ(choir.synth.vco3EgRelease, 2.25f);

    const auto& solina = entry(block, 3);
    EXPECT_EQ(solina.name, "PAD 03: 70s Solina Strings");
    EXPECT_EQ(solina.category, "Strings");
    // With the synthesizer silent, neither its fills nor a slot are expected. The outputs are
    // listed as 0 because sections sound by default.
    expectExactly(solina, with(padCommon, {{"SYNTH_OUTPUT", 0},
                                           {"BRASS_OUTPUT", 0},
                                           {"STRINGS_SCALE_4", 1},
                                           {"STRINGS_ATTACK", 0.8},
                                           {"STRINGS_RELEASE", 2.5},
                                           {"STRINGS_EQ_HIGH", 1.5},
                                           {"STRINGS_EQ_LOW", -0.5},
                                           {"STRINGS_VOLUME", 7.2}}));

    const auto& sweep = entry(block, 9);
    EXPECT_EQ(sweep.name, "PAD 09: Analog Sweep Pad");
    EXPECT_EQ(sweep.category, "Pad");
    // Two keywords act here. Analog adds the third oscillator with wave 4 and detune -0.06; Sweep
    // then sets filter mode 4 and slot type 3. The resonance of 5.5 is above the motion floor and
    // stays.
    expectExactly(sweep, with(with(with(padCommon, synthFills), slot0(3, 1.8f, 5.5f, 4.2f, 6.0f, 4.5f)),
                              {{"SYNTH_VCO1_SCALE", 0},     {"SYNTH_VCO1_WAVE", 9},       {"SYNTH_VCO2_SCALE", 2},
                               {"SYNTH_VCO2_DETUNE", 0.12}, {"SYNTH_VCO3_ON", 1},         {"SYNTH_VCO3_SCALE", 0},
                               {"SYNTH_VCO3_WAVE", 4},      {"SYNTH_VCO3_DETUNE", -0.06}, {"SYNTH_VCO3_LFO_ROUTE", 2},
                               {"SYNTH_VCF_CUTOFF", 1.0},   {"SYNTH_VCF_RESO", 5.5},      {"SYNTH_VCF_MODE", 4},
                               {"SYNTH_VCF_EG_INT", 4.0},   {"SYNTH_EG_ATTACK", 2.5},     {"SYNTH_EG_DECAY", 3.0},
                               {"SYNTH_EG_SUSTAIN", 0.6},   {"SYNTH_EG_RELEASE", 2.5},    {"SYNTH_VOLUME", 9.2},
                               {"BRASS_OUTPUT", 0},         {"STRINGS_OUTPUT", 0}}));
}

// Which sections sound, the category, the slot and the fills, preset by preset.
TEST(PadPresets, EveryPresetHasItsSectionsCategoryRoomAndEcho)
{
    const auto block = finishedPadBlock();
    ASSERT_EQ(block.size(), 30u);
    // Preset numbers from 1. A number may be in several sets: PAD 22 sounds all three sections,
    // PAD 20 strings alone.
    const std::set<int> synth = {1, 6, 7, 9, 10, 11, 13, 14, 16, 17, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    const std::set<int> brass = {10, 22};
    const std::set<int> strings = {1, 2, 3, 4, 5, 7, 8, 11, 12, 14, 15, 18, 20, 22, 23, 27, 30};
    // Narrower than the presets that sound strings alone: PAD 20 does so too but is filed as a
    // Pad.
    const std::set<int> stringsCategory = {3, 4, 5, 12, 18};
    // Presets missing here keep the rack off and slot 0 at type 16, the type of a slot that no
    // rule filled. PAD 8 is listed although its synthesizer is silent, so the slot does not depend
    // on that section.
    const std::map<int, int> slotTypes = {{1, 0}, {8, 3}, {9, 3}, {11, 7}, {13, 7}, {19, 3}, {26, 3}, {29, 3}};
    for (int n = 1; n <= 30; ++n)
    {
        const auto& p = entry(block, n);
        const auto& s = p.synth;
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_EQ(s.output, synth.count(n) == 1);
        EXPECT_EQ(p.brass.output, brass.count(n) == 1);
        EXPECT_EQ(p.strings.output, strings.count(n) == 1);
        EXPECT_EQ(p.category, stringsCategory.count(n) == 1 ? "Strings" : "Pad");
        EXPECT_EQ(p.tags, "Vintage");
        EXPECT_FALSE(p.arp.on);
        EXPECT_EQ(s.hpfCutoff, 190.0f);
        EXPECT_EQ(s.velToFilter, -1.0f);
        EXPECT_EQ(p.reverbMix, 3.2f);
        EXPECT_EQ(p.delayMix, 2.0f);
        EXPECT_TRUE(p.delayPingPong);

        const auto slot = slotTypes.find(n);
        // The rack switch must follow the slot: on for the listed presets, off for the rest.
        EXPECT_EQ(p.fxRackOn, slot != slotTypes.end());
        EXPECT_EQ(p.fxSlots[0].type, slot != slotTypes.end() ? slot->second : 16);
        for (int k = 1; k < PresetData::numFXSlots; ++k)
            EXPECT_EQ(p.fxSlots[k].type, 16);

        if (s.output)
        {
            // A lower bound only, as a pad may bring its own unison mode. The sub level is exact
            // because all sounding synthesizer pads here end at the fill's 2.6.
            EXPECT_GE(s.unisonMode, 1);
            EXPECT_EQ(s.subLevel, 2.6f);
            EXPECT_TRUE(s.lfo1.on);
            EXPECT_TRUE(s.lfo2.on);
        }
        else
        {
            // A silent synthesizer must not collect fills, even though the shared high-pass,
            // reverb and delay checked above still apply to it.
            EXPECT_EQ(s.unisonMode, 0);
            EXPECT_EQ(s.subLevel, 0.0f);
            EXPECT_FALSE(s.lfo1.on);
            EXPECT_FALSE(s.lfo2.on);
        }
    }

    // The CS-80 keeps its own unison and LFOs; only its filter mode and slot come from the step.
    const auto& cs80 = entry(block, 1).synth;
    // Had the fills replaced them, these four would read 2.4, 7.8, 0.3 and 4.8.
    EXPECT_EQ(cs80.unisonDetune, 3.2f);
    EXPECT_EQ(cs80.unisonSpread, 9.0f);
    EXPECT_EQ(cs80.lfo1.speed, 0.24f);
    EXPECT_EQ(cs80.lfo2.speed, 5.2f);
    EXPECT_EQ(cs80.vcfMode, 1);

    // The quartet is a pad, yet gets the full string layer with its ensemble.
    const auto& quartet = entry(block, 20);
    EXPECT_EQ(quartet.strings.volume, 7.2f);
    EXPECT_TRUE(quartet.strings.scale16);
    EXPECT_TRUE(quartet.strings.scale8);
    EXPECT_FALSE(quartet.strings.ensembleOff);

    // Motion over the strings-only flanger pad and over the shimmer alternative.
    EXPECT_EQ(entry(block, 8).synth.vcfMode, 4);
    // PAD 8, 26 and 29 are lifted to the motion resonance of 3.8. PAD 19 is at 7.0, above the
    // floor, and keeps it.
    EXPECT_EQ(entry(block, 8).synth.vcfReso, 3.8f);
    EXPECT_EQ(entry(block, 19).synth.vcfReso, 7.0f);
    EXPECT_EQ(entry(block, 19).synth.vco1Wave, 34);
    EXPECT_EQ(entry(block, 26).synth.vcfReso, 3.8f);
    EXPECT_EQ(entry(block, 29).synth.vcfReso, 3.8f);
}

TEST(PadFinishingStep, StringsOnlyPresetGetsNoSynthesizerFills)
{
    auto p = named("PAD 90: Plain Strings");
    // This is what holds back unison, sub-oscillator and LFOs; a default record with the
    // synthesizer on receives them.
    p.synth.output = false;
    p.synth.analogDrift = 0.0f;
    // Switched on so that the check below proves the step turns it off.
    p.arp.on = true;
    p.tags = "Own";
    const auto f = VynDSP::finishPadPreset(p);
    EXPECT_EQ(f.category, "Strings");
    EXPECT_EQ(f.tags, "Own");
    EXPECT_FALSE(f.arp.on);
    EXPECT_EQ(f.synth.analogDrift, 2.4f); // the drift floor holds whatever sounds
    EXPECT_EQ(f.synth.unisonMode, 0);
    EXPECT_EQ(f.synth.subLevel, 0.0f);
    EXPECT_FALSE(f.synth.lfo1.on);
    EXPECT_FALSE(f.synth.lfo2.on);
    EXPECT_EQ(f.synth.hpfCutoff, 190.0f);
    EXPECT_EQ(f.reverbMix, 3.2f);
    EXPECT_EQ(f.delayMix, 2.0f);
}

TEST(PadFinishingStep, FillsRaiseOnlyWhatIsOffOrAtItsThreshold)
{
    struct Case
    {
        float drift, sub, hpf, reverb, delay;
        float drift2, sub2, hpf2, reverb2, delay2;
    };
    // The first row sits exactly on each threshold, 0.001 or 16, and is still filled; the second
    // lies just above and is kept, however small; the third lies below. A fill therefore replaces
    // a value rather than adding to it.
    const Case cases[] = {
        {0.001f, 0.001f, 16.0f, 0.001f, 0.001f, 2.4f, 2.6f, 190.0f, 3.2f, 2.0f},
        {0.0011f, 0.0011f, 16.5f, 0.0011f, 0.0011f, 0.0011f, 0.0011f, 16.5f, 0.0011f, 0.0011f},
        {-1.0f, -1.0f, 15.0f, 0.0f, 0.0f, 2.4f, 2.6f, 190.0f, 3.2f, 2.0f},
    };
    for (const auto& c : cases)
    {
        auto p = named("PAD 90: Plain");
        p.synth.analogDrift = c.drift;
        p.synth.subLevel = c.sub;
        p.synth.hpfCutoff = c.hpf;
        p.reverbMix = c.reverb;
        p.delayMix = c.delay;
        // Values the echo fill could disturb: the damping must survive in all rows, while
        // ping-pong starts off so that finding it on proves the fill ran.
        p.delayDamp = 6.5f;
        p.delayPingPong = false;
        const auto f = VynDSP::finishPadPreset(p);
        SCOPED_TRACE(c.drift);
        EXPECT_EQ(f.synth.analogDrift, c.drift2);
        EXPECT_EQ(f.synth.subLevel, c.sub2);
        EXPECT_EQ(f.synth.hpfCutoff, c.hpf2);
        EXPECT_EQ(f.reverbMix, c.reverb2);
        EXPECT_EQ(f.delayMix, c.delay2);
        EXPECT_EQ(f.delayPingPong, c.delay2 == 2.0f); // the echo's ping-pong comes with the default
        EXPECT_EQ(f.delayDamp, 6.5f);
    }
}

TEST(PadFinishingStep, FirstTimbreWinsAndMotionOverridesItsFilterAndSlot)
{
    // Expected results per name. Slot type 16 means that no slot was chosen, and then the rack
    // must be off.
    struct Case
    {
        const char* name;
        int wave1, mode, slotType;
        bool vco3;
    };
    // In "Choir Analog" the choir wins, with wave 42 and slot 7 rather than Analog's 9 and 0. In
    // "Analog Hollow" wave 9 stays, but motion turns mode 1 into 4 and slot 0 into 3. "Nebula" has
    // motion without a timbre, so its wave stays 0.
    const Case cases[] = {
        {"PAD 90: Choir Analog", 42, 0, 7, true},   {"PAD 90: Analog Shimmer", 9, 1, 0, true},
        {"PAD 90: Crystal CS-80", 34, 0, 7, false}, {"PAD 90: CS-80", 0, 1, 0, false},
        {"PAD 90: Analog Hollow", 9, 4, 3, true},   {"PAD 90: Nebula", 0, 4, 3, false},
        {"PAD 90: choir analog", 0, 0, 16, false}, // keywords are case-sensitive
    };
    for (const auto& c : cases)
    {
        auto p = named(c.name);
        // A marker in a slot the step has no business with; it must come through unchanged.
        p.fxSlots[2].type = 9;
        const auto f = VynDSP::finishPadPreset(p);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.synth.vco1Wave, c.wave1);
        EXPECT_EQ(f.synth.vcfMode, c.mode);
        EXPECT_EQ(f.fxSlots[0].type, c.slotType);
        EXPECT_EQ(f.fxRackOn, c.slotType != 16);
        EXPECT_EQ(f.synth.vco3On, c.vco3);
        // An oscillator added by the step comes with route 2; where none is added the route reads
        // 1.
        EXPECT_EQ(f.synth.vco3LfoRoute, c.vco3 ? 2 : 1);
        EXPECT_EQ(f.fxSlots[2].type, 9);
    }

    // The analog alternative leaves a third oscillator that is already on as it is.
    auto p = named("PAD 90: Analog");
    // Wave 6 and scale 2 differ from what the Analog alternative would write, so keeping them
    // shows that it left the oscillator alone.
    p.synth.vco3On = true;
    p.synth.vco3Wave = 6;
    p.synth.vco3Scale = 2;
    p.synth.vco1Scale = 0;
    auto f = VynDSP::finishPadPreset(p);
    EXPECT_EQ(f.synth.vco3Wave, 6);
    EXPECT_EQ(f.synth.vco3Scale, 2);
    // With the oscillator off, the same values no longer count: wave becomes 4 and scale 0, the
    // value the first oscillator has here.
    p.synth.vco3On = false;
    f = VynDSP::finishPadPreset(p);
    EXPECT_EQ(f.synth.vco3Wave, 4);
    EXPECT_EQ(f.synth.vco3Scale, 0);
    EXPECT_EQ(f.synth.vco3Detune, -0.06f);
}

// The test is against 2.5 but the value written is 3.8, so 2.49 ends up higher than 2.5, which
// stays put.
TEST(PadFinishingStep, MotionResonanceFloorIsStrict)
{
    // Spelling out the first pair's type lets the remaining ones be plain braces.
    for (const auto& [reso, expected] : {std::pair {2.5f, 2.5f}, {2.0f, 3.8f}, {2.49f, 3.8f}, {7.0f, 7.0f}})
    {
        auto p = named("PAD 90: Sweep");
        p.synth.vcfReso = reso;
        EXPECT_EQ(VynDSP::finishPadPreset(p).synth.vcfReso, expected) << reso;
    }
}

TEST(PadFinishingStep, StringLayerSetsTheSectionWhateverItWas)
{
    // Two different keywords that must lead to the same string layer.
    for (const char* name : {"PAD 90: Solina", "PAD 90: Quartet"})
    {
        auto p = named(name);
        // Each field starts at the opposite of, or away from, the expected result, so none of the
        // checks can pass without the step writing it.
        p.strings.output = false;
        p.strings.volume = 8.8f;
        p.strings.scale16 = false;
        p.strings.scale8 = false;
        p.strings.ensembleOff = true;
        const auto f = VynDSP::finishPadPreset(p);
        SCOPED_TRACE(name);
        EXPECT_TRUE(f.strings.output);
        EXPECT_EQ(f.strings.volume, 7.2f);
        EXPECT_TRUE(f.strings.scale16);
        EXPECT_TRUE(f.strings.scale8);
        EXPECT_FALSE(f.strings.ensembleOff);
    }
    // The word Strings alone does not bring in the layer, so the record's own volume of 8.8
    // survives.
    auto p = named("PAD 90: Strings");
    p.strings.volume = 8.8f;
    EXPECT_EQ(VynDSP::finishPadPreset(p).strings.volume, 8.8f);
}

TEST(PadFinishingStep, ModulationFillsTheLfosThatAreOffAndLiftsRoutesOfZero)
{
    // The second LFO needs the second oscillator.
    auto p = named("PAD 90: Plain");
    // Without the second oscillator the LFO fill is skipped as a whole, including its route: that
    // stays 1 instead of becoming 2.
    p.synth.vco2On = false;
    auto f = VynDSP::finishPadPreset(p);
    EXPECT_TRUE(f.synth.lfo1.on);
    EXPECT_FALSE(f.synth.lfo2.on);
    EXPECT_EQ(f.synth.vco2LfoRoute, 1);

    // LFOs already on keep their settings; routes at 0 or below are lifted where the path sounds.
    p = named("PAD 90: Plain");
    // Speed 7.0 and depth 3.0 differ from the fill's 0.3 and 0.75, so a fill over a running LFO
    // would show.
    p.synth.lfo1.on = true;
    p.synth.lfo1.speed = 7.0f;
    p.synth.lfo2.on = true;
    p.synth.lfo2.depth = 3.0f;
    p.synth.vco1LfoRoute = 0;
    // Lifting goes to 1, also from a negative route. It is not the 2 of the fill, because that
    // fill does not run when the second LFO is already on.
    p.synth.vco2LfoRoute = -1;
    p.synth.vco3LfoRoute = 0; // third oscillator off: stays
    f = VynDSP::finishPadPreset(p);
    EXPECT_EQ(f.synth.lfo1.speed, 7.0f);
    EXPECT_EQ(f.synth.lfo2.depth, 3.0f);
    EXPECT_EQ(f.synth.vco1LfoRoute, 1);
    EXPECT_EQ(f.synth.vco2LfoRoute, 1);
    EXPECT_EQ(f.synth.vco3LfoRoute, 0);

    // The roles are swapped: the third oscillator now sounds and its route of 0 is lifted to 1,
    // while the second is off and its 0 stays.
    p.synth.vco3On = true;
    p.synth.vco2On = false;
    p.synth.vco2LfoRoute = 0;
    f = VynDSP::finishPadPreset(p);
    EXPECT_EQ(f.synth.vco3LfoRoute, 1);
    EXPECT_EQ(f.synth.vco2LfoRoute, 0);
}
