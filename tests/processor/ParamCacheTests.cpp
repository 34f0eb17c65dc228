/*
 * Checks the table that maps a parameter ID to the atomic float holding that parameter's current
 * value. Home entries of a few literal IDs are asserted at compile time; the fixture's tests then
 * read the cache of one processor shared by the suite and compare it with the catalogue's rows and
 * the value tree's own pointers. The last test fills a cache of its own, so it controls what is
 * inserted and in which order. Because the processor is shared, a test that changes a parameter
 * has to put it back.
 */
#include "processor/ParamCache.h"
#include "processor/ParameterCatalogue.h"
#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using VynDSP::ParamCache;
using VynDSP::ParameterCatalogue;

// A literal ID's home entry is fixed when the program is compiled.
static_assert(ParamCache::homeSlot("KEY_HOLD") == 388);
static_assert(ParamCache::homeSlot("SYNTH_VCO1_ON") == 1959);
static_assert(ParamCache::homeSlot("SYNTH_VCO1_SCALE") == 588);
static_assert(ParamCache::homeSlot("") == 1477);

namespace
{

class ParamCacheTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<VynAudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    static inline std::unique_ptr<VynAudioProcessor> processor;
};

} // namespace

// IDs that share a home entry take the following free entries in the processor's parameter
// order, so the same catalogue always fills the same entries.
TEST_F(ParamCacheTest, CollidingIdsTakeTheNextFreeEntriesInParameterOrder)
{
    struct Placement
    {
        const char* id;
        int home;
        int entry;
    };
    // BRASS_MULTI_TRIGGER shows the probing: its home 1875 is held by SYNTH_TINE_BARK and 1876 by
    // an ID at home there, so it lands on 1877 and BRASS_FILTER_FM on 1878. Reordering parameters
    // can therefore change these entries without any change to the hash.
    const Placement placements[] = {
        { "KEY_HOLD", 388, 388 },
        { "SYNTH_VCO1_ON", 1959, 1959 },
        { "SYNTH_VCO1_SCALE", 588, 588 },
        { "FLANGER_INTENSITY", 1164, 1164 },
        { "SYNTH_PITCH_BEND_RANGE", 1164, 1165 },
        { "FX_SLOT_5_P3", 1164, 1166 },
        { "SYNTH_TINE_BARK", 1875, 1875 },
        { "SYNTH_VCO2_VCF_KBD_TRACK", 1876, 1876 },
        { "BRASS_MULTI_TRIGGER", 1875, 1877 },
        { "BRASS_FILTER_FM", 1875, 1878 },
        { "LFO_ON", 0, 0 },
        { "AT_VCF_CUTOFF", 0, 1 },
    };
    const auto& cache = processor->getParamCache();
    for (const auto& p : placements)
    {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(ParamCache::homeSlot(p.id), p.home);
        EXPECT_EQ(cache.slotOf(p.id), p.entry);
    }
}

TEST_F(ParamCacheTest, HoldsExactlyTheCatalogueWithTheTreesValues)
{
    const auto& cache = processor->getParamCache();
    EXPECT_EQ(cache.size(), ParameterCatalogue::numParams);

    std::map<int, int> idsPerHome;
    int displaced = 0;
    int furthest = 0;
    for (const auto& row : ParameterCatalogue::rows)
    {
        SCOPED_TRACE(row.id);
        // Stops the test on a missing ID, since slotOf would give -1 and make the distance below
        // meaningless.
        ASSERT_NE(cache.get(row.id), nullptr);
        EXPECT_EQ(cache.get(row.id), processor->getValueTreeState().getRawParameterValue(row.id));

        const int home = ParamCache::homeSlot(row.id);
        // The mask makes the distance wrap with the table, which needs numSlots to be a power of
        // two: from home numSlots - 1 to entry 2 is 3 steps.
        const int distance = (cache.slotOf(row.id) - home) & (ParamCache::numSlots - 1);
        ++idsPerHome[home];
        displaced += distance > 0 ? 1 : 0;
        furthest = std::max(furthest, distance);
    }

    // Probes stay short: a handful of shared homes, nobody more than three entries away.
    int sharedHomes = 0;
    for (const auto& [home, count] : idsPerHome)
        sharedHomes += count > 1 ? 1 : 0;
    // Homes 1164 and 1875 are each shared by three IDs and displace two; the other 16 shared homes
    // displace one each, giving 20.
    EXPECT_EQ(sharedHomes, 18);
    EXPECT_EQ(displaced, 20);
    EXPECT_EQ(furthest, 3);

    // The cached pointer sees what the tree's parameter holds.
    auto* drift = processor->getValueTreeState().getParameter("SYNTH_ANALOG_DRIFT");
    drift->setValueNotifyingHost(drift->convertTo0to1(7.25f));
    EXPECT_FLOAT_EQ(cache.get(VynDSP::pid("SYNTH_ANALOG_DRIFT"))->load(), 7.25f);
    drift->setValueNotifyingHost(drift->getDefaultValue());
}

TEST_F(ParamCacheTest, UnknownIdsAreAbsentAndLookupsDoNotAllocate)
{
    const auto& cache = processor->getParamCache();
    for (const char* id : { "", "NOT_A_PARAMETER", "key_hold", "KEY_HOLD ", "STRINGS_VIBRATO_OFF", "FX_SLOT_6_ON" })
    {
        EXPECT_EQ(cache.get(id), nullptr) << '"' << id << '"';
        EXPECT_EQ(cache.slotOf(id), -1) << '"' << id << '"';
    }

    // Only lookups run between here and the read of the count, with no test macros in the loop, so
    // an allocation counted here comes from the lookups.
    orvelin::test::ScopedAllocationGuard guard;
    float sum = 0.0f;
    for (const auto& row : ParameterCatalogue::rows)
        sum += cache.get(row.id)->load();
    sum += cache.get("NOT_A_PARAMETER") == nullptr ? 0.0f : 1.0f;
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(ParamCache, InsertIgnoresNullReplacesExistingAndWrapsAround)
{
    auto cache = std::make_unique<ParamCache>();
    std::atomic<float> a { 1.0f }, b { 2.0f }, c { 3.0f };

    cache->insert("LFO_ON", nullptr);
    EXPECT_EQ(cache->size(), 0);
    EXPECT_EQ(cache->get("LFO_ON"), nullptr);

    cache->insert("LFO_ON", &a);
    cache->insert("AT_VCF_CUTOFF", &b);
    EXPECT_EQ(cache->slotOf("AT_VCF_CUTOFF"), 1);
    // Inserting a known ID again swaps the pointer in place: the size stays 2 and the entry stays
    // 0.
    cache->insert("LFO_ON", &c);
    EXPECT_EQ(cache->size(), 2);
    EXPECT_EQ(cache->get("LFO_ON"), &c);
    EXPECT_EQ(cache->slotOf("LFO_ON"), 0);

    // Two IDs at the last entry: the second wraps to the first free entry after 0 and 1.
    static_assert(ParamCache::homeSlot("WRAP_AR8") == ParamCache::numSlots - 1);
    // If the hash or table size changes, these asserts stop the build instead of letting the wrap
    // go untested.
    static_assert(ParamCache::homeSlot("WRAP_CZ2") == ParamCache::numSlots - 1);
    cache->insert("WRAP_AR8", &a);
    cache->insert("WRAP_CZ2", &b);
    EXPECT_EQ(cache->slotOf("WRAP_AR8"), ParamCache::numSlots - 1);
    EXPECT_EQ(cache->slotOf("WRAP_CZ2"), 2);
    EXPECT_EQ(cache->get("WRAP_CZ2"), &b);
    EXPECT_EQ(cache->size(), 4);
}
