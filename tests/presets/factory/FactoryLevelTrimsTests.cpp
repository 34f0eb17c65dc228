#include "presets/factory/FactoryCatalogue.h"
#include "presets/factory/FactoryLevelTrims.h"

#include <gtest/gtest.h>

#include <set>

using VynDSP::applyFactoryLevelTrims;
using VynDSP::kFactoryLevelTrims;
using VynDSP::kFactoryMetadata;
using VynDSP::PresetData;

namespace
{
struct Section
{
    bool on;
    float volume;
};

struct Levels
{
    float synth, brass, strings, outputTrimDb, totalVolume;
};

PresetData record(const juce::String& name, Section synth, Section brass, Section strings, float outputTrimDb = 0.0f,
                  float totalVolume = 7.5f)
{
    PresetData p;
    p.name = name;
    p.synth.output = synth.on;
    p.synth.volume = synth.volume;
    p.brass.output = brass.on;
    p.brass.volume = brass.volume;
    p.strings.output = strings.on;
    p.strings.volume = strings.volume;
    p.outputTrimDb = outputTrimDb;
    p.totalVolume = totalVolume;
    return p;
}

Levels levelsOf(const PresetData& p)
{
    return {p.synth.volume, p.brass.volume, p.strings.volume, p.outputTrimDb, p.totalVolume};
}

void expectLevels(const PresetData& p, const Levels& expected)
{
    SCOPED_TRACE(p.name);
    const auto actual = levelsOf(p);
    EXPECT_NEAR(actual.synth, expected.synth, 1e-4f);
    EXPECT_NEAR(actual.brass, expected.brass, 1e-4f);
    EXPECT_NEAR(actual.strings, expected.strings, 1e-4f);
    EXPECT_NEAR(actual.outputTrimDb, expected.outputTrimDb, 1e-4f);
    EXPECT_EQ(actual.totalVolume, expected.totalVolume);
}

// The rows whose names no factory preset bears: shorter forms of released names.
const std::set<std::string_view> neverMatching {"ARP 12: Crystal Harp",       "BAS 07: Derurod Brass Bass",
                                                "BRS 21: Mellow Flugelhorn",  "KEY 33: Rhodes Neo-Soul",
                                                "KEY 34: Rhodes Ray 60s",     "SYN 01: Jupiter Great",
                                                "SYN 03: Kepler-452b Exopla", "SYN 04: Orion Luminescence",
                                                "SYN 08: Andromeda Spiral",   "SYN 11: Mars Valles",
                                                "SYN 19: Sagittarius A*",     "SYN 24: Callisto Crater",
                                                "SYN 39: Space Telescope",    "SYN 49: Voyager"};
} // namespace

TEST(FactoryLevelTrims, TableIsSortedByteWiseWithUniqueNamesAndFourteenRowsMatchNoPreset)
{
    ASSERT_EQ(kFactoryLevelTrims.size(), 455u);
    for (std::size_t i = 1; i < kFactoryLevelTrims.size(); ++i)
        EXPECT_LT(kFactoryLevelTrims[i - 1].name, kFactoryLevelTrims[i].name) << i; // byte order, no repeats

    std::set<std::string_view> catalogueNames;
    for (const auto& row : kFactoryMetadata)
        catalogueNames.insert(row.name);
    std::set<std::string_view> unmatched;
    for (const auto& row : kFactoryLevelTrims)
        if (catalogueNames.count(row.name) == 0)
            unmatched.insert(row.name);
    EXPECT_EQ(unmatched, neverMatching);
}

TEST(FactoryLevelTrims, TrimsGoIntoTheVolumesAsFarAsTheyGoAndTheRestIntoTheOutputTrim)
{
    struct Case
    {
        PresetData before;
        Levels after;
    };
    const Case cases[] {
        // A cut scales all three volumes, the disabled sections' too; no output trim.
        {record("KEY 01: Dyno-Tine EP", {true, 9.2f}, {false, 7.0f}, {false, 8.0f}), {5.5820f, 4.2472f, 4.8539f, 0, 5}},
        // A boost stops the loudest enabled section at 10 and puts the rest in the trim.
        {record("KEY 04: Funky D6 Clavinet", {true, 9.3f}, {false, 7.0f}, {false, 8.0f}),
         {10, 7.5269f, 8.6022f, 8.0097f, 5}},
        // A disabled section clamps at 10; the trim replaces the one the preset had.
        {record("SYN 12: Proxima Centauri", {true, 8.0f}, {false, 7.45f}, {false, 8.51f}, 5.6226f),
         {10, 9.3125f, 10, 4.2218f, 5}},
        // A boost the volumes can take whole leaves no output trim, even over an earlier one.
        {record("KEY 11: Glockenspiel Malle", {true, 5.0f}, {false, 7.0f}, {false, 8.0f}, 3.0f),
         {5.6101f, 7.8541f, 8.9761f, 0, 5}},
        // The loudest enabled section sets the limit; a louder disabled one does not.
        {record("BRS 01: Oberheim 80s", {false, 9.0f}, {true, 6.0f}, {true, 4.0f}), {6.2408f, 4.1606f, 2.7737f, 0, 5}},
        // The table's extremes.
        {record("ARC 12: OB-8 Golden Poly", {true, 5.0f}, {false, 7.0f}, {false, 8.0f}),
         {1.3197f, 1.8476f, 2.1115f, 0, 5}},
        {record("ARC 24: TB-303 Bandpass", {true, 5.0f}, {false, 7.0f}, {false, 8.0f}), {10, 10, 10, 5.9294f, 5}},
    };
    std::vector<PresetData> list;
    for (const auto& c : cases)
        list.push_back(c.before);
    applyFactoryLevelTrims(list, {});
    for (std::size_t i = 0; i < list.size(); ++i)
        expectLevels(list[i], cases[i].after);
}

TEST(FactoryLevelTrims, InaudibleRowsSilentPresetsAndUnlistedNamesAreLeftAlone)
{
    const Section on {true, 6.0f}, off {false, 6.0f}, silent {true, 0.0f};
    const PresetData untouched[] {
        record("KEY 31: Rhodes 73 Suitcase", on, off, off, 1.5f, 3.0f),  // 0.00
        record("BAS 52: SH-101 Low Bass", on, off, off, 1.5f, 3.0f),     // -0.01
        record("EXP 05: Solaris Ocean", on, off, off, 1.5f, 3.0f),       // +0.02
        record("RIV 16: Antibes Strings", on, on, on, 1.5f, 3.0f),       // -0.04
        record("BAS 01: Moogish 16ft Punch", off, off, off, 1.5f, 3.0f), // every section off
        record("BAS 02: Italo Octave Bass", silent, off, silent, 1.5f, 3.0f),
        record("Little Angel", on, off, off, 2.0058f, 3.0f), // no row
        record("key 01: dyno-tine ep", on, off, off, 1.5f, 3.0f),
        record("KEY 01: Dyno-Tine EP ", on, off, off, 1.5f, 3.0f),
    };
    std::vector<PresetData> list(std::begin(untouched), std::end(untouched));
    applyFactoryLevelTrims(list, {});
    for (std::size_t i = 0; i < list.size(); ++i)
        expectLevels(list[i], levelsOf(untouched[i]));
}

TEST(FactoryLevelTrims, EveryEntryAndTemplateIsTrimmedOnceByItsOwnFullName)
{
    // The whole catalogue as placeholder records, every section audible, so any row that
    // matches shows as a changed synthesizer volume.
    std::vector<PresetData> list;
    for (const auto& row : kFactoryMetadata)
        list.push_back(record(juce::String::fromUTF8(row.name.data(), static_cast<int>(row.name.size())), {true, 4.0f},
                              {true, 4.0f}, {true, 4.0f}));
    auto shortForm = record("SYN 19: Sagittarius A*", {true, 4.0f}, {false, 7.0f}, {false, 8.0f});
    auto key01 = record("KEY 01: Dyno-Tine EP", {true, 9.2f}, {false, 7.0f}, {false, 8.0f});
    applyFactoryLevelTrims(list, {&shortForm, nullptr, &key01});

    // 441 rows name entries; 8 of those are under 0.05 dB.
    int changed = 0;
    for (const auto& p : list)
        changed += p.synth.volume != 4.0f;
    EXPECT_EQ(changed, 433);

    // Entry 19's full name and its short form have rows of the same value, -4.04 dB.
    EXPECT_NEAR(list[19].synth.volume, 2.51223f, 1e-4f);
    EXPECT_NEAR(shortForm.synth.volume, 2.51223f, 1e-4f);
    expectLevels(key01, {5.5820f, 4.2472f, 4.8539f, 0, 5});
    for (std::size_t entry : {0, 1, 56, 80, 167, 260, 289, 474, 559, 584, 585})
        EXPECT_EQ(list[entry].synth.volume, 4.0f) << entry;

    // Entry 50 and template 1 share a name and a row, and each is trimmed exactly once.
    EXPECT_NEAR(list[50].synth.volume, 2.42695f, 1e-4f);
}
