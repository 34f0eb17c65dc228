#pragma once

// What every fuzz target checks after an input: the processor still renders finite audio with
// every parameter finite and in range, and the user's files in the temporary HOME are whole.

#include "FuzzHarness.h"
#include "TestSupport.h"
#include "dsp/sequencing/ShaperStepEngine.h"
#include "presets/NestingGuard.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "ui/rack/chains/FXChainFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace orvelin::fuzz
{

// Every parameter finite and inside its range, then a held chord rendered: all samples finite.
inline juce::String processorStillSound(VynAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            return "parameter " + parameter->getName(64) + " holds " + juce::String(value);
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            const auto plain = ranged->convertFrom0to1(value);
            const auto& range = ranged->getNormalisableRange();
            if (!std::isfinite(plain) || plain < range.start || plain > range.end)
                return "parameter " + parameter->getName(64) + " holds plain " + juce::String(plain);
        }
    }
    juce::MidiBuffer midi;
    for (int note : {48, 60, 64, 67})
        midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
    for (int note : {48, 60, 64, 67})
        midi.addEvent(juce::MidiMessage::noteOff(1, note), 3 * 128);
    const auto audio = orvelin::test::renderBlocks(processor, 4, 128, midi);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(ch, i)))
                return "rendered a non-finite sample";
    return {};
}

// The input as a file, an empty one included (File::replaceWithData deletes the file then).
inline void writeBytes(const juce::File& file, const juce::MemoryBlock& input)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    // An empty block holds no buffer, and JUCE's stream would copy from its null pointer.
    if (input.getSize() > 0)
        out.write(input.getData(), input.getSize());
}

// The user's own files a reader must never touch, written by the program itself: a user preset
// and the favourites, a sequencer favourite, a chain and the chain favourites.
inline void writeKeptUserFiles()
{
    VynDSP::PresetManager manager;
    VynDSP::PresetData kept;
    kept.name = "Kept Lead";
    manager.addCustomPreset(kept);
    manager.toggleFavorite(0);
    VynDSP::ShaperStepEngine shaper;
    shaper.initPresets();
    shaper.toggleFavorite(1);
    auto chain = VynUI::getFactoryFXChains().front();
    chain.name = "Kept Chain";
    VynUI::saveChainToFile(VynUI::getFXChainsDirectory().getChildFile("Kept Chain.vynfx"), chain);
    VynUI::writeChainFavorites({"Kept Chain"});
}

// The user's files in the data folder, by path relative to it, with their bytes.
inline std::map<juce::String, juce::MemoryBlock> snapshotUserFiles(const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true))
    {
        juce::MemoryBlock data;
        file.loadFileAsData(data);
        files[file.getRelativePathFrom(folder)] = std::move(data);
    }
    return files;
}

// The value of a program-written attribute decoded: the writer escapes a character as one of
// the five named entities or as its number. Nothing for any other form.
inline std::optional<juce::String> decodeWrittenValue(juce::CharPointer_UTF8 p, juce::CharPointer_UTF8 end)
{
    std::vector<juce::juce_wchar> decoded;
    while (p < end)
    {
        const auto c = p.getAndAdvance();
        if (c != '&')
        {
            decoded.push_back(c);
            continue;
        }
        static const std::pair<const char*, char> named[] = {
            {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
        bool known = false;
        for (const auto& [name, character] : named)
        {
            const auto length = static_cast<int>(std::strlen(name));
            if (p.compareIgnoreCaseUpTo(juce::CharPointer_ASCII(name), length) == 0)
            {
                decoded.push_back(static_cast<juce::juce_wchar>(character));
                p += length;
                known = true;
                break;
            }
        }
        if (known)
            continue;
        if (*p != '#')
            return std::nullopt;
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        uint32_t code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue(*p) : static_cast<int>(*p) - '0';
            if (digit < 0 || digit >= (hex ? 16 : 10) || digits > 8)
                return std::nullopt;
            code = code * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
        }
        if (p >= end || digits == 0)
            return std::nullopt;
        ++p;
        decoded.push_back(static_cast<juce::juce_wchar>(code));
    }
    decoded.push_back(0);
    return juce::String(juce::CharPointer_UTF32(decoded.data()));
}

// Names of the children with `childTag` of an XML file the program wrote (their "name"
// attributes), or nothing when the file is unreadable or has another root.
// JUCE's parser grows a value by one reallocation per entity, which for the megabyte-long names
// of escaped characters the fuzzer gets saved takes seconds, and under AddressSanitizer (whose
// allocator maps fresh pages for every block that large) minutes. So the parser reads the file
// with each value replaced by its number, and the values are decoded here, in one pass. The
// writer quotes every value with '"' and escapes every '"' inside one, so the quotes pair up.
inline std::optional<std::set<juce::String>> namesInFile(const juce::File& file,
                                                         std::initializer_list<const char*> roots, const char* childTag)
{
    const auto text = file.loadFileAsString();
    std::vector<juce::String> values;
    juce::MemoryOutputStream skeleton;
    auto p = text.getCharPointer();
    // The declaration stays as written (the parser checks its encoding).
    if (text.startsWith("<?xml"))
    {
        const auto end = text.indexOf("?>");
        if (end < 0)
            return std::nullopt;
        skeleton << text.substring(0, end + 2);
        p += end + 2;
    }
    for (;;)
    {
        auto quote = p;
        while (!quote.isEmpty() && *quote != '"')
            ++quote;
        skeleton.write(p.getAddress(), static_cast<size_t>(quote.getAddress() - p.getAddress()));
        if (quote.isEmpty())
            break;
        auto close = quote + 1;
        while (!close.isEmpty() && *close != '"')
            ++close;
        if (close.isEmpty())
            return std::nullopt;
        auto value = decodeWrittenValue(quote + 1, close);
        if (!value)
            return std::nullopt;
        skeleton << '"' << static_cast<int>(values.size()) << '"';
        values.push_back(std::move(*value));
        p = close + 1;
    }

    const auto doc = VynDSP::NestingGuard::parseXml(skeleton.toUTF8());
    if (doc == nullptr)
        return std::nullopt;
    bool rootKnown = false;
    for (const auto* root : roots)
        rootKnown = rootKnown || doc->hasTagName(root);
    if (!rootKnown)
        return std::nullopt;
    std::set<juce::String> names;
    for (auto* child : doc->getChildWithTagNameIterator(childTag))
    {
        if (!child->hasAttribute("name"))
        {
            names.insert({});
            continue;
        }
        const auto index = child->getIntAttribute("name", -1);
        if (index < 0 || index >= static_cast<int>(values.size()))
            return std::nullopt;
        names.insert(values[static_cast<size_t>(index)]);
    }
    return names;
}

// Whether some file beside `file` (its name with ".bak", or a numbered one) holds `bytes`.
// Byte equality that never hands an empty block's null pointer to memcmp (JUCE's operator== does).
inline bool sameBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

inline bool sameFiles(const std::map<juce::String, juce::MemoryBlock>& a,
                      const std::map<juce::String, juce::MemoryBlock>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const auto& x, const auto& y) { return x.first == y.first && sameBytes(x.second, y.second); });
}

inline bool setAsideCopyHolds(const juce::File& file, const juce::MemoryBlock& bytes)
{
    for (const auto& sibling : file.getParentDirectory().findChildFiles(juce::File::findFiles, false))
    {
        if (!sibling.getFileName().startsWith(file.getFileNameWithoutExtension()) || sibling == file)
            continue;
        juce::MemoryBlock data;
        if (sibling.loadFileAsData(data) && sameBytes(data, bytes))
            return true;
    }
    return false;
}

} // namespace orvelin::fuzz
