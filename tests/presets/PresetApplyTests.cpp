/*
 * Drives applyPresetDataToParameters with hand-made records and reads back what the processor
 * holds afterwards. A typical test puts the processor into a known state, fills a PresetData,
 * applies it, then compares plain parameter values, or looks through ProcessorProbe at the trim
 * and the mutation state. Starting values are chosen so that a missing write shows, and so that
 * input which must be ignored leaves them standing. The sequencer pattern and the two locks are
 * reached through the editor link. The last test listens to rendered audio instead of reading
 * state.
 */
#include "presets/PresetApply.h"

#include "ParameterAccess.h"
#include "PresetFixtures.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using orvelin::test::parameterValues;
using orvelin::test::plainValue;
using orvelin::test::setPlainValue;
using VynDSP::PresetData;

namespace
{
// Stands for a field that holds no number; applying it must leave a parameter alone, while the
// output trim falls back to a gain of 1.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// One field of a record set to one value, the parameter it lands in, the value that parameter
// holds before applying and the value it must hold after.
struct Row
{
    const char* what;
    // Writes one field, or a slot field together with the rack switch it needs, into a record that
    // otherwise keeps its defaults.
    std::function<void(PresetData&)> set;
    const char* parameter;
    // Differs from `expected` where a write must show, and equals it where the input must be
    // skipped: the NaN delay time starts at 0.5 and must still read 0.5.
    float before;
    float expected;
    // Wide enough for float rounding at knob scale; the path 3 release row widens it to 0.01
    // because its seconds go back through a curved law.
    float tolerance = 1.0e-4f;
};

} // namespace

// The rows share one processor, so each row sets its own starting value and does not depend on
// what the rows before it left behind.
TEST(PresetApply, ConvertsTheTrickyFieldsToTheirParameters)
{
    // Decay and release rows fit seconds = 0.02 + 6 * (knob / 10)^2.5: knob 0 gives 0.02, knob 10
    // gives 6.02, and knob 2.5 gives 0.02 + 6/32 because 0.25^2.5 is 1/32. Finite values past an
    // end are clamped, but non-finite ones are dropped. That check has to cover the scaled result
    // too: a detune of 3.0e38 is finite, yet times 5 it exceeds the float range, so the parameter
    // keeps its 1.
    const Row rows[] = {
        // Voice oversampling: the record holds factor codes, the choice lists 2x, 4x, 1x.
        {"s_vos 0", [](auto& r) { r.synth.voiceOversampling = 0; }, "SYNTH_VOICE_OVERSAMPLING", 0, 2},
        {"s_vos 1", [](auto& r) { r.synth.voiceOversampling = 1; }, "SYNTH_VOICE_OVERSAMPLING", 2, 0},
        {"s_vos 2", [](auto& r) { r.synth.voiceOversampling = 2; }, "SYNTH_VOICE_OVERSAMPLING", 0, 1},
        {"s_vos 7", [](auto& r) { r.synth.voiceOversampling = 7; }, "SYNTH_VOICE_OVERSAMPLING", 0, 1},
        {"s_vos -3", [](auto& r) { r.synth.voiceOversampling = -3; }, "SYNTH_VOICE_OVERSAMPLING", 2, 0},
        // Brass silence note: held-key counts 2/4/6/8, anything else is "2".
        {"b12 4", [](auto& r) { r.brass.silenceNote = 4; }, "BRASS_SILENCE_NOTE", 0, 1},
        {"b12 6", [](auto& r) { r.brass.silenceNote = 6; }, "BRASS_SILENCE_NOTE", 0, 2},
        {"b12 8", [](auto& r) { r.brass.silenceNote = 8; }, "BRASS_SILENCE_NOTE", 0, 3},
        {"b12 5", [](auto& r) { r.brass.silenceNote = 5; }, "BRASS_SILENCE_NOTE", 3, 0},
        // Delay time: milliseconds above 2, seconds at or below, clamped to 0.02..1.2 s.
        {"ef_dt 350 ms", [](auto& r) { r.delayTimeMs = 350.0f; }, "DELAY_TIME", 1.0f, 0.35f},
        {"ef_dt 1.5 s", [](auto& r) { r.delayTimeMs = 1.5f; }, "DELAY_TIME", 0.5f, 1.2f},
        {"ef_dt 2.5 ms", [](auto& r) { r.delayTimeMs = 2.5f; }, "DELAY_TIME", 0.5f, 0.02f},
        {"ef_dt 0.6 s", [](auto& r) { r.delayTimeMs = 0.6f; }, "DELAY_TIME", 0.5f, 0.6f},
        {"ef_dt NaN", [](auto& r) { r.delayTimeMs = notANumber; }, "DELAY_TIME", 0.5f, 0.5f},
        // Envelope times at both ends of their laws.
        {"attack under its floor", [](auto& r) { r.synth.egAttack = 0.0005f; }, "SYNTH_EG_ATTACK", 5, 0},
        {"attack at its top", [](auto& r) { r.synth.egAttack = 4.501f; }, "SYNTH_EG_ATTACK", 5, 10},
        {"attack beyond its top", [](auto& r) { r.synth.egAttack = 60.0f; }, "SYNTH_EG_ATTACK", 5, 10},
        {"attack minus infinity", [](auto& r) { r.synth.egAttack = -infinity; }, "SYNTH_EG_ATTACK", 5, 5},
        {"decay at its floor", [](auto& r) { r.synth.egDecay = 0.02f; }, "SYNTH_EG_DECAY", 5, 0},
        {"decay at its top", [](auto& r) { r.synth.egDecay = 6.02f; }, "SYNTH_EG_DECAY", 5, 10},
        {"path 3 release", [](auto& r) { r.synth.vco3EgRelease = 0.02f + 6.0f / 32.0f; }, "SYNTH_VCO3_EG_RELEASE", 9,
         2.5f, 0.01f},
        {"brass attack at its top", [](auto& r) { r.brass.egAttack = 4.004f; }, "BRASS_EG_ATTACK", 5, 10},
        {"brass release at its floor", [](auto& r) { r.brass.egRelease = 0.0f; }, "BRASS_EG_RELEASE", 5, 0},
        {"sustain fraction", [](auto& r) { r.synth.egSustain = 0.7f; }, "SYNTH_EG_SUSTAIN", 2, 7},
        // Off flags in the record switch their parameters the other way.
        {"t11 vibrato off", [](auto& r) { r.strings.vibratoOff = true; }, "STRINGS_VIBRATO_ON", 1, 0},
        {"t11 vibrato on", [](auto& r) { r.strings.vibratoOff = false; }, "STRINGS_VIBRATO_ON", 0, 1},
        {"t15 ensemble on", [](auto& r) { r.strings.ensembleOff = false; }, "STRINGS_ENSEMBLE_ON", 0, 1},
        // Scaled, indexed and clamped fields.
        {"detune x5", [](auto& r) { r.synth.vco1Detune = -0.5f; }, "SYNTH_VCO1_DETUNE", 0, -2.5f},
        {"detune overflowing x5", [](auto& r) { r.synth.vco1Detune = 3.0e38f; }, "SYNTH_VCO1_DETUNE", 1, 1},
        {"pulse width x10", [](auto& r) { r.synth.vco2Pw = 0.25f; }, "SYNTH_VCO2_PW", 5, 2.5f},
        {"transpose beyond the list", [](auto& r) { r.transposeIndex = 9; }, "MASTER_TRANSPOSE", 2, 4},
        {"cutoff beyond its range", [](auto& r) { r.synth.vcfCutoff = 11.0f; }, "SYNTH_VCF_CUTOFF", 5, 10},
        {"cutoff infinite", [](auto& r) { r.synth.vcfCutoff = infinity; }, "SYNTH_VCF_CUTOFF", 3, 3},
        {"tune NaN", [](auto& r) { r.totalTune = notANumber; }, "TOTAL_TUNE", 12, 12},
        {"path 1 high-pass", [](auto& r) { r.synth.hpfCutoff = 220.0f; }, "SYNTH_HPF_CUTOFF", 15, 220},
        {"slot type beyond the list",
         [](auto& r)
         {
             r.fxRackOn = true;
             // The list ends at index 44, so 99 lands there and does not wrap or get ignored.
             r.fxSlots[2].type = 99;
         },
         "FX_SLOT_2_TYPE", 3, 44},
        {"slot type below the list",
         [](auto& r)
         {
             r.fxRackOn = true;
             // A negative index is clamped to the first entry, 0, and not treated as "leave as it
             // is".
             r.fxSlots[2].type = -4;
         },
         "FX_SLOT_2_TYPE", 3, 0},
        {"slot knob NaN",
         [](auto& r)
         {
             // With the rack off the slot knobs are not applied at all, so the 8 would survive
             // without the NaN ever being examined. Switching the rack on makes this row test the
             // NaN check.
             r.fxRackOn = true;
             r.fxSlots[4].params[1] = notANumber;
         },
         "FX_SLOT_4_P2", 8, 8},
    };

    VynAudioProcessor p;
    for (const auto& row : rows)
    {
        // A fresh record per row keeps the field set by one row out of the next.
        PresetData record;
        row.set(record);
        // Must come before the apply, since it is the value that has to be replaced or kept.
        setPlainValue(p, row.parameter, row.before);
        p.applyPresetDataToParameters(record);
        EXPECT_NEAR(plainValue(p, row.parameter), row.expected, row.tolerance) << row.what;
    }
}

// The trim is held as a linear gain outside the parameters: gain = 10^(dB / 20), with dB clamped
// to -80..24. So -6 dB gives 0.5012, 300 dB gives the same 15.849 as 24 dB, and -1.0e30 dB gives
// the 0.0001 of -80 dB. NaN and infinity are not clamped but count as 0 dB, a gain of 1.
TEST(PresetApply, SetsTheOutputTrimWithinItsLimits)
{
    const struct
    {
        float db;
        float gain;
    } rows[] = {{0.0f, 1.0f},      {-6.0f, 0.5012f},    {24.0f, 15.849f},   {300.0f, 15.849f},
                {-80.0f, 0.0001f}, {-1.0e30f, 0.0001f}, {notANumber, 1.0f}, {infinity, 1.0f}};
    VynAudioProcessor p;
    for (const auto& row : rows)
    {
        PresetData record;
        record.outputTrimDb = row.db;
        // No row expects 0.25, so a trim that was never written cannot pass.
        ProcessorProbe::presetGainTrim(p) = 0.25f;
        // Lowered before each apply, so finding it raised afterwards proves that this apply asked
        // for the flush.
        ProcessorProbe::flushRequested(p) = false;
        // Plants a dice origin as if a throw had been made. Applying a preset must empty the map
        // and clear the flag, otherwise later throws would vary around the sound that was just
        // replaced.
        ProcessorProbe::mutationOrigin(p)["SYNTH_VCF_CUTOFF"] = 0.5f;
        ProcessorProbe::mutationOriginValid(p) = true;
        p.applyPresetDataToParameters(record);
        // The tolerance is a thousandth of the expected gain. A fixed one of 1.0e-4 would accept a
        // gain of zero where 0.0001 is due.
        EXPECT_NEAR(ProcessorProbe::presetGainTrim(p), row.gain, row.gain * 1.0e-3f) << row.db;
        EXPECT_TRUE(ProcessorProbe::flushRequested(p).load());
        EXPECT_TRUE(ProcessorProbe::mutationOrigin(p).empty());
        EXPECT_FALSE(ProcessorProbe::mutationOriginValid(p));
    }
}

// Paths 2 and 3 have their own filter and envelope fields, whose defaults are markers for "not
// set". Applying resolves the markers from path 1, so here path 2 follows path 1 throughout while
// path 3 keeps the one cutoff it was given.
TEST(PresetApply, UnsetPathTwoAndThreeFieldsTakeThePathOneValuesOnACopy)
{
    PresetData record;
    record.synth.vcfCutoff = 6.3f;
    // The top of the decay law, so path 2 must show knob 10: the inherited seconds go through the
    // same conversion as path 1's.
    record.synth.egDecay = 6.02f;
    record.synth.hpfCutoff = 310.0f;
    // Set explicitly, so the 6.3 of path 1 must not overwrite it.
    record.synth.vco3VcfCutoff = 2.0f;
    VynAudioProcessor p;
    p.applyPresetDataToParameters(record);
    EXPECT_NEAR(plainValue(p, "SYNTH_VCO2_VCF_CUTOFF"), 6.3f, 1e-4f);
    EXPECT_NEAR(plainValue(p, "SYNTH_VCO2_EG_DECAY"), 10.0f, 1e-4f);
    EXPECT_NEAR(plainValue(p, "SYNTH_VCO2_HPF_CUTOFF"), 310.0f, 1e-3f);
    EXPECT_NEAR(plainValue(p, "SYNTH_VCO3_VCF_CUTOFF"), 2.0f, 1e-4f);
    EXPECT_EQ(record.synth.vco2VcfCutoff, -1.0f); // the caller's record is left as it was
    // This field marks "not set" with -999, unlike the cutoff's -1, so a check for one marker
    // value would not serve both.
    EXPECT_EQ(record.synth.vco2VcfEgInt, -999.0f);
}

// The same record is applied twice to one processor, first locked and then unlocked. The second
// half proves that the locks, and not something in the record, held the settings back.
TEST(PresetApply, LockedRackAndSequencerKeepTheirSettings)
{
    PresetData record;
    record.fxRackOn = true;
    record.fxRackOutVol = 2.0f;
    // The fields are module type, on, parallel and the five knobs. The values are distinct so that
    // a knob written to the wrong place shows.
    record.fxSlots[1] = {5, true, true, {1.0f, 2.0f, 3.0f, 4.0f, 6.0f}};
    record.seqOn = true;
    record.seqPattern = 3;
    record.synth.vcfCutoff = 2.5f;

    VynAudioProcessor p;
    p.getEditorLink().setFxRackLocked(true);
    p.getEditorLink().setSeqLocked(true);
    // Clears the sequencer's pattern, so a pattern loaded in spite of the lock would show as
    // something other than -1.
    p.getEditorLink().sequencer().restore({});
    // Taken after the locks are set and before the apply, so the comparison covers the apply
    // alone.
    const auto rackBefore = parameterValues(p, {"FX_RACK_", "FX_SLOT_"});
    const auto seqBefore = parameterValues(p, {"SEQ_"});
    p.applyPresetDataToParameters(record);
    EXPECT_EQ(parameterValues(p, {"FX_RACK_", "FX_SLOT_"}), rackBefore);
    EXPECT_EQ(parameterValues(p, {"SEQ_"}), seqBefore);
    EXPECT_EQ(p.getEditorLink().sequencer().pattern(), -1);
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 2.5f, 1e-4f); // the rest is applied

    // Nothing else changes between the two applies; the record is the same object.
    p.getEditorLink().setFxRackLocked(false);
    p.getEditorLink().setSeqLocked(false);
    p.applyPresetDataToParameters(record);
    EXPECT_EQ(plainValue(p, "FX_RACK_ON"), 1.0f);
    EXPECT_NEAR(plainValue(p, "FX_RACK_OUT_VOL"), 2.0f, 1e-4f);
    EXPECT_EQ(plainValue(p, "FX_SLOT_1_TYPE"), 5.0f);
    EXPECT_EQ(plainValue(p, "FX_SLOT_1_PARALLEL"), 1.0f);
    EXPECT_NEAR(plainValue(p, "FX_SLOT_1_P5"), 6.0f, 1e-4f);
    EXPECT_EQ(plainValue(p, "SEQ_ON"), 1.0f);
    EXPECT_EQ(p.getEditorLink().sequencer().pattern(), 3);
}

// A record whose rack is off still carries each slot's switch and module, but its knobs, parallel
// flags, output volume and soft clip must not disturb what the rack holds.
TEST(PresetApply, RackOffSetsOnlyTheRackSwitchAndEachSlotsSwitchAndModule)
{
    VynAudioProcessor p;
    PresetData on;
    // Fills the rack with settings unlike those of the second record: volume 3 against the default
    // 7, soft clip off against on, parallel on against off. A value that leaks through is then
    // visible.
    on.fxRackOn = true;
    on.fxRackOutVol = 3.0f;
    on.fxRackSoftClip = false;
    for (auto& slot : on.fxSlots)
        slot = {7, false, true, {9.0f, 8.0f, 7.0f, 6.0f, 5.5f}};
    p.applyPresetDataToParameters(on);
    const auto before = parameterValues(p, {"FX_RACK_", "FX_SLOT_"});

    // fxRackOn keeps its default, false. Slot n asks for module n + 20, so slots that got mixed up
    // would show as well.
    PresetData off;
    for (int n = 0; n < PresetData::numFXSlots; ++n)
        off.fxSlots[n] = {n + 20, true, false, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
    p.applyPresetDataToParameters(off);

    // Starts from the old values and changes only what may change. Comparing the whole map then
    // catches a write to any other rack or slot parameter.
    auto expected = before;
    expected["FX_RACK_ON"] = 0.0f;
    for (int n = 0; n < PresetData::numFXSlots; ++n)
    {
        // The first record had left each slot switched off, so this 1 can only come from the
        // second one, even though its rack is off.
        expected["FX_SLOT_" + juce::String(n) + "_ON"] = 1.0f;
        expected["FX_SLOT_" + juce::String(n) + "_TYPE"] = float(n + 20);
    }
    EXPECT_EQ(parameterValues(p, {"FX_RACK_", "FX_SLOT_"}), expected);
}

// The sequencer goes on if the record says so or if its category is exactly "SEQ"; "Seq" does not
// count. A usable pattern index loads that factory pattern, while one outside the list changes
// only the switch. The category row with index -1 gets pattern 0.
TEST(PresetApply, SequencerFollowsTheRecordOrItsCategory)
{
    const struct
    {
        const char* what;
        juce::String category;
        bool seqOn;
        // Valid indices run from 0 to numFactoryPatterns - 1, which is why numFactoryPatterns
        // itself is among the rows.
        int pattern;
        bool expectOn;
        int expectPattern; // -1: no pattern change, and the other "SEQ_" parameters stay
    } rows[] = {
        {"category SEQ, no pattern", "SEQ", false, -1, true, 0},
        {"switched on, pattern 17", "Pads", true, 17, true, 17},
        {"pattern beyond the list", "Pads", true, 57, true, -1},
        {"pattern just past the end", "Pads", true, VynDSP::numFactoryPatterns, true, -1},
        {"off, category Seq", "Seq", false, 4, false, -1},
    };
    for (const auto& row : rows)
    {
        // A new processor per row, so that a pattern loaded by one row cannot pass for the result
        // of another.
        VynAudioProcessor p;
        // Settings no factory pattern has, so a write shows.
        setPlainValue(p, "SEQ_ON", row.expectOn ? 0.0f : 1.0f);
        setPlainValue(p, "SEQ_LENGTH", 31.0f);
        setPlainValue(p, "SEQ_FILTER_CUTOFF", 12345.5f);
        setPlainValue(p, "SEQ_PITCH_DEPTH", -23.5f);
        p.getEditorLink().sequencer().restore({});
        // Read after the settings above are in place, because the rows without a pattern must end
        // with exactly these values apart from the switch.
        auto before = parameterValues(p, {"SEQ_"});

        PresetData record;
        record.category = row.category;
        record.seqOn = row.seqOn;
        record.seqPattern = row.pattern;
        p.applyPresetDataToParameters(record);

        EXPECT_EQ(plainValue(p, "SEQ_ON"), row.expectOn ? 1.0f : 0.0f) << row.what;
        EXPECT_EQ(p.getEditorLink().sequencer().pattern(), row.expectPattern) << row.what;
        // Without a pattern there is nothing to compare against, so the row ends after checking
        // that SEQ_ON alone moved.
        if (row.expectPattern < 0)
        {
            before["SEQ_ON"] = row.expectOn ? 1.0f : 0.0f;
            EXPECT_EQ(parameterValues(p, {"SEQ_"}), before) << row.what;
            continue;
        }
        // Patterns hold fractions where the parameters hold percentages, hence the factor of 100:
        // a swing of 0.5 reads as 50. Steps, rate index, cutoff in Hz and pitch depth carry over
        // unscaled.
        const auto& pattern = p.getEditorLink().sequencer().patterns()[size_t(row.expectPattern)];
        EXPECT_EQ(plainValue(p, "SEQ_LENGTH"), float(pattern.steps)) << row.what;
        EXPECT_EQ(plainValue(p, "SEQ_RATE"), float(pattern.rateIndex)) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_SWING"), pattern.swing * 100.0f, 0.05f) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_SMOOTH"), pattern.smooth * 100.0f, 0.05f) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_VOL_DEPTH"), pattern.volDepth * 100.0f, 0.05f) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_FILTER_DEPTH"), pattern.filterDepth * 100.0f, 0.05f) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_FILTER_CUTOFF"), pattern.filterCutoffHz, 0.25f) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_FILTER_RESO"), pattern.filterReso * 100.0f, 0.05f) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_PAN_DEPTH"), pattern.panDepth * 100.0f, 0.05f) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_PITCH_DEPTH"), pattern.pitchDepth, 0.25f) << row.what;
        EXPECT_NEAR(plainValue(p, "SEQ_MIX"), pattern.mix * 100.0f, 0.05f) << row.what;
    }
}

// These settings belong to the player and not to a sound, so even a record with every field filled
// in must leave them alone.
TEST(PresetApply, LeavesTheParametersNoPresetCarries)
{
    VynAudioProcessor p;
    // Entries select by partial ID, as "FX_SLOT_" does above: "PERF_PAD" takes in PERF_PAD3_Y,
    // which is set below.
    const juce::StringArray untouched {"KEY_HOLD",         "OVERSAMPLING",        "MASTER_CONSOLE",
                                       "SYNTH_DRIVE_MODE", "SYNTH_VEL_CURVE",     "SYNTH_PITCH_BEND_RANGE",
                                       "SEQ_TRIG",         "DELAY_VIBRATO_SPEED", "DELAY_VIBRATO_TIME",
                                       "PERF_PAD"};
    setPlainValue(p, "KEY_HOLD", 1.0f);
    setPlainValue(p, "OVERSAMPLING", 2.0f);
    setPlainValue(p, "PERF_PAD3_Y", 0.9f);
    setPlainValue(p, "SYNTH_PITCH_BEND_RANGE", 7.0f);
    const auto before = parameterValues(p, untouched);
    p.applyPresetDataToParameters(orvelin::test::makeFullyPopulatedPreset());
    EXPECT_EQ(parameterValues(p, untouched), before);
}

// Applying one record twice tells the two kinds apart: the cutoff is notified on both applies
// although the second brings the same value, the switch only on the first.
TEST(PresetApply, SwitchesNotifyOnlyWhenTheyChangeAndOtherParametersEveryTime)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int calls = 0;
        void parameterValueChanged(int, float) override { ++calls; }
        void parameterGestureChanged(int, bool) override {}
    } knob, toggle;

    VynAudioProcessor p;
    auto* cutoff = p.getValueTreeState().getParameter("SYNTH_VCF_CUTOFF");
    auto* hardSync = p.getValueTreeState().getParameter("SYNTH_HARD_SYNC");
    cutoff->addListener(&knob);
    hardSync->addListener(&toggle);

    PresetData record;
    // The opposite of the current state, so the first apply has to flip the switch and the second
    // finds it already right.
    record.synth.hardSync = plainValue(p, "SYNTH_HARD_SYNC") < 0.5f;
    p.applyPresetDataToParameters(record);
    p.applyPresetDataToParameters(record);
    EXPECT_EQ(knob.calls, 2);
    EXPECT_EQ(toggle.calls, 1);
    // Parameters keep plain pointers to their listeners, so the counters are taken off before they
    // go out of scope.
    cutoff->removeListener(&knob);
    hardSync->removeListener(&toggle);
}

// The trim reaches the output: the same chord through a preset 20 dB down plays a tenth as loud.
TEST(PresetApply, OutputTrimScalesTheRenderedLevelWithinItsLimits)
{
    // Builds a new processor for each trim, so no tail or envelope from one measurement reaches
    // the next.
    auto levelWithTrim = [](float trimDb)
    {
        auto p = orvelin::test::createPreparedProcessor(48000.0, 512);
        PresetData record;
        record.outputTrimDb = trimDb;
        p->applyPresetDataToParameters(record);
        juce::MidiBuffer chord;
        for (int note : {48, 55, 64})
            chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 4096); // after the flush
        const auto audio = orvelin::test::renderBlocks(*p, 60, 512, chord);
        // Drops 10240 of the 30720 samples. The chord starts at 4096, so 6144 samples of its
        // onset, 128 ms at 48 kHz, are left out as well.
        const int skip = 20 * 512;
        return orvelin::test::rms(audio.getReadPointer(0) + skip, audio.getNumSamples() - skip);
    };
    const float unity = levelWithTrim(0.0f);
    // Stops the test on silence, since the ratios below divide by this level.
    ASSERT_GT(unity, 1.0e-3f);
    EXPECT_NEAR(levelWithTrim(-20.0f) / unity, 0.1f, 0.005f);
    // Trims beyond the limits play as the limits do.
    EXPECT_NEAR(levelWithTrim(500.0f) / levelWithTrim(24.0f), 1.0f, 0.01f);
    // -500 dB plays as -80 dB, a ratio of 0.0001; the bound leaves some room above that.
    EXPECT_LT(levelWithTrim(-500.0f) / unity, 1.5e-4f);
}
