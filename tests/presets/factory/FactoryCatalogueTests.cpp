/*
 * Feeds hand-made preset lists to applyFactoryMetadata and compares the resulting names,
 * categories and tags with kFactoryMetadata rows or with literals. The list index is the link
 * between the two: entry i takes row i, whatever it was called before, while entry 0 follows a
 * rule of its own. The second argument carries pointers to template records, which are matched by
 * name and only renamed. The pass edits its arguments in place, so a test that needs the earlier
 * state copies it first. The last test joins the same rows with kLegacyPresetNameMap.
 */
#include "presets/factory/FactoryCatalogue.h"
#include "presets/factory/LegacyPresetNames.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using VynDSP::applyFactoryMetadata;
using VynDSP::kFactoryMetadata;
using VynDSP::PresetData;

namespace
{
// The length is passed along because a string_view need not end in a null character.
juce::String text(std::string_view s)
{
    return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
}

// Records as the builders leave them: working names, categories outside the catalogue's and
// one tag; a field and the favourite flag the pass must not touch.
std::vector<PresetData> placeholderList(std::size_t size)
{
    std::vector<PresetData> list(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        list[i].name = "Working " + juce::String(static_cast<int>(i));
        list[i].category = "Synths";
        list[i].tags = "Placeholder";
        // Each entry gets its own volume, 1.086 for entry 86 for example, so a record that was
        // moved or rebuilt is noticed as well as one that was overwritten.
        list[i].synth.volume = 1.0f + static_cast<float>(i) / 1000.0f;
        list[i].isFavorite = i % 7 == 0;
    }
    return list;
}

// The three fields the pass may write, bundled so that one EXPECT_EQ compares them together
// through the defaulted operator.
struct Strings
{
    juce::String name, category, tags;
    bool operator==(const Strings&) const = default;
};

Strings stringsOf(const PresetData& p)
{
    return {p.name, p.category, p.tags};
}
} // namespace

TEST(FactoryCatalogue, RowsHoldTheReleasedCategoryTotals)
{
    std::map<std::string_view, int> totals;
    // Row 0 is skipped because its empty category would add an eleventh key to the totals. The ten
    // expected counts sum to 585, which with row 0 gives the 586 rows checked below.
    for (std::size_t i = 1; i < kFactoryMetadata.size(); ++i)
        ++totals[kFactoryMetadata[i].category];
    const std::map<std::string_view, int> expected {{"Pad", 108},  {"Arp/Seq", 93},    {"Bass", 89},  {"Keys", 86},
                                                    {"Lead", 53},  {"FX/Texture", 44}, {"Brass", 40}, {"Pluck", 29},
                                                    {"Split", 29}, {"Strings", 14}};
    EXPECT_EQ(totals, expected);
    EXPECT_EQ(kFactoryMetadata.size(), 586u);
    EXPECT_EQ(kFactoryMetadata[0].category, "");

    // Names find presets in favourites files and the trim table, so each must be unique.
    std::set<std::string_view> names;
    for (const auto& row : kFactoryMetadata)
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
}

TEST(FactoryCatalogue, EntriesTakeTheirRowsVerbatimAndKeepEverythingElse)
{
    auto list = placeholderList(586);
    list[86].name = "PAD 01: CS-80 Majestic"; // its working name, also an old released name
    // This working name carries number 16 at index 15. The result must be "SYN 15: Venusian
    // Shimmer", which shows that the position picks the row and the old name plays no part.
    list[15].name = "SYN 16: Venusian Shimmer";
    applyFactoryMetadata(list, {});

    for (std::size_t i = 1; i < list.size(); ++i)
    {
        const auto& row = kFactoryMetadata[i];
        // ASSERT ends the test at the first mismatch, so a table shifted by one row reports one
        // index instead of hundreds. Entry 0 is left to its own test.
        ASSERT_EQ(stringsOf(list[i]), (Strings {text(row.name), text(row.category), text(row.tags)})) << i;
        EXPECT_EQ(list[i].synth.volume, 1.0f + static_cast<float>(i) / 1000.0f);
        EXPECT_EQ(list[i].isFavorite, i % 7 == 0);
    }

    // Released names keep their odd punctuation and shortened titles byte for byte.
    const std::vector<std::pair<std::size_t, Strings>> spotChecks {
        {86, {"PAD 01: Majestic CS-80 Analog Pad", "Pad", list[86].tags}},
        {15, {"SYN 15: Venusian Shimmer", "Pad", list[15].tags}},
        {19, {"SYN 19: Sagittarius A* Horizon", "Pad", list[19].tags}},
        {26, {"SYN 26: Pillars of", "Pad", list[26].tags}},
        {407, {"SPL 07: Bowed Cello &", "Split", list[407].tags}},
        {510, {"RIV 52: Corniche d'Or Pad", "Pad", list[510].tags}},
        {576, {"Right ?", "Keys", list[576].tags}},
        {585, {"Revenge", "Arp/Seq", list[585].tags}},
    };
    // The tags in each expected value were read from the list itself, so only the name and
    // category are really held against literals here.
    for (const auto& [index, expected] : spotChecks)
        EXPECT_EQ(stringsOf(list[index]), expected) << index;

    // The tag rows that were released with the library, word for word (repeats included).
    const std::vector<std::pair<std::size_t, juce::String>> releasedTags {
        {50, "Dynamic;Polyphonic;SynthPop;Electronic;Warm"},
        {116, "Punchy;Deep;SynthPop;Electronic;Warm"},
        {228, "Lead;Solo;Expressive"},
        {256, "Cinematic;Sci-Fi;Ambient;Drone"},
        {361, "SEQ;Sequencer;Cyberpunk;Saw;Unison;Gate;Sidechain;Industrial"},
        {559, "Keys;Vintage;Analog;Warm;Melodic"},
        {579, "Keys;Aggressive;Bite;Drive;Dynamic;Keys"},
    };
    for (const auto& [index, tags] : releasedTags)
        EXPECT_EQ(list[index].tags, tags) << index;
}

TEST(FactoryCatalogue, EntryZeroBecomesDefaultUnlessItIsDefaultAlready)
{
    struct Case
    {
        Strings before, after;
    };
    // The comparison with "Default" is case-sensitive. "default" is treated like "Init" and gets
    // the fixed tag row, while an exact "Default" keeps "Vintage". The category is emptied in all
    // three cases.
    const Case cases[] {
        {{"Init", "Synths", "Vintage"}, {"Default", "", "Classic;Analog;SynthPop;Electronic;Warm"}},
        {{"default", "Keys", "Vintage"}, {"Default", "", "Classic;Analog;SynthPop;Electronic;Warm"}},
        {{"Default", "Keys", "Vintage"}, {"Default", "", "Vintage"}}, // its own tags stay
    };
    for (const auto& c : cases)
    {
        auto list = placeholderList(1);
        list[0].name = c.before.name;
        list[0].category = c.before.category;
        list[0].tags = c.before.tags;
        applyFactoryMetadata(list, {});
        EXPECT_EQ(stringsOf(list[0]), c.after) << c.before.name;
    }
}

TEST(FactoryCatalogue, ListsShorterOrLongerThanTheCatalogueTakeOnlyTheRowsTheyHave)
{
    // Three entries take rows 0 to 2. The size check comes first because entry 2 is read next.
    auto shortList = placeholderList(3);
    applyFactoryMetadata(shortList, {});
    ASSERT_EQ(shortList.size(), 3u);
    EXPECT_EQ(shortList[2].name, "SYN 02: Cassini Rings");

    auto longList = placeholderList(590);
    applyFactoryMetadata(longList, {});
    ASSERT_EQ(longList.size(), 590u);
    EXPECT_EQ(longList[585].name, "Revenge");
    // Row 585 is the last one, so entries 586 to 589 have no row and must come out with their
    // placeholder strings.
    for (std::size_t i = 586; i < 590; ++i)
        EXPECT_EQ(stringsOf(longList[i]),
                  (Strings {"Working " + juce::String(static_cast<int>(i)), "Synths", "Placeholder"}));

    // An empty list is left empty, and the templates are still renamed.
    std::vector<PresetData> empty;
    // Templates are reached through pointers and live outside the list, so the pass must not
    // return early just because the list is empty.
    PresetData renamed;
    renamed.name = "AST 22: Swim in the Cosmos";
    applyFactoryMetadata(empty, {&renamed});
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(renamed.name, "AST 22: Cosmic Drift Swell");
}

TEST(FactoryCatalogue, TemplatesAreRenamedOnlyFromOldNamesAndASecondRunChangesNothing)
{
    PresetData templates[4];
    // Only the last of these is an old name with a different current one. The other three must
    // come through as they are.
    const char* names[] {"KEY 03: Concert Grand", "KEY 01: Dyno-Tine EP", "KEY 04: Funky D6 Clavinet",
                         "PAD 01: CS-80 Majestic"};
    for (int i = 0; i < 4; ++i)
    {
        templates[i].name = names[i];
        templates[i].category = "Keys";
        templates[i].tags = "Vintage";
    }

    auto list = placeholderList(586);
    list[0].name = "Init";
    // A null pointer sits among the templates, and the ones after it must still be handled.
    applyFactoryMetadata(list, {&templates[0], nullptr, &templates[1], &templates[2], &templates[3]});

    EXPECT_EQ(stringsOf(templates[0]), (Strings {"KEY 03: Concert Grand", "Keys", "Vintage"}));
    EXPECT_EQ(stringsOf(templates[1]), (Strings {"KEY 01: Dyno-Tine EP", "Keys", "Vintage"}));
    EXPECT_EQ(stringsOf(templates[2]), (Strings {"KEY 04: Funky D6 Clavinet", "Keys", "Vintage"}));
    // Renaming a template replaces its name alone. Its category stays "Keys" although the
    // catalogue files this preset under "Pad", and its tags stay too.
    EXPECT_EQ(stringsOf(templates[3]), (Strings {"PAD 01: Majestic CS-80 Analog Pad", "Keys", "Vintage"}));

    // Both the list and the templates are copied before the second run, since that run would
    // otherwise change the values it is compared with. Entry 0 takes a different path this time:
    // it went in as "Init" and is now "Default", so it must keep the tags the first run gave it.
    const auto firstList = list;
    PresetData firstTemplates[4];
    std::copy(std::begin(templates), std::end(templates), firstTemplates);
    applyFactoryMetadata(list, {&templates[0], &templates[1], &templates[2], &templates[3]});
    for (std::size_t i = 0; i < list.size(); ++i)
        ASSERT_EQ(stringsOf(list[i]), stringsOf(firstList[i])) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stringsOf(templates[i]), stringsOf(firstTemplates[i]));
}

TEST(FactoryCatalogue, EveryLegacyNameLeadsToExactlyOneCatalogueEntry)
{
    ASSERT_EQ(VynDSP::kLegacyPresetNameMap.size(), 55u);
    for (const auto& [oldName, currentName] : VynDSP::kLegacyPresetNameMap)
    {
        // Counts the rows that bear the current name. Zero would leave the old name leading
        // nowhere, and two would make its target ambiguous.
        int holders = 0;
        for (const auto& row : kFactoryMetadata)
        {
            holders += row.name == currentName;
            // An old name that another entry bears now would move that entry's favourite.
            if (oldName != currentName)
            {
                // Pairs that map a name to itself are exempt, because there the old name is
                // expected to be found in a row.
                EXPECT_NE(row.name, oldName);
            }
        }
        EXPECT_EQ(holders, 1) << currentName;
    }
}
