#include "presets/PerformXYConfig.h"
#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using VynDSP::PerformXYConfig;

TEST(PerformXYConfigText, SplitsAtEverySeparatorKeepingEmptyTokens)
{
    struct Row
    {
        const char* text;
        std::vector<const char*> tokens;
    };
    const Row rows[] = {
        {"", {}}, {"A", {"A"}}, {";", {"", ""}}, {";A;;B;", {"", "A", "", "B", ""}}, {" 1;true", {" 1", "true"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        const auto tokens = PerformXYConfig::split(row.text);
        ASSERT_EQ(tokens.size(), static_cast<int>(row.tokens.size()));
        for (int i = 0; i < tokens.size(); ++i)
            EXPECT_EQ(tokens[i], row.tokens[static_cast<size_t>(i)]);
    }
}

TEST(PerformXYConfigText, WritesThirteenTokensThatReadBackTheSame)
{
    PerformXYConfig config;
    config.autoMap = false;
    config.pads[0] = {"SYNTH_VCF_CUTOFF", "", true};
    config.pads[3] = {"DELAY_MIX", "REVERB_MIX", false};
    const auto text = config.toText();
    EXPECT_EQ(text, "0;SYNTH_VCF_CUTOFF;;1;;;0;;;0;DELAY_MIX;REVERB_MIX;0");

    const auto read = PerformXYConfig::parse(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->toText(), text);
    // The older form has no auto-map flag to give.
    EXPECT_FALSE(PerformXYConfig::parse("A;B;1;C;D;0;E;F;0;G;H;0")->autoMap.has_value());
}

// The processor's reader, reached as a host reaches it: a saved state restored into a second
// processor sets its target pairs, and keeps the text whatever the pairs made of it.
TEST(PerformXYConfigText, RestoredStateSetsTheProcessorPairsByTokenCount)
{
    const orvelin::test::ScopedTemporaryHome home;
    const juce::String older = "SYNTH_EG_DECAY;SYNTH_VCF_RESO;1;LFO_SPEED;LFO_DEPTH;0;DELAY_MIX;REVERB_MIX;1;"
                               "FLANGER_SPEED;ARP_GATE;0";
    struct Row
    {
        const char* what;
        juce::String text;
        const char *pad1X, *pad1Y, *pad4Y; // nullptr: the pairs a new processor has
    };
    const Row rows[] = {
        {"13 tokens", "0;" + older, "SYNTH_EG_DECAY", "SYNTH_VCF_RESO", "ARP_GATE"},
        {"14 tokens ignore the last", "1;" + older + ";TOTAL_VOLUME", "SYNTH_EG_DECAY", "SYNTH_VCF_RESO", "ARP_GATE"},
        {"12 tokens, older form", older, "SYNTH_EG_DECAY", "SYNTH_VCF_RESO", "ARP_GATE"},
        // A separator at the end makes 13 tokens: every field is read one token later.
        {"12 tokens and a trailing separator", older + ";", "SYNTH_VCF_RESO", "1", "0"},
        {"11 tokens", older.upToLastOccurrenceOf(";", false, false), nullptr, nullptr, nullptr},
        {"one token", "garbage", nullptr, nullptr, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        VynAudioProcessor a;
        a.getEditorLink().setPerformXYConfig(row.text);
        juce::MemoryBlock state;
        a.getStateInformation(state);

        VynAudioProcessor b;
        const auto untouched = b.getPerfPadTarget(0);
        const auto untouchedPad4Y = b.getPerfPadTarget(3).yTarget;
        b.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

        EXPECT_EQ(b.getEditorLink().performXYConfig(), row.text); // nothing lost, even what could not be read
        EXPECT_EQ(b.getPerfPadTarget(0).xTarget, row.pad1X != nullptr ? row.pad1X : untouched.xTarget);
        EXPECT_EQ(b.getPerfPadTarget(0).yTarget, row.pad1Y != nullptr ? row.pad1Y : untouched.yTarget);
        EXPECT_EQ(b.getPerfPadTarget(3).yTarget, row.pad4Y != nullptr ? row.pad4Y : untouchedPad4Y);
    }
}

// A pair naming no parameter (or a flag read as an ID) moves nothing but the pad itself.
TEST(PerformXYConfigText, TargetsThatNameNoParameterWriteNothingElse)
{
    const orvelin::test::ScopedTemporaryHome home;
    VynAudioProcessor p;
    p.parsePerfXYConfigToTargets("SYNTH_VCF_RESO;1;1;A;B;0;C;D;0;E;F;0;");
    ASSERT_EQ(p.getPerfPadTarget(0).yTarget, "1");
    std::vector<float> before;
    for (auto* param : p.getParameters())
        before.push_back(param->getValue());

    auto* padY = p.getValueTreeState().getParameter("PERF_PAD1_Y");
    padY->setValueNotifyingHost(0.9f);
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        if (params[i] != padY)
        {
            EXPECT_EQ(params[i]->getValue(), before[static_cast<size_t>(i)]) << params[i]->getName(64);
        }
    }
}
} // namespace
