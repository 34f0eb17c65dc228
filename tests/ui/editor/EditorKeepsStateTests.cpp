// Opening the editor, or any of its pages, is looking: a state restored, shown and saved again
// holds every parameter as it was restored, and the sound takes the restored settings too.

#include "EditorTestSupport.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace orvelin::test::ui;

struct Setting
{
    const char* id;
    float value;
};

// Away from every default and from the settings of the sequencer's first pattern, which its
// engine holds before any block has copied the parameters in.
const Setting restoredSettings[] = {
    {"SEQ_ON", 1.0f},           {"SEQ_LENGTH", 24.0f},       {"SEQ_RATE", 5.0f},
    {"SEQ_TRIG", 2.0f},         {"SEQ_SWING", 30.0f},        {"SEQ_SMOOTH", 40.0f},
    {"SEQ_VOL_DEPTH", 60.0f},   {"SEQ_FILTER_DEPTH", 50.0f}, {"SEQ_FILTER_CUTOFF", 900.0f},
    {"SEQ_FILTER_RESO", 60.0f}, {"SEQ_PAN_DEPTH", -40.0f},   {"SEQ_PITCH_DEPTH", 7.0f},
    {"SEQ_MIX", 70.0f},         {"SYNTH_VCF_CUTOFF", 3.5f},  {"KEY_HOLD", 1.0f},
};

// The pads' parameters follow their targets by design, so they are left out of the comparison.
bool isPadParameter(const juce::String& id)
{
    return id.startsWith("PERF_PAD");
}

class EditorKeepsState : public UiTest
{
protected:
    orvelin::test::ScopedTemporaryHome home;
};

TEST_F(EditorKeepsState, OpeningAnyPageSavesEveryParameterAsRestored)
{
    juce::MemoryBlock state;
    VynAudioProcessor source;
    for (const auto& s : restoredSettings)
        orvelin::test::setPlainValue(source, s.id, s.value);
    source.getStateInformation(state);

    const struct
    {
        const char* page;
        std::function<void(VynAudioProcessorEditor&)> open;
    } pages[] = {
        {"main", [](auto&) {}},
        {"seq", [](auto& e) { e.setSeqViewActive(true); }},
        {"rack", [](auto& e) { e.setFxRackViewActive(true); }},
        {"scope", [](auto& e) { e.setOscilloscopeViewActive(true); }},
        {"perform", [](auto& e) { e.setPerformViewActive(true); }},
        {"zen", [](auto& e) { e.setZenViewActive(true); }},
        {"browser", [](auto& e) { e.toggleBrowser(); }},
    };
    // Without audio the engine still runs its first pattern's settings; with audio that has gone
    // quiet (asleep, so no block copies the parameters) it runs the ones before the restore.
    for (const bool played : {false, true})
        for (const auto& page : pages)
        {
            SCOPED_TRACE(std::string(page.page) + (played ? ", after audio" : ", no audio"));
            VynAudioProcessor processor;
            if (played)
            {
                processor.prepareToPlay(48000.0, 512);
                orvelin::test::renderBlocks(processor, 4, 512);
            }
            processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

            std::unique_ptr<VynAudioProcessorEditor> editor(
                dynamic_cast<VynAudioProcessorEditor*>(processor.createEditorIfNeeded()));
            ASSERT_NE(editor, nullptr);
            page.open(*editor);
            orvelin::test::runMessageLoopFor(150); // the editor's, the page's and the tree's timers
            processor.editorBeingDeleted(editor.get());
            editor.reset();

            juce::MemoryBlock saved;
            processor.getStateInformation(saved);
            VynAudioProcessor restarted;
            restarted.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            const auto& want = source.getParameters();
            const auto& got = restarted.getParameters();
            ASSERT_EQ(want.size(), got.size());
            for (int i = 0; i < want.size(); ++i)
            {
                const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*>(want[i])->getParameterID();
                if (!isPadParameter(id))
                {
                    EXPECT_EQ(got[i]->getValue(), want[i]->getValue()) << id;
                }
            }

            if (played)
            {
                // The next block runs the restored settings.
                orvelin::test::renderBlocks(processor, 1, 512);
                const auto& engine = ProcessorProbe::shaperStepEngine(processor);
                EXPECT_EQ(engine.steps, 24);
                EXPECT_EQ(engine.rateIndex, 5);
                EXPECT_FLOAT_EQ(engine.smooth, 0.4f);
                EXPECT_FLOAT_EQ(engine.filterCutoffHz, 900.0f);
                EXPECT_FLOAT_EQ(engine.filterReso, 0.6f);
                EXPECT_FLOAT_EQ(engine.mix, 0.7f);
                processor.releaseResources();
            }
        }
}

} // namespace
