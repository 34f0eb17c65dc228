/*
 * Checks the text that stores the pad setup: an auto-map flag, then X target, Y target and spring
 * flag for each of the four pads, thirteen tokens joined by semicolons. The first test changes the
 * page and expects the processor's copy to follow at once. The second restores texts of different
 * lengths and compares the page, the text it writes back and the processor's targets.
 */
#include "XYPerformFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class XYConfigText : public XYPageTest
{
};

TEST_F(XYConfigText, APageBuiltOnADefaultClassPresetWritesItsTextAndHandsItToTheProcessor)
{
    EXPECT_EQ(page->getSerializedState(), defaultClassText);
    // The processor held no text: it takes the page's at once, not only when the editor closes.
    EXPECT_EQ(processor->getEditorLink().performXYConfig(), defaultClassText);

    // The third pad's Y target is SYNTH_HPF_CUTOFF, so its spring flag is the token right after
    // that name.
    click(*page->getPad(2).springButton);
    EXPECT_EQ(processor->getEditorLink().performXYConfig(), page->getSerializedState());
    EXPECT_TRUE(page->getSerializedState().contains("SYNTH_HPF_CUTOFF;1;"));
    click(page->getAutoMapButton());
    EXPECT_TRUE(processor->getEditorLink().performXYConfig().startsWith("0;"));
    // A missing target is written as an empty token, which keeps the count at thirteen and the
    // later fields in their places.
    page->setPadMapping(3, "ARP_GATE", "");
    EXPECT_TRUE(processor->getEditorLink().performXYConfig().endsWith(";ARP_GATE;;0"));
}

TEST_F(XYConfigText, TextsReadByTheirTokenCount)
{
    // NO_SUCH shows that a target ID is kept and written back as it was read.
    const juce::String pads12 =
        "DELAY_MIX;REVERB_MIX;1;LFO_SPEED;LFO_DEPTH;0;ARP_GATE;ARP_SWING;1;BRASS_CHORUS;NO_SUCH;0";
    struct Row
    {
        const char* what;
        bool autoMapBefore;
        juce::String text;
        bool autoMap;
        const char *pad1X, *pad1Y; // nullptr: the pads stay as they were
        bool pad1Spring;
        const char* pad4Y;
        juce::String written; // empty: the text itself
    };
    // Only a first token of exactly "1" turns auto-map on; "true", an empty token and " 1" turn it
    // off and are written back as 0. Twelve tokens carry no flag, so the current setting stays.
    // With the extra separator DELAY_MIX is taken as the flag, and fewer than twelve tokens change
    // nothing.
    const Row rows[] = {
        {"13 tokens, flag 0", true, "0;" + pads12, false, "DELAY_MIX", "REVERB_MIX", true, "NO_SUCH", {}},
        {"13 tokens, flag 1", false, "1;" + pads12, true, "DELAY_MIX", "REVERB_MIX", true, "NO_SUCH", {}},
        {"flag true", true, "true;" + pads12, false, "DELAY_MIX", "REVERB_MIX", true, "NO_SUCH", "0;" + pads12},
        {"flag empty", true, ";" + pads12, false, "DELAY_MIX", "REVERB_MIX", true, "NO_SUCH", "0;" + pads12},
        {"flag with a space", true, " 1;" + pads12, false, "DELAY_MIX", "REVERB_MIX", true, "NO_SUCH", "0;" + pads12},
        {"12 tokens keep auto-map on", true, pads12, true, "DELAY_MIX", "REVERB_MIX", true, "NO_SUCH", "1;" + pads12},
        {"12 tokens keep auto-map off", false, pads12, false, "DELAY_MIX", "REVERB_MIX", true, "NO_SUCH",
         "0;" + pads12},
        // The trailing separator makes 13 tokens, so every field is read one token later.
        {"12 tokens and a separator", true, pads12 + ";", false, "REVERB_MIX", "1", false, "0",
         "0;REVERB_MIX;1;0;LFO_DEPTH;0;0;ARP_SWING;1;0;NO_SUCH;0;0"},
        {"14 tokens", true, "0;" + pads12 + ";TOTAL_VOLUME", false, "DELAY_MIX", "REVERB_MIX", true, "NO_SUCH",
         "0;" + pads12},
        {"11 tokens", true, pads12.upToLastOccurrenceOf(";", false, false), true, nullptr, nullptr, false, nullptr,
         defaultClassText},
        {"empty", false, "", false, nullptr, nullptr, false, nullptr,
         juce::String(defaultClassText).replaceSection(0, 1, "0")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Puts each row on the same start. The order matters: this text begins with 1 and would
        // overwrite an auto-map setting made before it.
        page->restoreFromSerializedState(defaultClassText);
        page->setAutoAdaptEnabled(row.autoMapBefore);
        // Two different values tell the directions apart: the puck has to take 0.3 from its
        // target, while the pad's own parameter has to stay at 0.9.
        param("DELAY_MIX").setValueNotifyingHost(0.3f);
        param("PERF_PAD1_X").setValueNotifyingHost(0.9f);

        page->restoreFromSerializedState(row.text);

        const auto& pad1 = page->getPad(0);
        EXPECT_EQ(page->isAutoAdaptEnabled(), row.autoMap);
        EXPECT_EQ(page->getAutoMapButton().getToggleState(), row.autoMap);
        EXPECT_EQ(page->getAutoMapButton().getButtonText(), row.autoMap ? "AUTO-MAP: ON" : "AUTO-MAP: OFF");
        // A null pointer in the row stands for the default class, whose pairs the reset above put
        // on the pads.
        EXPECT_EQ(pad1.xParamID, row.pad1X != nullptr ? row.pad1X : "SYNTH_VCF_CUTOFF");
        EXPECT_EQ(pad1.yParamID, row.pad1Y != nullptr ? row.pad1Y : "SYNTH_VCF_RESO");
        EXPECT_EQ(pad1.springToCenter, row.pad1Spring);
        EXPECT_EQ(pad1.springButton->getToggleState(), row.pad1Spring);
        EXPECT_EQ(page->getPad(3).yParamID, row.pad4Y != nullptr ? row.pad4Y : "REVERB_MIX");

        const auto written = row.written.isNotEmpty() ? row.written : row.text;
        EXPECT_EQ(page->getSerializedState(), written);
        // Text, pairs and pads agree whatever was read, and the pad parameters are not written.
        EXPECT_EQ(processor->getEditorLink().performXYConfig(), written);
        EXPECT_EQ(processor->getPerfPadTarget(0).xTarget, pad1.xParamID);
        EXPECT_EQ(processor->getPerfPadTarget(0).yTarget, pad1.yParamID);
        EXPECT_EQ(processor->getPerfPadTarget(3).yTarget, page->getPad(3).yParamID);
        EXPECT_FLOAT_EQ(param("PERF_PAD1_X").getValue(), 0.9f);
        // The shifted and the rejected texts put another target on this pad, so 0.3 is expected
        // only where DELAY_MIX was read.
        if (pad1.xParamID == "DELAY_MIX")
        {
            EXPECT_FLOAT_EQ(pad1.x, 0.3f);
        }
    }
}
} // namespace
