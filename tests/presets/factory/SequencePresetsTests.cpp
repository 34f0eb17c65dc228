/*
 * Checks the forty sequencer presets at three stages: the appended block, the finishing step on
 * single records, and the full processor after its list is built. The step stores a pattern
 * number, switches the shaper on, raises a low volume and high-pass, and fills the rack with
 * either a drive for acid names or tape and compressor for the others. One pattern table serves
 * both the block test and the processor test, so a preset must keep its pattern from the append to
 * the running engine. The last two tests address presets by program number in the complete list.
 */
#include "presets/PresetManager.h"
#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/SequencePresets.h"
#include "processor/PluginProcessor.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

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
// The three knob sets run from P1 to P5 and are compared for exact equality, so they stay in
// single precision.
const std::vector<float> sequenceAcidDrive {4.5f, 6.2f, 6.5f, 5.0f, 4.5f};
const std::vector<float> tape {3.2f, 2.0f, 5.8f, 1.2f, 4.0f};
const std::vector<float> compressor {4.2f, 6.5f, 3.5f, 6.0f, 6.5f};

// The step-shaper pattern of SEQ 01 to SEQ 40, counted from 0.
constexpr int32_t kPatterns[40] = {10, 30, 20, 11, 3, 32, 21, 24, 12, 0,  13, 26, 16, 25, 40, 1,  23, 31, 22, 27,
                                   33, 14, 28, 45, 4, 15, 34, 36, 37, 17, 41, 42, 29, 18, 5,  19, 35, 38, 43, 49};
// Program index of SEQ 01 in the complete list. SEQ n is at 361 + n - 1, which puts SEQ 40 at 400;
// presets added ahead of the block shift this number.
constexpr int firstEntry = 361;

std::vector<PresetData> sequenceBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendSequencePresets);
}

// The default pattern serves tests that do not look at the pattern; those that do pass their own.
PresetData finishedSequence(PresetData preset, int32_t pattern = 7)
{
    return orvelin::test::finishedBy(VynDSP::finishSequencePreset, std::move(preset), pattern);
}

// The whole two-slot chain by field name, expected on all presets of the block except the acid
// one.
const FieldValues tapeAndCompressor {
    {"FX_RACK_ON", 1},     {"FX_SLOT_0_TYPE", 0}, {"FX_SLOT_0_ON", 1},   {"FX_SLOT_0_P1", 3.2}, {"FX_SLOT_0_P2", 2.0},
    {"FX_SLOT_0_P3", 5.8}, {"FX_SLOT_0_P4", 1.2}, {"FX_SLOT_0_P5", 4.0}, {"FX_SLOT_1_TYPE", 1}, {"FX_SLOT_1_ON", 1},
    {"FX_SLOT_1_P1", 4.2}, {"FX_SLOT_1_P2", 6.5}, {"FX_SLOT_1_P3", 3.5}, {"FX_SLOT_1_P4", 6.0}, {"FX_SLOT_1_P5", 6.5}};
} // namespace

TEST(SequencePresets, FullyGivenPresetsComeOutOfTheStepFieldByField)
{
    struct Case
    {
        size_t index;
        const char* name;
        // Set by the preset itself, before the step.
        FieldValues built;
        // Laid last, so it wins over the other lists. For the acid preset it also carries the
        // rack, which differs from the shared one.
        FieldValues changed;
    };
    // Pattern numbers here repeat the table: 30, 0 and 49 are its entries at index 1, 9 and 39.
    const Case cases[] = {
        {1,
         "SEQ 02: Modular Acid",
         {{"SYNTH_VCO2_DETUNE", -0.08},
          {"CIRCUIT_AGE", 2},
          {"SYNTH_VCF_CUTOFF", 2.8},
          {"SYNTH_VCF_RESO", 7.8},
          {"SYNTH_VCF_MODE", 5},
          {"SYNTH_VCF_EG_INT", 4.5},
          {"SYNTH_VEL_TO_FILTER", 6.0},
          {"SYNTH_EG_ATTACK", 0.001},
          {"SYNTH_EG_DECAY", 0.35},
          {"SYNTH_EG_SUSTAIN", 0.5},
          {"SYNTH_EG_RELEASE", 0.25},
          {"SYNTH_VOLUME", 9.3},
          {"SYNTH_CROSS_MOD", 3.5},
          {"DELAY_TIME", 180.0},
          {"DELAY_FEEDBACK", 5.5},
          {"DELAY_MIX", 3.0}},
         {{"SEQ_ON", 1},
          {"seq_pat", 30},
          {"FX_RACK_ON", 1},
          {"FX_SLOT_0_TYPE", 20},
          {"FX_SLOT_0_ON", 1},
          {"FX_SLOT_0_P1", 4.5},
          {"FX_SLOT_0_P2", 6.2},
          {"FX_SLOT_0_P3", 6.5},
          {"FX_SLOT_0_P4", 5.0},
          {"FX_SLOT_0_P5", 4.5},
          {"s_hpf", 110.0}}},
        {9,
         "SEQ 10: Ambient Shaper",
         {{"SYNTH_VCO1_WAVE", 2},
          {"SYNTH_VCO1_PWM_SPEED", 0.4},
          {"SYNTH_VCO2_SCALE", 2},
          {"SYNTH_VCO2_DETUNE", 0.14},
          {"SYNTH_VCF_CUTOFF", 2.6},
          {"SYNTH_VCF_RESO", 2.0},
          {"SYNTH_EG_ATTACK", 0.4},
          {"SYNTH_EG_DECAY", 2.0},
          {"SYNTH_EG_SUSTAIN", 1.0},
          {"SYNTH_EG_RELEASE", 2.0},
          {"SYNTH_VOLUME", 9.0},
          {"STRINGS_ATTACK", 0.8},
          {"STRINGS_RELEASE", 2.5},
          {"STRINGS_VOLUME", 8.6},
          {"REVERB_SIZE", 9.5},
          {"REVERB_DAMP", 3.0},
          {"REVERB_MIX", 4.2}},
         {{"SEQ_ON", 1}, {"seq_pat", 0}, {"s_hpf", 110.0}}},
        {39,
         "SEQ 40: Solaris Grand",
         {{"SYNTH_VCO1_SCALE", 2},
          {"SYNTH_VCO2_SCALE", 2},
          {"SYNTH_VCO2_DETUNE", 0.16},
          {"SYNTH_SUB_LEVEL", 4.5},
          {"SYNTH_VCF_CUTOFF", 5.2},
          {"SYNTH_VCF_RESO", 2.5},
          {"SYNTH_EG_DECAY", 1.5},
          {"SYNTH_EG_SUSTAIN", 1.0},
          {"SYNTH_EG_RELEASE", 0.8},
          {"SYNTH_VOLUME", 9.2},
          {"BRASS_SCALE_8", 1},
          {"BRASS_VOLUME", 8.8},
          {"STRINGS_VOLUME", 8.6},
          {"DELAY_TIME", 360.0},
          {"DELAY_FEEDBACK", 4.2},
          {"DELAY_MIX", 2.8},
          {"REVERB_SIZE", 9.2},
          {"REVERB_DAMP", 3.2},
          {"REVERB_MIX", 3.8}},
         {{"SEQ_ON", 1}, {"seq_pat", 49}, {"s_hpf", 110.0}}},
    };

    const auto block = sequenceBlock();
    ASSERT_EQ(block.size(), 40u);
    for (const auto& c : cases)
    {
        const auto& actual = block[c.index];
        EXPECT_EQ(actual.name, c.name);
        EXPECT_EQ(actual.category, "SEQ");
        const bool acid = c.index == 1;
        // An empty list that writes nothing, so the acid preset can go through the same comparison
        // without the shared rack.
        const FieldValues noRack;
        expectSameFields(actual, withFields(PresetData(), {&c.built, acid ? &noRack : &tapeAndCompressor, &c.changed}));
    }
}

TEST(SequencePresets, EveryPresetStoresItsPatternAndOnlyTheAcidOneTakesTheDrive)
{
    const auto block = sequenceBlock();
    ASSERT_EQ(block.size(), 40u);
    for (int number = 1; number <= 40; ++number)
    {
        const auto& p = block[size_t(number - 1)];
        SCOPED_TRACE(p.name.toStdString());
        // The number in the name must match the position, on which the pattern lookup below
        // relies.
        EXPECT_TRUE(p.name.startsWith(juce::String::formatted("SEQ %02d: ", number)));
        EXPECT_EQ(p.category, "SEQ");
        EXPECT_TRUE(p.tags.startsWith("SEQ;Sequencer;")) << p.tags;
        EXPECT_TRUE(p.seqOn);
        // The table counts from 0, hence number - 1: SEQ 02 is compared with entry 1, pattern 30.
        EXPECT_EQ(p.seqPattern, kPatterns[number - 1]);
        EXPECT_EQ(p.synth.hpfCutoff, 110.0f);
        EXPECT_GE(p.synth.volume, 9.0f);
        EXPECT_TRUE(p.synth.output && p.brass.output && p.strings.output);
        EXPECT_FALSE(p.arp.on);
        EXPECT_FALSE(p.synth.lfo1.on || p.synth.lfo2.on);
        if (number == 2)
        {
            EXPECT_EQ(p.synth.vcfMode, 5);
            expectSlot(p, 0, 20, sequenceAcidDrive);
            // The acid chain takes a single slot, so the one that holds the compressor elsewhere
            // must still be at its defaults.
            expectSlotUntouched(p, 1);
        }
        else
        {
            expectSlot(p, 0, 0, tape);
            expectSlot(p, 1, 1, compressor);
        }
        // Starts behind both chains; neither may spill into these slots.
        for (int slot = 2; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(p, slot);
    }
}

TEST(SequenceFinishingStep, FloorsKeywordsAndTheRecordsOwnValues)
{
    struct Case
    {
        const char* what;
        const char* name;
        FieldValues built;
        // Only the fields that the case is about. The others are not compared here, unlike in the
        // field-by-field test.
        FieldValues expected;
    };
    // The two floors treat their limit differently: a volume of 6 stays while a high-pass of 16 is
    // raised. Neither stops at the limit: 5.9 becomes 9.2, and 16 becomes 110. The synthesizer
    // returns only when all three sections are off; one sounding section is enough to leave them
    // as they are.
    const Case cases[] = {
        {"a volume of exactly 6 stays", "SEQ 99: Plain", {{"SYNTH_VOLUME", 6.0}}, {{"SYNTH_VOLUME", 6.0}}},
        {"a lower volume is raised", "SEQ 99: Plain", {{"SYNTH_VOLUME", 5.9}}, {{"SYNTH_VOLUME", 9.2}}},
        {"all sections off: the synthesizer comes back",
         "SEQ 99: Plain",
         {{"SYNTH_OUTPUT", 0}, {"BRASS_OUTPUT", 0}, {"STRINGS_OUTPUT", 0}},
         {{"SYNTH_OUTPUT", 1}, {"BRASS_OUTPUT", 0}, {"STRINGS_OUTPUT", 0}}},
        {"brass alone is left as built",
         "SEQ 99: Plain",
         {{"SYNTH_OUTPUT", 0}, {"STRINGS_OUTPUT", 0}},
         {{"SYNTH_OUTPUT", 0}, {"BRASS_OUTPUT", 1}, {"STRINGS_OUTPUT", 0}}},
        {"acid only with a capital A",
         "SEQ 99: acid house",
         {{"SYNTH_VCF_MODE", 2}},
         {{"SYNTH_VCF_MODE", 2}, {"FX_SLOT_0_TYPE", 0}, {"FX_SLOT_1_TYPE", 1}}},
        {"acid forces the 18 dB filter over band-pass",
         "SEQ 99: Acidic Line",
         {{"SYNTH_VCF_MODE", 2}},
         {{"SYNTH_VCF_MODE", 5}, {"FX_SLOT_0_TYPE", 20}}},
        {"a high-pass of exactly 16 is raised", "SEQ 99: Plain", {{"s_hpf", 16.0}}, {{"s_hpf", 110.0}}},
        {"a higher high-pass stays", "SEQ 99: Plain", {{"s_hpf", 16.5}}, {{"s_hpf", 16.5}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto result = finishedSequence(named(c.name, c.built));
        EXPECT_EQ(result.category, "SEQ");
        EXPECT_TRUE(result.fxRackOn);
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(float(field(result, name)), float(value)) << name;
    }
}

TEST(SequenceFinishingStep, StoresThePatternAsPassedAndSwitchesTheShaperOn)
{
    // The values -1 and 63 show that the step neither clamps nor rejects a number; choosing a
    // usable pattern is up to the caller.
    for (int32_t pattern : {0, 10, 49, -1, 63})
    {
        const auto p = finishedSequence(named("SEQ 99: Plain"), pattern);
        EXPECT_TRUE(p.seqOn) << pattern;
        EXPECT_EQ(p.seqPattern, pattern);
    }
}

TEST(SequenceFinishingStep, AcidKeepsSlotOneTheOtherChainOverwritesBothSlots)
{
    // Type 3, switched off, parallel, with knobs unlike those of either chain, so both keeping and
    // overwriting can be recognised.
    const VynDSP::PresetFXSlot own {3, false, true, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}};

    auto acidIn = named("SEQ 99: Acid");
    acidIn.fxSlots[0] = own;
    acidIn.fxSlots[1] = own;
    const auto acid = finishedSequence(acidIn);
    // The slot check also requires on and not parallel, so the step must replace those two flags
    // as well as type and knobs.
    expectSlot(acid, 0, 20, sequenceAcidDrive);
    EXPECT_EQ(acid.fxSlots[1].type, 3);
    EXPECT_FALSE(acid.fxSlots[1].on);
    EXPECT_TRUE(acid.fxSlots[1].parallel);

    auto plainIn = named("SEQ 99: Plain");
    plainIn.fxSlots[0] = own;
    plainIn.fxSlots[1] = own;
    // Lies beyond the two-slot chain and must keep its content, shown below by type and parallel
    // flag.
    plainIn.fxSlots[2] = own;
    const auto plain = finishedSequence(plainIn);
    expectSlot(plain, 0, 0, tape);
    expectSlot(plain, 1, 1, compressor);
    EXPECT_EQ(plain.fxSlots[2].type, 3);
    EXPECT_TRUE(plain.fxSlots[2].parallel);
}

TEST(SequenceFinishingStep, AppendsExactlyOnceAtTheEnd)
{
    // Existing records make both the position and the number of additions visible.
    std::vector<PresetData> list(2);
    list[0].name = "first";
    list[1].name = "second";
    VynDSP::finishSequencePreset(list, named("SEQ 99: Plain"), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "first");
    // The earlier record keeps the default category; setting "SEQ" may touch only the new one.
    EXPECT_EQ(list[1].category, "Keys");
    EXPECT_EQ(list[2].name, "SEQ 99: Plain");
}

// After the whole list build, embedded texts included, selecting each sequence program switches
// the step shaper on with the pattern its table names: SEQ 01 plays "11: Classic Trance Gate",
// not the first pattern.
TEST(SequencePresets, EachProgramLoadsItsOwnPatternAfterTheWholeBuild)
{
    // Declared before the processor and so destroyed after it, which keeps the temporary home in
    // place for the processor's whole life.
    orvelin::test::ScopedTemporaryHome home;
    auto processor = orvelin::test::createPreparedProcessor();
    const auto& list = processor->getPresetManager().presetList;
    // The list may go on behind the block, but it has to reach index 400 for the loop to stay
    // inside it.
    ASSERT_GE(list.size(), size_t(firstEntry + 40));
    for (int n = 0; n < 40; ++n)
    {
        const int program = firstEntry + n;
        const auto& entry = list[size_t(program)];
        SCOPED_TRACE(entry.name.toStdString());
        // The finished block says "SEQ"; by the time the whole list is built the category reads
        // "Arp/Seq".
        EXPECT_EQ(entry.category, "Arp/Seq");
        EXPECT_TRUE(entry.seqOn);
        EXPECT_EQ(entry.seqPattern, kPatterns[n]);

        processor->setCurrentProgram(program);
        // Audio is run after the program change and before the engine is read, so the check sees
        // the shaper in its playing state.
        orvelin::test::renderBlocks(*processor, 1, 512);
        const auto& shaper = ProcessorProbe::shaperStepEngine(*processor);
        EXPECT_EQ(shaper.currentPatternIndex, kPatterns[n]);
        // Pattern names count from 1 and indices from 0: index 0 must be named "01:" and index 49
        // "50:". This catches a reordered pattern table that an index comparison alone would miss.
        EXPECT_TRUE(juce::String(shaper.patterns[size_t(kPatterns[n])].name)
                        .startsWith(juce::String::formatted("%02d:", kPatterns[n] + 1)));
    }
}

// Each program as a player meets it, after the list build's later passes (texts, catalogue,
// trims): a held note through the running shaper is audible and stays below full scale.
TEST(SequencePresets, EveryProgramSoundsBelowFullScale)
{
    // The range includes both ends, 361 to 400. Holding for 1.5 of the 2.0 seconds leaves half a
    // second after the release.
    orvelin::test::expectProgramsAudibleAndUnclipped(
        firstEntry, firstEntry + 39, {.notes = {48}, .holdSeconds = 1.5, .seconds = 2.0, .floorDb = -50.0f});
}
