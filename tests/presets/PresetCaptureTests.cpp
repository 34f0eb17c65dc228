/*
 * Checks captureCurrentParametersToPresetData, which reads the processor's parameters back into a
 * PresetData. The first tests set single parameters or the trim and look at the matching record
 * fields, using the inverse of the laws that applying uses. The last one closes the loop:
 * parameters to record, record to a second processor, and back to a record. It compares both
 * processors and both records, going through PresetXml for the stored attributes and through a
 * separate list for fields that have none.
 */
#include "presets/PresetCapture.h"
#include "presets/PresetXml.h"

#include "ParameterAccess.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using orvelin::test::parameterValues;
using orvelin::test::plainValue;
using orvelin::test::setPlainValue;
using VynDSP::PresetData;

namespace
{
bool nearlyEqual(double a, double b)
{
    return std::abs(a - b) <= 1.0e-5 * std::max(1.0, std::abs(b));
}

// Parameters no preset carries: they need not survive a round trip.
bool carriedByPresets(const juce::String& id)
{
    static const juce::StringArray notCarried {"KEY_HOLD",         "OVERSAMPLING",        "MASTER_CONSOLE",
                                               "SYNTH_DRIVE_MODE", "SYNTH_VEL_CURVE",     "SYNTH_PITCH_BEND_RANGE",
                                               "SEQ_TRIG",         "DELAY_VIBRATO_SPEED", "DELAY_VIBRATO_TIME"};
    // The names in the list must match the whole ID, whereas the performance pads are recognised
    // by their prefix.
    if (notCarried.contains(id) || id.startsWith("PERF_PAD"))
        return false;
    return !id.startsWith("SEQ_") || id == "SEQ_ON"; // the other sequencer settings come from patterns
}

// The record's fields that no preset attribute stores, as numbers.
std::vector<std::pair<const char*, double>> fieldsWithoutAttributes(const PresetData& r)
{
    // The XML comparison cannot see these fields, so a conversion that broke one would go
    // unnoticed without this list. A field that gains an attribute can leave it; a new field
    // without one should join it.
    const auto& s = r.synth;
    return {{"vco1On", s.vco1On},
            {"vco1Detune", s.vco1Detune},
            {"vco2On", s.vco2On},
            {"vco2Pw", s.vco2Pw},
            {"vco2PwmSpeed", s.vco2PwmSpeed},
            {"hammerStrike", s.hammerStrike},
            {"tineBark", s.tineBark},
            {"keyEngine", s.keyEngine},
            {"keyTone", s.keyTone},
            {"keyDecay", s.keyDecay},
            {"keyUnison", s.keyUnison},
            {"lfo1.sync", s.lfo1.sync},
            {"lfo1.syncRate", s.lfo1.syncRate},
            {"lfo2.sync", s.lfo2.sync},
            {"lfo2.syncRate", s.lfo2.syncRate},
            {"brass.crossMod", r.brass.crossMod},
            {"brass.filterFm", r.brass.filterFm},
            {"brass.chorus", r.brass.chorus},
            {"strings.decay", r.strings.decay},
            {"strings.sustain", r.strings.sustain}};
}
} // namespace

// An empty name or category falls back to a default, while a given one is kept as it is.
TEST(PresetCapture, NamesTheRecordAndMarksItFavourite)
{
    VynAudioProcessor p;
    setPlainValue(p, "SEQ_ON", 1.0f);
    // Loads a real pattern so that the -1 expected below is shown to be deliberate and not just
    // the state of an untouched sequencer.
    p.getEditorLink().sequencer().loadPattern(5);

    const auto unnamed = p.captureCurrentParametersToPresetData({}, {});
    EXPECT_EQ(unnamed.name, "My Custom Patch");
    EXPECT_EQ(unnamed.category, "Keys");
    EXPECT_EQ(unnamed.tags, "Vintage");
    EXPECT_TRUE(unnamed.isFavorite);
    EXPECT_TRUE(unnamed.seqOn);
    EXPECT_EQ(unnamed.seqPattern, -1); // whatever pattern is loaded

    // A name outside ASCII, passed as UTF-8 bytes, must come back unchanged.
    const auto named = p.captureCurrentParametersToPresetData(juce::String::fromUTF8("\xc3\x89t\xc3\xa9"), "SEQ");
    EXPECT_EQ(named.name, juce::String::fromUTF8("\xc3\x89t\xc3\xa9"));
    // The exact spelling matters, because applying a record of category "SEQ" switches the
    // sequencer on.
    EXPECT_EQ(named.category, "SEQ");
}

// The rows mirror those of the apply test. Voice oversampling shows the pairing: choices 2, 0 and
// 1 are captured as codes 0, 1 and 2, the same codes that applying turns back into those choices.
TEST(PresetCapture, ConvertsParametersBackByTheInverseLaws)
{
    const struct
    {
        const char* parameter;
        float plain;
        // Returning double lets switches, whole numbers and floats share one table; a switch reads
        // as 0 or 1.
        std::function<double(const PresetData&)> field;
        // Follows from the apply laws: release knob 2.5 gives 0.02 + 6 * 0.25^2.5 = 0.2075
        // seconds, and a delay of 0.35 seconds is stored as 350 milliseconds.
        double expected;
    } rows[] = {
        {"SYNTH_EG_ATTACK", 0.0f, [](auto& r) { return r.synth.egAttack; }, 0.001},
        {"SYNTH_EG_ATTACK", 10.0f, [](auto& r) { return r.synth.egAttack; }, 4.501},
        {"SYNTH_EG_DECAY", 10.0f, [](auto& r) { return r.synth.egDecay; }, 6.02},
        {"SYNTH_VCO3_EG_RELEASE", 2.5f, [](auto& r) { return r.synth.vco3EgRelease; }, 0.02 + 6.0 / 32.0},
        {"BRASS_EG_ATTACK", 10.0f, [](auto& r) { return r.brass.egAttack; }, 4.004},
        {"BRASS_EG_DECAY", 10.0f, [](auto& r) { return r.brass.egDecay; }, 5.02},
        {"BRASS_EG_RELEASE", 0.0f, [](auto& r) { return r.brass.egRelease; }, 0.02},
        {"SYNTH_EG_SUSTAIN", 7.0f, [](auto& r) { return r.synth.egSustain; }, 0.7},
        {"SYNTH_VOICE_OVERSAMPLING", 2.0f, [](auto& r) { return r.synth.voiceOversampling; }, 0},
        {"SYNTH_VOICE_OVERSAMPLING", 0.0f, [](auto& r) { return r.synth.voiceOversampling; }, 1},
        {"SYNTH_VOICE_OVERSAMPLING", 1.0f, [](auto& r) { return r.synth.voiceOversampling; }, 2},
        {"BRASS_SILENCE_NOTE", 3.0f, [](auto& r) { return r.brass.silenceNote; }, 8},
        {"BRASS_SILENCE_NOTE", 0.0f, [](auto& r) { return r.brass.silenceNote; }, 2},
        {"DELAY_TIME", 0.35f, [](auto& r) { return r.delayTimeMs; }, 350.0},
        {"STRINGS_VIBRATO_ON", 0.0f, [](auto& r) { return r.strings.vibratoOff; }, 1},
        {"STRINGS_ENSEMBLE_ON", 1.0f, [](auto& r) { return r.strings.ensembleOff; }, 0},
        {"SYNTH_VCO3_DETUNE", -2.5f, [](auto& r) { return r.synth.vco3Detune; }, -0.5},
        {"SYNTH_HPF_CUTOFF", 440.0f, [](auto& r) { return r.synth.hpfCutoff; }, 440.0},
        {"FX_SLOT_3_TYPE", 44.0f, [](auto& r) { return r.fxSlots[3].type; }, 44},
    };
    VynAudioProcessor p;
    for (const auto& row : rows)
    {
        setPlainValue(p, row.parameter, row.plain);
        const auto record = p.captureCurrentParametersToPresetData("x", "y");
        // Scales with the expected value above 1, so 440 Hz may be off by 0.044 while an attack of
        // 0.001 may be off by only 0.0001.
        EXPECT_NEAR(row.field(record), row.expected, 1.0e-4 * std::max(1.0, std::abs(row.expected)))
            << row.parameter << " at " << row.plain;
    }
}

// dB = 20 * log10(gain), so 0.5012 gives -6. A gain of zero or below has no logarithm and is
// stored as the floor of -80 dB; NaN is stored as 0 dB, which plays as unity.
TEST(PresetCapture, StoresTheTrimOfTheLastPresetInDecibels)
{
    const struct
    {
        float gain;
        float db;
    } rows[] = {{1.0f, 0.0f},
                {0.5012f, -6.0f},
                {0.0f, -80.0f},
                {-1.0f, -80.0f},
                {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    VynAudioProcessor p;
    for (const auto& row : rows)
    {
        // The trim is not a parameter, so the probe sets it directly.
        ProcessorProbe::presetGainTrim(p) = row.gain;
        EXPECT_NEAR(p.captureCurrentParametersToPresetData({}, {}).outputTrimDb, row.db, 1.0e-3f) << row.gain;
    }
}

// Capture is more complete than apply here: applying a rack-off record skips knobs, parallel flags
// and volume, yet the record still has to hold them.
TEST(PresetCapture, RackOffStillCapturesEverySlot)
{
    VynAudioProcessor p;
    setPlainValue(p, "FX_RACK_ON", 0.0f);
    setPlainValue(p, "FX_RACK_OUT_VOL", 1.5f);
    setPlainValue(p, "FX_SLOT_5_ON", 1.0f);
    setPlainValue(p, "FX_SLOT_5_PARALLEL", 1.0f);
    setPlainValue(p, "FX_SLOT_5_TYPE", 30.0f);
    setPlainValue(p, "FX_SLOT_5_P4", 0.25f);
    const auto r = p.captureCurrentParametersToPresetData({}, {});
    EXPECT_FALSE(r.fxRackOn);
    EXPECT_NEAR(r.fxRackOutVol, 1.5f, 1e-4f);
    EXPECT_TRUE(r.fxSlots[5].on);
    EXPECT_TRUE(r.fxSlots[5].parallel);
    EXPECT_EQ(r.fxSlots[5].type, 30);
    // Parameter names count knobs from 1 and the record from 0, so P4 is params[3]. Slots count
    // from 0 in both.
    EXPECT_NEAR(r.fxSlots[5].params[3], 0.25f, 1e-4f);
}

// Every carried parameter at a value of its own on its step grid, captured; the record is
// applied to a second processor and captured again. Both processors must then hold the same
// values and both records the same fields.
TEST(PresetCapture, ApplyThenCaptureIsTheIdentityForAFullyPopulatedRecord)
{
    VynAudioProcessor a;
    int i = 0;
    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        if (ranged == nullptr || !carriedByPresets(ranged->getParameterID()))
            continue;
        // Steps by the golden ratio's fraction and keeps the part below 1, which spreads the
        // values: the first is 0.755, the second 0.373. Neighbouring parameters thus differ, and
        // swapped fields show. The counter moves only for carried parameters.
        const float proportion = std::fmod(0.137f + 0.6180339f * float(++i), 1.0f);
        const auto& range = ranged->getNormalisableRange();
        // Snapped to a legal value first, because a value between two steps could come back
        // rounded and fail for no real reason.
        setPlainValue(a, ranged->getParameterID(), range.snapToLegalValue(range.convertFrom0to1(proportion)));
    }
    setPlainValue(a, "FX_RACK_ON", 1.0f); // a rack that is off carries only switches and modules
    setPlainValue(a, "SEQ_ON", 0.0f);     // a sequencer that is on takes the first pattern's settings
    // Set by hand because the loop reaches parameters only; 0.5012 is about -6 dB.
    ProcessorProbe::presetGainTrim(a) = 0.5012f;

    const auto first = a.captureCurrentParametersToPresetData("Round Trip", "Pads");
    VynAudioProcessor b;
    b.applyPresetDataToParameters(first);
    const auto second = b.captureCurrentParametersToPresetData("Round Trip", "Pads");

    const auto valuesA = parameterValues(a);
    const auto valuesB = parameterValues(b);
    for (const auto& [id, value] : valuesA)
    {
        // The second processor never received these, so they may differ.
        if (!carriedByPresets(id))
            continue;
        EXPECT_TRUE(nearlyEqual(valuesB.at(id), value)) << id << ": " << valuesB.at(id) << " vs " << value;
    }

    const auto xmlFirst = VynDSP::PresetXml::toXml(first);
    const auto xmlSecond = VynDSP::PresetXml::toXml(second);
    // The loop below walks the first element's attributes only. Equal counts make sure the second
    // has no extra ones, and stop the test before a missing one is read as an empty text.
    ASSERT_EQ(xmlFirst->getNumAttributes(), xmlSecond->getNumAttributes());
    for (int k = 0; k < xmlFirst->getNumAttributes(); ++k)
    {
        const auto name = xmlFirst->getAttributeName(k);
        const auto v1 = xmlFirst->getAttributeValue(k);
        const auto v2 = xmlSecond->getStringAttribute(name);
        // Text has to be compared as text: read as numbers, two different names would both give 0
        // and match.
        if (name == "name" || name == "category" || name == "tags")
            EXPECT_EQ(v1, v2) << name;
        else
            EXPECT_TRUE(nearlyEqual(v2.getDoubleValue(), v1.getDoubleValue())) << name << ": " << v2 << " vs " << v1;
    }
    const auto extraFirst = fieldsWithoutAttributes(first);
    const auto extraSecond = fieldsWithoutAttributes(second);
    // Both lists are built by the same function in the same order, so equal indices mean the same
    // field.
    for (size_t k = 0; k < extraFirst.size(); ++k)
        EXPECT_TRUE(nearlyEqual(extraSecond[k].second, extraFirst[k].second)) << extraFirst[k].first;
    EXPECT_EQ(second.isFavorite, first.isFavorite);
}
