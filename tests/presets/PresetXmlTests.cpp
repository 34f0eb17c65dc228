/*
 * Pins the stored XML form of a preset: which attributes the writer emits, in what order and with
 * what text, and how the reader fills a record from complete, partial, malformed or older
 * elements. The helpers turn a record into an element, optionally through text, and read it back
 * into a chosen starting record, so a test can tell a stored value from a default or a kept one.
 * Reading has three fallbacks for an absent or unusable value: a fixed default, the value of
 * another attribute, or whatever the target already held. Round trips are mostly judged by writing
 * the result again and comparing the element text, backed by direct checks on single fields. The
 * last test compares the written bytes with a golden file, which it can also rewrite on request.
 */
#include "presets/PresetManager.h"
#include "presets/PresetXml.h"

#include "PresetFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
// Without the XML header and on a single line, the text depends on the element alone, and a failed
// comparison prints as two lines that are easy to compare.
juce::String elementText(const juce::XmlElement& e)
{
    return e.toString(juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

// Equal results mean the same attributes in the same order with the same text. Fields the element
// does not carry, such as isFavorite, cannot show up here, so tests that care about them compare
// the fields directly.
juce::String writtenText(const PresetData& p)
{
    return elementText(*PresetManager::presetToXml(p));
}

// The target is taken by value: the caller's record stays as it was and can serve as the expected
// side afterwards. Its starting contents matter, because some fields keep them when the element
// has no usable value.
PresetData readInto(PresetData target, const juce::XmlElement& e)
{
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so cannot
    // be used in a function that returns a record.
    EXPECT_TRUE(PresetManager::xmlToPreset(e, target));
    return target;
}

// Writes, turns into text and parses again, as a file would.
PresetData throughText(const PresetData& p)
{
    auto parsed = juce::parseXML(PresetManager::presetToXml(p)->toString());
    EXPECT_NE(parsed, nullptr);
    // Starting from a default record means that nothing of the source record can reach the result
    // except through the text.
    return readInto(PresetData {}, *parsed);
}

// Builds an element holding just the given attributes, in list order, so that each attribute left
// out takes the reader's path for a missing value.
juce::XmlElement elementWith(std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    juce::XmlElement e("ORVELIN_PRESET");
    for (const auto& [name, value] : attributes)
        e.setAttribute(name, value);
    return e;
}
} // namespace

// Attribute positions and value texts are both part of the stored form, so inserting, moving or
// reformatting an attribute fails here even if reading would still work.
TEST(PresetXml, DefaultRecordGivesTheFixedAttributeListWithItsUnits)
{
    const auto e = PresetManager::presetToXml(PresetData {});
    ASSERT_TRUE(e->hasTagName("ORVELIN_PRESET"));
    EXPECT_EQ(e->getNumChildElements(), 0);
    // The count fits the positions below: the effect slots start at 191 and take 8 attributes each
    // (fx_0_t at 191, fx_1_t at 199), so six slots give 191 + 6 * 8 = 239 and fx_5_p5 is the last,
    // at 238.
    ASSERT_EQ(e->getNumAttributes(), 239);

    // A sample of indices spread over the list. One attribute added or dropped shifts all that
    // follow it, so the first failing row shows roughly where the change happened.
    const std::pair<int, const char*> positions[] = {
        {0, "name"},           {1, "category"},  {2, "tags"},      {3, "s1"},        {18, "s_vdrv"},
        {58, "s_v1_lforoute"}, {107, "s_v1lfo"}, {108, "s_hpf"},   {109, "b1"},      {120, "b12"},
        {143, "f1"},           {159, "a_rat"},   {163, "ef_dt"},   {174, "ef_trim"}, {186, "seq_on"},
        {190, "fx_clip"},      {191, "fx_0_t"},  {194, "fx_0_p1"}, {199, "fx_1_t"},  {238, "fx_5_p5"},
    };
    for (const auto& [index, name] : positions)
        EXPECT_EQ(e->getAttributeName(index), name) << "attribute " << index;

    // The text shows the field's kind: floats keep a decimal part ("320.0"), integers and switches
    // do not ("2", "1"). The -1 and -999 values of the s_v2 and s_v3 entries are sentinels meaning
    // "use path 1". s17 shows a float widened to double: 0.01f is not exactly 0.01, and the digits
    // written are those of the float's true value.
    const std::pair<const char*, const char*> values[] = {
        {"name", ""},
        {"category", "Keys"},
        {"tags", "Vintage"},
        {"ef_dt", "320.0"},
        {"ef_dp", "1"},
        {"ef_mt", "2"},
        {"seq_on", "0"},
        {"seq_pat", "-1"},
        {"fx_0_t", "16"},
        {"fx_5_t", "16"},
        {"fx_3_p2", "5.0"},
        {"fx_vol", "7.0"},
        {"a7", "0"},
        {"a8", "75.0"},
        {"a9", "50.0"},
        {"b12", "2"},
        {"s_v2co", "-1.0"},
        {"s_v2egi", "-999.0"},
        {"s_v3kt", "-1"},
        {"f1", "0.5"},
        {"s_hpf", "15.0"},
        {"mpe_on", "1"},
        {"s17", "0.009999999776482582"},
    };
    // A missing attribute also gives an empty string, so the empty "name" row proves nothing about
    // presence; the position table above does that.
    for (const auto& [name, text] : values)
        EXPECT_EQ(e->getStringAttribute(name), text) << name;
}

// Works only while the fixture holds real values for paths 2 and 3: a sentinel there would be
// replaced on reading and the two texts would differ.
TEST(PresetXml, WriteThenReadRestoresEveryCarriedFieldBitForBit)
{
    const auto full = orvelin::test::makeFullyPopulatedPreset();
    const auto back = throughText(full);

    // Every carried field is in the element, so equal elements mean equal fields; the element
    // itself writes floats with enough digits to tell any two apart.
    EXPECT_EQ(writtenText(back), writtenText(full));
    EXPECT_EQ(back.name, full.name);
    EXPECT_EQ(back.tags, full.tags);
    // A few fields are also compared directly, so that a writer and reader that lose the same
    // field cannot pass by producing equal texts.
    const std::pair<float, float> floats[] = {
        {back.synth.cutoffFine, full.synth.cutoffFine},
        {back.synth.vco1Pw, full.synth.vco1Pw},
        {back.synth.egAttack, full.synth.egAttack},
        {back.fxSlots[5].params[4], full.fxSlots[5].params[4]},
    };
    // Compared as bit patterns, because == treats 0.0f and -0.0f as equal.
    for (const auto& [got, want] : floats)
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want));

    // Oddball floats that still read back exactly.
    PresetData odd;
    // Negative zero, the smallest subnormal, the largest finite float, and values without an exact
    // decimal or binary form. Each has to survive float to text to float unchanged.
    const float oddValues[] = {-0.0f, 1.0e-45f, 3.4028235e38f, -1.0e-7f, 0.1f, 1.0f / 3.0f, 1234567.9f};
    for (float v : oddValues)
    {
        odd.totalTune = v;
        EXPECT_EQ(std::bit_cast<uint32_t>(throughText(odd).totalTune), std::bit_cast<uint32_t>(v)) << v;
    }
}

// A round trip is deliberately not an identity for sentinels. The default record holds them for
// paths 2 and 3, the writer stores them as they are, and the reader replaces them, so a default
// vco2VcfCutoff of -1 comes back as path 1's 6.5.
TEST(PresetXml, SentinelsOfPathsTwoAndThreeComeBackAsPathOneValues)
{
    PresetData original;
    original.synth.vcfCutoff = 6.5f;
    original.synth.egAttack = 0.25f;
    original.synth.vcfMode = 3;
    original.synth.vcfEgInt = -2.0f;
    const auto back = throughText(original);

    PresetData expected = original;
    // The record's own resolving step gives the expected result, which ties the reader to the same
    // rules for all the path 2 and 3 fields; the four checks below pin actual numbers.
    expected.synth.resolveVcoFilterEnvDefaults();
    EXPECT_EQ(writtenText(back), writtenText(expected));
    EXPECT_EQ(back.synth.vco2VcfCutoff, 6.5f);
    EXPECT_EQ(back.synth.vco3EgAttack, 0.25f);
    EXPECT_EQ(back.synth.vco2VcfMode, 3);
    EXPECT_EQ(back.synth.vco3VcfEgInt, -2.0f);
}

// These fields have no attribute, so the reader must leave them alone instead of resetting them,
// and the values the fixture holds for them cannot travel through the element.
TEST(PresetXml, FieldsTheElementDoesNotCarryKeepTheTargetsValues)
{
    PresetData target;
    target.isFavorite = true;
    target.synth.vco1On = false;
    target.synth.keyEngine = 2;
    target.synth.lfo2.syncRate = 3;
    target.brass.chorus = 2;
    target.strings.sustain = 1.5f;

    const auto back = readInto(target, *PresetManager::presetToXml(orvelin::test::makeFullyPopulatedPreset()));
    EXPECT_TRUE(back.isFavorite);
    EXPECT_FALSE(back.synth.vco1On);
    EXPECT_EQ(back.synth.keyEngine, 2);
    EXPECT_EQ(back.synth.lfo2.syncRate, 3);
    EXPECT_EQ(back.brass.chorus, 2);
    EXPECT_EQ(back.strings.sustain, 1.5f);
}

TEST(PresetXml, ElementWithOnlyAProgramNameReadsAsTheMissingAttributeDefaults)
{
    // A target whose path 1 and other fields differ from the fixed defaults, so the table
    // tells "kept", "fixed default" and "taken from path 1" apart.
    PresetData target = orvelin::test::makeFullyPopulatedPreset();
    // Puts a sentinel in one path 2 field of the target, while the fixture fills the others.
    // Either way the result must be path 1's value: when the attribute is missing, the target's
    // own path 2 or 3 value is not kept.
    target.synth.vco2VcfCutoff = -1.0f;
    const auto back = readInto(target, elementWith({{"n", "Program A-3"}}));

    EXPECT_EQ(back.name, "Program A-3");
    EXPECT_EQ(back.category, "Keys");
    EXPECT_EQ(back.tags, "Vintage");

    const auto& s = back.synth;
    const auto& t = target.synth;
    // Floats, integers and switches all widen to double without loss, so one table can hold them
    // and compare exactly.
    const std::tuple<const char*, double, double> rows[] = {
        // field, got, expected
        {"vcfDrive (s_vdrv)", s.vcfDrive, 2.5},
        {"legato", s.legato, 1},
        {"vco1LfoOn", s.vco1LfoOn, 1},
        {"vco2LfoOn", s.vco2LfoOn, 1},
        {"vco3LfoOn", s.vco3LfoOn, 1},
        {"vco1LfoRoute", s.vco1LfoRoute, 1},
        {"vco2LfoRoute", s.vco2LfoRoute, 1},
        {"vco3LfoRoute", s.vco3LfoRoute, 1},
        {"vco2CrossMod", s.vco2CrossMod, 0},
        {"vco2FilterFm", s.vco2FilterFm, 0},
        {"vco3CrossMod", s.vco3CrossMod, 0},
        {"vco3FilterFm", s.vco3FilterFm, 0},
        {"seqOn", back.seqOn, 0},
        {"vco2VcfCutoff", s.vco2VcfCutoff, t.vcfCutoff},
        {"vco3VcfReso", s.vco3VcfReso, t.vcfReso},
        {"vco2HpfCutoff", s.vco2HpfCutoff, t.hpfCutoff},
        {"vco3VcfMode", s.vco3VcfMode, t.vcfMode},
        {"vco2VcfKbdTrack", s.vco2VcfKbdTrack, t.vcfKbdTrack},
        {"vco3VcfEgInt", s.vco3VcfEgInt, t.vcfEgInt},
        {"vco2VelToFilter", s.vco2VelToFilter, t.velToFilter},
        {"vco3VcaEgMode", s.vco3VcaEgMode, t.vcaEgMode},
        {"vco2EgAttack", s.vco2EgAttack, t.egAttack},
        {"vco3EgRelease", s.vco3EgRelease, t.egRelease},
        {"vco2SoloRelease", s.vco2SoloRelease, t.soloRelease},
        {"vco3SoloRelease", s.vco3SoloRelease, t.soloRelease},
        // kept from the target
        {"vcfCutoff", s.vcfCutoff, t.vcfCutoff},
        {"vco1Wave", s.vco1Wave, t.vco1Wave},
        {"lfo2.speed", s.lfo2.speed, t.lfo2.speed},
        {"vco3Detune", s.vco3Detune, t.vco3Detune},
        {"brass.silenceNote", back.brass.silenceNote, target.brass.silenceNote},
        {"strings.vibratoOff", back.strings.vibratoOff, target.strings.vibratoOff},
        {"delayTimeMs", back.delayTimeMs, target.delayTimeMs},
        {"seqPattern", back.seqPattern, target.seqPattern},
        {"fxSlots[2].type", back.fxSlots[2].type, target.fxSlots[2].type},
        {"fxSlots[4].params[1]", back.fxSlots[4].params[1], target.fxSlots[4].params[1]},
    };
    for (const auto& [field, got, want] : rows)
        EXPECT_EQ(got, want) << field;
}

// Each case starts from a default record and sets only the attributes under test, so the expected
// number comes from the fallback rule or from the attribute itself.
TEST(PresetXml, MissingAttributesDefaultFromTheAttributesTheyName)
{
    // The attribute lists refer to arrays that live as long as the table only because Case is an
    // aggregate initialised with braces. Giving it a constructor would leave those lists dangling.
    struct Case
    {
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        std::function<double(const PresetData&)> field;
        double expected;
    };
    // An explicit value beats the derived one: s_v3hpf="40" wins over s_hpf="220", and seq_on="0"
    // over category "SEQ". A missing route follows its switch, so s_v2lfo="0" gives route 0. Large
    // negative amounts are still data: -999 resolves to path 1's 3, but -899 is kept.
    const Case cases[] = {
        // The sequencer switch of old files follows the category, case-sensitively.
        {{{"category", "SEQ"}}, [](const PresetData& p) { return p.seqOn; }, 1},
        {{{"category", "seq"}}, [](const PresetData& p) { return p.seqOn; }, 0},
        {{{"category", "SEQ"}, {"seq_on", "0"}}, [](const PresetData& p) { return p.seqOn; }, 0},
        // Named attributes that come later in the element still count.
        {{{"s_hpf", "220"}}, [](const PresetData& p) { return p.synth.vco2HpfCutoff; }, 220},
        {{{"s_hpf", "220"}, {"s_v3hpf", "40"}}, [](const PresetData& p) { return p.synth.vco3HpfCutoff; }, 40},
        {{{"s_v2lfo", "0"}}, [](const PresetData& p) { return p.synth.vco2LfoRoute; }, 0},
        {{{"s_v1lfo", "0"}}, [](const PresetData& p) { return p.synth.vco1LfoRoute; }, 0},
        {{{"s_v1lfo", "0"}, {"s_v1_lforoute", "2"}}, [](const PresetData& p) { return p.synth.vco1LfoRoute; }, 2},
        // A stored sentinel is resolved like a missing value.
        {{{"s10", "7.25"}, {"s_v2co", "-1"}}, [](const PresetData& p) { return p.synth.vco2VcfCutoff; }, 7.25},
        {{{"s13", "3"}, {"s_v3egi", "-999"}}, [](const PresetData& p) { return p.synth.vco3VcfEgInt; }, 3},
        {{{"s13", "3"}, {"s_v3egi", "-899"}}, [](const PresetData& p) { return p.synth.vco3VcfEgInt; }, -899},
        {{{"s21", "1"}}, [](const PresetData& p) { return p.synth.vco3SoloRelease; }, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].field(readInto(PresetData {}, elementWith(cases[i].attributes))), cases[i].expected)
            << "case " << i;
}

// Truncation goes towards zero, so -2.9 gives -2 and not -3. Effect types are not clamped to a
// known range, so 99 and -4 pass through unchanged.
TEST(PresetXml, IntegersFromFractionalTextTruncateAndEffectTypesAreKeptAsStored)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        std::function<double(const PresetData&)> field;
        double expected;
    };
    // Switches truncate before they are tested against zero: "0.5" becomes 0 and is off, while "2"
    // and "-1" are on. Spaces around a number and a leading plus sign are accepted.
    const Case cases[] = {
        {"b12", "2.9", [](const PresetData& p) { return p.brass.silenceNote; }, 2},
        {"b12", "-2.9", [](const PresetData& p) { return p.brass.silenceNote; }, -2},
        {"s2", "7.99", [](const PresetData& p) { return p.synth.vco1Wave; }, 7},
        {"seq_pat", "1e1", [](const PresetData& p) { return p.seqPattern; }, 10},
        {"fx_3_t", "99", [](const PresetData& p) { return p.fxSlots[3].type; }, 99},
        {"fx_0_t", "-4", [](const PresetData& p) { return p.fxSlots[0].type; }, -4},
        {"a1", "2", [](const PresetData& p) { return p.arp.on; }, 1},
        {"a1", "0.5", [](const PresetData& p) { return p.arp.on; }, 0},
        {"ef_dp", "-1", [](const PresetData& p) { return p.delayPingPong; }, 1},
        {"ef_dt", " 12.5 ", [](const PresetData& p) { return p.delayTimeMs; }, 12.5},
        {"ef_tt", "+3", [](const PresetData& p) { return p.totalTune; }, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.field(readInto(PresetData {}, elementWith({{c.attribute, c.text}}))), c.expected)
            << c.attribute << "=\"" << c.text << "\"";
}

TEST(PresetXml, NumbersThatAreNotFiniteOrNotNumbersKeepTheDefault)
{
    // Each bad text is tried on a field that keeps the target's value, one with a fixed
    // default, one defaulting to another attribute, an integer and a switch.
    PresetData target;
    // Values chosen to be recognisable, so that a kept 250 or 3 cannot be mistaken for a zero from
    // a failed parse.
    target.delayTimeMs = 250.0f;
    target.transposeIndex = 3;
    target.synth.vcfCutoff = 6.0f;
    // The whole text must be a number: "12abc" is rejected outright, not read as 12, and "1,5" is
    // not read as 1 or 1.5. 1e999 overflows even a double, whereas 1e300 fits a double but not a
    // float, so the range check has to be made against the field's type.
    const char* badTexts[] = {"nan",
                              "NaN",
                              "inf",
                              "-inf",
                              "infinity",
                              "abc",
                              "",
                              "  ",
                              "12abc",
                              "1e999",
                              "1e300" /* finite, but beyond a float */,
                              "0x10",
                              "--1",
                              "1,5"};
    for (const char* bad : badTexts)
    {
        const auto back = readInto(target, elementWith({{"ef_dt", bad},
                                                        {"s_vdrv", bad},
                                                        {"s_v2co", bad},
                                                        {"ef_mt", bad},
                                                        {"s_legato", bad},
                                                        {"fx_1_p3", bad},
                                                        {"ef_trim", bad}}));
        EXPECT_EQ(back.delayTimeMs, 250.0f) << bad;
        EXPECT_EQ(back.synth.vcfDrive, 2.5f) << bad;
        // Unusable text counts as missing, so path 2 takes path 1's cutoff of 6 from the target.
        EXPECT_EQ(back.synth.vco2VcfCutoff, 6.0f) << bad;
        EXPECT_EQ(back.transposeIndex, 3) << bad;
        EXPECT_TRUE(back.synth.legato) << bad;
        EXPECT_EQ(back.fxSlots[1].params[2], 5.0f) << bad;
        EXPECT_EQ(back.outputTrimDb, 0.0f) << bad;
    }
    // An integer beyond 32 bits is no integer the record can hold.
    EXPECT_EQ(readInto(target, elementWith({{"ef_mt", "3000000000"}})).transposeIndex, 3);
}

// Writing never drops an attribute, so the count stays 239 even when a value cannot be restored.
// The names written are among the texts the reader rejects, which keeps non-finite values from
// coming back into a record.
TEST(PresetXml, NonFiniteFieldsAreWrittenAsNamesThatReadBackAsDefaults)
{
    PresetData p;
    p.totalTune = std::numeric_limits<float>::quiet_NaN();
    p.reverbMix = std::numeric_limits<float>::infinity();
    p.synth.vcfCutoff = -std::numeric_limits<float>::infinity();
    const auto e = PresetManager::presetToXml(p);
    EXPECT_EQ(e->getNumAttributes(), 239);
    EXPECT_EQ(e->getStringAttribute("ef_tt"), "nan");
    EXPECT_EQ(e->getStringAttribute("ef_rm"), "inf");
    EXPECT_EQ(e->getStringAttribute("s10"), "-inf");

    const auto back = readInto(PresetData {}, *e);
    EXPECT_EQ(back.totalTune, 0.0f);
    EXPECT_EQ(back.reverbMix, 0.0f);
    EXPECT_EQ(back.synth.vcfCutoff, 5.0f);
    // Path 1 has to be settled before path 2 is resolved: "-inf" is rejected, the cutoff stays at
    // the default 5, and path 2's sentinel then picks up that 5 instead of the infinity.
    EXPECT_EQ(back.synth.vco2VcfCutoff, 5.0f);
}

// The reader does not judge the tag, so a caller that needs to tell a preset element from another
// one has to ask isPresetElement. "P" shows the difference: it reads fully but is not accepted as
// a preset element.
TEST(PresetXml, AnyTagReadsAlikeAndUnknownAttributesAreIgnored)
{
    const auto full = orvelin::test::makeFullyPopulatedPreset();
    auto e = PresetManager::presetToXml(full);
    e->setAttribute("zz_future", "12");
    const auto fromCurrent = readInto(PresetData {}, *e);
    e->setTagName("VYN_PRESET");
    const auto fromLegacy = readInto(PresetData {}, *e);
    e->setTagName("P");
    const auto fromProgram = readInto(PresetData {}, *e);

    EXPECT_EQ(writtenText(fromCurrent), writtenText(full));
    EXPECT_EQ(writtenText(fromLegacy), writtenText(full));
    EXPECT_EQ(writtenText(fromProgram), writtenText(full));

    EXPECT_TRUE(VynDSP::PresetXml::isPresetElement(juce::XmlElement("ORVELIN_PRESET")));
    EXPECT_TRUE(VynDSP::PresetXml::isPresetElement(juce::XmlElement("VYN_PRESET")));
    EXPECT_FALSE(VynDSP::PresetXml::isPresetElement(juce::XmlElement("P")));
}

// Only a missing attribute triggers a fallback for these texts; with neither name present the
// result is "Untitled". An empty category is a value of its own, unlike a missing one, which reads
// as "Keys".
TEST(PresetXml, NamePrefersTheNameAttributeThenTheProgramNameThenUntitled)
{
    EXPECT_EQ(readInto(PresetData {}, elementWith({{"name", "A"}, {"n", "B"}})).name, "A");
    EXPECT_EQ(readInto(PresetData {}, elementWith({{"n", "B"}})).name, "B");
    EXPECT_EQ(readInto(PresetData {}, elementWith({})).name, "Untitled");
    // A present but empty category is kept empty (the "Default" entry's form).
    EXPECT_EQ(readInto(PresetData {}, elementWith({{"category", ""}})).category, "");
}

// A preset the user saved keeps the rack order it was heard in, after every fixed attribute, so
// readers that do not know it pass it by; a preset without one keeps the fixed list. Reading
// gives the element's own order, and none for an element without a usable one, whatever the
// target held.
TEST(PresetXml, TheRackOrderIsAnOptionalLastAttributeTakenOnlyAsASlotOrder)
{
    using Order = std::optional<std::array<int, 6>>;
    PresetData ordered;
    ordered.fxOrder = std::array<int, 6> {2, 0, 1, 3, 4, 5};
    const auto e = PresetManager::presetToXml(ordered);
    ASSERT_EQ(e->getNumAttributes(), VynDSP::PresetXml::numAttributes + 1);
    // Indices count from zero, so numAttributes is the position directly after the fixed list.
    EXPECT_EQ(e->getAttributeName(VynDSP::PresetXml::numAttributes), "fxOrder");
    EXPECT_EQ(e->getStringAttribute("fxOrder"), "2,0,1,3,4,5");
    EXPECT_EQ(throughText(ordered).fxOrder, ordered.fxOrder);
    EXPECT_EQ(PresetManager::presetToXml(PresetData {})->getNumAttributes(), VynDSP::PresetXml::numAttributes);

    // A usable order names each slot 0 to 5 exactly once. The rejected rows break that by
    // repeating 0, by being too short, by naming slot 6, or by being empty. A null text stands for
    // no attribute at all.
    const std::pair<const char*, Order> rows[] = {
        {nullptr, std::nullopt},       {"5,4,3,2,1,0", std::array<int, 6> {5, 4, 3, 2, 1, 0}},
        {"0,0,1,2,3,4", std::nullopt}, {"1,2,3", std::nullopt},
        {"0,1,2,3,4,6", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, read] : rows)
    {
        auto element = PresetManager::presetToXml(PresetData {});
        if (text != nullptr)
            element->setAttribute("fxOrder", text);
        // Reads into the record that already has an order, so a rejected text must clear it and
        // not merely leave it alone.
        EXPECT_EQ(readInto(ordered, *element).fxOrder, read) << (text != nullptr ? text : "(none)");
    }
}

// The stored form of one fully populated preset. Run with ORVELIN_UPDATE_GOLDEN=1 to rewrite
// the file after an intended format change; never edit it by hand.
TEST(PresetXml, FullyPopulatedPresetMatchesTheGoldenFile)
{
    const auto golden = juce::File(ORVELIN_TEST_SOURCE_DIR).getChildFile("presets/data/FullPreset.vynpreset");
    const auto element = PresetManager::presetToXml(orvelin::test::makeFullyPopulatedPreset());

    // Compared as the bytes a user file holds.
    const juce::TemporaryFile written(".vynpreset");
    ASSERT_TRUE(element->writeTo(written.getFile()));

    // Updating happens before the comparison, so an update run compares the new file with itself
    // and passes. Only a run without the variable checks the format.
    if (const char* update = std::getenv("ORVELIN_UPDATE_GOLDEN"); update != nullptr && juce::String(update) == "1")
    {
        ASSERT_TRUE(written.getFile().copyFileTo(golden));
    }

    ASSERT_TRUE(golden.existsAsFile()) << golden.getFullPathName();
    juce::MemoryBlock goldenBytes, writtenBytes;
    ASSERT_TRUE(golden.loadFileAsData(goldenBytes));
    ASSERT_TRUE(written.getFile().loadFileAsData(writtenBytes));
    // Comparing bytes also covers the XML header, whitespace and line endings, so a tool that
    // converts line endings in the golden file makes this fail.
    EXPECT_TRUE(goldenBytes == writtenBytes) << "the preset element's stored form changed";

    // Matching bytes only prove the writer. Reading the golden file and writing it again shows
    // that the reader still restores each value the file carries.
    auto parsed = juce::parseXML(golden);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(writtenText(readInto(PresetData {}, *parsed)), elementText(*element));
}
