/*
 * Owns a processor and at most one editor for each test, closing the editor before another opens
 * and again at teardown.
 */
#pragma once

// An editor on a fresh processor, built as the host builds it, for the front panel's tests.

#include "../UiTestSupport.h"
#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <memory>

namespace orvelin::test::ui
{
class EditorTest : public UiTest
{
protected:
    void TearDown() override
    {
        closeEditor();
        UiTest::TearDown();
    }

    VynAudioProcessorEditor& openEditor()
    {
        // JUCE returns an editor that is still active, so without this, reset() would delete the
        // very object it was handed.
        closeEditor();
        editor.reset(dynamic_cast<VynAudioProcessorEditor*>(processor.createEditorIfNeeded()));
        if (editor == nullptr)
            throw std::runtime_error("the processor made no front-panel editor");
        return *editor;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        // The processor must drop its pointer while the editor still exists.
        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    void setParameter(const juce::String& id, float plainValue)
    {
        auto* param = processor.getValueTreeState().getParameter(id);
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_NE(param, nullptr) << id;
        param->setValueNotifyingHost(param->convertTo0to1(plainValue));
    }

    // Declared first, so it outlives the processor.
    ScopedTemporaryHome home;
    VynAudioProcessor processor;
    std::unique_ptr<VynAudioProcessorEditor> editor;
};
} // namespace orvelin::test::ui
