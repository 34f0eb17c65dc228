/*
 * Checks the presets stored as XML texts: one table whose rows replace entries of the built list,
 * and one whose texts are appended after it. Some tests work on the texts themselves, parsing each
 * one and writing it back. Others call applyUserPresetOverrides or appendUserIntegratedPresets on
 * small lists, so the effect on single records can be seen. The fixture tests construct a full
 * PresetManager, where the overrides have run on the built entries, the new presets follow them
 * and the level trims have been applied. Order matters, since table rows address entries by
 * position.
 */
#include "presets/PresetManager.h"
#include "presets/factory/EmbeddedPresets.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using orvelin::test::FieldValues;
using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
// The generated tables, as the program holds them.
struct OverrideRow
{
    // Position in the built list, counted from zero, that the text is read into.
    std::size_t index;
    const char* text;
};
// The included file supplies the initializer rows, each an index with its text, and the array
// takes its length from them. Tests can therefore loop with std::size and need no separate count.
constexpr OverrideRow kOverrideRows[] = {
#include "presets/factory/generated/PresetOverrideTexts.inc"
};
constexpr const char* kNewTexts[] = {
#include "presets/factory/generated/IntegratedPresetTexts.inc"
};

constexpr std::size_t kBuiltEntries = 559; // what the list holds when the overrides run
// The built entries plus the appended texts: 559 + 27 = 586. The last factory entry is therefore
// 585, and adding a text moves this figure as well.
constexpr std::size_t kFactoryEntries = 586;
constexpr int kAttributes = 239;

// Joins both tables, overrides first, so that one loop can hold every text to the same format
// rules.
std::vector<std::string> allTexts()
{
    std::vector<std::string> texts;
    for (const auto& row : kOverrideRows)
        texts.emplace_back(row.text);
    for (const char* text : kNewTexts)
        texts.emplace_back(text);
    return texts;
}

// Writes without line breaks or an XML declaration, the form in which the tables store their
// texts, so that the strings can be compared character by character.
juce::String singleLine(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Reads into a fresh record, so fields the text does not carry have their PresetData() values. A
// text that fails to parse yields an untouched default record, not an error.
PresetData read(const char* text)
{
    PresetData record;
    const auto element = juce::parseXML(juce::String::fromUTF8(text));
    if (element != nullptr)
        PresetManager::xmlToPreset(*element, record);
    return record;
}

// What "Default" sets against PresetData(), in record units; paths 2 and 3 follow path 1.
const FieldValues kDefaultFields = {
    {"SYNTH_VCO1_PW", 0.0},
    {"SYNTH_VCO1_PWM_SPEED", 0.1},
    {"SYNTH_VCO2_SCALE", 0},
    {"SYNTH_VCO2_DETUNE", 0.049999975},
    {"SYNTH_SUB_LEVEL", 2.0},
    {"SYNTH_SUB_WAVE", 1},
    {"SYNTH_ANALOG_DRIFT", 0.81},
    {"SYNTH_UNISON_MODE", 1},
    {"SYNTH_UNISON_SPREAD", 10.0},
    {"SYNTH_VCF_CUTOFF", 3.77},
    {"SYNTH_VCF_RESO", 3.02},
    {"SYNTH_VCF_DRIVE", 3.5},
    {"SYNTH_VCF_KBD_TRACK", 2},
    {"SYNTH_VCF_EG_INT", 3.0499997},
    {"SYNTH_CUTOFF_FINE", 0.00035762787},
    {"SYNTH_VEL_TO_FILTER", 3.03},
    {"SYNTH_EG_ATTACK", 0.0020312944},
    {"SYNTH_EG_DECAY", 1.0491263},
    {"SYNTH_EG_SUSTAIN", 0.0},
    {"SYNTH_EG_RELEASE", 0.701846},
    {"SYNTH_CROSS_MOD", 0.29999998},
    {"SYNTH_FILTER_FM", 1.54},
    {"SYNTH_VCO3_DETUNE", -0.00023841858},
    {"TEMPERAMENT", 2},
    {"LFO_ON", 1},
    {"LFO_WAVE", 1},
    {"LFO_TARGET", 1},
    {"LFO_SPEED", 2.27},
    {"LFO_DEPTH", 6.46},
    {"LFO_DELAY", 1.11},
    {"LFO_FADE_TIME", 0.14999999},
    {"LFO2_FADE_TIME", 0.20004272},
    {"BRASS_EG_ATTACK", 0.040000916},
    {"BRASS_EG_DECAY", 0.39999974},
    {"BRASS_EG_RELEASE", 0.30000043},
    {"BRASS_OUTPUT", 0},
    {"STRINGS_EQ_HIGH", 2.3841858e-7},
    {"STRINGS_EQ_LOW", -2.3841858e-7},
    {"STRINGS_OUTPUT", 0},
    {"REVERB_SIZE", 6.5},
    {"REVERB_DAMP", 3.5},
    {"REVERB_MIX", 2.2},
    {"TOTAL_VOLUME", 8.5},
    {"TOTAL_TUNE", -2.235174179077148e-6},
    {"FX_RACK_ON", 1},
    {"FX_RACK_OUT_VOL", 6.68},
    {"FX_SLOT_0_TYPE", 43},
    {"FX_SLOT_0_ON", 1},
    {"FX_SLOT_0_PARALLEL", 1},
    {"FX_SLOT_0_P1", 3.4299998},
    {"FX_SLOT_0_P2", 9.889999},
    {"FX_SLOT_0_P3", 0.21},
    {"FX_SLOT_0_P4", 3.79},
    {"FX_SLOT_0_P5", 10.0},
};

// Reading a text also fills in the filter and envelope values of the second and third oscillator
// paths. An expected record made from named fields needs the same completion, or it would differ
// in fields nobody listed.
PresetData withPathsCompleted(PresetData p)
{
    p.synth.resolveVcoFilterEnvDefaults();
    return p;
}

// The member is constructed before the test body runs, so a PresetManager made there looks into
// the temporary home. Tests that only call the free functions on their own lists do without it.
class EmbeddedList : public ::testing::Test
{
protected:
    orvelin::test::ScopedTemporaryHome home; // no user presets or favourites
};
} // namespace

TEST(EmbeddedPresets, EveryTextIsOneCompleteAsciiElementThatReadsBackExactlyAsWritten)
{
    ASSERT_EQ(std::size(kOverrideRows), 31u);
    ASSERT_EQ(std::size(kNewTexts), 27u);
    int trimmed = 0;
    int sequenced = 0;
    for (const auto& text : allTexts())
    {
        SCOPED_TRACE(text.substr(0, 60));
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // starts-with test.
        EXPECT_EQ(text.rfind("<ORVELIN_PRESET ", 0), 0u) << "no declaration, the preset tag first";
        // Read as unsigned because plain char may be signed; a byte of 0x80 or more would then be
        // negative and pass the comparison.
        for (unsigned char c : text)
            ASSERT_LT(c, 0x80u);
        const auto element = juce::parseXML(juce::String::fromUTF8(text.c_str()));
        // An assertion, since the element is dereferenced from here on.
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->getNumChildElements(), 0);
        EXPECT_EQ(element->getNumAttributes(), kAttributes);

        // The writer's own output for what the reader took in: every attribute, in the writer's
        // order, each number as the writer writes it.
        PresetData record;
        EXPECT_TRUE(PresetManager::xmlToPreset(*element, record));
        // A full round trip. An attribute that is missing, out of order or written with different
        // digits makes the strings differ, so a change to the writer's format requires new texts
        // in the tables.
        EXPECT_EQ(singleLine(*PresetManager::presetToXml(record)).toStdString(), text);

        EXPECT_EQ(element->getStringAttribute("tags"), "Vintage");
        EXPECT_EQ(element->getStringAttribute("s_hpf"), "15.0");
        EXPECT_EQ(element->getStringAttribute("mpe_on"), "1");
        EXPECT_EQ(element->getStringAttribute("s_vos"), "1");
        EXPECT_EQ(element->getStringAttribute("ef_mt"), "2");
        // The last two slots hold the same idle values in every text: switched off, in series,
        // with all knobs at 5.0.
        for (int slot : {4, 5})
        {
            const auto prefix = "fx_" + juce::String(slot) + "_";
            EXPECT_EQ(element->getStringAttribute(prefix + "t"), "16");
            EXPECT_EQ(element->getStringAttribute(prefix + "on"), "0");
            EXPECT_EQ(element->getStringAttribute(prefix + "par"), "0");
            for (int k = 1; k <= 5; ++k)
                EXPECT_EQ(element->getStringAttribute(prefix + "p" + juce::String(k)), "5.0");
        }
        // Compares the text and not the number, relying on the writer putting a zero trim as 0.0.
        trimmed += element->getStringAttribute("ef_trim") != "0.0" ? 1 : 0;
        if (element->getStringAttribute("seq_on") == "1")
        {
            ++sequenced;
            EXPECT_EQ(record.name, "SEQ 01: Cyberpunk Gate Saw");
            EXPECT_EQ(record.seqPattern, 10); // "11: Classic Trance Gate", the pattern its block gives it
        }
        else
        {
            // A preset with the sequencer off has to carry -1 and no leftover pattern number.
            EXPECT_EQ(element->getStringAttribute("seq_pat"), "-1");
        }
    }
    EXPECT_EQ(trimmed, 9); // SYN 12's among them, which its level trim replaces
    EXPECT_EQ(sequenced, 1);
}

TEST(EmbeddedPresets, OverrideRowsAscendWithinTheBuiltList)
{
    std::size_t previous = 0;
    for (std::size_t i = 0; i < std::size(kOverrideRows); ++i)
    {
        // The first row has nothing before it, and its index may be 0, which would fail against
        // the starting value.
        if (i > 0)
        {
            // Strictly greater also rules out duplicates, so no entry is overwritten twice.
            EXPECT_GT(kOverrideRows[i].index, previous);
        }
        previous = kOverrideRows[i].index;
        // Keeps overrides inside the built list; a higher index would find no entry at the time
        // they run and would be skipped.
        EXPECT_LT(previous, kBuiltEntries);
    }
}

TEST(EmbeddedPresets, DefaultTextSetsItsFieldsAndLeavesTheRestAtTheRecordDefaults)
{
    // With a single entry only the row for index 0 applies. The placeholder name shows that the
    // text replaces what was there.
    std::vector<PresetData> list(1);
    list[0].name = "built";
    VynDSP::applyUserPresetOverrides(list);
    EXPECT_EQ(list[0].name, "Default");
    EXPECT_EQ(list[0].category, "");
    EXPECT_EQ(list[0].tags, "Vintage");
    orvelin::test::expectSameFields(list[0],
                                    withPathsCompleted(orvelin::test::withFields(PresetData(), {&kDefaultFields})));
    // The text sets a high-pass of 15 for the first path, and the other two take it over when the
    // paths are completed.
    EXPECT_EQ(list[0].synth.vco2HpfCutoff, 15.0f);
    EXPECT_EQ(list[0].synth.vco3HpfCutoff, 15.0f);
}

TEST(EmbeddedPresets, AnOverrideKeepsTheBuiltFieldsTheElementDoesNotCarry)
{
    // Entry 82 as the keys block builds it: its keyboard-model fields differ from PresetData().
    const FieldValues keyModel = {{"SYNTH_HAMMER_STRIKE", 3.2}, {"SYNTH_TINE_BARK", 3.8}, {"SYNTH_KEY_ENGINE", 1},
                                  {"SYNTH_KEY_TONE", 3.6},      {"SYNTH_KEY_DECAY", 4.8}, {"SYNTH_KEY_UNISON", 3.5},
                                  {"SYNTH_VCO1_DETUNE", 0.3},   {"LFO_SYNC", 1}};
    // Entries 0 to 83 exist, so index 82 is in range and the rows before it run as well without
    // touching it.
    std::vector<PresetData> list(84);
    list[82] = orvelin::test::withFields(PresetData(), {&keyModel});

    // The fields this text sets away from PresetData(). They share no name with keyModel, so the
    // expected record is the union of the two. If the reader cleared the record first, the
    // keyboard-model half would be lost.
    const FieldValues textFields = {{"SYNTH_VCF_CUTOFF", 4.0},  {"SYNTH_VCF_EG_INT", 1.5}, {"SYNTH_VEL_TO_FILTER", 4.0},
                                    {"SYNTH_EG_ATTACK", 0.002}, {"SYNTH_EG_DECAY", 2.4},   {"SYNTH_EG_SUSTAIN", 0.2},
                                    {"SYNTH_EG_RELEASE", 0.6},  {"SYNTH_VOLUME", 9.2},     {"SYNTH_JUNO_CHORUS", 1},
                                    {"BRASS_OUTPUT", 0},        {"STRINGS_OUTPUT", 0},     {"REVERB_MIX", 1.8},
                                    {"TOTAL_VOLUME", 6.0},      {"ef_trim", -1.5},         {"FX_RACK_ON", 1},
                                    {"FX_SLOT_0_TYPE", 11},     {"FX_SLOT_0_ON", 1},       {"FX_SLOT_0_P1", 3.0},
                                    {"FX_SLOT_0_P2", 4.0},      {"FX_SLOT_0_P3", 3.5},     {"FX_SLOT_0_P4", 3.0},
                                    {"FX_SLOT_0_P5", 2.0}};
    VynDSP::applyUserPresetOverrides(list);

    EXPECT_EQ(list[82].name, "KEY 33: Rhodes Neo-Soul Dark Warmth");
    EXPECT_EQ(list[82].category, "Keys");
    orvelin::test::expectSameFields(
        list[82], withPathsCompleted(orvelin::test::withFields(PresetData(), {&textFields, &keyModel})));
}

TEST(EmbeddedPresets, OverrideRowsBeyondTheListAreSkipped)
{
    std::vector<PresetData> list(5);
    VynDSP::applyUserPresetOverrides(list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].name, "Default");
    EXPECT_EQ(list[1].name, "SYN 01: Jupiter Great Red Spot");
    // A gap in the table leaves its entry alone, so the default name is still there.
    EXPECT_EQ(list[2].name, PresetData().name); // no row for entry 2
    EXPECT_EQ(list[4].name, "SYN 04: Orion Nebula Luminescence");
}

TEST(EmbeddedPresets, IntegratedPresetsAreAppendedInTableOrderFromDefaultRecords)
{
    // Three entries are already present, so text i has to appear at 3 + i and the existing entries
    // must not be replaced.
    std::vector<PresetData> list(3);
    VynDSP::appendUserIntegratedPresets(list);
    ASSERT_EQ(list.size(), 3u + std::size(kNewTexts));
    for (std::size_t i = 0; i < std::size(kNewTexts); ++i)
        EXPECT_EQ(singleLine(*PresetManager::presetToXml(list[3 + i])).toStdString(), kNewTexts[i]);

    // "Little Angel": the harp arpeggio's fields and its own, everything else at PresetData().
    const FieldValues littleAngel = {{"SYNTH_VCO1_WAVE", 2},    {"SYNTH_VCO2_SCALE", 2},    {"SYNTH_VCF_CUTOFF", 5.4},
                                     {"SYNTH_VCF_EG_INT", 2.0}, {"SYNTH_EG_ATTACK", 0.002}, {"SYNTH_EG_DECAY", 0.9},
                                     {"SYNTH_EG_SUSTAIN", 0.0}, {"SYNTH_EG_RELEASE", 0.9},  {"ARP_ON", 1},
                                     {"ARP_SYNC", 0},           {"ARP_RATE_FREE", 8.0},     {"ARP_MODE", 0},
                                     {"ARP_OCTAVE", 1},         {"ARP_GATE", 60.0},         {"BRASS_OUTPUT", 0},
                                     {"STRINGS_OUTPUT", 0},     {"DELAY_TIME", 250.0},      {"DELAY_MIX", 2.5},
                                     {"REVERB_SIZE", 8.5},      {"REVERB_MIX", 3.2},        {"TOTAL_VOLUME", 5.0},
                                     {"ef_trim", 2.0057573}};
    // Row 25 of the table. In the full list the same preset sits at 559 + 25 = 584, which the
    // fixture test below relies on.
    const auto& angel = list[3 + 25];
    EXPECT_EQ(angel.name, "Little Angel");
    EXPECT_EQ(angel.category, "Arp/Seq");
    orvelin::test::expectSameFields(angel, withPathsCompleted(orvelin::test::withFields(PresetData(), {&littleAngel})));
}

TEST_F(EmbeddedList, TextsLandAtTheirEntriesUnderTheirFinalNames)
{
    PresetManager m;
    // At least, not exactly: the tests need the factory entries at the front and do not mind a
    // longer list.
    ASSERT_GE(m.presetList.size(), kFactoryEntries);

    static const char* const overrideNames[] = {"Default",
                                                "SYN 01: Jupiter Great Red Spot",
                                                "SYN 03: Kepler-452b Exoplanet",
                                                "SYN 04: Orion Nebula Luminescence",
                                                "SYN 05: Titan Methane",
                                                "SYN 07: Solar Wind Magnetic Storm",
                                                "SYN 08: Andromeda Spiral Galaxy",
                                                "SYN 09: Europa Cryovolcano",
                                                "SYN 10: Voyager Golden Record",
                                                "SYN 11: Mars Valles Marineris",
                                                "SYN 12: Proxima Centauri",
                                                "SYN 13: Saturn Hexagon",
                                                "SYN 15: Venusian Shimmer",
                                                "SYN 24: Callisto Crater Field Bug",
                                                "SYN 29: Kuiper",
                                                "SYN 39: Space Telescope Deep Field",
                                                "KEY 33: Rhodes Neo-Soul Dark Warmth",
                                                "KEY 34: Rhodes Ray 60s Tube Drive",
                                                "BAS 07: Derurod Classic Brass Bass",
                                                "BAS 09: Double Bass Upright Pizz",
                                                "BAS 52: SH-101 Low Bass",
                                                "BRS 21: Mellow Flugelhorn Warmth",
                                                "ARP 12: Crystal Harp Glissando",
                                                "LED 01: Cyberpunk Expressive Solo Lead",
                                                "LED 02: French Touch Hard-Sync Lead",
                                                "LED 03: 70s Funk Whistle",
                                                "LED 16: West Coast FM Lead",
                                                "LED 19: Vaporwave Cassette",
                                                "LED 26: Prophet Sync",
                                                "SEQ 01: Cyberpunk Gate Saw",
                                                "SPL 02: Dystopian Cyber Synth Split"};
    // The names are matched to the rows by position, so both arrays need the same length before
    // the loop indexes them together.
    ASSERT_EQ(std::size(overrideNames), std::size(kOverrideRows));
    for (std::size_t i = 0; i < std::size(kOverrideRows); ++i)
    {
        const auto& entry = m.presetList[kOverrideRows[i].index];
        EXPECT_EQ(entry.name, overrideNames[i]) << "entry " << kOverrideRows[i].index;
        // The texts set every carried field, so the read entry's rack and synth are the text's
        // (the level trims touch only volumes).
        EXPECT_EQ(entry.synth.vcfCutoff, read(kOverrideRows[i].text).synth.vcfCutoff) << entry.name;
    }

    // Every text parsed: each integrated preset sits at its own entry with its own name.
    for (std::size_t i = 0; i < std::size(kNewTexts); ++i)
    {
        // Expected name and category are taken from the text itself. Should it fail to parse, the
        // default record would supply them, which is why parsing is asserted for every text in the
        // first test.
        const auto expected = read(kNewTexts[i]);
        const auto& entry = m.presetList[kBuiltEntries + i];
        EXPECT_EQ(entry.name, expected.name) << "entry " << kBuiltEntries + i;
        EXPECT_EQ(entry.category, expected.category) << "entry " << kBuiltEntries + i;
    }
    EXPECT_EQ(m.presetList[kFactoryEntries - 1].name, "Revenge");

    EXPECT_EQ(m.presetList[0].tags, "Vintage");
    EXPECT_EQ(m.presetList[0].category, "");

    // Built keyboard-model fields survive the in-place read; the appended piano has none.
    EXPECT_EQ(m.presetList[82].synth.keyEngine, 1);
    EXPECT_FLOAT_EQ(m.presetList[82].synth.hammerStrike, 3.2f);
    EXPECT_EQ(m.presetList[83].synth.keyEngine, 1);
    EXPECT_EQ(m.presetList[583].name, "Orvelin Grand Piano");
    EXPECT_EQ(m.presetList[583].synth.keyEngine, 0);

    // No trim row bears its name, so the text's own output trim stays.
    EXPECT_FLOAT_EQ(m.presetList[584].outputTrimDb, 2.0057573f);

    // SYN 12's text gives its switched-off brass and strings their own volumes (7.45, 8.51);
    // its +6.16 dB row raises all three until the synthesizer reaches 10 and replaces the text's
    // output trim with the rest of the boost.
    const auto& syn12 = m.presetList[12];
    // The synthesizer reaches 10 after a factor of 1.25, so the brass goes from 7.45 to 9.3125,
    // and the strings would reach 10.64 but stop at 10. That factor is 1.938 dB, which leaves 6.16
    // - 1.938 = 4.222 dB for the output trim. The total volume takes no part.
    EXPECT_FLOAT_EQ(syn12.synth.volume, 10.0f);
    EXPECT_NEAR(syn12.brass.volume, 9.3125f, 1e-4f);
    EXPECT_FLOAT_EQ(syn12.strings.volume, 10.0f);
    EXPECT_NEAR(syn12.outputTrimDb, 4.2218f, 1e-3f);
    EXPECT_FLOAT_EQ(syn12.totalVolume, 5.0f);
}

TEST_F(EmbeddedList, EveryEmbeddedPresetSoundsBelowFullScale)
{
    PresetManager m;
    ASSERT_GE(m.presetList.size(), kFactoryEntries);
    std::vector<VynDSP::PresetData> sounded;
    // Copies the records from the manager's list instead of parsing the texts again, so they are
    // rendered with the level trims applied. Together with the appended range this makes 31 + 27 =
    // 58 presets.
    for (const auto& row : kOverrideRows)
        sounded.push_back(m.presetList[row.index]);
    for (std::size_t i = kBuiltEntries; i < kFactoryEntries; ++i)
        sounded.push_back(m.presetList[i]);
    orvelin::test::expectEachAudibleAndUnclipped(sounded);
}
