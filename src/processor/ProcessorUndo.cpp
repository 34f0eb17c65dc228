// The undo history beside the parameter tree: what an edit changes besides parameters is held
// before and after, and restored through the same calls the pages use. Message thread only.

#include "processor/PluginProcessor.h"

#include <utility>

// The parts of EditedState one step changed, as they were before and after it. The first perform
// finds them already after the edit and leaves them; redo and undo restore them.
class VynAudioProcessor::StateStep final : public juce::UndoableAction
{
public:
    StateStep(VynAudioProcessor& p, EditedState beforeEdit, EditedState afterEdit, bool applied)
        : processor(p), before(std::move(beforeEdit)), after(std::move(afterEdit)), inPlace(applied)
    {
    }

    bool perform() override
    {
        if (!std::exchange(inPlace, false))
            processor.restoreEdited(after);
        return true;
    }

    bool undo() override
    {
        processor.restoreEdited(before);
        return true;
    }

    int getSizeInUnits() override
    {
        return static_cast<int>(sizeof(*this)) + before.padConfig.length() + after.padConfig.length() +
               before.equalizerXml.length() + after.equalizerXml.length();
    }

    // The records of one drag follow each other in its step: they merge into one, from the state
    // before the first to the state after the last.
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override
    {
        auto* later = dynamic_cast<StateStep*>(next);
        if (later == nullptr)
            return nullptr;
        EditedState from = later->before;
        from.adopt(before);
        EditedState to = after;
        to.adopt(later->after);
        return new StateStep(processor, std::move(from), std::move(to), false);
    }

private:
    VynAudioProcessor& processor;
    EditedState before, after;
    bool inPlace;
};

EditedState VynAudioProcessor::captureEdited(unsigned parts) const
{
    EditedState state;
    state.parts = parts;
    if (parts & EditedState::program)
    {
        state.programIndex = currentPresetIndex;
        state.programTrim = presetGainTrim.load();
    }
    if (parts & EditedState::rack)
    {
        state.rackSource = rackSource;
        std::copy(std::begin(fxRackEngine.slotOrder), std::end(fxRackEngine.slotOrder), state.slotOrder.begin());
    }
    if (parts & EditedState::pads)
    {
        state.padConfig = performXYConfig;
        for (int pad = 0; pad < numPads; ++pad)
            state.padTargets[static_cast<size_t>(pad)] = {perfPadTargets[pad].xTarget, perfPadTargets[pad].yTarget};
    }
    if (parts & EditedState::sequencer)
        state.steps = sequencerLink.capture();
    if (parts & EditedState::equalizer)
        state.equalizerXml = masterEqualizer.saveToXml()->toString();
    return state;
}

void VynAudioProcessor::restoreEdited(const EditedState& state)
{
    if (state.parts & EditedState::program)
    {
        currentPresetIndex = state.programIndex;
        presetGainTrim = state.programTrim;
    }
    if (state.parts & EditedState::rack)
    {
        rackSource = state.rackSource;
        fxRackEngine.setSlotOrder(state.slotOrder.data());
    }
    if (state.parts & EditedState::pads)
    {
        performXYConfig = state.padConfig;
        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto& targets = state.padTargets[static_cast<size_t>(pad)];
            perfPadTargets[pad] = {targets[0], targets[1]};
        }
        resolvePadTargets();
        // An open Perform XY page shows the restored targets at once.
        performXYConfigRestored.sendSynchronousChangeMessage();
    }
    if (state.parts & EditedState::sequencer)
        sequencerLink.restore(state.steps);
    if (state.parts & EditedState::equalizer)
        if (const auto xml = juce::parseXML(state.equalizerXml))
            masterEqualizer.loadFromXml(xml.get());
}

void VynAudioProcessor::noteEdit(unsigned parts)
{
    if (const unsigned fresh = parts & ~pendingEdit.parts; fresh != 0)
        pendingEdit.adopt(captureEdited(fresh));
    // A host that changes the program from its own thread records the change itself.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void VynAudioProcessor::recordEdits()
{
    cancelPendingUpdate();
    // JUCE 7's tree has no public call that only takes the pending values in; copying its state
    // does that first.
    parameters.copyState();
    if (pendingEdit.parts == 0)
        return;
    auto before = std::exchange(pendingEdit, {});
    auto after = captureEdited(before.parts);
    if (!(after == before))
        undoManager.perform(new StateStep(*this, std::move(before), std::move(after), true));
}

void VynAudioProcessor::beginUndoStep()
{
    recordEdits();
    undoManager.beginNewTransaction();
}

bool VynAudioProcessor::undoEdit(bool redo)
{
    recordEdits();
    // The step holds the pads' targets as they were: a pad parameter the step moves back must
    // not relay its own value onto them afterwards.
    const juce::ScopedValueSetter<bool> quiet(padRelayActive, true);
    return redo ? undoManager.redo() : undoManager.undo();
}

void VynAudioProcessor::audioProcessorParameterChanged(juce::AudioProcessor*, int, float)
{
    // The audio thread (a learned controller) leaves its changes to the tree's own timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}
