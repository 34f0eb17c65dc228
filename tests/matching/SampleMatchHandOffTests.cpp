#include "matching/SampleMatchHandOff.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using VynDSP::SampleAnalysisResult;

namespace
{
using orvelin::test::plainValue;
using orvelin::test::setPlainValue;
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
    std::vector<Value> before;
    std::vector<Value> after;
};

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
             r.vco2On = true;
             r.vco2Wave = 3;
             r.vco2Detune = -1.5f;
         },
         {},
         {{"SYNTH_VCO2_ON", 1}, {"SYNTH_VCO2_WAVE", 3}, {"SYNTH_VCO2_DETUNE", -1.5f}}},
        {"rackOffTouchesNoSlot",
         [](SampleAnalysisResult& r)
         {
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
             r.delayMix = 0.3f;
             r.delayTime = 0.2f;
             r.delayPingPong = false;
         },
         {{"DELAY_TIME", 0.8f}, {"DELAY_PINGPONG", 1}},
         {{"DELAY_MIX", 0.3f}, {"DELAY_TIME", 0.2f}, {"DELAY_PINGPONG", 0}}},
        {"noKeyModelAndNegativeTrackingKeepTheirParameters",
         [](SampleAnalysisResult& r)
         {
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
        VynAudioProcessor p;
        for (const auto& v : c.before)
            setPlainValue(p, v.id, v.value);
        auto result = successful();
        c.change(result);
        VynDSP::SampleMatchHandOff::apply(result, p.parameters);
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
    result.filterCutoff = 8.0f;
    VynDSP::SampleMatchHandOff::apply(result, p.parameters);
    EXPECT_EQ(plainValue(p, "SYNTH_OUTPUT"), 0.0f);
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 2.0f, 1.0e-4f);
}

TEST(SampleMatchHandOff, TheListFollowsTheSettingOrder)
{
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
    // Every row of the hand-off: 67 parameters when every condition holds.
    ASSERT_EQ(list.size(), 67u);
    EXPECT_STREQ(list.front().id.text, "SYNTH_OUTPUT");
    EXPECT_STREQ(list.back().id.text, "FX_SLOT_1_P2");
}
