/*
 * Checks how an analysis result becomes parameter values on a real plugin processor. Cases put the
 * parameters into a known state, apply a result through the processor's value tree state, and read
 * the parameters back in plain units. What must be left alone matters as much as what is set, so
 * starting values are chosen to differ from what a wrong write would leave. Later cases cover the
 * order of the setting list, undoing a match in one step, and the full path from analysing a
 * sample to playing the matched note.
 */
#include "matching/AudioSampleMatcher.h"
#include "matching/SampleMatchHandOff.h"

#include "MatchSignals.h"
#include "Spectrum.h"
#include "TestSupport.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using VynDSP::SampleAnalysisResult;

namespace
{
namespace sig = orvelin::test::signals;
using orvelin::test::plainValue;
using orvelin::test::setPlainValue;
// Values are in the parameter's own units, not 0 to 1: switches are 0 or 1, choices are an index,
// and a cutoff may be 1500.
struct Value
{
    const char* id;
    float value;
};

// A result, the parameter values before the hand-off, and what the parameters hold after it.
struct HandOffCase
{
    const char* name;
    std::function<void(SampleAnalysisResult&)> change;
    // Applied before the hand-off. A parameter listed here and again in `after` with the same
    // value is one that the hand-off must not touch.
    std::vector<Value> before;
    // Parameters not listed here are not checked.
    std::vector<Value> after;
};

// The success flag has to be set by hand, because a default result counts as failed and would set
// nothing.
SampleAnalysisResult successful()
{
    SampleAnalysisResult r;
    r.success = true;
    return r;
}
} // namespace

TEST(SampleMatchHandOff, NotableRows)
{
    const HandOffCase cases[] = {
        {"alwaysOnAndFirstEnvelopeMode",
         [](SampleAnalysisResult&) {},
         {{"SYNTH_OUTPUT", 0}, {"SYNTH_VCO1_ON", 0}, {"SYNTH_VCA_EG_MODE", 1}},
         {{"SYNTH_OUTPUT", 1}, {"SYNTH_VCO1_ON", 1}, {"SYNTH_VCA_EG_MODE", 0}}},
        {"secondOscillatorOffKeepsItsSettings",
         [](SampleAnalysisResult& r) { r.vco2Wave = 3; },
         {{"SYNTH_VCO2_ON", 1}, {"SYNTH_VCO2_WAVE", 7}, {"SYNTH_VCO2_DETUNE", 2}},
         {{"SYNTH_VCO2_ON", 0}, {"SYNTH_VCO2_WAVE", 7}, {"SYNTH_VCO2_DETUNE", 2}}},
        {"secondOscillatorOn",
         [](SampleAnalysisResult& r)
         {
             // The partner of the row above: the wave and detune are written only when the
             // oscillator is on.
             r.vco2On = true;
             r.vco2Wave = 3;
             r.vco2Detune = -1.5f;
         },
         {},
         {{"SYNTH_VCO2_ON", 1}, {"SYNTH_VCO2_WAVE", 3}, {"SYNTH_VCO2_DETUNE", -1.5f}}},
        {"rackOffTouchesNoSlot",
         [](SampleAnalysisResult& r)
         {
             // Both would fill a slot if the rack were on. With it off, the rack switch alone
             // changes and the slots keep their types and their own switches.
             r.tapeOn = true;
             r.stereoWidth = 0.9f;
         },
         {{"FX_RACK_ON", 1}, {"FX_SLOT_0_ON", 1}, {"FX_SLOT_0_TYPE", 9}, {"FX_SLOT_1_TYPE", 12}},
         {{"FX_RACK_ON", 0}, {"FX_SLOT_0_ON", 1}, {"FX_SLOT_0_TYPE", 9}, {"FX_SLOT_1_TYPE", 12}}},
        {"tapeAndAWidthOfExactly0.22",
         [](SampleAnalysisResult& r)
         {
             r.fxRackOn = true;
             r.tapeOn = true;
             r.tapeDrive = 6.5f;
             // The width limit is strict: at exactly 0.22 slot 1 is switched off and keeps type
             // 12, while at 0.23 in the next row it is switched on with type 5.
             r.stereoWidth = 0.22f;
         },
         {{"FX_SLOT_1_ON", 1}, {"FX_SLOT_1_TYPE", 12}},
         {{"FX_RACK_ON", 1},
          {"FX_SLOT_0_ON", 1},
          {"FX_SLOT_0_TYPE", 0},
          {"FX_SLOT_0_P1", 6.5f},
          {"FX_SLOT_1_ON", 0},
          {"FX_SLOT_1_TYPE", 12}}},
        {"widthAbove0.22GetsTheDimensionChorus",
         [](SampleAnalysisResult& r)
         {
             // No tape here, so slot 0 is switched off but keeps its type of 9.
             r.fxRackOn = true;
             r.stereoWidth = 0.23f;
         },
         {{"FX_SLOT_0_ON", 1}, {"FX_SLOT_0_TYPE", 9}},
         {{"FX_SLOT_0_ON", 0},
          {"FX_SLOT_0_TYPE", 9},
          {"FX_SLOT_1_ON", 1},
          {"FX_SLOT_1_TYPE", 5},
          {"FX_SLOT_1_P1", 2.5f},
          {"FX_SLOT_1_P2", 5.0f}}},
        {"aFaintDelaySetsOnlyItsMix",
         [](SampleAnalysisResult& r)
         {
             // The mix is always handed over, but at 0.05 the time and size stay at what the user
             // had, 0.8 and 2.
             r.delayMix = 0.05f;
             r.delayTime = 0.2f;
             r.reverbMix = 0.05f;
             r.reverbSize = 9.0f;
         },
         {{"DELAY_TIME", 0.8f}, {"REVERB_SIZE", 2.0f}},
         {{"DELAY_MIX", 0.05f}, {"DELAY_TIME", 0.8f}, {"REVERB_MIX", 0.05f}, {"REVERB_SIZE", 2.0f}}},
        {"anAudibleDelaySetsItsTime",
         [](SampleAnalysisResult& r)
         {
             // At 0.3 the delay counts as audible, so the time and the ping-pong switch follow the
             // result as well.
             r.delayMix = 0.3f;
             r.delayTime = 0.2f;
             r.delayPingPong = false;
         },
         {{"DELAY_TIME", 0.8f}, {"DELAY_PINGPONG", 1}},
         {{"DELAY_MIX", 0.3f}, {"DELAY_TIME", 0.2f}, {"DELAY_PINGPONG", 0}}},
        {"noKeyModelAndNegativeTrackingKeepTheirParameters",
         [](SampleAnalysisResult& r)
         {
             // A strike of 0.001 still counts as no key model, and a negative tracking value means
             // none was decided, so all three parameters keep their values.
             r.hammerStrike = 0.001f;
             r.tineBark = 0.0f;
             r.keyboardTracking = -1;
         },
         {{"SYNTH_HAMMER_STRIKE", 4}, {"SYNTH_TINE_BARK", 3}, {"SYNTH_VCF_KBD_TRACK", 0}},
         {{"SYNTH_HAMMER_STRIKE", 4}, {"SYNTH_TINE_BARK", 3}, {"SYNTH_VCF_KBD_TRACK", 0}}},
        {"layersOffKeepTheirSettings",
         [](SampleAnalysisResult& r) { r.brassCutoff = 9.0f; },
         {{"BRASS_OUTPUT", 1}, {"BRASS_VCF_CUTOFF", 2}, {"STRINGS_OUTPUT", 1}, {"STRINGS_VOLUME", 3}},
         {{"BRASS_OUTPUT", 0}, {"BRASS_VCF_CUTOFF", 2}, {"STRINGS_OUTPUT", 0}, {"STRINGS_VOLUME", 3}}},
        {"valuesAreClampedAndANonFiniteOneIsSkipped",
         [](SampleAnalysisResult& r)
         {
             // 14 is limited to 10 and 3000 to 1500. NaN has no nearest limit, so the resonance
             // stays at 3.
             r.filterCutoff = 14.0f;
             r.filterResonance = std::nanf("");
             r.highPassCutoff = 3000.0f;
         },
         {{"SYNTH_VCF_RESO", 3}},
         {{"SYNTH_VCF_CUTOFF", 10}, {"SYNTH_VCF_RESO", 3}, {"SYNTH_HPF_CUTOFF", 1500}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new processor for each case, so no value carries over from the case before.
        VynAudioProcessor p;
        for (const auto& v : c.before)
            setPlainValue(p, v.id, v.value);
        auto result = successful();
        c.change(result);
        VynDSP::SampleMatchHandOff::apply(result, p.getValueTreeState());
        for (const auto& v : c.after)
            EXPECT_NEAR(plainValue(p, v.id), v.value, 1.0e-4f) << v.id;
    }
}

TEST(SampleMatchHandOff, AFailedResultSetsNothing)
{
    VynAudioProcessor p;
    setPlainValue(p, "SYNTH_OUTPUT", 0.0f);
    setPlainValue(p, "SYNTH_VCF_CUTOFF", 2.0f);
    auto result = successful();
    result.success = false;
    // Differs from the 2 set above, so a write from a failed result would show.
    result.filterCutoff = 8.0f;
    VynDSP::SampleMatchHandOff::apply(result, p.getValueTreeState());
    EXPECT_EQ(plainValue(p, "SYNTH_OUTPUT"), 0.0f);
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 2.0f, 1.0e-4f);
}

TEST(SampleMatchHandOff, TheListFollowsTheSettingOrder)
{
    // Each optional group is switched on or lifted over its limit: the width of 0.5 is above 0.22,
    // and the delay and reverb mixes are well past the faint 0.05. Missing one would shorten the
    // list and fail the count.
    auto result = successful();
    result.brassOn = true;
    result.stringsOn = true;
    result.delayMix = 1.0f;
    result.reverbMix = 1.0f;
    result.fxRackOn = true;
    result.tapeOn = true;
    result.stereoWidth = 0.5f;
    result.hammerStrike = 1.0f;
    result.tineBark = 1.0f;
    result.vco2On = true;
    const auto list = VynDSP::SampleMatchHandOff::settingsFor(result);
    // Every row of the hand-off when every condition holds: the 67 the match decides and the 65
    // that its renderings held fixed.
    ASSERT_EQ(list.size(), 132u);
    // The ends anchor the order: the synth's output comes first and the last rack slot's switch
    // comes last. A new setting has to go between them and raise the count.
    EXPECT_STREQ(list.front().id.text, "SYNTH_OUTPUT");
    EXPECT_STREQ(list.back().id.text, "FX_SLOT_5_ON");
}

// What the previous sound had on, and what the match leaves: every setting the search's
// renderings held fixed, so that what plays is the sound that was scored.
const std::vector<Value> previousSound = {
    {"LFO_ON", 1},
    {"LFO2_ON", 1},
    {"SYNTH_UNISON_MODE", 3},
    {"SYNTH_ANALOG_DRIFT", 6},
    {"SYNTH_VCO3_ON", 1},
    {"SYNTH_VCO3_SCALE", 0},
    {"SYNTH_CROSS_MOD", 4},
    {"SYNTH_FILTER_FM", 3},
    {"SYNTH_VCO1_WAVEFOLD", 5},
    {"SYNTH_HARD_SYNC", 1},
    {"SYNTH_PORTA_TIME", 1},
    {"SYNTH_SPLIT", 0},
    {"SYNTH_DRIVE_MODE", 0},
    {"SYNTH_VCO2_VCF_CUTOFF", 1},
    {"SYNTH_VCO2_EG_ATTACK", 9},
    {"MASTER_TRANSPOSE", 0},
    {"TEMPERAMENT", 3},
    {"TOTAL_TUNE", 40},
    {"ARP_ON", 1},
    {"SEQ_ON", 1},
    {"KEY_HOLD", 1},
    {"FLANGER_ROUTE_SYNTHE", 1},
    {"FX_SLOT_3_ON", 1},
    {"BRASS_CROSS_MOD", 5},
    {"STRINGS_VIBRATO_ON", 1},
};

// Turns on the parts whose settings the table below reads: the second oscillator, both layers and
// the rack.
SampleAnalysisResult everyConditionHolds()
{
    auto r = successful();
    r.vco2On = true;
    // The cutoff of 6 and the attack of 2 are expected again in the second oscillator's own filter
    // and envelope parameters.
    r.filterCutoff = 6.0f;
    r.envAttack = 2.0f;
    r.brassOn = true;
    r.stringsOn = true;
    r.fxRackOn = true;
    return r;
}

TEST(SampleMatchHandOff, SetsWhatTheRenderingsHeldFixedInOneUndoStep)
{
    // Same parameters in the same order as the previous sound. Neutral is not 0 throughout: split
    // and drive mode go to 1 and transpose to 2. Apart from the third oscillator's scale, each
    // value differs from the previous one, so a missed write shows.
    const std::vector<Value> expected = {
        {"LFO_ON", 0},
        {"LFO2_ON", 0},
        {"SYNTH_UNISON_MODE", 0},
        {"SYNTH_ANALOG_DRIFT", 0},
        {"SYNTH_VCO3_ON", 0},
        {"SYNTH_VCO3_SCALE", 0}, // silent while off: left as it was
        {"SYNTH_CROSS_MOD", 0},
        {"SYNTH_FILTER_FM", 0},
        {"SYNTH_VCO1_WAVEFOLD", 0},
        {"SYNTH_HARD_SYNC", 0},
        {"SYNTH_PORTA_TIME", 0},
        {"SYNTH_SPLIT", 1},
        {"SYNTH_DRIVE_MODE", 1},
        {"SYNTH_VCO2_VCF_CUTOFF", 6}, // the second path filtered as the first
        {"SYNTH_VCO2_EG_ATTACK", 2},
        {"MASTER_TRANSPOSE", 2},
        {"TEMPERAMENT", 0},
        {"TOTAL_TUNE", 0},
        {"ARP_ON", 0},
        {"SEQ_ON", 0},
        {"KEY_HOLD", 0},
        {"FLANGER_ROUTE_SYNTHE", 0},
        {"FX_SLOT_3_ON", 0},
        {"BRASS_CROSS_MOD", 0},
        {"STRINGS_VIBRATO_ON", 0},
    };
    // Catches a row added to one table and forgotten in the other.
    ASSERT_EQ(expected.size(), previousSound.size());

    VynAudioProcessor p;
    for (const auto& v : previousSound)
        setPlainValue(p, v.id, v.value);
    // One value that the match itself finds, next to those it holds fixed, so the undo below is
    // checked for both kinds.
    setPlainValue(p, "SYNTH_VCF_CUTOFF", 2.0f);
    p.getValueTreeState().copyState(); // the previous sound is in the tree, as its timer would leave it
    // Separates the setup from the match. Without the break, the undo could take back the setup
    // edits together with the match.
    p.getUndoManager().beginNewTransaction();

    VynDSP::SampleMatchHandOff::apply(everyConditionHolds(), p.getValueTreeState());
    for (const auto& v : expected)
        EXPECT_NEAR(plainValue(p, v.id), v.value, 1.0e-4f) << v.id;
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 6.0f, 1.0e-4f);

    // One undo takes the whole match back, what it found and what it held fixed.
    ASSERT_TRUE(p.getUndoManager().undo());
    for (const auto& v : previousSound)
        EXPECT_NEAR(plainValue(p, v.id), v.value, 1.0e-4f) << v.id;
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 2.0f, 1.0e-4f);
}

// From outside: a 110 Hz sawtooth analysed and applied on a sound that had a 16' third
// oscillator and unison plays its note at 110 Hz, with nothing an octave below.
TEST(SampleMatchHandOff, AnAppliedMatchPlaysAtTheSamplesPitch)
{
    constexpr double rate = 44100.0;
    const auto sample = sig::make(static_cast<int>(rate), rate, sig::bandLimited(sig::Wave::saw, 110.0));
    const auto result = VynDSP::AudioSampleMatcher::analyze(sample, rate, false);
    ASSERT_TRUE(result.success);
    // Note 45 is two octaves below A4: 440 / 4 = 110 Hz.
    ASSERT_EQ(result.midiNote, 45);

    auto p = orvelin::test::createPreparedProcessor(rate, 512);
    // The earlier sound goes in first, so the hand-off has to clear it for the pitch to come out
    // right.
    for (const auto& v : previousSound)
        setPlainValue(*p, v.id, v.value);
    VynDSP::SampleMatchHandOff::apply(result, p->getValueTreeState());

    juce::MidiBuffer midi;
    // No note-off follows, so the key stays down for the whole second.
    midi.addEvent(juce::MidiMessage::noteOn(1, result.midiNote, 0.8f), 0);
    const auto out = orvelin::test::renderSamples(*p, static_cast<int>(rate), 512, midi);
    constexpr int size = 16384;
    // Skips the first quarter second, where the attack is still moving. 11025 + 16384 = 27409
    // samples, well inside the 44100 rendered.
    std::vector<float> block(out.getReadPointer(0) + 11025, out.getReadPointer(0) + 11025 + size);
    const auto power = orvelin::test::windowedPowerSpectrum(block);
    auto bandPower = [&](double hz)
    {
        // Bins are about 2.7 Hz apart, so 55, 110 and 165 Hz fall on bins 20, 41 and 61. Summing
        // three bins to each side catches the spread from the window, and the three bands still
        // don't overlap.
        const int centre = static_cast<int>(std::lround(hz * size / rate));
        double sum = 0.0;
        for (int k = centre - 3; k <= centre + 3; ++k)
            sum += power[static_cast<size_t>(k)];
        return sum;
    };
    const double fundamental = bandPower(110.0);
    // It is the divisor in both ratios below, so a silent rendering must stop the test here.
    ASSERT_GT(fundamental, 0.0);
    // -40 dB is a ten-thousandth of the fundamental's power. 165 Hz is the third harmonic of 55
    // Hz, so the second check also catches a low layer whose own fundamental is weak.
    EXPECT_LT(10.0 * std::log10(bandPower(55.0) / fundamental), -40.0);
    EXPECT_LT(10.0 * std::log10(bandPower(165.0) / fundamental), -40.0); // no half-harmonic either
}
