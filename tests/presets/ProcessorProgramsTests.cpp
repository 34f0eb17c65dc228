/*
 * Tests how the processor exposes its preset list as host programs. The `Programs` fixture refills
 * the list with known cutoffs and trims, so a case can tell from the parameters which entry was
 * applied. `setCurrentProgram`, `nextPreset` and `prevPreset` apply the entry they reach, while
 * `setCurrentProgramIndex` moves the index alone and serves to place the start of a step. The last
 * case follows program and sound through undo, redo and a saved state.
 */
#include "processor/PluginProcessor.h"

#include "ParameterAccess.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using orvelin::test::plainValue;

namespace
{
constexpr int listSize = 30;

// A processor whose list holds `listSize` entries, entry i with a cutoff of its own, so
// selecting a program shows in the parameters.
class Programs : public ::testing::Test
{
protected:
    void SetUp() override { fillList(p); }

    // Entries beyond "Default" are replaced, so the cases hold however long the factory list
    // grows. Entry i has a cutoff and an output trim of its own.
    static void fillList(VynAudioProcessor& processor)
    {
        auto& list = processor.getPresetManager().presetList;
        list.resize(1);
        while (static_cast<int>(list.size()) < listSize)
        {
            auto& entry = list.emplace_back();
            entry.name = "Entry " + juce::String(list.size() - 1);
        }
        for (int i = 0; i < listSize; ++i)
        {
            // With 30 entries the `% 40` does not wrap, so the cutoffs run from 0 to 7.25 without
            // a repeat. The trim wraps at 12: entry 12 is back at 0 dB, like entry 0.
            list[static_cast<size_t>(i)].synth.vcfCutoff = 0.25f * static_cast<float>(i % 40);
            list[static_cast<size_t>(i)].outputTrimDb = -0.5f * static_cast<float>(i % 12);
        }
    }

    // Writes the flag of every entry, so favourites from an earlier call are cleared. The list
    // must still hold `listSize` entries.
    void setFavorites(const std::set<int>& favorites)
    {
        for (int i = 0; i < listSize; ++i)
            p.getPresetManager().presetList[static_cast<size_t>(i)].isFavorite = favorites.count(i) > 0;
    }

    // Declared before the processor, so it is set up first and torn down last.
    orvelin::test::ScopedTemporaryHome home;
    VynAudioProcessor p;
};
} // namespace

TEST_F(Programs, HostInterfaceOverThePresetList)
{
    EXPECT_EQ(p.getNumPrograms(), listSize);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default");
    EXPECT_EQ(p.getProgramName(7), "Entry 7");
    EXPECT_EQ(p.getProgramName(-1), "");
    EXPECT_EQ(p.getProgramName(listSize), "");
    p.changeProgramName(7, "Renamed");
    EXPECT_EQ(p.getProgramName(7), "Entry 7");

    ProcessorProbe::flushRequested(p) = false;
    p.setCurrentProgram(7);
    EXPECT_EQ(p.getCurrentProgram(), 7);
    EXPECT_TRUE(ProcessorProbe::flushRequested(p).load());
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 1.75f, 1e-6f);

    // Indices outside the list change nothing, not even the flush request.
    for (int index : {-1, listSize, 1000})
    {
        ProcessorProbe::flushRequested(p) = false;
        p.setCurrentProgram(index);
        EXPECT_EQ(p.getCurrentProgram(), 7);
        EXPECT_FALSE(ProcessorProbe::flushRequested(p).load());
    }

    // Only the index: the parameters stay as they are.
    p.setCurrentProgramIndex(12);
    EXPECT_EQ(p.getCurrentProgram(), 12);
    // Entry 12 would bring 3.0, so 1.75 shows that entry 7's sound is still in place.
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 1.75f, 1e-6f);
    p.setCurrentProgramIndex(listSize);
    EXPECT_EQ(p.getCurrentProgram(), 12);
}

TEST_F(Programs, NextAndPreviousWalkAllProgramsOrTheFavourites)
{
    struct Case
    {
        int current;
        std::set<int> favorites; // browsing favourites whenever not empty
        int next;
        int previous;
    };
    // Without favourites a step wraps at the ends of the list. With them it goes to the nearest
    // favourite in its direction and wraps among them: from 25 with {3, 10, 20}, next finds none
    // above and lands on 3, previous on 20. A sole favourite steps onto itself.
    const Case cases[] = {
        {5, {}, 6, 4},
        {0, {}, 1, listSize - 1},
        {listSize - 1, {}, 0, listSize - 2},
        {12, {3, 10, 20}, 20, 10},
        {25, {3, 10, 20}, 3, 20},
        {1, {3, 10, 20}, 3, 20},
        {10, {3, 10, 20}, 20, 3},
        {3, {3, 10, 20}, 10, 20},
        {20, {3, 10, 20}, 3, 10},
        {10, {10}, 10, 10},
        {0, {0, listSize - 1}, listSize - 1, listSize - 1},
    };
    for (const auto& c : cases)
    {
        setFavorites(c.favorites);
        for (bool forward : {true, false})
        {
            p.setCurrentProgramIndex(c.current);
            p.getEditorLink().setBrowsingFavorites(!c.favorites.empty());
            forward ? p.nextPreset() : p.prevPreset();
            EXPECT_EQ(p.getCurrentProgram(), forward ? c.next : c.previous)
                << (forward ? "next" : "previous") << " from " << c.current;
            EXPECT_EQ(p.getEditorLink().browsingFavorites(), !c.favorites.empty());
            // Stepping selects: the entry's values are applied.
            EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 0.25f * static_cast<float>(p.getCurrentProgram() % 40),
                        1e-6f);
        }
    }
}

TEST_F(Programs, BrowsingFavouritesWithoutAnyFallsBackToTheWholeList)
{
    setFavorites({});
    p.setCurrentProgramIndex(8);
    p.getEditorLink().setBrowsingFavorites(true);
    p.nextPreset();
    EXPECT_EQ(p.getCurrentProgram(), 9);
    EXPECT_FALSE(p.getEditorLink().browsingFavorites());

    // The step above switched the mode off, so it has to be set again for the other direction.
    p.getEditorLink().setBrowsingFavorites(true);
    p.prevPreset();
    EXPECT_EQ(p.getCurrentProgram(), 8);
    EXPECT_FALSE(p.getEditorLink().browsingFavorites());
}

TEST_F(Programs, ACurrentIndexBeyondAShrunkListStepsOntoItsEnds)
{
    // Index 29 is left past the end of a list of 10, and next goes to 0. Then 9 in a list of 5
    // steps back to 4, the new last entry.
    p.setCurrentProgramIndex(listSize - 1);
    p.getPresetManager().presetList.resize(10);
    p.nextPreset();
    EXPECT_EQ(p.getCurrentProgram(), 0);
    p.setCurrentProgramIndex(9);
    p.getPresetManager().presetList.resize(5);
    p.prevPreset();
    EXPECT_EQ(p.getCurrentProgram(), 4);
}

// Right, Right, Undo: the bar's name, the index the host sees and the output trim go back with
// the knobs, a redo brings them forward again, and the state saves the pairing the user hears.
TEST_F(Programs, UndoAndRedoMoveTheProgramWithItsSound)
{
    // The trim is compared as a linear gain: entry 3 has -1.5 dB, and 10^(-1.5 / 20) is about
    // 0.841. The formula leaves out the wrap in `fillList`, so it holds for indices below 12.
    const auto expectProgram = [](VynAudioProcessor& processor, int index)
    {
        EXPECT_EQ(processor.getCurrentProgram(), index);
        EXPECT_EQ(processor.getProgramName(processor.getCurrentProgram()), "Entry " + juce::String(index));
        EXPECT_NEAR(plainValue(processor, "SYNTH_VCF_CUTOFF"), 0.25f * static_cast<float>(index), 1e-6f);
        EXPECT_NEAR(ProcessorProbe::presetGainTrim(processor),
                    std::pow(10.0f, -0.5f * static_cast<float>(index) / 20.0f), 1e-5f);
    };
    p.setCurrentProgram(1);
    // Drops the selection of entry 1 from the history, so that two undos lead exactly back to it.
    p.getUndoManager().clearUndoHistory();
    for (int step = 0; step < 2; ++step)
    {
        p.getUndoManager().beginNewTransaction();
        p.nextPreset();
    }
    expectProgram(p, 3);

    ASSERT_TRUE(p.getUndoManager().undo());
    expectProgram(p, 2);
    juce::MemoryBlock blob;
    // Taken while entry 2 is heard and a redo to entry 3 is still pending, so a state that kept
    // the last index selected would come back as 3.
    p.getStateInformation(blob);

    ASSERT_TRUE(p.getUndoManager().undo());
    expectProgram(p, 1);
    ASSERT_TRUE(p.getUndoManager().redo());
    expectProgram(p, 2);
    ASSERT_TRUE(p.getUndoManager().redo());
    expectProgram(p, 3);

    VynAudioProcessor restored;
    // The name is read from this processor's own list, which needs the same entries before the
    // state arrives.
    fillList(restored);
    restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(restored.getCurrentProgram(), 2);
    EXPECT_EQ(restored.getProgramName(restored.getCurrentProgram()), "Entry 2");
    EXPECT_NEAR(plainValue(restored, "SYNTH_VCF_CUTOFF"), 0.5f, 1e-6f);
}
