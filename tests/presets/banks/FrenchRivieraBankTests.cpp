/*
 * Tests the finishing step of a preset bank, then the bank itself. The step tests build a small
 * preset with `fixture`, send it through `finishedRiviera` and look at one stage at a time, from
 * engines and waves to filter, LFOs and rack. The stages choose by name, number, category or
 * keywords in the tags, and where several match the first one wins, so the case tables pin down
 * the order. The bank tests read the finished presets from `rivieraBank()`, built once, and check
 * which preset numbers the stages reached, three presets in full and the level of the rendered
 * programs.
 */
#include "presets/banks/FrenchRivieraBank.h"
#include "presets/factory/FactoryStepSupport.h"

#include "../factory/FactoryBlockRender.h"
#include "../factory/PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using orvelin::test::expectSlot;
using orvelin::test::expectSlotUntouched;
using orvelin::test::FieldValues;
using orvelin::test::withFields;
using VynDSP::PresetData;

namespace
{
// Starts from a default `PresetData` and overwrites the listed parameters alone, so whatever a
// test does not name has its default value when the step sees it.
PresetData fixture(const char* name, const char* category, const char* tags, const FieldValues& fields = {})
{
    PresetData preset = withFields(PresetData(), {&fields});
    preset.name = name;
    preset.category = category;
    preset.tags = tags;
    return preset;
}

PresetData finishedRiviera(PresetData preset)
{
    return orvelin::test::finishedBy(VynDSP::finishFrenchRivieraPreset, std::move(preset));
}

// Knob values expected in slot 0, by effect type: `cassette` 32, `rotary` 31, `grain` 7, `centaur`
// 20, `rings` 10 and `tape` 0.
const std::vector<float> cassette {2.2f, 1.8f, 1.4f, 5.0f, 4.2f};
const std::vector<float> rotary {6.2f, 5.0f, 3.2f, 8.0f, 7.2f};
const std::vector<float> grain {7.2f, 6.0f, 7.2f, 8.0f, 3.8f};
const std::vector<float> centaur {4.5f, 6.2f, 6.8f, 5.0f, 4.5f};
const std::vector<float> rings {5.2f, 6.5f, 2.0f, 6.0f, 3.2f};
const std::vector<float> tape {2.8f, 1.5f, 6.0f, 1.5f, 4.0f};
} // namespace

TEST(FrenchRivieraStep, KeepsEnginesOnlyForExactNamesInTheirSets)
{
    const auto both = finishedRiviera(fixture("RIV 80: Port Hercule Pad", "Pad", "Harbour"));
    EXPECT_TRUE(both.strings.output);
    EXPECT_TRUE(both.brass.output);
    const auto brassOnly = finishedRiviera(fixture("RIV 84: Larvotto Sax Synth", "Lead", "Sax"));
    EXPECT_FALSE(brassOnly.strings.output);
    EXPECT_TRUE(brassOnly.brass.output);
    const auto stringsOnly = finishedRiviera(fixture("RIV 14: Escalet Piano", "Keys", "Piano"));
    EXPECT_TRUE(stringsOnly.strings.output);
    EXPECT_FALSE(stringsOnly.brass.output);

    // One character off, or a different case, is another name.
    for (const char* name : {"RIV 80: Port Hercule pad", "RIV 80: Port Hercule Pa", "RIV 80 : Port Hercule Pad"})
    {
        // Number 80 with the same category and tags is not enough: the whole name has to match.
        const auto off = finishedRiviera(fixture(name, "Pad", "Harbour"));
        EXPECT_FALSE(off.strings.output) << name;
        EXPECT_FALSE(off.brass.output) << name;
    }
    EXPECT_TRUE(both.synth.output);
}

TEST(FrenchRivieraStep, WaveFamiliesFirstMatchFromNameOrTags)
{
    struct Case
    {
        const char* name;
        const char* category;
        const char* tags;
        // Some branches look at the VCO 2 wave they find: "Rhodes" replaces 5 by 12 but leaves 4,
        // and "Acid" replaces 0 by 15 but leaves 1.
        int vco2Before;
        int vco1;
        int vco2;
    };
    const Case cases[] = {
        {"RIV 90: X", "Keys", "Organic;Bells", 0, 24, 25}, // organ precedes bells; found inside a word
        {"RIV 70: Keys EP", "Keys", "Mood", 1, 13, 12},    // "EP" in the name
        {"RIV 70: X", "Keys", "Rhodes", 4, 13, 4},         // a VCO 2 triangle stays
        {"RIV 70: X", "Keys", "Rhodes", 5, 13, 12},
        {"RIV 70: X", "Lead", "Vocoder", 1, 41, 36},
        {"RIV 70: X", "Lead", "Vocoder", 4, 41, 4},
        {"RIV 70: X", "Keys", "Clavinet", 0, 26, 7},
        {"RIV 70: X", "Keys", "Glass", 0, 16, 22},
        {"RIV 70: X", "Arp", "Stadium", 0, 6, 9},
        {"RIV 70: X", "Bass", "Acid", 0, 7, 15},
        {"RIV 70: X", "Bass", "Acid", 1, 7, 1},
        {"RIV 01: Saint-Tropez", "Bass", "Mood", 1, 7, 1},   // picked out by number
        {"RIV 70: X", "Keys", "organ;rhodes;acid", 0, 0, 0}, // keywords are case-sensitive
    };
    for (const auto& c : cases)
    {
        const auto p = finishedRiviera(fixture(c.name, c.category, c.tags, {{"SYNTH_VCO2_WAVE", c.vco2Before}}));
        EXPECT_EQ(p.synth.vco1Wave, c.vco1) << c.name << " / " << c.tags;
        EXPECT_EQ(p.synth.vco2Wave, c.vco2) << c.name << " / " << c.tags;
    }

    const auto ep = finishedRiviera(fixture("RIV 70: X", "Keys", "Rhodes"));
    EXPECT_FLOAT_EQ(ep.synth.crossMod, 1.2f);
    const auto epKeeps = finishedRiviera(fixture("RIV 70: X", "Keys", "Rhodes", {{"SYNTH_CROSS_MOD", 2.0}}));
    EXPECT_FLOAT_EQ(epKeeps.synth.crossMod, 2.0f);
}

TEST(FrenchRivieraStep, VoiceBranchesSwitchVco3OnlyWhenOff)
{
    // VCO 3 is off in a preset that does not mention it, so the voice branch switches it on and
    // supplies scale, wave, envelope and routing.
    const auto choir = finishedRiviera(fixture("RIV 70: X", "Pad", "Choir"));
    EXPECT_TRUE(choir.synth.vco3On);
    EXPECT_EQ(choir.synth.vco3Scale, 2);
    EXPECT_EQ(choir.synth.vco3Wave, 34);
    EXPECT_FLOAT_EQ(choir.synth.vco3EgAttack, 0.4f);
    EXPECT_FLOAT_EQ(choir.synth.vco3EgRelease, 1.8f);
    EXPECT_EQ(choir.synth.vco3LfoRoute, 2);
    EXPECT_TRUE(choir.synth.vco3LfoOn);

    const auto stadium = finishedRiviera(fixture("RIV 70: X", "Arp", "Stadium"));
    EXPECT_EQ(stadium.synth.vco3Scale, 0);
    EXPECT_EQ(stadium.synth.vco3Wave, 35);
    EXPECT_FLOAT_EQ(stadium.synth.vco3Detune, -0.04f);

    // These values differ from what this preset's branch would write, such as scale 1 against 2
    // and attack 0.9 against 0.35, so overwriting would show. VCO 1 and 2 still get waves 35 and
    // 6, which proves that the branch was taken.
    const FieldValues ownVco3 {{"SYNTH_VCO3_ON", 1},
                               {"SYNTH_VCO3_SCALE", 1},
                               {"SYNTH_VCO3_WAVE", 3},
                               {"SYNTH_VCO3_EG_ATTACK", 0.9},
                               {"SYNTH_VCO3_EG_RELEASE", 0.7}};
    const auto kept = finishedRiviera(fixture("RIV 80: Port Hercule Pad", "Pad", "Harbour", ownVco3));
    EXPECT_EQ(kept.synth.vco1Wave, 35);
    EXPECT_EQ(kept.synth.vco2Wave, 6);
    EXPECT_EQ(kept.synth.vco3Scale, 1);
    EXPECT_EQ(kept.synth.vco3Wave, 3);
    EXPECT_FLOAT_EQ(kept.synth.vco3EgAttack, 0.9f);
    EXPECT_FLOAT_EQ(kept.synth.vco3EgRelease, 0.7f);
}

TEST(FrenchRivieraStep, FilterModeAndNotchResonance)
{
    const auto acid = finishedRiviera(fixture("RIV 70: X", "Arp", "Acid"));
    EXPECT_EQ(acid.synth.vcfMode, 5);
    struct Case
    {
        const char* name;
        double reso;
        float expected;
    };
    // The notch lifts a low resonance to 3.8: 2.0 rises and 4.5 stays. RIV 53 is the exception and
    // keeps its 2.5.
    for (const Case c : {Case {"RIV 53: Calanques Bass", 2.5, 2.5f}, Case {"RIV 54: Cap Roux Tremolo", 2.0, 3.8f},
                         Case {"RIV 59: Rade d'Agay", 4.5, 4.5f}})
    {
        const auto p = finishedRiviera(fixture(c.name, "Keys", "Mood", {{"SYNTH_VCF_RESO", c.reso}}));
        EXPECT_EQ(p.synth.vcfMode, 4) << c.name;
        EXPECT_FLOAT_EQ(p.synth.vcfReso, c.expected) << c.name;
        // Paths 2 and 3 inherit the notch and its resonance.
        EXPECT_EQ(p.synth.vco2VcfMode, 4) << c.name;
        // This ties down an order: the step has to write the notch and its resonance before the
        // other paths take over path 1's filter values.
        EXPECT_FLOAT_EQ(p.synth.vco3VcfReso, c.expected) << c.name;
    }
    EXPECT_EQ(finishedRiviera(fixture("RIV 70: X", "Keys", "Mood")).synth.vcfMode, 0);
}

TEST(FrenchRivieraStep, WarpModeFromKeywordsOrBassWavefold)
{
    struct Case
    {
        const char* category;
        const char* tags;
        double wavefold;
        int warp;
    };
    // For a bass the wavefold decides when no keyword does: 0.01 leaves the warp at 0 and 0.02
    // gives 2, while 5.0 on "Keys" gives nothing. Keywords come first, and among them mode 1 wins
    // over mode 2: "Bells" beats the bass's 5.0, and "Glass" beats "FrenchTouch".
    const Case cases[] = {
        {"Bass", "Mood", 0.01, 0},
        {"Bass", "Mood", 0.02, 2},
        {"Keys", "Mood", 5.0, 0},
        {"Bass", "Bells", 5.0, 1},
        {"Keys", "FrenchTouch", 0.0, 2},
        {"Lead", "Distortion", 0.0, 2},
        {"Pad", "Glass;FrenchTouch", 0.0, 1},
    };
    for (const auto& c : cases)
    {
        const auto p = finishedRiviera(fixture("RIV 70: X", c.category, c.tags, {{"SYNTH_VCO1_WAVEFOLD", c.wavefold}}));
        EXPECT_EQ(p.synth.warpMode, c.warp) << c.category << " " << c.tags << " " << c.wavefold;
    }
}

TEST(FrenchRivieraStep, LfoCharacterLeavesABuiltLfoAlone)
{
    // The category "Pad" is enough to bring in both LFOs, since both are off as built.
    const auto pad = finishedRiviera(fixture("RIV 70: X", "Pad", "Mood"));
    EXPECT_TRUE(pad.synth.lfo1.on);
    EXPECT_EQ(pad.synth.lfo1.wave, 1);
    EXPECT_EQ(pad.synth.lfo1.target, 1);
    EXPECT_FLOAT_EQ(pad.synth.lfo1.speed, 0.28f);
    EXPECT_FLOAT_EQ(pad.synth.lfo2.speed, 4.8f);
    EXPECT_FLOAT_EQ(pad.synth.lfo2.delay, 0.45f);
    EXPECT_FLOAT_EQ(pad.synth.lfo2.fadeTime, 0.4f);
    EXPECT_EQ(pad.synth.vco1LfoRoute, 1);
    EXPECT_EQ(pad.synth.vco2LfoRoute, 2);

    // A lead named with a pad keyword takes the pad settings, but its own LFO 1 stays.
    const auto dream = finishedRiviera(
        fixture("RIV 47: Levant Dreamwave", "Lead", "Mood", {{"LFO_ON", 1}, {"LFO_SPEED", 3.3}, {"LFO_DEPTH", 1.1}}));
    EXPECT_FLOAT_EQ(dream.synth.lfo1.speed, 3.3f);
    EXPECT_FLOAT_EQ(dream.synth.lfo1.depth, 1.1f);
    // The pad branch would have written wave 1; 0 shows that an LFO 1 already running is left
    // whole. LFO 2 was off, so it does get the pad speed.
    EXPECT_EQ(dream.synth.lfo1.wave, 0);
    EXPECT_FLOAT_EQ(dream.synth.lfo2.speed, 4.8f);

    const auto lead = finishedRiviera(fixture("RIV 70: X", "Lead", "Mood"));
    EXPECT_FLOAT_EQ(lead.synth.lfo1.speed, 5.2f);
    EXPECT_FLOAT_EQ(lead.synth.lfo1.delay, 0.35f);
    EXPECT_FLOAT_EQ(lead.synth.lfo2.depth, 1.8f);
    const auto brass = finishedRiviera(fixture("RIV 70: X", "Arp", "Horn"));
    EXPECT_FLOAT_EQ(brass.synth.lfo1.depth, 0.85f);
    EXPECT_FLOAT_EQ(brass.synth.lfo1.delay, 0.5f);
    EXPECT_FLOAT_EQ(brass.synth.lfo2.speed, 0.35f);

    // LFO 2 only where VCO 2 sounds.
    const auto noVco2 = finishedRiviera(fixture("RIV 70: X", "Pad", "Mood", {{"SYNTH_VCO2_ON", 0}}));
    EXPECT_FALSE(noVco2.synth.lfo2.on);

    // No branch: LFOs as built, routes only floored.
    const auto plain =
        finishedRiviera(fixture("RIV 70: X", "Arp", "Mood",
                                {{"SYNTH_VCO1_LFO_ROUTE", 0}, {"SYNTH_VCO2_LFO_ROUTE", -1}, {"SYNTH_VCO1_LFO_ON", 0}}));
    EXPECT_FALSE(plain.synth.lfo1.on);
    EXPECT_FALSE(plain.synth.lfo2.on);
    // The routes are raised to 1 from 0 and -1, and VCO 1's LFO switch is turned on even though no
    // branch matched.
    EXPECT_EQ(plain.synth.vco1LfoRoute, 1);
    EXPECT_EQ(plain.synth.vco2LfoRoute, 1);
    EXPECT_TRUE(plain.synth.vco1LfoOn);
}

TEST(FrenchRivieraStep, HighPassFloorsAndLeadLegato)
{
    struct Case
    {
        const char* category;
        const char* tags;
        double hpfBefore;
        float hpf;
    };
    // A pad's cutoff is replaced at 15 and 16 but not at 16.5. A bass goes to 18 from either side,
    // so 40 comes down. Keywords work like a category: an "Arp" with "Choir" gets the pad's 190
    // and with "Rhodes" the 90 of "Keys", and with neither it keeps its 15.
    const Case cases[] = {
        {"Pad", "Mood", 15.0, 190.0f},  {"Pad", "Mood", 16.0, 190.0f}, {"Pad", "Mood", 16.5, 16.5f},
        {"Arp", "Choir", 15.0, 190.0f}, {"Keys", "Mood", 16.0, 90.0f}, {"Arp", "Rhodes", 15.0, 90.0f},
        {"Lead", "Mood", 16.0, 115.0f}, {"Bass", "Mood", 40.0, 18.0f}, {"Bass", "Mood", 15.0, 18.0f},
        {"Arp", "Mood", 15.0, 15.0f},
    };
    for (const auto& c : cases)
    {
        const auto p = finishedRiviera(fixture("RIV 70: X", c.category, c.tags, {{"s_hpf", c.hpfBefore}}));
        EXPECT_FLOAT_EQ(p.synth.hpfCutoff, c.hpf) << c.category << " " << c.tags << " " << c.hpfBefore;
    }
    const auto pad = finishedRiviera(fixture("RIV 70: X", "Pad", "Choir"));
    // The floor has to come after the other paths have taken over the filter values: path 1 goes
    // to 190 while paths 2 and 3 stay at 15. Applied earlier, it would raise them too.
    EXPECT_FLOAT_EQ(pad.synth.vco2HpfCutoff, 15.0f); // inherited before the floor
    EXPECT_FLOAT_EQ(pad.synth.vco3HpfCutoff, 15.0f);
    // A lead gets legato even when the preset says 0; keys keep what they had.
    EXPECT_TRUE(finishedRiviera(fixture("RIV 70: X", "Lead", "Mood", {{"SYNTH_LEGATO", 0}})).synth.legato);
    EXPECT_FALSE(finishedRiviera(fixture("RIV 70: X", "Keys", "Mood", {{"SYNTH_LEGATO", 0}})).synth.legato);
}

TEST(FrenchRivieraStep, OneRackEffectFirstMatch)
{
    struct Case
    {
        const char* name;
        const char* tags;
        int32_t type;
        const std::vector<float>* knobs;
    };
    // The order is not that of the warp: here "FrenchTouch" comes before "Bells", and "Rhodes"
    // before "Organ". "ComboOrgan" matches by the word inside it, and RIV 04 and RIV 86 are
    // reached through the name, as their tags hold no keyword.
    const Case cases[] = {
        {"RIV 70: X", "Rhodes;Organ", 32, &cassette},
        {"RIV 70: X", "ComboOrgan", 31, &rotary},
        {"RIV 86: Rose Garden", "Mood", 7, &grain},
        {"RIV 70: X", "FrenchTouch;Bells", 20, &centaur},
        {"RIV 04: X", "Mood", 20, &centaur},
        {"RIV 70: X", "Glass", 10, &rings},
        {"RIV 70: X", "Climax", 0, &tape},
    };
    for (const auto& c : cases)
    {
        PresetData built = fixture(c.name, "Keys", c.tags);
        // Slot 0 starts occupied with a type that no case expects, so a slot left as built would
        // fail.
        built.fxSlots[0].type = 3;
        built.fxSlots[0].parallel = true;
        const auto p = finishedRiviera(built);
        expectSlot(p, 0, c.type, *c.knobs);
        expectSlotUntouched(p, 1);
    }
    const auto none = finishedRiviera(fixture("RIV 70: X", "Keys", "bells;organ"));
    EXPECT_FALSE(none.fxRackOn);
    expectSlotUntouched(none, 0);
}

TEST(FrenchRivieraStep, NeverChangesNameCategoryOrTags)
{
    // The stages match on these strings, so a stage that rewrote one would change what later ones
    // find.
    const auto p = finishedRiviera(fixture("RIV 02: Pampelonne Rhodes", "Keys", "FrenchTouch;Rhodes;Shimmer"));
    EXPECT_EQ(p.name, "RIV 02: Pampelonne Rhodes");
    EXPECT_EQ(p.category, "Keys");
    EXPECT_EQ(p.tags, "FrenchTouch;Rhodes;Shimmer");
}

namespace
{
const std::vector<PresetData>& rivieraBank()
{
    // Built on the first call and shared by the tests after that, const so that none can alter it
    // for the next. The list starts empty, so RIV n sits at index n - 1.
    static const std::vector<PresetData> bank = []
    {
        std::vector<PresetData> list;
        VynDSP::initFrenchRivieraBank(list);
        return list;
    }();
    return bank;
}

int numberOf(const PresetData& preset)
{
    // "RIV 03: Place des" becomes "03: Place des", then "03", then 3. A name without the prefix
    // gives 0.
    return preset.name.fromFirstOccurrenceOf("RIV ", false, false)
        .upToFirstOccurrenceOf(":", false, false)
        .getIntValue();
}

std::set<int> numbersWhere(const std::function<bool(const PresetData&)>& test)
{
    // A set would hide two presets with the same number; the first bank test rules that out by
    // checking that the numbers run from 1 to 100.
    std::set<int> numbers;
    for (const auto& preset : rivieraBank())
        if (test(preset))
            numbers.insert(numberOf(preset));
    return numbers;
}
} // namespace

TEST(FrenchRivieraBank, AppendsHundredPresetsAfterWhatTheListHeld)
{
    // 459 default entries put the bank at the indices where the last test looks for it in the
    // processor's list, 459 to 558. RIV n then sits at 458 + n.
    std::vector<PresetData> list(459);
    VynDSP::initFrenchRivieraBank(list);
    ASSERT_EQ(list.size(), 559u);
    EXPECT_EQ(list[459].name, "RIV 01: Saint-Tropez");
    EXPECT_EQ(list[461].name, "RIV 03: Place des");
    EXPECT_EQ(list[558].name, "RIV 100: Cote d'Azur");
    for (int n = 1; n <= 100; ++n)
        EXPECT_EQ(numberOf(list[size_t(458 + n)]), n);
}

TEST(FrenchRivieraBank, CategoryCountsAndTagShape)
{
    std::map<juce::String, int> counts;
    for (const auto& preset : rivieraBank())
    {
        ++counts[preset.category];
        const auto words = juce::StringArray::fromTokens(preset.tags, ";", "");
        EXPECT_GE(words.size(), 7) << preset.name;
        EXPECT_LE(words.size(), 9) << preset.name;
        EXPECT_FALSE(preset.tags.containsChar(' ')) << preset.name;
    }
    // The counts add up to 100. An unforeseen category would add a key of its own to `counts` and
    // fail the comparison too.
    const std::map<juce::String, int> expected {{"Keys", 35},      {"Pad", 16},  {"Lead", 15},   {"Bass", 14},
                                                {"Arp", 9},        {"Brass", 5}, {"Strings", 2}, {"Experimental", 2},
                                                {"FX/Texture", 1}, {"Split", 1}};
    EXPECT_EQ(counts, expected);
}

TEST(FrenchRivieraBank, EveryStageHitsExactlyItsPresets)
{
    using Set = std::set<int>;
    // The rack has to be on as well: type 0 is a real effect, so the number alone does not tell
    // whether a slot is in use.
    const auto rack = [](int32_t type)
    { return numbersWhere([type](const PresetData& p) { return p.fxRackOn && p.fxSlots[0].type == type; }); };
    const auto hpf = [](float hz)
    { return numbersWhere([hz](const PresetData& p) { return p.synth.hpfCutoff == hz; }); };
    struct Row
    {
        const char* stage;
        Set actual;
        Set expected;
    };
    // Listed by preset number, the rows show how the stages differ for one preset. RIV 04 has the
    // organ waves and so the rotary, not the centaur that its number alone brings. RIV 90 has
    // organ waves but warp mode 1, which the other organ presets do not get. RIV 01 gets the 303
    // square without the 18 dB low-pass. A changed keyword, tag or order moves a number between
    // lists.
    const Row rows[] = {
        {"strings on",
         numbersWhere([](const PresetData& p) { return p.strings.output; }),
         {14, 16, 43, 80, 82, 86, 100}},
        {"brass on",
         numbersWhere([](const PresetData& p) { return p.brass.output; }),
         {8, 12, 58, 68, 76, 79, 80, 84, 100}},
        {"FM piano waves",
         numbersWhere([](const PresetData& p) { return p.synth.vco1Wave == 13; }),
         {2, 5, 25, 26, 46, 91}},
        {"VCO 2 bell", numbersWhere([](const PresetData& p) { return p.synth.vco2Wave == 12; }), {2}},
        {"talk box",
         numbersWhere([](const PresetData& p) { return p.synth.vco1Wave == 41 && p.synth.vco2Wave == 36; }),
         {9, 10}},
        {"reed", numbersWhere([](const PresetData& p) { return p.synth.vco1Wave == 26; }), {15}},
        {"organ waves",
         numbersWhere([](const PresetData& p) { return p.synth.vco1Wave == 24; }),
         {4, 23, 51, 66, 72, 87, 88, 89, 90, 95, 96, 97}},
        {"bell waves", numbersWhere([](const PresetData& p) { return p.synth.vco1Wave == 16; }), {24, 35, 40, 93}},
        {"VCO 3 on",
         numbersWhere([](const PresetData& p) { return p.synth.vco3On; }),
         {43, 56, 79, 80, 82, 83, 86, 100}},
        {"303 square", numbersWhere([](const PresetData& p) { return p.synth.vco1Wave == 7; }), {1, 6, 50}},
        {"18 dB low-pass", numbersWhere([](const PresetData& p) { return p.synth.vcfMode == 5; }), {6, 50}},
        {"notch", numbersWhere([](const PresetData& p) { return p.synth.vcfMode == 4; }), {52, 53, 54, 59}},
        {"warp P.DIST",
         numbersWhere([](const PresetData& p) { return p.synth.warpMode == 1; }),
         {2, 5, 24, 25, 26, 35, 40, 46, 90, 91, 93}},
        {"warp ASYM",
         numbersWhere([](const PresetData& p) { return p.synth.warpMode == 2; }),
         {1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 21, 28, 41, 45, 49, 53, 59, 60, 94}},
        {"LFO 2 on",
         numbersWhere([](const PresetData& p) { return p.synth.lfo2.on; }),
         {2,  3,  4,  5,  6,  8,  9,  10, 12, 17, 19, 20, 22, 23, 24, 25, 26, 31, 32, 33, 37, 39, 43, 44, 46, 47,
          48, 52, 54, 56, 58, 62, 63, 64, 66, 67, 68, 71, 73, 74, 76, 77, 79, 80, 81, 82, 83, 84, 85, 91, 93, 100}},
        {"VCO 3 route 2",
         numbersWhere([](const PresetData& p) { return p.synth.vco3On && p.synth.vco3LfoRoute == 2; }),
         {43, 80, 82, 100}},
        {"high-pass 190", hpf(190.0f), {4, 10, 17, 19, 22, 32, 33, 39, 43, 44, 52, 63, 66, 77, 80, 82, 85, 100}},
        {"high-pass 115", hpf(115.0f), {3, 6, 9, 20, 31, 37, 47, 56, 62, 64, 67, 71, 73, 74, 79, 84}},
        {"high-pass 18", hpf(18.0f), {1, 11, 13, 18, 21, 28, 36, 41, 45, 49, 53, 59, 60, 94}},
        {"high-pass 15", hpf(15.0f), {7, 8, 12, 16, 24, 27, 30, 50, 58, 61, 68, 70, 76, 83, 86, 92, 93, 95, 98}},
        {"cassette", rack(32), {2, 5, 25, 26, 46, 91}},
        {"rotary", rack(31), {4, 23, 51, 66, 72, 87, 88, 89, 90, 95, 96, 97}},
        {"grain", rack(7), {43, 80, 82, 86}},
        {"centaur", rack(20), {1, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 50}},
        {"rings", rack(10), {24, 35, 40, 93}},
        {"tape", rack(0), {56, 79, 83, 100}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.stage;
    // Completes the high-pass rows: 18 presets at 190, 16 at 115, 14 at 18, 19 at 15 and these 33
    // make 100.
    EXPECT_EQ(hpf(90.0f).size(), 33u);
    // The six rack rows hold 43 presets, which leaves 57 with the rack off.
    EXPECT_EQ(numbersWhere([](const PresetData& p) { return !p.fxRackOn; }).size(), 57u);
}

TEST(FrenchRivieraBank, GivenPresetsComeOutWhole)
{
    const auto& bank = rivieraBank();
    // RIV 53, at index 52. The first group is what the preset sets itself, the group after
    // `finishing` what the step leaves behind. Wavefold 4.8 on a bass gives warp mode 2, and the
    // resonance stays 2.5 despite the notch.
    const FieldValues calanques {
        {"SYNTH_VCO1_SCALE", 0},
        {"SYNTH_VCO1_WAVE", 1},
        {"SYNTH_VCO1_PW", 0.35},
        {"SYNTH_VCO1_WAVEFOLD", 4.8},
        {"SYNTH_VCO2_SCALE", 0},
        {"SYNTH_VCO2_DETUNE", 0.04},
        {"SYNTH_SUB_LEVEL", 7.5},
        {"SYNTH_VCF_CUTOFF", 5.2},
        {"SYNTH_VCF_RESO", 2.5},
        {"SYNTH_VCF_EG_INT", 5.0},
        {"SYNTH_VEL_TO_FILTER", 6.0},
        {"SYNTH_EG_ATTACK", 0.002},
        {"SYNTH_EG_DECAY", 0.48},
        {"SYNTH_EG_SUSTAIN", 0.3},
        {"SYNTH_EG_RELEASE", 0.2},
        {"SYNTH_VOLUME", 9.5},
        {"SYNTH_JUNO_CHORUS", 1},
        {"DELAY_TIME", 220.0},
        {"DELAY_FEEDBACK", 2.5},
        {"DELAY_MIX", 1.2},
        {"REVERB_SIZE", 4.2},
        {"REVERB_MIX", 1.4},
        // finishing
        {"STRINGS_OUTPUT", 0},
        {"BRASS_OUTPUT", 0},
        {"SYNTH_VCF_MODE", 4},
        {"SYNTH_WARP_MODE", 2},
        {"s_hpf", 15},
    };
    PresetData expected = withFields(PresetData(), {&calanques});
    // The order matters: the other paths take over path 1's filter values while its high-pass is
    // still 15, and 18 is written afterwards. Swapped, paths 2 and 3 would be expected at 18 as
    // well.
    expected.synth.resolveVcoFilterEnvDefaults();
    expected.synth.hpfCutoff = 18.0f;
    orvelin::test::expectSameFields(bank[52], expected);
    EXPECT_FALSE(bank[52].fxRackOn);

    // RIV 02, at index 1, takes the "Rhodes" branches: waves 13 and 12, cross modulation 1.2, warp
    // mode 1, high-pass 90 and the cassette.
    const FieldValues pampelonne {
        {"SYNTH_VCO1_WAVE", 13},
        {"SYNTH_VCO1_WAVEFOLD", 3.2},
        {"SYNTH_VCO2_WAVE", 12},
        {"SYNTH_VCO2_DETUNE", 0.05},
        {"SYNTH_SUB_LEVEL", 2.5},
        {"SYNTH_SUB_WAVE", 1},
        {"SYNTH_ANALOG_DRIFT", 3.5},
        {"SYNTH_VCF_CUTOFF", 5.8},
        {"SYNTH_VCF_RESO", 1.5},
        {"SYNTH_VCF_EG_INT", 3.5},
        {"SYNTH_VEL_TO_FILTER", 6.0},
        {"SYNTH_EG_ATTACK", 0.003},
        {"SYNTH_EG_DECAY", 1.8},
        {"SYNTH_EG_SUSTAIN", 0.2},
        {"SYNTH_VOLUME", 9.3},
        {"SYNTH_JUNO_CHORUS", 2},
        {"DELAY_TIME", 340.0},
        {"DELAY_MIX", 2.4},
        {"REVERB_SIZE", 7.5},
        {"REVERB_MIX", 2.8},
        // finishing
        {"STRINGS_OUTPUT", 0},
        {"BRASS_OUTPUT", 0},
        {"SYNTH_CROSS_MOD", 1.2},
        {"SYNTH_WARP_MODE", 1},
        {"LFO_ON", 1},
        {"LFO_WAVE", 0},
        {"LFO_TARGET", 2},
        {"LFO_SPEED", 4.6},
        {"LFO_DEPTH", 2.2},
        {"LFO2_ON", 1},
        {"LFO2_WAVE", 0},
        {"LFO2_TARGET", 0},
        {"LFO2_SPEED", 0.65},
        {"LFO2_DEPTH", 0.4},
        {"SYNTH_VCO2_LFO_ROUTE", 2},
    };
    expected = withFields(PresetData(), {&pampelonne});
    expected.synth.resolveVcoFilterEnvDefaults();
    expected.synth.hpfCutoff = 90.0f;
    VynDSP::FactoryStep::setRackSlot(expected, 0, 32, cassette.data(), cassette.size());
    orvelin::test::expectSameFields(bank[1], expected);
    // The expected slot came from `setRackSlot`, so slot 0 is also checked against the plain knob
    // values.
    expectSlot(bank[1], 0, 32, cassette);

    // RIV 80, at index 79. It is in both engine sets, so no engine output is set to 0 here, unlike
    // in the two above. Its VCO 3 is off as built, so the voice branch fills it in, and the LFO
    // speeds are those of the plain pad in the LFO test.
    const FieldValues hercule {
        {"SYNTH_VCO1_SCALE", 0},
        {"SYNTH_VCO1_WAVEFOLD", 3.0},
        {"SYNTH_VCO2_DETUNE", 0.18},
        {"SYNTH_SUB_LEVEL", 5.5},
        {"SYNTH_SUB_WAVE", 1},
        {"SYNTH_UNISON_MODE", 1},
        {"SYNTH_UNISON_SPREAD", 9.5},
        {"SYNTH_VCF_CUTOFF", 5.4},
        {"SYNTH_VCF_RESO", 2.0},
        {"SYNTH_VCF_EG_INT", 3.5},
        {"SYNTH_EG_ATTACK", 1.4},
        {"SYNTH_EG_DECAY", 3.5},
        {"SYNTH_EG_SUSTAIN", 0.9},
        {"SYNTH_EG_RELEASE", 4.0},
        {"SYNTH_VOLUME", 9.3},
        {"SYNTH_JUNO_CHORUS", 2},
        {"STRINGS_SCALE_4", 1},
        {"STRINGS_ATTACK", 1.2},
        {"STRINGS_RELEASE", 3.5},
        {"STRINGS_VOLUME", 8.6},
        {"DELAY_TIME", 520.0},
        {"DELAY_FEEDBACK", 5.8},
        {"DELAY_MIX", 3.8},
        {"REVERB_SIZE", 9.9},
        {"REVERB_DAMP", 2.2},
        {"REVERB_MIX", 4.8},
        // finishing
        {"SYNTH_VCO1_WAVE", 35},
        {"SYNTH_VCO2_WAVE", 6},
        {"SYNTH_VCO3_ON", 1},
        {"SYNTH_VCO3_SCALE", 2},
        {"SYNTH_VCO3_WAVE", 42},
        {"SYNTH_VCO3_EG_ATTACK", 0.35},
        {"SYNTH_VCO3_EG_RELEASE", 1.6},
        {"LFO_ON", 1},
        {"LFO_WAVE", 1},
        {"LFO_TARGET", 1},
        {"LFO_SPEED", 0.28},
        {"LFO_DEPTH", 1.6},
        {"LFO2_ON", 1},
        {"LFO2_WAVE", 0},
        {"LFO2_TARGET", 0},
        {"LFO2_SPEED", 4.8},
        {"LFO2_DEPTH", 0.75},
        {"LFO2_DELAY", 0.45},
        {"LFO2_FADE_TIME", 0.4},
        {"SYNTH_VCO1_LFO_ROUTE", 1},
        {"SYNTH_VCO2_LFO_ROUTE", 2},
        {"SYNTH_VCO3_LFO_ROUTE", 2},
    };
    expected = withFields(PresetData(), {&hercule});
    expected.synth.resolveVcoFilterEnvDefaults();
    expected.synth.hpfCutoff = 190.0f;
    VynDSP::FactoryStep::setRackSlot(expected, 0, 7, grain.data(), grain.size());
    orvelin::test::expectSameFields(bank[79], expected);
    expectSlot(bank[79], 0, 7, grain);
}

TEST(FrenchRivieraBank, EveryProgramSoundsBelowFullScale)
{
    {
        orvelin::test::ScopedTemporaryHome home;
        const auto processor = orvelin::test::createPreparedProcessor();
        // Makes sure the indices still belong to this bank; if presets were inserted earlier in
        // the list, the rendering below would measure others.
        for (int program = 459; program <= 558; ++program)
            EXPECT_TRUE(processor->getProgramName(program).startsWith("RIV ")) << program;
    }
    // The chord is held for 1.5 of the 2 seconds, and the level is taken from the held part alone.
    orvelin::test::expectProgramsAudibleAndUnclipped(
        459, 558,
        {.notes = {48, 55, 60, 64}, .holdSeconds = 1.5, .seconds = 2.0, .floorDb = -50.0f, .measureHeldOnly = true});
}
