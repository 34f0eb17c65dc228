#include "presets/PluginState.h"

#include "presets/NestingGuard.h"
#include "presets/PresetApply.h"
#include "presets/PresetXml.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace VynDSP::PluginState
{
namespace
{
// The root attributes the processor writes, in their order.
constexpr const char* rootAttributes[] = {
    "stateVersion", "uiWidth",         "uiHeight",  "browsingFavorites", "currentPresetIndex",
    "fxOrder",      "performXYConfig", "seqLocked", "fxRackLocked",      presetTrimAttribute};
// Children that belong to the processor's own tables, not to the parameter tree.
constexpr const char* ownChildren[] = {"UserPrograms", "MIDILearnState", "MasterEqualizer", sequencerStepsTag};

// A finite number that a float can hold; nothing for anything else.
std::optional<float> parseFloat(const juce::String& text)
{
    const auto v = PresetXml::parseFiniteNumber(text);
    if (!v || std::abs(*v) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(*v);
}

// One unreadable value costs only itself: a value that is no number (or none an int can hold)
// reads as missing, and `out` takes `fallback`, as for an absent attribute.
void readInt(const juce::XmlElement& e, const char* name, int fallback, int& out)
{
    out = fallback;
    const auto v = PresetXml::parseFiniteNumber(e.getStringAttribute(name));
    if (!v)
        return;
    const double whole = std::trunc(*v);
    if (whole >= double(std::numeric_limits<int>::min()) && whole <= double(std::numeric_limits<int>::max()))
        out = int(whole);
}

// "1"/"0" as written, "true"/"false" as the framework's own writers put it, or any number;
// anything else reads as missing.
std::optional<bool> readBool(const juce::XmlElement& e, const char* name)
{
    const auto text = e.getStringAttribute(name).trim();
    if (text.equalsIgnoreCase("true") || text.equalsIgnoreCase("false"))
        return text.equalsIgnoreCase("true");
    if (const auto v = PresetXml::parseFiniteNumber(text))
        return std::trunc(*v) != 0.0;
    return std::nullopt;
}

// Each program with an index of 0..15 is restored: the record starts from the defaults, so a
// program that holds only its index and name (as older states wrote them) plays the default
// sound, and an attribute that is no number keeps its default (the preset reader skips it).
void readUserPrograms(const juce::XmlElement& programs, Document& doc)
{
    for (auto* program : programs.getChildIterator())
    {
        int index = -1;
        readInt(*program, "i", -1, index);
        if (index < 0 || index >= numUserPrograms)
            continue;
        PresetData record;
        PresetXml::fromXml(*program, record);
        doc.userPrograms.emplace_back(index, record);
    }
}

void readParameterValues(juce::XmlElement& root, juce::AudioProcessorValueTreeState& tree, Document& doc)
{
    // A blank value, or one that is no finite number, is a missing one, in the tree as well:
    // that parameter takes its default and the rest of the state is restored.
    for (auto* child : root.getChildWithTagNameIterator("PARAM"))
        if (child->hasAttribute("value") && !parseFloat(child->getStringAttribute("value")))
            child->removeAttribute("value");

    auto add = [&doc](juce::RangedAudioParameter* p, float plain)
    {
        if (p != nullptr)
            doc.values.emplace_back(p, p->convertTo0to1(plain));
    };
    const juce::String vibratoOff = "STRINGS_VIBRATO_OFF";
    const juce::String ensembleOff = "STRINGS_ENSEMBLE_OFF";
    const juce::String voiceOversampling = pid("SYNTH_VOICE_OVERSAMPLING").text;

    for (auto* child : root.getChildWithTagNameIterator("PARAM"))
    {
        const auto id = child->getStringAttribute("id");
        const auto stored = parseFloat(child->getStringAttribute("value"));
        // The older inverted switches: "off" stored, "on" meant.
        if (id == vibratoOff)
            add(tree.getParameter(pid("STRINGS_VIBRATO_ON").text), stored.value_or(1.0f) < 0.5f ? 1.0f : 0.0f);
        else if (id == ensembleOff)
            add(tree.getParameter(pid("STRINGS_ENSEMBLE_ON").text), stored.value_or(0.0f) < 0.5f ? 1.0f : 0.0f);
        // Up to version 2 the choice held the factor 1x, 2x, 4x (0, 1, 2); 1x is no longer
        // offered there, so 4x maps to "4x Ultra HD" and everything else to "2x Standard".
        else if (id == voiceOversampling && doc.version <= 2)
            add(tree.getParameter(id), std::lround(stored.value_or(1.0f)) >= 2 ? 1.0f : 0.0f);
        else if (auto* p = tree.getParameter(id))
            doc.values.emplace_back(p, stored ? p->convertTo0to1(*stored) : p->getDefaultValue());
    }
}

std::optional<std::array<int, FXRackEngine::numSlots>> readSlotOrder(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, ",", "");
    if (tokens.size() != FXRackEngine::numSlots)
        return std::nullopt;
    std::array<int, FXRackEngine::numSlots> order {};
    bool seen[FXRackEngine::numSlots] = {};
    for (int i = 0; i < FXRackEngine::numSlots; ++i)
    {
        // Text that is no number reads 0, as the order has always been read.
        order[size_t(i)] = tokens[i].trim().getIntValue();
        if (order[size_t(i)] < 0 || order[size_t(i)] >= FXRackEngine::numSlots || seen[order[size_t(i)]])
            return std::nullopt;
        seen[order[size_t(i)]] = true;
    }
    return order;
}

// Exactly `count` comma-separated numbers, each finite and within [lo, hi].
template <typename T> bool readList(const juce::String& text, T (&out)[SequencerSteps::count], double lo, double hi)
{
    juce::StringArray tokens;
    tokens.addTokens(text, ",", "");
    if (tokens.size() != SequencerSteps::count)
        return false;
    for (int i = 0; i < SequencerSteps::count; ++i)
    {
        const auto v = PresetXml::parseFiniteNumber(tokens[i].trim());
        if (!v || *v < lo || *v > hi)
            return false;
        // A fraction where a shape or a gate belongs is no step this list could hold.
        if (std::is_integral_v<T> && *v != std::trunc(*v))
            return false;
        out[i] = static_cast<T>(*v);
    }
    return true;
}

template <typename T> juce::String writeList(const T (&values)[SequencerSteps::count])
{
    juce::StringArray tokens;
    for (const auto v : values)
        tokens.add(juce::String(static_cast<double>(v)));
    return tokens.joinIntoString(",");
}

std::unique_ptr<juce::XmlElement> unwrap(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    // A blob cut short would otherwise be read as whatever it still holds of the document.
    const auto declared = juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (juce::int64(declared) > juce::int64(sizeInBytes) - 8)
        return nullptr;
    // The wrapper's magic number (AudioProcessor::copyXmlToBinary).
    if (juce::ByteOrder::littleEndianInt(data) != 0x21324356u || declared == 0)
        return nullptr;
    // Not through AudioProcessor::getXmlFromBinary: it hands the bytes on as UTF-8 unchecked, and
    // the XML parser steps past the end of text that is not. Decoded as a file's text is (UTF-8,
    // else Windows-1252), a state with a stray byte in some name still restores.
    return NestingGuard::parseXml(juce::String::createStringFromData(juce::addBytesToPointer(data, 8), int(declared)));
}
} // namespace

std::unique_ptr<juce::XmlElement> sequencerStepsToXml(const SequencerSteps& steps)
{
    auto xml = std::make_unique<juce::XmlElement>(sequencerStepsTag);
    xml->setAttribute("pattern", steps.pattern);
    xml->setAttribute("levels", writeList(steps.levels));
    xml->setAttribute("shapes", writeList(steps.shapes));
    int gates[SequencerSteps::count] {};
    for (int i = 0; i < SequencerSteps::count; ++i)
        gates[i] = steps.gates[i] ? 1 : 0;
    xml->setAttribute("gates", writeList(gates));
    return xml;
}

std::optional<SequencerSteps> sequencerStepsFromXml(const juce::XmlElement& xml)
{
    SequencerSteps steps;
    int gates[SequencerSteps::count] {};
    readInt(xml, "pattern", -1, steps.pattern);
    if (!readList(xml.getStringAttribute("levels"), steps.levels, 0, 1) ||
        !readList(xml.getStringAttribute("shapes"), steps.shapes, SHAPE_FLAT, SHAPE_COSINE) ||
        !readList(xml.getStringAttribute("gates"), gates, 0, 1))
        return std::nullopt;
    for (int i = 0; i < SequencerSteps::count; ++i)
        steps.gates[i] = gates[i] == 1;
    return steps;
}

std::optional<Document> read(const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& tree)
{
    Document doc;
    doc.xml = unwrap(data, sizeInBytes);
    if (doc.xml == nullptr || !doc.xml->hasTagName(tree.state.getType()))
        return std::nullopt;
    auto& root = *doc.xml;

    readInt(root, "stateVersion", 1, doc.version);
    readInt(root, "uiWidth", defaultUiWidth, doc.uiWidth);
    readInt(root, "uiHeight", defaultUiHeight, doc.uiHeight);
    readInt(root, "currentPresetIndex", -1, doc.currentPresetIndex);
    doc.browsingFavorites = readBool(root, "browsingFavorites");
    doc.seqLocked = readBool(root, "seqLocked").value_or(false);
    doc.fxRackLocked = readBool(root, "fxRackLocked").value_or(false);
    // Only a trim the presets can give is taken; a state without one (or with another value)
    // leaves the trim as it is.
    if (const auto trim = parseFloat(root.getStringAttribute(presetTrimAttribute));
        trim && *trim >= PresetApply::outputTrimGain(-1.0e9f) && *trim <= PresetApply::outputTrimGain(1.0e9f))
        doc.presetGainTrim = *trim;

    readParameterValues(root, tree, doc);

    doc.fxOrder = readSlotOrder(root.getStringAttribute("fxOrder"));
    if (root.hasAttribute("performXYConfig"))
        doc.performXYConfig = root.getStringAttribute("performXYConfig");

    if (auto* programs = root.getChildByName("UserPrograms"))
        readUserPrograms(*programs, doc);

    // Their readers check each controller mapping and band on their own and skip or hold the
    // entries they reject, so one bad entry there costs only that entry.
    doc.midiLearn = root.getChildByName("MIDILearnState");
    doc.equalizer = root.getChildByName("MasterEqualizer");
    // The steps are only a part of the sound: unusable ones keep the steps the sequencer has.
    if (auto* steps = root.getChildByName(sequencerStepsTag))
        doc.sequencerSteps = sequencerStepsFromXml(*steps);

    return doc;
}

} // namespace VynDSP::PluginState

//==============================================================================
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

    juce::StringArray order;
    for (int i = 0; i < VynDSP::FXRackEngine::numSlots; ++i)
        order.add(juce::String(fxRackEngine.slotOrder[i]));

    xml->setAttribute("stateVersion", VynDSP::PluginState::currentVersion);
    xml->setAttribute("uiWidth", uiWidth);
    xml->setAttribute("uiHeight", uiHeight);
    xml->setAttribute("browsingFavorites", browsingFavorites ? 1 : 0);
    xml->setAttribute("currentPresetIndex", currentPresetIndex);
    xml->setAttribute("fxOrder", order.joinIntoString(","));
    if (performXYConfig.isNotEmpty())
        xml->setAttribute("performXYConfig", performXYConfig);
    xml->setAttribute("seqLocked", seqLocked ? 1 : 0);
    xml->setAttribute("fxRackLocked", fxRackLocked ? 1 : 0);
    // The loaded preset's output trim as the gain itself (written exactly), so a restored session
    // plays at the level it was saved at.
    xml->setAttribute(VynDSP::PluginState::presetTrimAttribute, static_cast<double>(presetGainTrim.load()));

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
        writeRackSlotOrder(doc.fxOrder->data());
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
    parameters.copyState();
    undoManager.clearUndoHistory();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        syncFXRackPreparation();
}

void VynAudioProcessor::writeRackSlotOrder(const int order[VynDSP::FXRackEngine::numSlots])
{
    for (int i = 0; i < VynDSP::FXRackEngine::numSlots; ++i)
        fxRackEngine.slotOrder[i] = order[i];
    fxRackEngine.packedSlotOrder.store(VynDSP::FXRackEngine::packOrder(order), std::memory_order_relaxed);
}
