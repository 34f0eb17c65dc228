/*
 * Checks a bank of 49 synthesizer presets from both ends: what the record builder hands over and
 * what the finished list holds. Each record carries a flag; 8 go into the list unchanged, and the
 * other 41 pass through a finishing step that adds shared settings and applies keyword rules
 * driven by name and tags. The tests pair raw records with bank entries by position and compare
 * them with expectations written by hand. Small made-up presets run through the step alone to
 * reach further rule details, and the last test judges the rendered sound.
 */
#include "presets/PresetManager.h"
#include "presets/banks/BankKeywords.h"
#include "presets/banks/SpaceSynthsBank.h"
#include "presets/factory/generated/FactoryRecords.h"

#include "../factory/FactoryBlockRender.h"
#include "../factory/PresetFieldExpectations.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using orvelin::test::expectSameRecord;
using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
// Keeps a copy of a record with the flag that picks its route: false means the bank must hold it
// unchanged, true means the finishing step must have run on it.
struct Built
{
    PresetData record;
    bool finish;
};

// The code-stage records as the builder hands them to the bank, before any step.
std::vector<Built> codeStageRecords()
{
    std::vector<Built> records;
    VynDSP::buildSpaceSynthsRecords(
        [&records](PresetData&& record, const VynDSP::FactoryStepArgs& args) {
            // A named rvalue reference is an lvalue, so this copies the record and moves nothing
            // out of the builder.
            records.push_back({record, args.finish});
        });
    return records;
}

std::vector<PresetData> bank()
{
    std::vector<PresetData> list;
    VynDSP::initSpaceSynthsBank(list);
    return list;
}

PresetData finishedSpaceSynths(PresetData preset)
{
    return orvelin::test::finishedBy(VynDSP::finishSpaceSynthsPreset, std::move(preset));
}

PresetData named(const char* name, const char* tags = "Synth;Plain")
{
    PresetData p;
    p.name = name;
    p.tags = tags;
    return p;
}

// What every preset of the step gains whatever its keywords: the bank's shared settings (a
// sounding second oscillator and no LFO of its own assumed).
void addSharedSteps(PresetData& p)
{
    auto& s = p.synth;
    p.category = "Synths";
    p.brass.output = false;
    p.strings.output = false;
    s.output = true;
    p.arp.on = false;
    // The step keeps a value the preset brings, such as the 6.0 in the fixture for unset values
    // below, while this line writes regardless. The helper therefore fits presets that left the
    // setting open.
    s.velToFilter = 3.5f;
    s.lfo1.on = true;
    s.lfo1.wave = 1;
    s.lfo1.target = 1;
    s.lfo1.speed = 0.28f;
    s.lfo1.depth = 1.6f;
    s.lfo2.on = true;
    s.lfo2.wave = 0;
    s.lfo2.target = 0;
    s.lfo2.speed = 5.0f;
    s.lfo2.depth = 0.8f;
    s.lfo2.delay = 0.45f;
    s.lfo2.fadeTime = 0.4f;
}

// Describes slot 0 in full, as a rack rule leaves it. The knobs fill params from index 0 upwards,
// so the list must not be longer than that array.
void setSlotZero(PresetData& p, int32_t type, std::initializer_list<float> knobs)
{
    p.fxRackOn = true;
    p.fxSlots[0].type = type;
    p.fxSlots[0].on = true;
    p.fxSlots[0].parallel = false;
    int k = 0;
    for (float v : knobs)
        p.fxSlots[0].params[k++] = v;
}

// Takes the number printed in the preset's name, counted from 1: entry(list, 22) reads index 21. A
// number of 0 wraps to a huge size_t, and at() throws. The result refers into the list, so the
// list must outlive it.
const PresetData& entry(const std::vector<PresetData>& list, int number)
{
    return list.at(size_t(number - 1));
}
} // namespace

TEST(SpaceSynthsBank, AppendsFortyNineInOrderBehindWhatTheListHolds)
{
    std::vector<PresetData> list(1);
    list[0].name = "Default";
    VynDSP::initSpaceSynthsBank(list);
    // One preset was there before and 49 follow. ASSERT ends the test on a wrong size, as the
    // lines below index without a bounds check.
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list[0].name, "Default");
    EXPECT_EQ(list[0].category, "Keys");
    // The extra entry at index 0 shifts the bank by one, so here number and index agree: n = 7 is
    // list[7] and must begin with "SYN 07: ".
    for (int n = 1; n <= 49; ++n)
    {
        EXPECT_TRUE(list[size_t(n)].name.startsWith(juce::String("SYN ") + juce::String(n).paddedLeft('0', 2) + ": "))
            << list[size_t(n)].name;
        EXPECT_TRUE(list[size_t(n)].tags.startsWith("Synth;")) << list[size_t(n)].name;
    }
    EXPECT_EQ(list[1].name, "SYN 01: Jupiter Great Red Spot");
    EXPECT_EQ(list[49].name, "SYN 49: Voyager Interstellar Hymn");
}

TEST(SpaceSynthsBank, ContainsTestIsAPlainCaseSensitiveSubstringOfNameThenTags)
{
    using VynDSP::BankStep::textHas;
    const auto p = named("SYN 47: Gravitational Lens", "Synth;Sweeping;DiamondRing;CrabNebula");
    EXPECT_TRUE(textHas(p, "Sweep"));     // inside a tag word
    EXPECT_TRUE(textHas(p, "Ring"));      // inside a joined tag word
    EXPECT_TRUE(textHas(p, "Nebula"));    // likewise
    EXPECT_TRUE(textHas(p, "Lens"));      // the name
    EXPECT_TRUE(textHas(p, "ing;Dia"));   // the separators play no part
    EXPECT_TRUE(textHas(p, ""));          // an empty keyword matches everything
    EXPECT_FALSE(textHas(p, "Io"));       // the io of Gravitational is lower case
    EXPECT_FALSE(textHas(p, "nebula"));   // case-sensitive
    EXPECT_FALSE(textHas(p, "Lens;Syn")); // name and tags are searched apart
    EXPECT_TRUE(VynDSP::BankStep::textHasAny(p, {"Hymn", "Crab"}));
    EXPECT_FALSE(VynDSP::BankStep::textHasAny(p, {"Hymn", "Voyager"}));
}

TEST(SpaceSynthsBank, EightPresetsAreAppendedExactlyAsBuilt)
{
    const auto records = codeStageRecords();
    const auto list = bank();
    // Both sizes are asserted first because the loop pairs records[n - 1] with preset n, which
    // holds only if nothing is dropped or doubled.
    ASSERT_EQ(records.size(), 49u);
    ASSERT_EQ(list.size(), 49u);
    std::vector<int> asBuilt;
    for (int n = 1; n <= 49; ++n)
    {
        const auto& record = records[size_t(n - 1)];
        if (record.finish)
            continue;
        asBuilt.push_back(n);
        expectSameRecord(entry(list, n), record.record);
        EXPECT_EQ(entry(list, n).category, "Synths");
        EXPECT_FALSE(entry(list, n).brass.output);
        EXPECT_FALSE(entry(list, n).strings.output);
        EXPECT_TRUE(entry(list, n).fxRackOn);
        EXPECT_TRUE(entry(list, n).fxSlots[0].on);
    }
    EXPECT_EQ(asBuilt, (std::vector<int> {1, 3, 4, 7, 8, 9, 10, 11}));

    // Its name holds "Nebula", yet it keeps its own parallel rotary and the record's high-pass.
    const auto& orion = entry(list, 4);
    // A Nebula preset that does run through the step, such as SYN 32, ends with rack type 7, not
    // parallel, a high-pass of 185 and filter mode 4. All four values differ from these, so they
    // tell the two routes apart.
    EXPECT_EQ(orion.fxSlots[0].type, 31);
    EXPECT_TRUE(orion.fxSlots[0].parallel);
    EXPECT_FLOAT_EQ(orion.synth.hpfCutoff, 15.0f);
    EXPECT_EQ(orion.synth.vcfMode, 0);
}

TEST(SpaceSynthsBank, FullyGivenPresetsComeOutFieldByField)
{
    const auto list = bank();

    // The expected presets are put together in layers: first what the record itself gives, then
    // the shared settings, then what the keyword rules add.
    auto magnetar = named("SYN 22: Magnetar Crust", "Synth;FilterFM;Growl;Aggressive;Magnetar;Neutron;Heavy");
    {
        auto& s = magnetar.synth;
        s.vco1Scale = 0;
        s.vco2Detune = 0.15f;
        s.vcfCutoff = 2.5f;
        s.vcfReso = 3.2f;
        s.vcfDrive = 4.0f;
        s.vcfEgInt = 4.5f;
        s.egAttack = 0.008f;
        s.egDecay = 0.85f;
        s.egSustain = 0.4f;
        s.egRelease = 0.35f;
        s.volume = 9.4f;
        s.filterFm = 3.5f;
        addSharedSteps(magnetar);
        s.vco1Wave = 9;
        s.vco2Wave = 10;
        s.warpMode = 2;
        s.vco1Wavefold = 2.2f;
        // Runs while hpfCutoff still has its built value, because paths 2 and 3 are expected to
        // keep that value. Swapping this with the next line could give them 18 instead.
        s.resolveVcoFilterEnvDefaults();
        s.hpfCutoff = 18.0f;
        setSlotZero(magnetar, 20, {4.2f, 6.0f, 6.5f, 5.2f, 4.2f});
    }
    expectSameRecord(entry(list, 22), magnetar);

    auto horsehead = named("SYN 32: Horsehead Nebula", "Synth;Flanger;BBD;Atmospheric;Horsehead;Nebula;Spacious");
    {
        auto& s = horsehead.synth;
        s.vco2Scale = 2;
        s.vco2Detune = 0.14f;
        s.vcfCutoff = 3.2f;
        s.vcfEgInt = 3.0f;
        s.egAttack = 0.08f;
        s.egDecay = 2.0f;
        s.egSustain = 0.65f;
        s.egRelease = 1.0f;
        s.volume = 9.4f;
        horsehead.flangerSpeed = 0.22f;
        horsehead.flangerIntensity = 5.5f;
        horsehead.flangerFeedback = 3.2f;
        horsehead.flangerRouteSynth = true;
        horsehead.reverbSize = 8.5f;
        horsehead.reverbMix = 3.8f;
        addSharedSteps(horsehead);
        s.vco1Wave = 35;
        s.vco2Wave = 42;
        s.vco3On = true;
        s.vco3Scale = 2;
        s.vco3Wave = 34;
        s.vco3Detune = 0.08f;
        s.vco3EgAttack = 0.12f;
        s.vco3EgRelease = 1.2f;
        s.vcfMode = 4;
        // The record part above sets no resonance, so the notch supplies 3.6; SYN 37 ends with 4.4
        // because it brings its own.
        s.vcfReso = 3.6f;
        // Paths 2 and 3 follow path 1, with the high-pass the preset was built with.
        for (auto* path : {&s.vco2VcfCutoff, &s.vco3VcfCutoff})
            *path = 3.2f;
        // The path values are spelled out here, while the other two presets call
        // resolveVcoFilterEnvDefaults. A change in that function therefore cannot shift
        // expectation and result together.
        s.vco2VcfReso = s.vco3VcfReso = 3.6f;
        s.vco2VcfMode = s.vco3VcfMode = 4;
        s.vco2VcfKbdTrack = s.vco3VcfKbdTrack = 1;
        s.vco2VcfEgInt = s.vco3VcfEgInt = 3.0f;
        s.vco2VelToFilter = s.vco3VelToFilter = 3.5f;
        s.vco2HpfCutoff = s.vco3HpfCutoff = 15.0f;
        s.vco2VcaEgMode = s.vco3VcaEgMode = 0;
        s.vco2EgAttack = 0.08f;
        // Path 3 takes just decay and sustain from path 1, as its attack of 0.12 and release of
        // 1.2 came with the third oscillator. Path 2 takes all four, among them attack 0.08 and
        // release 1.0.
        s.vco2EgDecay = s.vco3EgDecay = 2.0f;
        s.vco2EgSustain = s.vco3EgSustain = 0.65f;
        s.vco2EgRelease = 1.0f;
        s.vco3LfoRoute = 1; // already routed, so the step leaves it
        s.hpfCutoff = 185.0f;
        setSlotZero(horsehead, 7, {7.5f, 6.0f, 7.0f, 8.0f, 3.8f});
    }
    expectSameRecord(entry(list, 32), horsehead);

    auto hymn =
        named("SYN 49: Voyager Interstellar Hymn", "Synth;Hymn;Voyager;Triumphant;Timeless;Masterpiece;BrassSynth");
    {
        auto& s = hymn.synth;
        s.vco1Scale = 0;
        s.vco2Scale = 2;
        s.vco2Detune = 0.18f;
        s.subLevel = 5.0f;
        s.unisonMode = 1;
        s.unisonSpread = 9.2f;
        s.vcfCutoff = 3.8f;
        s.vcfReso = 1.8f;
        s.vcfEgInt = 3.8f;
        s.egAttack = 0.06f;
        s.egDecay = 2.0f;
        s.egSustain = 0.75f;
        s.egRelease = 1.2f;
        s.volume = 9.4f;
        s.junoChorus = 1;
        hymn.reverbSize = 8.5f;
        hymn.reverbMix = 3.6f;
        addSharedSteps(hymn);
        s.vco1Wave = 35;
        s.vco2Wave = 42;
        s.vco3On = true;
        s.vco3Scale = 1;
        s.vco3Wave = 27;
        s.vco3Detune = 0.04f;
        s.resolveVcoFilterEnvDefaults();
        s.hpfCutoff = 185.0f;
        setSlotZero(hymn, 32, {3.0f, 2.5f, 1.8f, 4.5f, 4.0f});
    }
    expectSameRecord(entry(list, 49), hymn);
}

// Every preset of the step with what each of its five rules decided. Wave groups: 0 none, 1 to 6
// W1..W6; filter mode and warp mode as written (0: no group); rack type -1: left off.
TEST(SpaceSynthsBank, KeywordGroupsHitExactlyTheirPresets)
{
    struct Row
    {
        int number;
        int wave;
        int filterMode;
        int warp;
        float highPass;
        int rackType;
    };
    // Row 22 reads: wave group 5, no filter group, warp mode 2, high-pass 18, rack type 20, the
    // same result as SYN 22 spelled out above. The columns are decided apart from each other: row
    // 30 has the waves of group 1, but warp 1, high-pass 135 and rack type 10 like the rows of
    // group 3.
    const Row rows[] = {
        {2, 0, 4, 0, 80, 10},   {5, 0, 0, 0, 80, -1},   {6, 1, 4, 0, 80, -1},   {12, 0, 0, 0, 110, -1},
        {13, 2, 0, 0, 185, 7},  {14, 2, 4, 0, 185, 7},  {15, 0, 0, 0, 80, -1},  {16, 0, 4, 0, 80, -1},
        {17, 0, 0, 0, 18, -1},  {18, 0, 0, 0, 80, -1},  {19, 1, 0, 0, 80, 7},   {20, 0, 0, 0, 80, -1},
        {21, 3, 0, 1, 135, 10}, {22, 5, 0, 2, 18, 20},  {23, 0, 0, 0, 80, -1},  {24, 0, 0, 0, 80, 0},
        {25, 0, 0, 0, 80, -1},  {26, 1, 4, 0, 185, 7},  {27, 0, 0, 0, 80, 0},   {28, 0, 0, 0, 80, -1},
        {29, 0, 0, 0, 80, -1},  {30, 1, 0, 1, 135, 10}, {31, 6, 0, 0, 110, 20}, {32, 2, 4, 0, 185, 7},
        {33, 3, 0, 1, 135, 10}, {34, 0, 2, 0, 80, 32},  {35, 2, 0, 0, 80, 7},   {36, 0, 1, 0, 80, -1},
        {37, 1, 4, 0, 185, 7},  {38, 5, 0, 2, 80, 20},  {39, 2, 0, 0, 185, 7},  {40, 5, 2, 2, 80, -1},
        {41, 0, 1, 0, 80, -1},  {42, 0, 0, 0, 80, -1},  {43, 6, 5, 0, 110, 20}, {44, 3, 0, 1, 135, 10},
        {45, 0, 0, 0, 80, 7},   {46, 0, 1, 0, 80, -1},  {47, 0, 4, 0, 80, -1},  {48, 1, 4, 0, 80, 7},
        {49, 4, 0, 0, 185, 32},
    };
    const auto records = codeStageRecords();
    const auto list = bank();
    // These 41 rows and the 8 presets appended as built make up the 49, so moving a preset to the
    // other route means changing both tests.
    ASSERT_EQ(std::size(rows), 41u);
    for (const auto& row : rows)
    {
        const auto& p = entry(list, row.number);
        const auto& built = records[size_t(row.number - 1)].record.synth;
        SCOPED_TRACE(p.name.toStdString());
        ASSERT_TRUE(records[size_t(row.number - 1)].finish);
        const auto& s = p.synth;
        switch (row.wave)
        {
        // Without a group the waves must equal those of the record, so they are read from the
        // builder's output and not written into the table.
        case 0:
            EXPECT_EQ(s.vco1Wave, built.vco1Wave);
            EXPECT_EQ(s.vco2Wave, built.vco2Wave);
            EXPECT_FALSE(s.vco3On);
            break;
        case 1:
        case 2:
        case 3:
        case 4:
        {
            // Indexed by group less one: group 3 reads index 2 and expects wave 22 at scale 2.
            const int thirdWave[] = {35, 34, 22, 27};
            const int thirdScale[] = {0, 2, 2, 1};
            EXPECT_TRUE(s.vco3On);
            EXPECT_EQ(s.vco3Wave, thirdWave[row.wave - 1]);
            EXPECT_EQ(s.vco3Scale, thirdScale[row.wave - 1]);
            break;
        }
        case 5:
            EXPECT_EQ(s.vco1Wave, 9);
            EXPECT_FALSE(s.vco3On);
            break;
        default:
            EXPECT_EQ(s.vco1Wave, 10);
            EXPECT_FALSE(s.vco3On);
        }
        EXPECT_EQ(s.vcfMode, row.filterMode);
        EXPECT_EQ(s.vco2VcfMode, row.filterMode);
        EXPECT_EQ(s.warpMode, row.warp);
        EXPECT_FLOAT_EQ(s.hpfCutoff, row.highPass);
        // Type 0 is a real rack type, used by rows 24 and 27, so a negative number has to mark the
        // rack as off.
        if (row.rackType < 0)
        {
            EXPECT_FALSE(p.fxRackOn);
            orvelin::test::expectSlotUntouched(p, 0);
        }
        else
        {
            EXPECT_TRUE(p.fxRackOn);
            EXPECT_EQ(p.fxSlots[0].type, row.rackType);
        }
        for (int slot = 1; slot < PresetData::numFXSlots; ++slot)
            orvelin::test::expectSlotUntouched(p, slot);
        EXPECT_EQ(p.category, "Synths");
        EXPECT_FLOAT_EQ(s.velToFilter, 3.5f);
        EXPECT_TRUE(s.lfo1.on && s.lfo2.on);
    }
}

TEST(SpaceSynthsBank, TheNamedEdgePresetsKeepWhatTheRulesDoNotReach)
{
    const auto list = bank();

    // "Io" is not in Gravitational; the tag Warp makes it a notch that needs its resonance raised.
    const auto& lens = entry(list, 47).synth;
    // Row 47 has no wave group, so these are the record's own waves. A search that ignored case
    // would find "Io" in the name.
    EXPECT_EQ(lens.vco1Wave, 0);
    EXPECT_EQ(lens.vco2Wave, 5);
    EXPECT_FLOAT_EQ(lens.vcfReso, 3.6f);

    // A pulsar whose tags hold CrabNebula: the notch of the first filter group, resonance kept.
    const auto& crab = entry(list, 37).synth;
    EXPECT_EQ(crab.vcfMode, 4);
    EXPECT_FLOAT_EQ(crab.vcfReso, 4.4f);

    // It brings both LFOs and keeps every value of them.
    const auto& rings = entry(list, 2).synth;
    EXPECT_FLOAT_EQ(rings.vcfReso, 4.2f);
    EXPECT_EQ(rings.lfo1.wave, 0);
    EXPECT_EQ(rings.lfo1.target, 0);
    // The shared settings would give speed 0.28 here and 5.0 for the second LFO, so 4.5 and 0.35
    // show that the preset's own LFOs are left alone.
    EXPECT_FLOAT_EQ(rings.lfo1.speed, 4.5f);
    EXPECT_FLOAT_EQ(rings.lfo2.speed, 0.35f);
    EXPECT_FLOAT_EQ(rings.lfo2.depth, 2.0f);

    // Paths 2 and 3 follow the notch but keep the high-pass the preset was built with.
    const auto& horsehead = entry(list, 32).synth;
    EXPECT_EQ(horsehead.vco3VcfMode, 4);
    EXPECT_FLOAT_EQ(horsehead.vco2HpfCutoff, 15.0f);
    EXPECT_FLOAT_EQ(horsehead.vco3HpfCutoff, 15.0f);
}

TEST(SpaceSynthsBank, APresetMatchingNoGroupGetsOnlyTheSharedSettings)
{
    const auto records = codeStageRecords();
    const auto& betelgeuse = records[27];
    ASSERT_EQ(betelgeuse.record.name, "SYN 28: Betelgeuse Pulsati"); // shortened: no "Pulsar"
    auto expected = betelgeuse.record;
    addSharedSteps(expected);
    expected.synth.resolveVcoFilterEnvDefaults();
    expected.synth.hpfCutoff = 80.0f;
    // The temporary bank lives until the end of this statement, long enough for the reference that
    // entry() returns.
    expectSameRecord(entry(bank(), 28), expected);

    // Appended once, at the end, whatever the list held.
    std::vector<PresetData> list(3);
    VynDSP::finishSpaceSynthsPreset(list, betelgeuse.record);
    ASSERT_EQ(list.size(), 4u);
    expectSameRecord(list.back(), expected);
}

// Rule details the bank's own presets do not all reach, on small fixtures.
TEST(SpaceSynthsBank, RulesOnlyFillWhatThePresetLeftOpen)
{
    {
        SCOPED_TRACE("an own third oscillator and waves stay");
        auto in = named("SYN 90: Pulsar Test");
        in.synth.vco1Wave = 2;
        in.synth.vco2Wave = 3;
        // The pulsar group would switch on a third oscillator with wave 35. With one already on,
        // its wave 5 must stay, while the LFO route is still filled in.
        in.synth.vco3On = true;
        in.synth.vco3Wave = 5;
        const auto out = finishedSpaceSynths(in).synth;
        EXPECT_EQ(out.vco1Wave, 2);
        EXPECT_EQ(out.vco2Wave, 3);
        EXPECT_EQ(out.vco3Wave, 5);
        EXPECT_TRUE(out.vco3LfoOn);
        EXPECT_EQ(out.vco3LfoRoute, 1);
    }
    {
        SCOPED_TRACE("the glass group overwrites both waves");
        auto in = named("SYN 90: Test", "Synth;Crystal");
        in.synth.vco1Wave = 2;
        in.synth.vco2Wave = 3;
        in.synth.vco1Wavefold = 3.0f;
        const auto out = finishedSpaceSynths(in).synth;
        EXPECT_EQ(out.vco1Wave, 16);
        EXPECT_EQ(out.vco2Wave, 12);
        EXPECT_FLOAT_EQ(out.vco3EgDecay, 1.6f);
        EXPECT_EQ(out.warpMode, 1);
        EXPECT_FLOAT_EQ(out.vco1Wavefold, 3.0f); // an own fold stays
        EXPECT_FLOAT_EQ(out.hpfCutoff, 135.0f);
    }
    {
        SCOPED_TRACE("the hymn group takes a pulse second oscillator, not a triangle");
        auto pulse = named("SYN 90: Cathedral");
        // Wave 1 is replaced by 42 and wave 4 is kept: the rule looks at which wave the preset
        // has, not just at whether one was set.
        pulse.synth.vco2Wave = 1;
        EXPECT_EQ(finishedSpaceSynths(pulse).synth.vco2Wave, 42);
        auto triangle = named("SYN 90: Cathedral");
        triangle.synth.vco2Wave = 4;
        EXPECT_EQ(finishedSpaceSynths(triangle).synth.vco2Wave, 4);
    }
    {
        SCOPED_TRACE("an own filter mode and high-pass stay; Crust forces 18");
        auto in = named("SYN 90: Sweep", "Synth;Jet");
        in.synth.vcfMode = 2;
        // With mode 2 already chosen, no filter rule takes hold, so 1.0 stays where a notch would
        // bring a low resonance up to 3.6.
        in.synth.vcfReso = 1.0f;
        in.synth.hpfCutoff = 200.0f;
        const auto out = finishedSpaceSynths(in).synth;
        EXPECT_EQ(out.vcfMode, 2);
        EXPECT_FLOAT_EQ(out.vcfReso, 1.0f);
        EXPECT_FLOAT_EQ(out.hpfCutoff, 200.0f);
        auto crust = named("SYN 90: Crust");
        crust.synth.hpfCutoff = 200.0f;
        EXPECT_FLOAT_EQ(finishedSpaceSynths(crust).synth.hpfCutoff, 18.0f);
    }
    {
        SCOPED_TRACE("minimums fill only unset values; no pitch LFO without a second oscillator");
        auto in = named("SYN 90: Plain");
        // Zero counts as unset for drive and drift, so they are filled with 2.2 and 1.8; the 6.0
        // two lines down is a value of the preset's own and stays.
        in.synth.vcfDrive = 0.0f;
        in.synth.analogDrift = 0.0f;
        in.synth.velToFilter = 6.0f;
        // Without this oscillator the second LFO stays off and the oscillator's route stays 0,
        // while the first oscillator's route goes from 0 to 1.
        in.synth.vco2On = false;
        in.synth.vco1LfoRoute = 0;
        in.synth.vco2LfoRoute = 0;
        in.arp.on = true;
        in.brass.output = true;
        const auto outPreset = finishedSpaceSynths(in);
        // A reference is enough because outPreset has a name and lives on; the blocks above copy
        // the synth part, as there the returned preset is a temporary.
        const auto& out = outPreset.synth;
        EXPECT_FLOAT_EQ(out.vcfDrive, 2.2f);
        EXPECT_FLOAT_EQ(out.analogDrift, 1.8f);
        EXPECT_FLOAT_EQ(out.velToFilter, 6.0f);
        EXPECT_FALSE(out.lfo2.on);
        EXPECT_EQ(out.vco1LfoRoute, 1);
        EXPECT_EQ(out.vco2LfoRoute, 0);
        EXPECT_FALSE(outPreset.arp.on);
        EXPECT_FALSE(outPreset.brass.output);
    }
}

TEST(SpaceSynthsBank, EveryPresetSoundsBelowFullScale)
{
    // Takes in presets of both routes, so a record or a rule that leaves one silent or too loud is
    // caught even where its fields match the expectations.
    orvelin::test::expectEachAudibleAndUnclipped(bank());
}
