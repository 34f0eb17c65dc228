// The pads' configuration travels with the plug-in state while the editor is open: the
// standalone application stores the state before it deletes the editor, and a host may restore
// a state into an open editor.

#include "../../editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class PerformXYEditorState : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        home = std::make_unique<orvelin::test::ScopedTemporaryHome>();
    }

    juce::String savedConfig()
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
        return xml != nullptr ? xml->getStringAttribute("performXYConfig") : juce::String("<no state>");
    }

    std::unique_ptr<orvelin::test::ScopedTemporaryHome> home;
};

TEST_F(PerformXYEditorState, AStateSavedWithTheEditorOpenCarriesThePagesText)
{
    auto& page = *openEditor().performView;
    EXPECT_EQ(savedConfig(), page.getSerializedState());

    page.setPadMapping(1, "ARP_GATE", "ARP_SWING");
    page.getPad(3).springButton->triggerClick();
    orvelin::test::runMessageLoopFor(20);
    page.setAutoAdaptEnabled(false);
    const auto text = page.getSerializedState();
    ASSERT_TRUE(text.startsWith("0;"));
    ASSERT_TRUE(text.contains("ARP_GATE;ARP_SWING;0;"));
    ASSERT_TRUE(text.endsWith(";1"));
    EXPECT_EQ(savedConfig(), text);

    // The state saved before the editor closes, restored on the next start, brings the pads back.
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    closeEditor();
    VynAudioProcessor next;
    next.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(next.getEditorLink().performXYConfig(), text);
    EXPECT_EQ(next.getPerfPadTarget(1).xTarget, "ARP_GATE");
}

TEST_F(PerformXYEditorState, AStateRestoredWithTheEditorOpenReachesThePageAndSurvivesTheClose)
{
    const juce::String restored =
        "0;LFO_SPEED;LFO_DEPTH;1;DELAY_MIX;REVERB_MIX;0;ARP_GATE;ARP_SWING;0;TOTAL_VOLUME;DELAY_TIME;1";
    juce::MemoryBlock state;
    {
        VynAudioProcessor other;
        other.getEditorLink().setPerformXYConfig(restored);
        other.getStateInformation(state);
    }

    auto& page = *openEditor().performView;
    ASSERT_NE(page.getSerializedState(), restored);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    orvelin::test::runMessageLoopFor(20);

    EXPECT_EQ(page.getSerializedState(), restored);
    EXPECT_FALSE(page.getAutoMapButton().getToggleState());
    EXPECT_EQ(page.getPad(0).xParamID, "LFO_SPEED");
    EXPECT_TRUE(page.getPad(0).springButton->getToggleState());
    EXPECT_EQ(processor.getPerfPadTarget(3).yTarget, "DELAY_TIME");
    EXPECT_EQ(processor.getEditorLink().performXYConfig(), restored);

    closeEditor();
    EXPECT_EQ(processor.getEditorLink().performXYConfig(), restored);
    EXPECT_EQ(processor.getPerfPadTarget(0).xTarget, "LFO_SPEED");

    // An unreadable text restored into an open editor leaves the page as it is, and the state
    // keeps describing the page rather than the rejected text.
    auto& reopened = *openEditor().performView;
    EXPECT_EQ(reopened.getSerializedState(), restored);
    {
        VynAudioProcessor other;
        other.getEditorLink().setPerformXYConfig("LFO_SPEED;LFO_DEPTH");
        other.getStateInformation(state);
    }
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    orvelin::test::runMessageLoopFor(20);
    EXPECT_EQ(reopened.getSerializedState(), restored);
    EXPECT_EQ(savedConfig(), restored);
}
} // namespace
