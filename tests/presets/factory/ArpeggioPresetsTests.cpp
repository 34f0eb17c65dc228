/*
 * Tests the arpeggio preset block, 30 records that pass through a finishing step on their way into
 * the list. The step fills in shared settings where a preset left them open and lets words in the
 * name choose waves, ratchet, filter, modulation and one effect slot. Three presets are compared
 * field by field, and the whole block is checked for the shared values. Made-up presets with
 * chosen names and values then probe keyword order, thresholds and what a preset may keep, and the
 * final test judges the rendered sound.
 */
#include "presets/PresetManager.h"
#include "presets/factory/ArpeggioPresets.h"
#include "presets/factory/FactoryBlocks.h"

#include "FactoryBlockRender.h"
#include "PresetFieldExpectations.h"

#include <gtest/gtest.h>

#include <functional>

using orvelin::test::byName;
using orvelin::test::expectSameRecord;
using orvelin::test::named;
using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
std::vector<PresetData> arpeggioBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendArpeggioPresets);
}

PresetData finishedArpeggio(PresetData preset)
{
    return orvelin::test::finishedBy(VynDSP::finishArpeggioPreset, std::move(preset));
}

// What every finished arpeggio preset gains whatever its name, on top of `p`.
void addArpeggioBlanketSteps(PresetData& p)
{
    p.category = "Arp";
    p.arp.on = true;
    p.arp.sync = true;
    // The step fills these values where a preset left them open, but this helper writes them
    // regardless. Use it for presets without a sensitivity, high-pass, sub-oscillator, delay or
    // reverb of their own.
    p.synth.velToFilter = 5.2f;
    p.synth.hpfCutoff = 135.0f;
    // Reads the flag at the time of the call, so a test must mute the synthesizer before calling,
    // as the brass preset does; otherwise it would expect a sub-oscillator level of 3.6.
    if (p.synth.output)
    {
        p.synth.subLevel = 3.6f;
        p.synth.subWave = 0;
    }
    p.delayTimeMs = 300.0f;
    p.delayFeedback = 4.2f;
    p.delayDamp = 5.5f;
    p.delayMix = 2.8f;
    p.delayPingPong = true;
    p.reverbSize = 6.5f;
    p.reverbDamp = 3.5f;
    p.reverbMix = 2.0f;
}

} // namespace

TEST(ArpeggioPresets, FullyGivenPresetsComeOutFieldByField)
{
    const auto list = arpeggioBlock();

    PresetData acid = named("ARP 08: Acid Sequence");
    auto& s = acid.synth;
    s.vco1Scale = 0;
    s.vcfCutoff = 1.5f;
    s.vcfReso = 8.0f;
    s.vcfEgInt = 4.2f;
    s.egAttack = 0.002f;
    s.egSustain = 0.05f;
    s.egRelease = 0.15f;
    s.volume = 9.2f;
    acid.brass.output = false;
    acid.strings.output = false;
    acid.arp.mode = 2;
    acid.arp.octave = 2;
    acid.arp.rateSync = 3; // "1/16"
    addArpeggioBlanketSteps(acid);
    // Wave 7, ratchet 4.8 and rack type 20 are also what the "Acid Techno" row below expects, so
    // they come from the name and are listed after the shared settings.
    s.vco1Wave = 7;
    s.vcfMode = 5;
    acid.arp.ratchet = 4.8f;
    s.crossMod = 2.5f;
    s.filterFm = 2.2f;
    acid.fxRackOn = true;
    acid.fxSlots[0] = {20, true, false, {4.0f, 6.0f, 6.5f, 4.8f, 3.8f}};
    expectSameRecord(byName(list, acid.name), acid);

    PresetData brass = named("ARP 13: Brass Staccato");
    brass.synth.output = false;
    brass.brass.scale8 = true;
    brass.brass.vcfCutoff = 2.5f;
    brass.brass.vcfEgInt = 8.0f;
    brass.brass.egAttack = 0.01f;
    brass.brass.egDecay = 0.35f;
    brass.brass.egSustain = 0.1f;
    brass.brass.volume = 8.9f;
    brass.strings.output = false;
    brass.arp.rateSync = 1; // "1/8"
    brass.arp.mode = 5;
    brass.arp.octave = 1;
    brass.arp.gate = 50.0f;
    brass.arp.routeBrass = true;
    addArpeggioBlanketSteps(brass); // no sub-oscillator: the synthesizer is silent
    expectSameRecord(byName(list, brass.name), brass);

    // No keyword rule takes hold of this name, so the expectation ends with the shared settings;
    // its own strings and flanger values must come through as given.
    PresetData space = named("ARP 18: Celestial Space");
    space.synth.vcfCutoff = 3.2f;
    space.synth.vcfReso = 1.5f;
    space.synth.egAttack = 0.05f;
    space.synth.egDecay = 0.5f;
    space.synth.egSustain = 0.4f;
    space.synth.volume = 9.0f;
    space.brass.output = false;
    space.strings.release = 2.5f;
    space.strings.volume = 8.6f;
    space.flangerIntensity = 6.0f;
    space.flangerRouteStrings = true;
    space.arp.rateSync = 1;
    space.arp.mode = 2;
    space.arp.octave = 2;
    space.arp.gate = 90.0f;
    addArpeggioBlanketSteps(space);
    expectSameRecord(byName(list, space.name), space);
}

TEST(ArpeggioPresets, EveryEntryLeavesTheStepWithTheBlockWideValues)
{
    const auto list = arpeggioBlock();
    ASSERT_EQ(list.size(), 30u);
    for (const auto& p : list)
    {
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_EQ(p.category, "Arp");
        EXPECT_EQ(p.tags, "Vintage");
        EXPECT_TRUE(p.arp.on);
        EXPECT_TRUE(p.arp.sync);
        EXPECT_FLOAT_EQ(p.synth.velToFilter, 5.2f);
        EXPECT_FLOAT_EQ(p.synth.hpfCutoff, 135.0f);
        // The value is 1.5 and not 1.4, which the step gives a preset whose drift is 0, so that
        // rule leaves the block's presets alone.
        EXPECT_FLOAT_EQ(p.synth.analogDrift, 1.5f);
        EXPECT_FLOAT_EQ(p.delayMix, 2.8f);
        EXPECT_FLOAT_EQ(p.reverbMix, 2.0f);
        for (int slot = 1; slot < PresetData::numFXSlots; ++slot)
            EXPECT_FALSE(p.fxSlots[slot].on);
        // Slot 0 is the one slot in use, so the rack has to be on exactly when that slot is; a
        // rack switched on around an idle slot would fail here.
        EXPECT_EQ(p.fxRackOn, p.fxSlots[0].on);
    }
}

TEST(ArpeggioPresets, KeywordRulesTakeTheFirstAlternativeAndMatchInsideWords)
{
    struct Case
    {
        const char* name;
        float ratchet;
        int wave;
        int rackType; // -1: rack left off
    };
    // Each row checks three separate choices. "Crystal Acid Pluck" holds several keywords: the
    // wave is 22 from "Crystal" and not the 7 of "Acid Techno", the ratchet is 4.8 from "Acid" and
    // not the 2.2 of "Funky Pluck", and the rack type is 10 and not the 20 of "Acid Techno".
    const Case cases[] = {
        {"ARP 99: Trance Rolling Saw", 9.2f, 6, -1}, // "Roll" comes before "Trance"
        {"ARP 99: Computer Pulse", 4.8f, 0, -1},     // "Computer" comes before "Pulse"
        {"ARP 99: Blade Runner", 4.8f, 0, -1},       // "Run" inside "Runner"
        {"ARP 99: Tribal Marimba", 7.5f, 14, 10},    // "Tri" inside "Tribal"
        {"ARP 99: Funky Pluck", 2.2f, 14, 10},        {"ARP 99: Pulse", 2.2f, 0, -1},
        {"ARP 99: Retro 8-Bit", 9.2f, 17, -1},        {"ARP 99: Acid Techno", 4.8f, 7, 20},
        {"ARP 99: Crystal Acid Pluck", 4.8f, 22, 10}, // crystal wave, ratchet from "Acid"
        {"ARP 99: tribal computer run", 0.0f, 0, -1}, // case-sensitive: no keyword hits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto p = finishedArpeggio(named(c.name));
        EXPECT_FLOAT_EQ(p.arp.ratchet, c.ratchet);
        EXPECT_EQ(p.synth.vco1Wave, c.wave);
        EXPECT_EQ(p.fxRackOn, c.rackType >= 0);
        if (c.rackType >= 0)
        {
            EXPECT_EQ(p.fxSlots[0].type, c.rackType);
            EXPECT_TRUE(p.fxSlots[0].on);
            EXPECT_FALSE(p.fxSlots[0].parallel);
        }
    }
}

TEST(ArpeggioPresets, RackRuleWritesSlotZeroWholeAndLeavesTheOtherSlots)
{
    auto in = named("ARP 99: Crystal Harp");
    // The slot starts switched off, parallel and with its knobs at 0, so type, switch, routing and
    // knobs each have to be written for the checks below to pass.
    in.fxSlots[0] = {3, false, true, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    // Slot 2 is filled in advance because an empty slot could not show whether the rule clears the
    // others.
    in.fxSlots[2] = {7, true, true, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}};
    const auto p = finishedArpeggio(in);
    EXPECT_TRUE(p.fxRackOn);
    EXPECT_EQ(p.fxSlots[0].type, 10);
    EXPECT_TRUE(p.fxSlots[0].on);
    EXPECT_FALSE(p.fxSlots[0].parallel);
    const float knobs[] = {5.2f, 6.8f, 2.2f, 6.2f, 3.4f};
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(p.fxSlots[0].params[k], knobs[k]);
    EXPECT_EQ(p.fxSlots[2].type, 7);
    EXPECT_TRUE(p.fxSlots[2].parallel);
    EXPECT_FLOAT_EQ(p.fxSlots[2].params[4], 5.0f);
}

TEST(ArpeggioPresets, ThresholdsAndTheRecordsOwnValues)
{
    struct Case
    {
        const char* what;
        const char* name;
        std::function<void(PresetData&)> build;
        std::function<void(const PresetData&)> check;
    };
    // The first rows come in pairs around a limit: resonance 2.5 is kept while 2.4 becomes 4.0, a
    // high-pass of 16.0 becomes 135 while 16.5 stays, and a ratchet of 0.001 becomes 9.2 while 3.0
    // stays. The limit itself is on the kept side for resonance, but on the replaced side for the
    // other two.
    const Case cases[] = {
        {"notch keeps a resonance of exactly 2.5", "ARP 99: Jet", [](PresetData& p) { p.synth.vcfReso = 2.5f; },
         [](const PresetData& p)
         {
             EXPECT_EQ(p.synth.vcfMode, 4);
             EXPECT_FLOAT_EQ(p.synth.vcfReso, 2.5f);
         }},
        {"notch raises a lower resonance", "ARP 99: Flanger", [](PresetData& p) { p.synth.vcfReso = 2.4f; },
         [](const PresetData& p) { EXPECT_FLOAT_EQ(p.synth.vcfReso, 4.0f); }},
        {"a high-pass of exactly 16 is raised", "ARP 99: Plain", [](PresetData& p) { p.synth.hpfCutoff = 16.0f; },
         [](const PresetData& p) { EXPECT_FLOAT_EQ(p.synth.hpfCutoff, 135.0f); }},
        {"a higher high-pass stays", "ARP 99: Plain", [](PresetData& p) { p.synth.hpfCutoff = 16.5f; },
         [](const PresetData& p) { EXPECT_FLOAT_EQ(p.synth.hpfCutoff, 16.5f); }},
        {"a ratchet of exactly 0.001 counts as unset", "ARP 99: Roll", [](PresetData& p) { p.arp.ratchet = 0.001f; },
         [](const PresetData& p) { EXPECT_FLOAT_EQ(p.arp.ratchet, 9.2f); }},
        {"a ratchet of its own stays", "ARP 99: Roll", [](PresetData& p) { p.arp.ratchet = 3.0f; },
         [](const PresetData& p) { EXPECT_FLOAT_EQ(p.arp.ratchet, 3.0f); }},
        {"own modulation and drift stay", "ARP 99: Acid Alien",
         [](PresetData& p)
         {
             p.synth.crossMod = 1.0f;
             p.synth.filterFm = 0.5f;
             // Zero counts as unset and becomes 1.4, while the sensitivity of 2.0 stays although
             // it is below the shared 5.2: that value fills a gap and is not a minimum.
             p.synth.analogDrift = 0.0f;
             p.synth.velToFilter = 2.0f;
         },
         [](const PresetData& p)
         {
             EXPECT_FLOAT_EQ(p.synth.crossMod, 1.0f);
             EXPECT_FLOAT_EQ(p.synth.filterFm, 0.5f);
             EXPECT_FLOAT_EQ(p.synth.analogDrift, 1.4f);
             EXPECT_FLOAT_EQ(p.synth.velToFilter, 2.0f);
         }},
        {"crystal leaves a silent second oscillator's wave", "ARP 99: Crystal",
         [](PresetData& p)
         {
             p.synth.vco2On = false;
             // The second oscillator is off, so its wave 3 has to survive while the first
             // oscillator's wave becomes 22.
             p.synth.vco2Wave = 3;
             p.synth.vco1Wavefold = 4.0f;
         },
         [](const PresetData& p)
         {
             EXPECT_EQ(p.synth.vco1Wave, 22);
             EXPECT_EQ(p.synth.vco2Wave, 3);
             EXPECT_EQ(p.synth.warpMode, 1);
             EXPECT_FLOAT_EQ(p.synth.vco1Wavefold, 4.0f);
         }},
        {"berlin leaves a chosen filter mode", "ARP 99: Berlin School", [](PresetData& p) { p.synth.vcfMode = 2; },
         [](const PresetData& p) { EXPECT_EQ(p.synth.vcfMode, 2); }},
        {"unison leaves a chosen mode", "ARP 99: Saw", [](PresetData& p) { p.synth.unisonMode = 3; },
         [](const PresetData& p)
         {
             EXPECT_EQ(p.synth.unisonMode, 3);
             EXPECT_FLOAT_EQ(p.synth.unisonDetune, 2.5f);
         }},
        {"no sub-oscillator for a silent synthesizer", "ARP 99: Plain", [](PresetData& p) { p.synth.output = false; },
         [](const PresetData& p) { EXPECT_FLOAT_EQ(p.synth.subLevel, 0.0f); }},
        {"a sub-oscillator of its own stays", "ARP 99: Plain",
         [](PresetData& p)
         {
             p.synth.subLevel = 2.0f;
             p.synth.subWave = 2;
         },
         [](const PresetData& p)
         {
             EXPECT_FLOAT_EQ(p.synth.subLevel, 2.0f);
             EXPECT_EQ(p.synth.subWave, 2);
         }},
        {"its own delay and reverb stay", "ARP 99: Plain",
         [](PresetData& p)
         {
             p.delayMix = 1.0f;
             p.delayTimeMs = 500.0f;
             // The shared settings turn ping-pong on. With a delay mix of its own the preset must
             // keep it off, so false is not taken as a gap to fill.
             p.delayPingPong = false;
             p.reverbMix = 0.5f;
             p.reverbSize = 2.0f;
         },
         [](const PresetData& p)
         {
             EXPECT_FLOAT_EQ(p.delayTimeMs, 500.0f);
             EXPECT_FALSE(p.delayPingPong);
             EXPECT_FLOAT_EQ(p.reverbSize, 2.0f);
             EXPECT_FLOAT_EQ(p.reverbMix, 0.5f);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto in = named(c.name);
        c.build(in);
        c.check(finishedArpeggio(in));
    }
}

TEST(ArpeggioPresets, ARecordWithNoKeywordGetsOnlyTheBlanketSteps)
{
    auto in = named("ARP 99: Plain");
    // Tags other than the block's "Vintage" show that the step leaves them alone, since expected
    // keeps them too.
    in.tags = "Own;Tags";
    auto expected = in;
    addArpeggioBlanketSteps(expected);
    std::vector<PresetData> list(2);
    VynDSP::finishArpeggioPreset(list, in);
    ASSERT_EQ(list.size(), 3u); // appended once, at the end
    expectSameRecord(list.back(), expected);
}

TEST(ArpeggioPresets, EveryPresetSoundsWithoutClipping)
{
    // Field checks cannot tell whether a combination of values is silent or overloads, so the
    // finished presets are also judged by their sound.
    orvelin::test::expectEachAudibleAndUnclipped(arpeggioBlock());
}
