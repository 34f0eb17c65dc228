/*
 * Pins the values a default PresetData starts with, and shows that records copy by value and keep
 * their "not set" markers until asked to resolve them. Records built in code rely on these
 * defaults for the fields they leave alone.
 */
#include "presets/PresetData.h"

#include <gtest/gtest.h>

using VynDSP::PresetData;

TEST(PresetData, DefaultRecordHoldsTheDocumentedDefaults)
{
    const PresetData p;
    EXPECT_TRUE(p.name.isEmpty());
    EXPECT_EQ(p.category, "Keys");
    EXPECT_EQ(p.tags, "Vintage");
    EXPECT_FALSE(p.isFavorite);
    EXPECT_EQ(p.delayTimeMs, 320.0f);
    EXPECT_TRUE(p.delayPingPong);
    EXPECT_EQ(p.reverbSize, 7.0f);
    EXPECT_EQ(p.transposeIndex, 2);
    EXPECT_TRUE(p.mpeEnabled);
    EXPECT_FALSE(p.fxRackOn);
    EXPECT_EQ(p.fxRackOutVol, 7.0f);
    EXPECT_TRUE(p.fxRackSoftClip);
    EXPECT_FALSE(p.seqOn);
    EXPECT_EQ(p.seqPattern, -1);
    // The arpeggiator block holds knob values in a record.
    EXPECT_EQ(p.arp.octave, 0);
    EXPECT_EQ(p.arp.gate, 75.0f);
    EXPECT_EQ(p.arp.swing, 50.0f);
    for (const auto& slot : p.fxSlots)
    {
        EXPECT_EQ(slot.type, 16);
        EXPECT_FALSE(slot.on);
        EXPECT_FALSE(slot.parallel);
        for (float knob : slot.params)
            EXPECT_EQ(knob, 5.0f);
    }
}

TEST(PresetData, CopiesAreIndependentAndSentinelsHoldUntilResolved)
{
    PresetData a;
    a.name = "First";
    PresetData b = a;
    b.name = "Second";
    // Changes a nested array as well as the name, so a copy that shared its slots would be caught.
    b.fxSlots[0].params[0] = 1.0f;
    EXPECT_EQ(a.name, "First");
    EXPECT_EQ(a.fxSlots[0].params[0], 5.0f);

    EXPECT_EQ(a.synth.vco2VcfCutoff, -1.0f);
    // Replaces the -1 marker with path 1's cutoff, in place.
    a.synth.resolveVcoFilterEnvDefaults();
    EXPECT_EQ(a.synth.vco2VcfCutoff, a.synth.vcfCutoff);
}
