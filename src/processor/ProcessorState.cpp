// The processor's saved state: written from the parameter tree and the processor's own tables,
// and restored from a document read in full first (presets/PluginState).

#include "presets/PluginState.h"
#include "processor/PluginProcessor.h"

void VynAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // The parameter tree's state with every value as the parameters hold it now; the atomic
    // values are read, so the audio thread may be running.
    auto state = parameters.copyState();
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
        {
            auto child = state.getChildWithProperty("id", ranged->getParameterID());
            if (child.isValid())
                child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
        }

    auto xml = state.createXml();
    if (xml == nullptr)
        return;
    // What an earlier restore left in the tree is written afresh below, once.
    for (const char* tag : VynDSP::PluginState::ownChildren)
        while (auto* old = xml->getChildByName(tag))
            xml->removeChildElement(old, true);
    for (const char* name : VynDSP::PluginState::rootAttributes)
        xml->removeAttribute(name);

    xml->setAttribute("stateVersion", VynDSP::PluginState::currentVersion);
    xml->setAttribute("uiWidth", uiWidth);
    xml->setAttribute("uiHeight", uiHeight);
    xml->setAttribute("browsingFavorites", browsingFavorites ? 1 : 0);
    xml->setAttribute("currentPresetIndex", currentPresetIndex);
    xml->setAttribute("fxOrder", VynDSP::PluginState::writeSlotOrder(fxRackEngine.slotOrder));
    if (performXYConfig.isNotEmpty())
        xml->setAttribute("performXYConfig", performXYConfig);
    xml->setAttribute("seqLocked", seqLocked ? 1 : 0);
    xml->setAttribute("fxRackLocked", fxRackLocked ? 1 : 0);
    // The loaded preset's output trim as the gain itself (written exactly), so a restored session
    // plays at the level it was saved at.
    xml->setAttribute(VynDSP::PluginState::presetTrimAttribute, static_cast<double>(presetGainTrim.load()));
    xml->setAttribute(VynDSP::PluginState::rackSourceAttribute, rackSource.name());
    xml->setAttribute(VynDSP::PluginState::rackSourceKindAttribute, static_cast<int>(rackSource.kind()));
    xml->setAttribute(VynDSP::PluginState::rackSourceChangedAttribute,
                      rackSource.changed(parameters, fxRackEngine.slotOrder) ? 1 : 0);

    auto* programs = xml->createNewChildElement("UserPrograms");
    for (int i = 0; i < VynDSP::PresetManager::numUserPrograms; ++i)
    {
        auto element = VynDSP::PresetManager::presetToXml(presetManager.userPrograms[i]);
        element->setTagName("P");
        element->setAttribute("i", i);
        element->setAttribute("n", presetManager.userPrograms[i].name);
        programs->addChildElement(element.release());
    }

    xml->addChildElement(midiLearnManager.saveToXml().release());
    xml->addChildElement(masterEqualizer.saveToXml().release());

    const auto steps = sequencerLink.capture();
    xml->addChildElement(VynDSP::PluginState::sequencerStepsToXml(steps).release());

    copyXmlToBinary(*xml, destData);
}

void VynAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto document = VynDSP::PluginState::read(data, sizeInBytes, parameters);
    if (!document)
        return;
    const auto& doc = *document;

    {
        // Every parameter is set from the document: the pads must not relay their restored
        // positions into targets the document has already set (or that are about to change).
        const juce::ScopedValueSetter<bool> noPadRelay(padRelayActive, true);
        parameters.replaceState(juce::ValueTree::fromXml(*doc.xml));
        // With notification, so the audio thread's values, the tree and the controls all follow
        // the carried-over parameters too.
        for (const auto& [param, value] : doc.values)
            if (param->getValue() != value)
                param->setValueNotifyingHost(value);
    }

    uiWidth = doc.uiWidth;
    uiHeight = doc.uiHeight;
    if (doc.browsingFavorites)
        browsingFavorites = *doc.browsingFavorites;
    seqLocked = doc.seqLocked;
    fxRackLocked = doc.fxRackLocked;
    if (doc.presetGainTrim)
        presetGainTrim = *doc.presetGainTrim;
    // The index only: the document's parameter values stand.
    if (doc.currentPresetIndex >= 0 && doc.currentPresetIndex < presetManager.getNumPresets())
        currentPresetIndex = doc.currentPresetIndex;
    if (doc.fxOrder)
        fxRackEngine.setSlotOrder(doc.fxOrder->data());
    // The rack names what it named when the state was saved; a state from before it kept that
    // names the program it was on.
    if (doc.rackSource)
        rackSource.restore(static_cast<VynDSP::RackSource::Kind>(doc.rackSource->kind), doc.rackSource->name,
                           doc.rackSource->changed, parameters, fxRackEngine.slotOrder);
    else if (const auto* program = presetManager.getPreset(currentPresetIndex))
        rackSource.take(VynDSP::RackSource::Kind::program, program->name, parameters, fxRackEngine.slotOrder);
    if (doc.performXYConfig)
        performXYConfig = *doc.performXYConfig;
    parsePerfXYConfigToTargets(performXYConfig);
    performXYConfigRestored.sendChangeMessage();

    for (const auto& [index, record] : doc.userPrograms)
        presetManager.saveUserProgram(index / 8, index % 8, record);
    if (doc.midiLearn != nullptr)
        midiLearnManager.loadFromXml(doc.midiLearn);
    if (doc.equalizer != nullptr)
        masterEqualizer.loadFromXml(doc.equalizer);
    if (doc.sequencerSteps)
        sequencerLink.restore(*doc.sequencerSteps);

    // The dice vary the restored sound, not the one before it.
    mutationOrigin.clear();
    mutationOriginValid = false;
    // Undo must not walk back past the restored session into the start-up defaults (the copy
    // writes the parameters' pending values into the tree, where the history records them).
    recordEdits();
    undoManager.clearUndoHistory();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        syncFXRackPreparation();
}
