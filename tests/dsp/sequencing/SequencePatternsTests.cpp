/*
 * Checks the table of ready-made step patterns that a ShaperStepEngine holds once constructed.
 * Each test builds its own engine and only reads it, so the clock and audio stages never run. One
 * test walks the whole table for count, order, category and ranges, another compares chosen rows
 * with literal values, and the last confirms that construction alone leaves the first pattern
 * loaded.
 */
#include "dsp/sequencing/ShaperStepEngine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace
{
std::unique_ptr<VynDSP::ShaperStepEngine> freshEngine()
{
    // The temporary home must exist before the constructor runs, since that reads the favourites
    // file. It ends on return, so the engine outlives it; the tests here toggle no favourite
    // afterwards.
    orvelin::test::ScopedTemporaryHome home;
    return std::make_unique<VynDSP::ShaperStepEngine>();
}

// Draws the first count gates as text, 'x' for open and '-' for closed, so a mismatch shows the
// whole rhythm. It ignores p.steps, and count must stay within the 32 steps a pattern stores.
std::string gateMask(const VynDSP::SequencePreset& p, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += p.gates[i] ? 'x' : '-';
    return out;
}
} // namespace

TEST(SequencePatterns, FiftyPatternsInFiveCategoriesWithinTheirRanges)
{
    const auto e = freshEngine();
    // ASSERT ends the test on a wrong count, which keeps i / 10 inside the five categories: index
    // 9 gives 0, 10 gives 1 and 49 gives 4.
    ASSERT_EQ(e->patterns.size(), 50u);
    const char* categories[5] = {"Sidechain & Ducking", "Trance & Rhythmic Gates", "Filter Sweeps & Acid",
                                 "Pitch & Arp Sequences", "Complex & Polyrhythms"};
    std::set<std::string> names;
    for (size_t i = 0; i < e->patterns.size(); ++i)
    {
        const auto& p = e->patterns[i];
        SCOPED_TRACE(p.name);
        // A repeated name collapses in the set, so the size check after the loop fails on any
        // duplicate.
        names.insert(p.name);
        EXPECT_EQ(std::stoi(std::string(p.name).substr(0, 2)), static_cast<int>(i) + 1); // "01: ..." first
        EXPECT_STREQ(p.category, categories[i / 10]);
        EXPECT_TRUE(p.steps >= 2 && p.steps <= 32);
        EXPECT_TRUE(p.rateIndex >= 0 && p.rateIndex < 12);
        EXPECT_TRUE(p.swing >= 0.0f && p.swing <= 0.85f);
        EXPECT_TRUE(p.smooth >= 0.0f && p.smooth <= 1.0f);
        EXPECT_TRUE(p.volDepth >= 0.0f && p.volDepth <= 1.0f);
        EXPECT_TRUE(p.filterCutoffHz >= 20.0f && p.filterCutoffHz <= 20000.0f);
        EXPECT_TRUE(p.filterReso >= 0.0f && p.filterReso <= 0.95f);
        EXPECT_EQ(p.mix, 1.0f);
        for (int s = 16; s < 32; ++s) // ready when the user lengthens the pattern
        {
            EXPECT_EQ(p.levels[s], 1.0f);
            EXPECT_TRUE(p.gates[s]);
        }
        for (int s = 0; s < 32; ++s)
            EXPECT_TRUE(p.shapes[s] >= 0 && p.shapes[s] <= 4);
    }
    EXPECT_EQ(names.size(), 50u); // the favourites file keys on them
}

TEST(SequencePatterns, SpotChecksAgainstTheList)
{
    const auto e = freshEngine();
    const auto& p = e->patterns;
    struct Case
    {
        int index;
        const char* name;
        int steps, rateIndex;
        const char* gates;
    };
    // Each mask spans 16 gates even where the pattern is shorter. In the 12-step row 17 the last
    // four 'x' lie past the length and must still be open.
    const Case cases[] = {
        {0, "01: Classic 4/4 Duck", 16, 2, "xxxxxxxxxxxxxxxx"},
        {8, "09: Downtempo 1-Bar Swell", 16, 0, "xxxxxxxxxxxxxxxx"},
        {10, "11: Classic Trance Gate", 16, 7, "x-x-xx-x-xx-x-xx"},
        {15, "16: 32nd Stutter Gate", 16, 10, "x-xx-x-xx-xx-x-x"},
        {16, "17: Triplet Euphoria Gate", 12, 5, "x-xx-xx-xx-xxxxx"},
        {40, "41: Polyrhythm 3 over 4", 12, 7, "xxxxxxxxxxxxxxxx"},
        {42, "43: 7/8 Odd Time Groove", 14, 7, "xxxxxxxxxxxxxxxx"},
        {43, "44: Euclidean 5 of 16", 16, 7, "x--x--x---x--x--"},
        {49, "50: Genesis Evolving Matrix", 16, 7, "xxxxxxxxxxxxxxxx"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto& q = p[static_cast<size_t>(c.index)];
        EXPECT_STREQ(q.name, c.name);
        EXPECT_EQ(q.steps, c.steps);
        EXPECT_EQ(q.rateIndex, c.rateIndex);
        EXPECT_EQ(gateMask(q, 16), c.gates);
    }

    // Settings and levels of a few rows.
    EXPECT_EQ(p[1].filterCutoffHz, 450.0f);
    EXPECT_EQ(p[1].filterReso, 0.3f);
    EXPECT_EQ(p[18].swing, 0.35f);
    EXPECT_EQ(p[20].levels[15], 0.2f);
    EXPECT_EQ(p[31].levels[3], 10.0f / 12.0f); // semitone intervals as fractions of the depth
    // The pitch offset is the step value times the depth, so at the depth of 24 checked next this
    // step sounds 19 semitones up.
    EXPECT_EQ(p[39].levels[3], 19.0f / 24.0f);
    EXPECT_EQ(p[39].pitchDepth, 24.0f);
    EXPECT_EQ(p[45].panDepth, 1.0f);
    EXPECT_EQ(p[27].filterCutoffHz, 95.0f);
    EXPECT_EQ(p[40].levels[12], 1.0f); // the listed values past a 12-step length
    EXPECT_EQ(p[40].levels[11], 0.3f);
    EXPECT_EQ(p[7].shapes[0], VynDSP::SHAPE_RISE);
    EXPECT_EQ(p[22].shapes[5], VynDSP::SHAPE_TRIANGLE);
    EXPECT_EQ(p[10].shapes[31], VynDSP::SHAPE_FLAT);
    const int morph[6] = {VynDSP::SHAPE_FLAT,   VynDSP::SHAPE_DECAY,  VynDSP::SHAPE_TRIANGLE,
                          VynDSP::SHAPE_COSINE, VynDSP::SHAPE_COSINE, VynDSP::SHAPE_COSINE};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(p[47].shapes[s], morph[s]) << "step " << s + 1;
    // The cosine that begins at step 4 has to carry on to the last stored step.
    EXPECT_EQ(p[47].shapes[31], VynDSP::SHAPE_COSINE);
}

// Nothing is called after construction, so the constructor itself must copy pattern 0 into the
// live fields; 16 steps and rate 2 match its row in the spot checks.
TEST(SequencePatterns, AFreshEngineHoldsTheFirstPattern)
{
    const auto e = freshEngine();
    EXPECT_EQ(e->currentPatternIndex, 0);
    EXPECT_FALSE(e->enabled);
    EXPECT_EQ(e->triggerMode, VynDSP::RETRIG);
    EXPECT_EQ(e->steps, 16);
    EXPECT_EQ(e->rateIndex, 2);
    EXPECT_EQ(e->smooth, 0.06f);
    EXPECT_EQ(e->volDepth, 1.0f);
    EXPECT_EQ(e->filterCutoffHz, 19500.0f);
    EXPECT_EQ(e->filterReso, 0.0f);
    EXPECT_EQ(e->mix, 1.0f);
    for (int s = 0; s < 16; ++s)
    {
        EXPECT_EQ(e->levels[s], 1.0f);
        EXPECT_EQ(e->shapes[s], VynDSP::SHAPE_DECAY);
        EXPECT_TRUE(e->gates[s]);
    }
}
