/*
 * Builds the fixture and preset entries that UI tests start from. SetUp creates a real processor
 * and swaps its scanned presets for a fixed list through useList; a test may call that again with
 * its own list. The fixture writes straight into the preset manager and the processor's current
 * index, so useList keeps list, user boundary, favourite names and index in step.
 */
#pragma once

// A processor on a temporary HOME whose preset list is a small known one, for the preset bar's
// and the browser's tests.

#include "../editor/controls/ControlTestSupport.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvelin::test::ui
{

inline VynDSP::PresetData makePreset(const juce::String& name, const juce::String& category,
                                     const juce::String& tags = {}, bool favourite = false)
{
    VynDSP::PresetData p;
    p.name = name;
    p.category = category;
    p.tags = tags;
    p.isFavorite = favourite;
    return p;
}

class PresetUiTest : public ControlTest
{
protected:
    // Factory entries 0..9, user entries from 10.
    static constexpr int firstUser = 10;

    // The base fixture comes up before the processor, and TearDown undoes the two in reverse.
    void SetUp() override
    {
        ControlTest::SetUp();
        processor = std::make_unique<VynAudioProcessor>();
        useList({
            makePreset("Default", ""),
            makePreset("SYN Alpha", "Synths", "bright"),
            makePreset("SYN Glass", "Keys", "bell"),
            makePreset("syn lower", "Keys", "soft"),
            makePreset("KEY Rhodes", "Keys", "Electric, Syncopated"),
            makePreset("ARP Runner", "Lead", "motion"),
            makePreset("Pulse Seq", "SEQ", "motion"),
            makePreset("Tiny Arp", "Arp", "motion"),
            makePreset("RIV Sunset", "Pad", "warm"),
            makePreset("Odd Name", "Bass", "deep"),
            makePreset("My Patch", "Lead", "mine"),
        });
    }

    void TearDown() override
    {
        processor.reset();
        ControlTest::TearDown();
    }

    // Replaces the preset list; favourites are marked through the manager, so its name set and
    // the favourites file agree with the flags.
    void useList(std::vector<VynDSP::PresetData> presets, int firstUserIndex = firstUser)
    {
        auto& manager = processor->getPresetManager();
        // Names are collected afresh from the flags; a name left from an earlier list would stay a
        // favourite.
        manager.favoriteNames.clear();
        manager.presetList = std::move(presets);
        manager.firstUserIndex = firstUserIndex;
        for (auto& p : manager.presetList)
            if (p.isFavorite)
                manager.favoriteNames.insert(p.name);
        // Back to the first entry, since the old index could lie past the end of a shorter list.
        ProcessorProbe::currentPresetIndex(*processor) = 0;
        processor->getEditorLink().setBrowsingFavorites(false);
    }

    void markFavourite(int index)
    {
        // toggleFavorite would unmark an entry already marked. The assertion leaves only this
        // helper, not the calling test.
        ASSERT_FALSE(processor->getPresetManager().presetList[static_cast<size_t>(index)].isFavorite);
        processor->getPresetManager().toggleFavorite(index);
    }

    // Order and repeats are kept; indices must lie inside the list, as operator[] does not check
    // them.
    juce::StringArray namesOf(const std::vector<int>& indices) const
    {
        juce::StringArray names;
        for (const int i : indices)
            names.add(processor->getPresetManager().presetList[static_cast<size_t>(i)].name);
        return names;
    }

    ScopedTemporaryHome home;
    std::unique_ptr<VynAudioProcessor> processor;
};

} // namespace orvelin::test::ui
