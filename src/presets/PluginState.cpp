#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int stateVersion = 3;

bool readFiniteFloat(const juce::XmlElement& element, const char* attribute, float& out)
{
    if (!element.hasAttribute(attribute))
        return false;
    const auto text = element.getStringAttribute(attribute).trim();
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE"))
        return false;
    const double v = text.getDoubleValue();
    if (!std::isfinite(v))
        return false;
    out = static_cast<float>(v);
    return true;
}
} // namespace

void VynAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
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
    for (const char* tag : { "UserPrograms", "MIDILearnState", "MasterEqualizer" })
        while (auto* old = xml->getChildByName(tag))
            xml->removeChildElement(old, true);

    juce::StringArray order;
    for (int i = 0; i < VynDSP::FXRackEngine::numSlots; ++i)
        order.add(juce::String(fxRackEngine.slotOrder[i]));

    xml->setAttribute("stateVersion", stateVersion);
    xml->setAttribute("uiWidth", uiWidth);
    xml->setAttribute("uiHeight", uiHeight);
    xml->setAttribute("browsingFavorites", browsingFavorites ? 1 : 0);
    xml->setAttribute("currentPresetIndex", currentPresetIndex);
    xml->setAttribute("fxOrder", order.joinIntoString(","));
    if (performXYConfig.isNotEmpty())
        xml->setAttribute("performXYConfig", performXYConfig);
    xml->setAttribute("seqLocked", seqLocked ? 1 : 0);
    xml->setAttribute("fxRackLocked", fxRackLocked ? 1 : 0);

    auto* programs = xml->createNewChildElement("UserPrograms");
    for (int i = 0; i < VynDSP::PresetManager::numUserPrograms; ++i)
    {
        auto* p = programs->createNewChildElement("P");
        p->setAttribute("i", i);
        p->setAttribute("n", presetManager.userPrograms[i].name);
    }

    xml->addChildElement(midiLearnManager.saveToXml().release());
    xml->addChildElement(masterEqualizer.saveToXml().release());

    copyXmlToBinary(*xml, destData);
}

void VynAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(parameters.state.getType()))
        return;

    // Values that are no finite number are dropped before the tree sees them, so they fall
    // back to the parameter's default instead of reaching the audio path.
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        float v = 0.0f;
        if (child->hasAttribute("value") && !readFiniteFloat(*child, "value", v))
            child->removeAttribute("value");
    }

    parameters.replaceState(juce::ValueTree::fromXml(*xml));

    const int version = xml->getIntAttribute("stateVersion", 1);
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        const auto id = child->getStringAttribute("id");
        float stored = 0.0f;
        const bool hasValue = readFiniteFloat(*child, "value", stored);

        auto setPlain = [this](const juce::String& paramID, float plain)
        {
            if (auto* p = parameters.getParameter(paramID))
                p->setValue(p->convertTo0to1(plain));
        };

        if (id == "STRINGS_VIBRATO_OFF")
            setPlain(VynDSP::pid("STRINGS_VIBRATO_ON").text, (hasValue ? stored : 1.0f) < 0.5f ? 1.0f : 0.0f);
        else if (id == "STRINGS_ENSEMBLE_OFF")
            setPlain(VynDSP::pid("STRINGS_ENSEMBLE_ON").text, (hasValue ? stored : 0.0f) < 0.5f ? 1.0f : 0.0f);
        else if (id == VynDSP::pid("SYNTH_VOICE_OVERSAMPLING").text && version <= 2)
            setPlain(id, juce::roundToInt(hasValue ? stored : 1.0f) >= 2 ? 1.0f : 0.0f);
        else if (auto* p = parameters.getParameter(id))
            p->setValue(hasValue ? p->convertTo0to1(stored) : p->getDefaultValue());
    }

    uiWidth = xml->getIntAttribute("uiWidth", 1260);
    uiHeight = xml->getIntAttribute("uiHeight", 690);
    if (xml->hasAttribute("browsingFavorites"))
        browsingFavorites = xml->getBoolAttribute("browsingFavorites");
    seqLocked = xml->getBoolAttribute("seqLocked", false);
    fxRackLocked = xml->getBoolAttribute("fxRackLocked", false);

    const int index = xml->getIntAttribute("currentPresetIndex", -1);
    if (index >= 0 && index < presetManager.getNumPresets())
        currentPresetIndex = index;

    {
        juce::StringArray tokens;
        tokens.addTokens(xml->getStringAttribute("fxOrder"), ",", "");
        if (tokens.size() == VynDSP::FXRackEngine::numSlots)
        {
            int order[VynDSP::FXRackEngine::numSlots];
            bool seen[VynDSP::FXRackEngine::numSlots] = {};
            bool valid = true;
            for (int i = 0; i < VynDSP::FXRackEngine::numSlots && valid; ++i)
            {
                order[i] = tokens[i].trim().getIntValue();
                valid = order[i] >= 0 && order[i] < VynDSP::FXRackEngine::numSlots && !seen[order[i]];
                if (valid)
                    seen[order[i]] = true;
            }
            if (valid)
                writeRackSlotOrder(order);
        }
    }

    if (xml->hasAttribute("performXYConfig"))
        performXYConfig = xml->getStringAttribute("performXYConfig");
    parsePerfXYConfigToTargets(performXYConfig);

    if (auto* learn = xml->getChildByName("MIDILearnState"))
        midiLearnManager.loadFromXml(learn);
    if (auto* eq = xml->getChildByName("MasterEqualizer"))
        masterEqualizer.loadFromXml(eq);

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        syncFXRackPreparation();
}

void VynAudioProcessor::writeRackSlotOrder(const int order[VynDSP::FXRackEngine::numSlots])
{
    for (int i = 0; i < VynDSP::FXRackEngine::numSlots; ++i)
        fxRackEngine.slotOrder[i] = order[i];
    fxRackEngine.packedSlotOrder.store(VynDSP::FXRackEngine::packOrder(order), std::memory_order_relaxed);
}
