/*
 * Checks the table of module definitions that the rack canvas lays out and labels its slots from.
 * Lookups by type are tested outside the range, compared row by row with the DSP registry, and
 * spot-checked against literal values. The widths are also summed, because the rack's layout is
 * computed from them.
 */
#include "dsp/effects/rack/FXModuleList.h"
#include "ui/rack/ModularRackCanvas.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using VynUI::ModularRackCanvas;

TEST(ModuleDefTable, TypesOutsideTheTableGiveTheEmptySlot)
{
    // Valid types run from 0 to 44, so 45 is the first one past the end and -1 the last one before
    // the start.
    for (const int type : {-1, 45, 1000, -1000})
    {
        const auto& def = ModularRackCanvas::getDefForType(type);
        // Comparing addresses shows that the fallback is the table's own empty row and not a copy
        // that could drift from it.
        EXPECT_EQ(&def, &ModularRackCanvas::getDefForType(VynDSP::FX_EMPTY)) << type;
        EXPECT_EQ(def.type, VynDSP::FX_EMPTY);
        EXPECT_STREQ(def.name, "EMPTY SLOT");
        EXPECT_STREQ(def.subtitle, "");
        EXPECT_FLOAT_EQ(def.width, 175.0f);
        EXPECT_STREQ(def.knobStyle, "empty");
        for (const auto* label : def.paramLabels)
            EXPECT_STREQ(label, "") << type;
    }
}

// The canvas table and the registry both describe a module, so every text, width and knob label
// has to agree. A new type needs matching entries in both.
TEST(ModuleDefTable, EveryRowDescribesItsOwnTypeAsTheRackRegistryDoes)
{
    for (int t = 0; t < VynDSP::FX_NUM_TYPES; ++t)
    {
        const auto& def = ModularRackCanvas::getDefForType(t);
        const auto* dsp = VynDSP::fxModuleInfo(t);
        // An assertion, because the lines below dereference the pointer.
        ASSERT_NE(dsp, nullptr);
        EXPECT_EQ(def.type, t);
        EXPECT_STREQ(def.knobStyle, def.id) << t;
        EXPECT_STREQ(def.id, dsp->key) << t;
        EXPECT_STREQ(def.name, dsp->editor.name) << t;
        EXPECT_STREQ(def.subtitle, dsp->editor.subtitle) << t;
        EXPECT_EQ(def.width, dsp->editor.width) << t;
        for (int k = 0; k < 5; ++k)
            EXPECT_STREQ(def.paramLabels[k], dsp->knobLabels[k]) << t << " P" << k + 1;
        // The empty slot has blank labels; for every real module the fifth knob is the mix.
        if (t != VynDSP::FX_EMPTY)
        {
            EXPECT_STREQ(def.paramLabels[4], "MIX") << t;
            EXPECT_STRNE(def.subtitle, "") << t;
        }
        // These limits keep the natural width of six slots between 6 x 175 = 1050 and 6 x 265 =
        // 1590.
        EXPECT_GE(def.width, 175.0f) << t;
        EXPECT_LE(def.width, 265.0f) << t;
    }
}

// Literal values catch a change made to table and registry alike, which comparing the two with
// each other would let through.
TEST(ModuleDefTable, RowsCarryTheEditorsNamesWidthsAndLabels)
{
    struct Row
    {
        int type;
        const char* id;
        const char* name;
        const char* subtitle;
        float width;
        const char* p1;
        const char* p4;
    };
    const Row rows[] = {
        {0, "chow", "CHOW TAPE", "ANALOG HYSTERESIS", 220.0f, "DRIVE", "FLUTTER"},
        {3, "phaser", "PHASER", "8-STAGE ANALOG", 185.0f, "SPEED", "F.BACK"},
        {8, "plateau", "PLATEAU", "VALLEY REVERB", 265.0f, "DECAY", "SHIMMER"},
        {11, "befaco_spring", "SPRING REVERB", "PHYSICAL TANK", 225.0f, "DRIVE", "FEEDBK"},
        {15, "decimator", "12-BIT DECIMATOR", "VINTAGE SAMPLER", 210.0f, "BITS", "FILTER"},
        {17, "ripples", "MI RIPPLES", "LIQUID OTA FILTER", 220.0f, "CUTOFF", "DRIVE"},
        {37, "reverse_warp", "REVERSE WARP", "REVERSE TIME-STRETCH", 250.0f, "REV RATIO", "BLUR"},
        {39, "freeze", "SPECTRAL FREEZE", "DRONE & INFINITE CLOUD", 255.0f, "FREEZE", "TILT EQ"},
        {44, "buttercomp", "BUTTERCOMP", "CASCADE BI-QUAD GLUE", 220.0f, "COMP", "OUTPUT"},
    };
    for (const auto& row : rows)
    {
        const auto& def = ModularRackCanvas::getDefForType(row.type);
        EXPECT_STREQ(def.id, row.id);
        EXPECT_STREQ(def.name, row.name);
        EXPECT_STREQ(def.subtitle, row.subtitle);
        EXPECT_FLOAT_EQ(def.width, row.width) << row.id;
        // Labels count from zero, so P1 is index 0 and P4 is index 3.
        EXPECT_STREQ(def.paramLabels[0], row.p1);
        EXPECT_STREQ(def.paramLabels[3], row.p4);
    }

    // The editor's display names are its own: where the slot type list words a module
    // differently, the table keeps the editor's wording.
    EXPECT_STREQ(ModularRackCanvas::getDefForType(VynDSP::FX_PHASER).name, "PHASER");
    EXPECT_STREQ(VynDSP::fxModuleInfo(VynDSP::FX_PHASER)->typeName, "ANALOG PHASER");
}

// With 64 px of margins and gaps added, the 1590 of six PLATEAU becomes the 1654 px canvas and the
// 1050 of six empty slots becomes 1114.
TEST(ModuleDefTable, SixNaturalWidthsOfARack)
{
    float plateaus = 0.0f, empties = 0.0f, all = 0.0f;
    for (int slot = 0; slot < 6; ++slot)
    {
        plateaus += ModularRackCanvas::getDefForType(VynDSP::FX_PLATEAU).width;
        empties += ModularRackCanvas::getDefForType(VynDSP::FX_EMPTY).width;
    }
    for (int t = 0; t < VynDSP::FX_NUM_TYPES; ++t)
        all += ModularRackCanvas::getDefForType(t).width;
    EXPECT_FLOAT_EQ(plateaus, 1590.0f);
    EXPECT_FLOAT_EQ(empties, 1050.0f);
    // The 45 widths together, so a mistyped width anywhere shows.
    EXPECT_FLOAT_EQ(all, 10440.0f);
}
} // namespace
