/*
 * Sorts preset records into named classes and checks that a class's eight parameter IDs land on
 * the four X/Y pads. The classifier tests need no processor: they pass records to
 * classifyForXYPads and read the class table directly. The fixture tests append a record to the
 * processor's preset list, make it current, ask the page to adapt, and compare the page's pads and
 * the processor's targets with the same class table. Those two views have to agree, because the
 * page writes its pairs through to the processor.
 */
#include "ProcessorProbe.h"
#include "XYPerformFixture.h"
#include "ui/pages/perform/XYAutoMap.h"
#include "ui/pages/perform/XYTargetTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using namespace orvelin::test::ui;
using VynUI::classifyForXYPads;
using VynUI::xyAutoMapClasses;

// Where a record fits several classes, its row fixes which one wins. "Everything" has synth 8,
// brass 7, strings 8 and the sequencer on, so it would also satisfy synth+brass, yet it has to
// come out as ensemble. Words count alike in name and category, whatever their case.
TEST(XYAutoMapClassifier, SortsRecordsIntoTheFirstMatchingClass)
{
    struct Row
    {
        const char* name;
        const char* category;
        // Filled in the order synth, brass, strings, arp, seq: {8.0f, 7.0f} is synth and brass
        // with silent strings and both switches off.
        PresetSections sections;
        const char* expected;
    };
    // "Thing" holds no class word, so those rows are decided by category or sections alone. In the
    // 0.05 row presetRecord still switches the brass output on, since 0.05 is above 0, so it is
    // the volume limit that rules the brass out there and not the switch.
    const Row rows[] = {
        {"Sub Pad", "Pad", {8.0f}, "bass"}, // bass is tested first; "sub" is in the name
        {"Thing", " Bass ", {8.0f}, "bass"},
        {"Acid Line", "", {8.0f}, "bass"},
        {"Subtle Air", "", {8.0f}, "bass"}, // a plain substring test
        {"Solo Line", "", {8.0f}, "lead"},
        {"Thing", "LEAD", {8.0f}, "lead"},
        {"Thing", "Ambient", {8.0f}, "pad"},
        {"Cloud Nine", "", {8.0f}, "pad"},
        {"Everything", "", {8.0f, 7.0f, 8.0f, false, true}, "ensemble"}, // before sequence
        {"Thing", "String Machine", {8.0f}, "strings"},
        {"", "", {0.0f, 0.0f, 8.0f}, "strings"},  // no words: the sections decide
        {"Thing", "Keys", {0.0f, 7.0f}, "brass"}, // brass alone, whatever its category
        {"Thing", "Brass", {}, "brass"},
        {"Thing", "", {8.0f, 7.0f}, "synth+brass"},
        {"Thing", "", {8.0f, 0.05f}, "default"}, // 0.05 is not audible
        {"Thing", "", {8.0f, 0.06f}, "synth+brass"},
        {"Thing", "", {8.0f, 0.0f, 0.0f, true}, "sequence"},
        {"Thing", "", {8.0f, 0.0f, 0.0f, false, true}, "sequence"},
        {"Thing", "Seq Lines", {8.0f}, "sequence"},
        {"Rhythm Box", "", {8.0f}, "sequence"},
        {"Thing", "Poly", {8.0f}, "keys"},
        {"Electric Dreams", "", {8.0f}, "keys"},
        {"Thing", "", {8.0f}, "default"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.name) + " / " + row.category);
        // The class name is a C string, so it is compared by its characters; EXPECT_EQ would
        // compare the pointers.
        EXPECT_STREQ(classifyForXYPads(presetRecord(row.name, row.category, row.sections)).name, row.expected);
    }

    // A section switched off counts for nothing, however loud its fader.
    auto brassOff = presetRecord("Thing", "", {8.0f, 7.0f});
    // presetRecord switched this output on because 7 is above 0. Clearing only the switch leaves
    // the volume at 7, and the same record with the switch on is synth+brass in the rows above.
    brassOff.brass.output = false;
    EXPECT_STREQ(classifyForXYPads(brassOff).name, "default");
}

// Fixes the order of the class table as well as its content, since the classifier's first match
// depends on more than the pairs themselves.
TEST(XYAutoMapClassifier, EveryClassHasItsEightTargetsFromTheTargetTable)
{
    // One row per class, in the sequence of the names in order below, so the two arrays have to be
    // changed together. Columns are X and Y in turn: pad index 2 reads columns 4 and 5, which for
    // the sequence class are SYNTH_CROSS_MOD and SYNTH_FILTER_FM.
    const char* expected[][8] = {
        {"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO", "SYNTH_VCF_DRIVE", "SYNTH_CROSS_MOD", "SYNTH_VCO1_WAVEFOLD",
         "SYNTH_HPF_CUTOFF", "SYNTH_EG_DECAY", "SYNTH_PORTA_TIME"},
        {"SYNTH_VCF_CUTOFF", "SYNTH_VCF_EG_INT", "SYNTH_CROSS_MOD", "SYNTH_VCO2_DETUNE", "SYNTH_EG_ATTACK",
         "SYNTH_EG_RELEASE", "DELAY_MIX", "SYNTH_JUNO_CHORUS"},
        {"SYNTH_VCF_CUTOFF", "SYNTH_HPF_CUTOFF", "LFO_SPEED", "LFO_DEPTH", "SYNTH_EG_ATTACK", "SYNTH_EG_RELEASE",
         "REVERB_SIZE", "REVERB_MIX"},
        {"SYNTH_VCF_CUTOFF", "BRASS_VCF_CUTOFF", "STRINGS_VOLUME", "BRASS_VOLUME", "STRINGS_DECAY", "STRINGS_VIB_INT",
         "SYNTH_JUNO_CHORUS", "REVERB_MIX"},
        {"STRINGS_VOLUME", "STRINGS_RELEASE", "STRINGS_DECAY", "STRINGS_VIB_INT", "STRINGS_EQ_HIGH", "SYNTH_VCF_CUTOFF",
         "SYNTH_JUNO_CHORUS", "FLANGER_INTENSITY"},
        {"BRASS_VCF_CUTOFF", "BRASS_VCF_RESO", "BRASS_EG_ATTACK", "BRASS_EG_DECAY", "BRASS_FILTER_FM",
         "BRASS_VCF_EG_INT", "BRASS_CROSS_MOD", "BRASS_CHORUS"},
        {"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO", "SYNTH_CROSS_MOD", "SYNTH_JUNO_CHORUS", "BRASS_VCF_CUTOFF",
         "BRASS_VCF_RESO", "BRASS_CROSS_MOD", "BRASS_CHORUS"},
        {"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO", "ARP_GATE", "ARP_SWING", "SYNTH_CROSS_MOD", "SYNTH_FILTER_FM",
         "DELAY_FEEDBACK", "DELAY_MIX"},
        {"SYNTH_VCF_CUTOFF", "SYNTH_VEL_TO_FILTER", "SYNTH_VCO1_WAVEFOLD", "SYNTH_VCF_DRIVE", "SYNTH_EG_DECAY",
         "SYNTH_EG_RELEASE", "SYNTH_JUNO_CHORUS", "FLANGER_FEEDBACK"},
        {"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO", "SYNTH_CROSS_MOD", "SYNTH_FILTER_FM", "SYNTH_VCO1_WAVEFOLD",
         "SYNTH_HPF_CUTOFF", "DELAY_MIX", "REVERB_MIX"},
    };
    const char* order[] = {"bass",  "lead",        "pad",      "ensemble", "strings",
                           "brass", "synth+brass", "sequence", "keys",     "default"};
    // Holds std::string so that lookups compare text; a set of const char* would compare
    // addresses.
    std::set<std::string> tableIDs;
    for (const auto& row : VynUI::xyTargetTable)
        tableIDs.insert(row.paramID);

    // The class table sets the number of rounds, so a class added to it needs its row in expected
    // and its name in order first.
    for (size_t c = 0; c < xyAutoMapClasses.size(); ++c)
    {
        const auto& cls = xyAutoMapClasses[c];
        SCOPED_TRACE(cls.name);
        EXPECT_STREQ(cls.name, order[c]);
        for (size_t pad = 0; pad < 4; ++pad)
        {
            EXPECT_STREQ(cls.pads[pad].xParamID, expected[c][2 * pad]) << "pad " << pad + 1;
            EXPECT_STREQ(cls.pads[pad].yParamID, expected[c][2 * pad + 1]) << "pad " << pad + 1;
            EXPECT_EQ(tableIDs.count(cls.pads[pad].xParamID), 1u);
            EXPECT_EQ(tableIDs.count(cls.pads[pad].yParamID), 1u);
        }
    }
}

// Brings pads, processor targets and class table into the same form, four "X/Y" strings in pad
// order, so that one comparison covers the four pads.
class XYAutoMap : public XYPageTest
{
protected:
    juce::StringArray padPairs() const
    {
        juce::StringArray s;
        for (int i = 0; i < 4; ++i)
            s.add(page->getPad(i).xParamID + "/" + page->getPad(i).yParamID);
        return s;
    }
    juce::StringArray processorPairs() const
    {
        juce::StringArray s;
        for (int i = 0; i < 4; ++i)
            s.add(processor->getPerfPadTarget(i).xTarget + "/" + processor->getPerfPadTarget(i).yTarget);
        return s;
    }
    static juce::StringArray pairsOf(const char* className)
    {
        for (const auto& cls : xyAutoMapClasses)
            if (juce::String(cls.name) == className)
            {
                juce::StringArray s;
                for (const auto& pair : cls.pads)
                    s.add(juce::String(pair.xParamID) + "/" + pair.yParamID);
                return s;
            }
        // An unknown class name gives an empty array, which cannot equal four pairs, so a misspelt
        // name fails the test instead of passing it.
        return {};
    }
};

// The fixture makes "Plain" current before it builds the page, so the pairs are already in place
// without a call to adapt.
TEST_F(XYAutoMap, ConstructionMapsTheCurrentPreset)
{
    EXPECT_EQ(padPairs(), pairsOf("default"));
    EXPECT_EQ(processorPairs(), pairsOf("default"));
}

TEST_F(XYAutoMap, APresetChangeSetsAllFourPadsAndTheProcessorPairsAndNothingElse)
{
    // Switched on first, because a spring that was still off could not show that remapping leaves
    // it alone.
    click(*page->getPad(1).springButton);
    ASSERT_TRUE(page->getPad(1).springToCenter);
    // These values are set before the change so that the pucks have somewhere recognisable to go.
    // PERF_PAD4_Y starts at 0.1, away from the chorus value it has to take over.
    param("BRASS_VCF_CUTOFF").setValueNotifyingHost(0.2f);
    param("BRASS_CHORUS").setValueNotifyingHost(0.7f);
    param("PERF_PAD4_Y").setValueNotifyingHost(0.1f);
    std::vector<float> targetsBefore;
    for (const auto& row : VynUI::xyTargetTable)
        targetsBefore.push_back(param(row.paramID).getValue());

    // choosePreset changes only the list and the current index and loads no sound, so the
    // parameters keep the values set above. The false asks for an unforced adapt, which depends on
    // auto-map being on.
    choosePreset(presetRecord("Horns", "", {0.0f, 7.0f}));
    page->adaptToCurrentPreset(false);

    EXPECT_EQ(padPairs(), pairsOf("brass"));
    EXPECT_EQ(processorPairs(), pairsOf("brass"));
    // The pucks and the pad parameters move to the new targets' present values.
    EXPECT_FLOAT_EQ(page->getPad(0).x, 0.2f);
    // A step may lie beside the 0.7 that was asked for, so the value is read back and only
    // required to be in the upper half.
    const float chorus = param("BRASS_CHORUS").getValue(); // a stepped parameter
    EXPECT_GT(chorus, 0.5f);
    EXPECT_FLOAT_EQ(page->getPad(3).y, chorus);
    EXPECT_FLOAT_EQ(param("PERF_PAD4_Y").getValue(), chorus);
    // Switches and target values stay.
    EXPECT_TRUE(page->getPad(1).springToCenter);
    EXPECT_TRUE(page->getPad(1).springButton->getToggleState());
    EXPECT_TRUE(page->isAutoAdaptEnabled());
    // Compared exactly, not approximately: remapping reads the targets and has no reason to write
    // them.
    for (size_t i = 0; i < VynUI::xyTargetTable.size(); ++i)
        EXPECT_EQ(param(VynUI::xyTargetTable[i].paramID).getValue(), targetsBefore[i])
            << VynUI::xyTargetTable[i].paramID;
    EXPECT_EQ(page->getPad(0).xButton->getButtonText(), "X: Brass Cutoff" + juce::String::fromUTF8(" \xe2\x96\xbe"));
}

TEST_F(XYAutoMap, WithAutoMapOffAPresetChangeLeavesThePadsWhileAdaptStillRemaps)
{
    click(page->getAutoMapButton());
    ASSERT_FALSE(page->isAutoAdaptEnabled());
    // TOTAL_VOLUME is in none of the class rows, so a remap by mistake would show on this pad.
    page->setPadMapping(2, "TOTAL_VOLUME", "DELAY_TIME");
    const auto before = padPairs();

    choosePreset(presetRecord("Deep Sub", "", {8.0f}));
    page->adaptToCurrentPreset(false);
    EXPECT_EQ(padPairs(), before);
    EXPECT_EQ(processorPairs(), before);

    // The button forces the adapt, so "Deep Sub", ignored a moment ago, now gives the bass pairs
    // while the switch stays off.
    click(page->getAdaptButton());
    EXPECT_EQ(padPairs(), pairsOf("bass"));
    EXPECT_EQ(processorPairs(), pairsOf("bass"));
    EXPECT_FALSE(page->isAutoAdaptEnabled());

    // No current preset: nothing to adapt to, forced or not.
    ProcessorProbe::currentPresetIndex(*processor) = processor->getPresetManager().getNumPresets();
    // The index now lies one past the last preset. A remap would replace ARP_GATE, which is not a
    // first target of the classes.
    page->setPadMapping(0, "ARP_GATE", "ARP_SWING");
    page->adaptToCurrentPreset(true);
    EXPECT_EQ(page->getPad(0).xParamID, "ARP_GATE");

    // Let the button's one-second confirmation end, so its pending reset is not left behind.
    orvelin::test::runMessagesUntil([this] { return page->getAdaptButton().getButtonText() == "ADAPT TO PATCH"; });
}
} // namespace
