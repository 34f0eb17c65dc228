#include "presets/PluginState.h"

#include "presets/NestingGuard.h"
#include "presets/PresetApply.h"
#include "presets/PresetXml.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace VynDSP::PluginState
{
namespace
{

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

std::optional<std::array<int, FXRackEngine::numSlots>> readSlotOrder(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, ",", "");
    if (tokens.size() != FXRackEngine::numSlots)
        return std::nullopt;
    std::array<int, FXRackEngine::numSlots> order {};
    // Text that is no number reads 0, as the order has always been read.
    for (int i = 0; i < FXRackEngine::numSlots; ++i)
        order[size_t(i)] = tokens[i].trim().getIntValue();
    if (!FXRackEngine::isSlotOrder(order.data()))
        return std::nullopt;
    return order;
}

juce::String writeSlotOrder(const int order[FXRackEngine::numSlots])
{
    juce::StringArray tokens;
    for (int i = 0; i < FXRackEngine::numSlots; ++i)
        tokens.add(juce::String(order[i]));
    return tokens.joinIntoString(",");
}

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

    if (root.hasAttribute(rackSourceAttribute))
    {
        SavedRackSource source;
        source.name = root.getStringAttribute(rackSourceAttribute);
        readInt(root, rackSourceKindAttribute, -1, source.kind);
        source.changed = readBool(root, rackSourceChangedAttribute).value_or(false);
        if (source.kind >= 0 && source.kind < SavedRackSource::numKinds)
            doc.rackSource = source;
    }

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
