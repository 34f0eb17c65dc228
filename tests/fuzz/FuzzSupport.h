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

// Names of the children with `childTag` of an XML file (its "name" attributes), or nothing
// when the file is unreadable or has another root.
inline std::optional<std::set<juce::String>> namesInFile(const juce::File& file,
                                                         std::initializer_list<const char*> roots, const char* childTag)
{
    const auto doc = VynDSP::NestingGuard::parseXml(file.loadFileAsString());
    if (doc == nullptr)
        return std::nullopt;
    bool rootKnown = false;
    for (const auto* root : roots)
        rootKnown = rootKnown || doc->hasTagName(root);
    if (!rootKnown)
        return std::nullopt;
    std::set<juce::String> names;
    for (auto* child : doc->getChildWithTagNameIterator(childTag))
        names.insert(child->getStringAttribute("name"));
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
