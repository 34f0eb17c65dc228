/*
 * Checks the block of split-keyboard presets at three levels: the stored records, the step that
 * finishes each record, and the sound the processor makes from them. The record tests rebuild the
 * block and compare it with expected values laid over a default record, or with sets of preset
 * numbers. The finishing step is tried alone on a made-up record, to show what it overwrites and
 * what it leaves. The last two tests load presets into a processor and measure the rendered notes,
 * so they also cover how the zones are applied on playing. Tests share constants and helpers but
 * no state, so their order does not matter.
 */
#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/SplitPresets.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using orvelin::test::expectSameFields;
using orvelin::test::expectSlot;
using orvelin::test::expectSlotUntouched;
using orvelin::test::FieldValues;
using orvelin::test::withFields;
using VynDSP::PresetData;

namespace
{
// The same five values appear as FX_SLOT_0_P1 to P5 in splitTaped; a change to one list needs the
// same change in the other.
const std::vector<float> splitTape {2.8f, 1.8f, 5.8f, 1.5f, 3.8f};
constexpr int lowZone = 0;
constexpr int fullRange = 1;
constexpr int highZone = 2;

// Builds the list anew on each call. The preset numbered n in its name stands at index n - 1.
std::vector<PresetData> splitBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendSplitPresets);
}

// The fields the finishing step sets on a preset, kept apart from the case tables so that those
// list only what the preset itself chooses.
const FieldValues splitTaped {{"FX_RACK_ON", 1},     {"FX_SLOT_0_TYPE", 0}, {"FX_SLOT_0_ON", 1},
                              {"FX_SLOT_0_P1", 2.8}, {"FX_SLOT_0_P2", 1.8}, {"FX_SLOT_0_P3", 5.8},
                              {"FX_SLOT_0_P4", 1.5}, {"FX_SLOT_0_P5", 3.8}};

// Sections by index: 0 synthesizer, 1 brass, 2 strings.
bool& outputOf(PresetData& preset, int section)
{
    // Returns a reference so that a caller can mute a section in its own copy. Any index other
    // than 0 or 1 means strings.
    return section == 0 ? preset.synth.output : section == 1 ? preset.brass.output : preset.strings.output;
}

int splitOf(const PresetData& preset, int section)
{
    return section == 0 ? preset.synth.split : section == 1 ? preset.brass.split : preset.strings.split;
}

const char* const sectionNames[] = {"synthesizer", "brass", "strings"};
} // namespace

TEST(SplitPresets, FullyGivenPresetsComeOutOfTheStepFieldByField)
{
    struct Case
    {
        size_t index;
        const char* name;
        // Only the fields that differ from a default record, without the tape. A field left out is
        // therefore expected at its default.
        FieldValues built;
    };
    const Case cases[] = {
        {0,
         "SPL 01: Nu-Funk Mini",
         {{"SYNTH_VCO1_SCALE", 0},    {"SYNTH_SUB_LEVEL", 5.2},  {"SYNTH_VCF_CUTOFF", 3.2},
          {"SYNTH_VCF_RESO", 2.4},    {"SYNTH_VCF_EG_INT", 4.2}, {"SYNTH_VEL_TO_FILTER", 6.0},
          {"SYNTH_EG_ATTACK", 0.002}, {"SYNTH_EG_DECAY", 0.42},  {"SYNTH_EG_SUSTAIN", 0.08},
          {"SYNTH_EG_RELEASE", 0.15}, {"SYNTH_SPLIT", 0},        {"SYNTH_VOLUME", 9.4},
          {"BRASS_SCALE_16", 0},      {"BRASS_SCALE_8", 1},      {"BRASS_VCF_CUTOFF", 5.2},
          {"BRASS_VCF_RESO", 3.8},    {"BRASS_VCF_EG_INT", 5.0}, {"BRASS_EG_ATTACK", 0.002},
          {"BRASS_EG_DECAY", 0.55},   {"BRASS_EG_SUSTAIN", 0},   {"BRASS_EG_RELEASE", 0.18},
          {"BRASS_SPLIT", 2},         {"BRASS_VOLUME", 8.8},     {"STRINGS_OUTPUT", 0},
          {"DELAY_TIME", 240},        {"DELAY_FEEDBACK", 2.8},   {"DELAY_MIX", 1.8},
          {"REVERB_SIZE", 4.5},       {"REVERB_MIX", 1.4}}},
        {12,
         "SPL 13: Canterbury Prog",
         {{"SYNTH_VCO2_WAVE", 1},     {"SYNTH_VCO2_DETUNE", 0.12}, {"SYNTH_VCF_RESO", 2.5},
          {"SYNTH_EG_ATTACK", 0.003}, {"SYNTH_EG_DECAY", 1.6},     {"SYNTH_EG_SUSTAIN", 0.85},
          {"SYNTH_EG_RELEASE", 0.45}, {"SYNTH_SPLIT", 2},          {"SYNTH_VOLUME", 9.2},
          {"BRASS_VCF_CUTOFF", 3.2},  {"BRASS_EG_ATTACK", 0.02},   {"BRASS_EG_DECAY", 0.8},
          {"BRASS_EG_SUSTAIN", 0.35}, {"BRASS_EG_RELEASE", 0.25},  {"BRASS_SPLIT", 0},
          {"BRASS_VOLUME", 9.1},      {"STRINGS_SPLIT", 2},        {"STRINGS_VOLUME", 6.8},
          {"DELAY_VIBRATO_ON", 1},    {"DELAY_VIBRATO_INT", 4.5},  {"DELAY_TIME", 380},
          {"DELAY_FEEDBACK", 3.6},    {"DELAY_MIX", 2.6},          {"REVERB_SIZE", 7.5},
          {"REVERB_MIX", 2.8}}},
        {6,
         "SPL 07: Bowed Cello &",
         {{"SYNTH_VCO1_WAVE", 5},      {"SYNTH_VCO2_SCALE", 2},      {"SYNTH_VCO2_WAVE", 5},
          {"SYNTH_VCO2_DETUNE", 0.02}, {"SYNTH_VCF_CUTOFF", 6.0},    {"SYNTH_VCF_RESO", 2.2},
          {"SYNTH_EG_ATTACK", 0.001},  {"SYNTH_EG_DECAY", 2.0},      {"SYNTH_EG_SUSTAIN", 0},
          {"SYNTH_EG_RELEASE", 1.5},   {"SYNTH_SPLIT", 2},           {"SYNTH_VOLUME", 9.2},
          {"SYNTH_CROSS_MOD", 3.6},    {"BRASS_OUTPUT", 0},          {"STRINGS_ATTACK", 0.85},
          {"STRINGS_RELEASE", 1.8},    {"STRINGS_KBD_BALANCE", 4.0}, {"STRINGS_SPLIT", 0},
          {"STRINGS_VOLUME", 8.9},     {"DELAY_TIME", 440},          {"DELAY_FEEDBACK", 5.2},
          {"DELAY_MIX", 3.4},          {"REVERB_SIZE", 9.4},         {"REVERB_DAMP", 2.8},
          {"REVERB_MIX", 4.4}}},
    };

    const auto block = splitBlock();
    // Stops the test on a wrong size, because the cases below index into the block as far as 12.
    ASSERT_EQ(block.size(), 28u);
    for (const auto& c : cases)
    {
        const auto& actual = block[c.index];
        EXPECT_EQ(actual.name, c.name);
        EXPECT_EQ(actual.category, "Split");
        expectSameFields(actual, withFields(PresetData(), {&c.built, &splitTaped}));
    }
}

TEST(SplitPresets, EveryPresetHasOneLowSectionAndTheSharedTape)
{
    // These sets hold the numbers from the preset names, not indices: 7 in brassOff is "SPL 07",
    // at index 6, whose case above has BRASS_OUTPUT 0.
    const std::set<int> brassOff {4, 7, 12, 15, 20, 21};
    const std::set<int> stringsOff {1, 5, 8, 16, 19, 23};
    const std::set<int> velocityToFilter {1, 4, 6, 16, 26};
    const std::set<int> arpeggiated {5, 15, 28};
    const auto block = splitBlock();
    ASSERT_EQ(block.size(), 28u);
    for (int number = 1; number <= 28; ++number)
    {
        // A copy, since the block is const and outputOf needs a preset it may change.
        auto preset = block[size_t(number - 1)];
        SCOPED_TRACE(preset.name.toStdString());
        EXPECT_TRUE(preset.name.startsWith(juce::String::formatted("SPL %02d: ", number)));
        EXPECT_EQ(preset.category, "Split");
        EXPECT_TRUE(preset.tags.startsWith("Split;"));
        expectSlot(preset, 0, 0, splitTape);
        for (int slot = 1; slot < PresetData::numFXSlots; ++slot)
            expectSlotUntouched(preset, slot);

        EXPECT_TRUE(preset.synth.output);
        EXPECT_EQ(preset.brass.output, brassOff.count(number) == 0);
        EXPECT_EQ(preset.strings.output, stringsOff.count(number) == 0);
        // Counts sounding sections only. SPL 13 has synthesizer 2, brass 0 and strings 2, which
        // gives 1.
        int lowSections = 0;
        for (int section = 0; section < 3; ++section)
        {
            const int split = splitOf(preset, section);
            // A sounding section must pick a side of the keyboard, while a muted one must stay at
            // full range. In SPL 01 the zones are 0 and 2, and the muted strings hold 1.
            if (outputOf(preset, section))
            {
                EXPECT_TRUE(split == lowZone || split == highZone) << sectionNames[section];
                lowSections += split == lowZone ? 1 : 0;
            }
            else
            {
                EXPECT_EQ(split, fullRange) << sectionNames[section];
            }
        }
        EXPECT_EQ(lowSections, 1);

        // A bass in the low zone is the builder's own: the step fills no sub-oscillator in.
        if (preset.synth.split == lowZone)
        {
            // Compares two booleans, so it fails both ways: presets 4 and 23 must have no sub
            // level, and the other low-zone synthesizers must have one.
            EXPECT_EQ(preset.synth.subLevel > 0.0f, number != 4 && number != 23);
        }
        EXPECT_EQ(preset.synth.hpfCutoff, 15.0f);
        // Outside the set the value must be exactly -1; inside it, anything else, such as the 6.0
        // of SPL 01.
        EXPECT_EQ(preset.synth.velToFilter == -1.0f, velocityToFilter.count(number) == 0);
        EXPECT_EQ(preset.arp.on, arpeggiated.count(number) > 0);
    }
}

TEST(SplitFinishingStep, SetsCategoryAndTapeAndChangesNothingElse)
{
    // A record with zones, engines and effects the step must leave alone, and a rack slot of its own.
    const FieldValues built {{"SYNTH_SPLIT", 2},     {"BRASS_SPLIT", 1},
                             {"STRINGS_OUTPUT", 0},  {"ARP_ON", 1},
                             {"SEQ_ON", 1},          {"s_hpf", 40},
                             {"SYNTH_SUB_LEVEL", 0}, {"FX_SLOT_1_TYPE", 3},
                             {"FX_SLOT_1_ON", 1},    {"FX_SLOT_0_PARALLEL", 1},
                             {"REVERB_MIX", 0}};
    PresetData preset = withFields(PresetData(), {&built});
    preset.name = "SPL 99: Fixture";
    preset.tags = "Split;Test";
    // Three records are there beforehand, so a size of 4 shows that the step appends one and
    // replaces none.
    std::vector<PresetData> list(3);
    VynDSP::finishSplitPreset(list, preset);
    ASSERT_EQ(list.size(), 4u);
    const auto& finished = list.back();
    EXPECT_EQ(finished.name, "SPL 99: Fixture");
    EXPECT_EQ(finished.tags, "Split;Test");
    EXPECT_EQ(finished.category, "Split");
    // The fixture sets this flag to 1, so the step has to reset it and not merely leave a default
    // alone.
    const FieldValues tapeInSeries {{"FX_SLOT_0_PARALLEL", 0}};
    expectSameFields(finished, withFields(preset, {&splitTaped, &tapeInSeries}));
}

// Each section of each split preset is played alone (the others muted, the effect tails taken
// out so a note cannot linger into the next) with one note either side of the split point: it
// must sound on its own zone's note and stay silent on the other.
TEST(SplitPresets, EachSectionSoundsOnlyInItsZone)
{
    constexpr double rate = 48000.0;
    constexpr int start = int(0.1 * rate);
    constexpr int held = int(0.4 * rate);
    const auto block = splitBlock();
    for (const auto& built : block)
    {
        for (int section = 0; section < 3; ++section)
        {
            // A fresh copy for each section, because the muting below would otherwise carry over
            // to the next one.
            PresetData preset = built;
            if (!outputOf(preset, section))
                continue;
            SCOPED_TRACE(preset.name.toStdString() + " " + sectionNames[section]);
            for (int other = 0; other < 3; ++other)
                if (other != section)
                    outputOf(preset, other) = false;
            preset.delayMix = 0.0f;
            preset.reverbMix = 0.0f;
            preset.fxRackOn = false;
            preset.synth.resolveVcoFilterEnvDefaults();

            // Index 0 is the level for note 59, index 1 for note 60. Both start at zero because
            // the loudest channel is kept by maximum.
            float level[2] {};
            for (int side = 0; side < 2; ++side)
            {
                orvelin::test::ScopedTemporaryHome home;
                // A new processor for each note keeps the first note's voices out of the second
                // measurement.
                auto processor = orvelin::test::createPreparedProcessor(rate);
                ASSERT_NE(processor, nullptr);
                processor->applyPresetDataToParameters(preset);
                juce::MidiBuffer midi;
                const int note = side == 0 ? 59 : 60;
                midi.addEvent(juce::MidiMessage::noteOn(1, note, uint8_t(100)), start);
                // The note-off falls at sample 24000, just where the measured window of 19200
                // samples from 4800 ends, so the release is not measured.
                midi.addEvent(juce::MidiMessage::noteOff(1, note), start + held);
                const auto out = orvelin::test::renderSamples(*processor, start + held, 512, midi);
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    level[side] = std::max(level[side], orvelin::test::rms(out.getReadPointer(ch, start), held));
            }
            const bool low = splitOf(preset, section) == lowZone;
            const float inZone = low ? level[0] : level[1];
            const float outOfZone = low ? level[1] : level[0];
            EXPECT_GT(juce::Decibels::gainToDecibels(inZone), -60.0f);
            // A margin of 40 dB is a factor of 100: an in-zone level of 0.1 needs less than 0.001
            // outside. Silence reads as -100 dB here, so the -60 dB floor above is what keeps this
            // margin reachable.
            EXPECT_LT(juce::Decibels::gainToDecibels(outOfZone), juce::Decibels::gainToDecibels(inZone) - 40.0f)
                << "in zone " << inZone << ", out of zone " << outOfZone;
        }
    }
}

// Every split program through the processor: a low and a high note held together (so both
// zones sound) stay audible and below full scale.
TEST(SplitPresets, EveryProgramSoundsBelowFullScale)
{
    // Two notes lie below the split at 60 and two above. The range spans 28 programs counting both
    // ends, so it must move with the block's size and place.
    orvelin::test::expectProgramsAudibleAndUnclipped(401, 428, {.notes = {43, 48, 64, 67}});
}
