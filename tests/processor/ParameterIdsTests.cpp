/*
 * Checks that parameter IDs resolved from text, numbered ID families and the live-value cache
 * agree with the rows of the parameter catalogue. The row index is the shared key: the generated
 * ID table must follow row order, a family instance must land on the row that bears its expanded
 * name, and the cache must return one pointer whether it is asked by ID or by text. A few such
 * links are proved at compile time, the full tables at run time.
 */
#include "processor/ParameterIds.h"

#include "processor/ParameterCatalogue.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <string>

using VynDSP::ParameterCatalogue;
using VynDSP::paramFamily;
using VynDSP::pid;

// Checked when this file compiles: IDs lead to their catalogue rows.
static_assert(pid("PERF_PAD1_X").index == 0);
static_assert(std::string_view(pid("SYNTH_VCF_CUTOFF").text) == "SYNTH_VCF_CUTOFF");
static_assert(paramFamily("FX_SLOT_{n}_P{k}").at(5, 5).index == pid("FX_SLOT_5_P5").index);
static_assert(paramFamily("PERF_PAD{n}_Y").at(4).index == pid("PERF_PAD4_Y").index);

TEST(ParameterIds, EveryIdIsItsCatalogueRow)
{
    for (int i = 0; i < ParameterCatalogue::numParams; ++i)
        EXPECT_EQ(VynDSP::generated::paramIds[i], std::string_view(ParameterCatalogue::rows[i].id)) << i;
}

// Every instance of every family is the catalogue row its counters name, and counters outside
// the family give no ID.
TEST(ParameterIds, FamiliesNameTheirRowsAndNothingOutside)
{
    int instances = 0;
    for (const auto& layout : VynDSP::generated::paramFamilies)
    {
        const VynDSP::ParamFamily family {layout};
        // Families without a second counter report countK() as 0; the inner loop then still runs
        // once, so their instances are counted too.
        const bool hasK = family.countK() > 0;
        for (int n = family.firstN(); n < family.firstN() + family.count(); ++n)
            for (int k = family.firstK(); k < family.firstK() + (hasK ? family.countK() : 1); ++k)
            {
                std::string expected(layout.pattern);
                expected.replace(expected.find("{n}"), 3, std::to_string(n));
                if (hasK)
                    expected.replace(expected.find("{k}"), 3, std::to_string(k));
                const auto id = family.at(n, k);
                ASSERT_TRUE(id.valid()) << expected;
                EXPECT_EQ(std::string(id.text), expected);
                EXPECT_EQ(ParameterCatalogue::indexOf(expected), id.index);
                ++instances;
            }
        EXPECT_FALSE(family.at(family.firstN() - 1).valid()) << layout.pattern;
        EXPECT_FALSE(family.at(family.firstN() + family.count()).valid()) << layout.pattern;
        if (hasK)
        {
            EXPECT_FALSE(family.at(family.firstN(), family.firstK() - 1).valid()) << layout.pattern;
            EXPECT_FALSE(family.at(family.firstN(), family.firstK() + family.countK()).valid()) << layout.pattern;
        }
    }
    // The total, 4 + 4 + 18 + 30 = 56, catches a family or an instance dropped from the generated
    // table, which the loops above would simply not visit.
    EXPECT_EQ(instances, 4 + 4 + 6 * 3 + 6 * 5);
}

// A checked ID reaches the same live value as a search by its text.
TEST(ParameterIds, CacheLookupByCheckedIdMatchesLookupByText)
{
    VynAudioProcessor processor;
    const auto& cache = processor.getParamCache();
    for (int i = 0; i < ParameterCatalogue::numParams; ++i)
    {
        const VynDSP::ParamId id {i, ParameterCatalogue::rows[i].id};
        ASSERT_NE(cache.get(id), nullptr) << id.text;
        EXPECT_EQ(cache.get(id), cache.get(id.text)) << id.text;
    }
    // A default-constructed ID belongs to no row and gives null instead of some row's value.
    EXPECT_EQ(cache.get(VynDSP::ParamId {}), nullptr);
}
