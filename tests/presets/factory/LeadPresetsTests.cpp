/*
 * Checks the lead block after its finishing step, and the step itself on small hand-built records.
 * finishLeadPreset appends its result to a list, so finishedLead wraps a shared helper that hands
 * the finished record back. Full expected records are put together in a fixed order: the preset's
 * own values, then addLeadBlanketSteps, then the values laid over them, because the helper looks
 * at the delay and reverb already present. The other tests cover the keyword chains, the
 * thresholds, appending and the sound of the block.
 */
#include "presets/PresetManager.h"
#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/LeadPresets.h"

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
std::vector<PresetData> leadBlock()
{
    return orvelin::test::presetBlock(VynDSP::appendLeadPresets);
}

PresetData finishedLead(PresetData preset)
{
    // The preset is taken by value, so moving it on leaves the caller's record unchanged.
    return orvelin::test::finishedBy(VynDSP::finishLeadPreset, std::move(preset));
}

// What every finished lead preset of the block gains whatever its name, on top of `p` (a
// sounding synthesizer with both oscillators, no LFO of its own, no delay or reverb).
void addLeadBlanketSteps(PresetData& p)
{
    // High-pass, velocity amount and LFOs are written here without a check, although the real step
    // respects values a record brings. The helper therefore fits only records that leave these
    // unset. It does not touch analogDrift either, which the step changes only when it is 0.001 or
    // less.
    auto& s = p.synth;
    p.category = "Lead";
    p.tags = "Lead, Solo, Expressive";
    s.velToFilter = 4.2f;
    // The mix alone decides whether the record has a delay, so a preset's own delay must be set
    // before this call. The same goes for the reverb below.
    if (p.delayMix <= 0.001f)
    {
        p.delayTimeMs = 360.0f;
        p.delayFeedback = 3.5f;
        p.delayMix = 2.0f;
    }
    if (p.reverbMix <= 0.001f)
    {
        p.reverbSize = 6.0f;
        p.reverbMix = 1.5f;
    }
    s.legato = true;
    s.hpfCutoff = 115.0f;
    s.lfo1.on = true;
    s.lfo1.wave = 0;
    s.lfo1.target = 0;
    s.lfo1.speed = 5.2f;
    s.lfo1.depth = 1.4f;
    s.lfo1.delay = 0.35f;
    s.lfo1.fadeTime = 0.3f;
    s.vco1LfoRoute = 1;
    // Unlike the first LFO, the second gets no delay or fade time; the step leaves those two as
    // the record has them.
    s.lfo2.on = true;
    s.lfo2.wave = 1;
    s.lfo2.target = 1;
    s.lfo2.speed = 0.85f;
    s.lfo2.depth = 1.6f;
    s.vco2LfoRoute = 2;
}

// The list must not hold more values than the slot has params, as the loop does not check. With a
// shorter list the remaining knobs keep their values.
void setRackSlotZero(PresetData& p, int32_t type, std::initializer_list<float> knobs)
{
    p.fxRackOn = true;
    p.fxSlots[0].type = type;
    p.fxSlots[0].on = true;
    p.fxSlots[0].parallel = false;
    int k = 0;
    for (float v : knobs)
        p.fxSlots[0].params[k++] = v;
}
} // namespace

TEST(LeadPresets, FullyGivenPresetsComeOutFieldByField)
{
    const auto list = leadBlock();

    // Brass and strings are switched off by hand in these expected records because
    // addLeadBlanketSteps does not do it.
    PresetData laser = named("LED 04: Sync Laser Lead");
    {
        auto& s = laser.synth;
        s.vco1Scale = 0;
        s.vco2Scale = 2;
        s.vco2Detune = 0.45f;
        s.hardSync = true;
        s.vcfReso = 4.5f;
        s.vcfEgInt = 4.2f;
        s.egAttack = 0.001f;
        s.egDecay = 0.35f;
        s.egSustain = 0.3f;
        s.egRelease = 0.2f;
        s.volume = 9.2f;
        laser.brass.output = false;
        laser.strings.output = false;
        laser.flangerSpeed = 0.8f;
        laser.flangerIntensity = 4.5f;
        laser.flangerFeedback = 3.0f;
        laser.flangerRouteSynth = true;
        addLeadBlanketSteps(laser);
        s.vco1Wave = 10;
        s.crossMod = 2.6f;
        setRackSlotZero(laser, 20, {5.8f, 6.5f, 7.0f, 5.0f, 5.2f});
    }
    expectSameRecord(byName(list, laser.name), laser);

    PresetData talk = named("LED 10: Funky Talkbox Lead");
    {
        auto& s = talk.synth;
        s.vco2Scale = 2;
        // This wave does not last: the name contains "Talk", so 36 replaces it further down.
        s.vco2Wave = 1;
        s.vco2Detune = 0.08f;
        s.vcfCutoff = 3.8f;
        s.vcfReso = 6.2f;
        s.vcfMode = 2;
        s.vcfEgInt = 3.8f;
        s.egAttack = 0.015f;
        s.egDecay = 0.35f;
        s.egSustain = 0.4f;
        s.egRelease = 0.18f;
        s.volume = 9.2f;
        talk.brass.output = false;
        talk.strings.output = false;
        talk.reverbSize = 4.0f;
        talk.reverbMix = 1.2f;
        // The reverb mix of 1.2 keeps size 4.0, while the delay, which is not set, is filled in
        // with 360, 3.5 and 2.0.
        addLeadBlanketSteps(talk); // its own reverb stays
        s.vco1Wave = 41;
        s.vco2Wave = 36;
        s.filterFm = 2.1f;
        setRackSlotZero(talk, 0, {3.2f, 1.8f, 5.8f, 2.0f, 4.0f});
    }
    expectSameRecord(byName(list, talk.name), talk);

    PresetData anthem = named("LED 28: Finale Anthem Lead");
    {
        auto& s = anthem.synth;
        s.vco2Scale = 2;
        s.vco2Detune = 0.16f;
        s.subLevel = 4.0f;
        s.unisonMode = 4;
        s.unisonDetune = 4.2f;
        s.unisonSpread = 9.5f;
        s.vcfCutoff = 4.8f;
        s.vcfReso = 2.8f;
        s.vcfEgInt = 3.5f;
        s.egAttack = 0.003f;
        s.egDecay = 0.6f;
        s.egRelease = 0.35f;
        s.portaTime = 0.06f;
        s.volume = 9.2f;
        anthem.brass.output = false;
        anthem.strings.output = false;
        anthem.delayTimeMs = 420.0f;
        anthem.delayFeedback = 4.2f;
        anthem.delayMix = 2.8f;
        anthem.reverbSize = 8.5f;
        anthem.reverbMix = 3.4f;
        addLeadBlanketSteps(anthem); // its own delay and reverb stay
        s.vco1Wave = 6;
        s.vco2Wave = 6;
        // The third oscillator comes with LFO route 2, whereas a record that has it off stays at
        // route 1.
        s.vco3On = true;
        s.vco3Scale = 1;
        s.vco3Wave = 35;
        s.vco3Detune = -0.06f;
        s.vco3LfoRoute = 2;
        setRackSlotZero(anthem, 5, {2.0f, 3.8f, 6.0f, 8.5f, 4.8f});
    }
    expectSameRecord(byName(list, anthem.name), anthem);
}

TEST(LeadPresets, EveryEntryLeavesTheStepWithTheBlockWideValues)
{
    const auto list = leadBlock();
    ASSERT_EQ(list.size(), 28u);
    for (const auto& p : list)
    {
        SCOPED_TRACE(p.name.toStdString());
        const auto& s = p.synth;
        EXPECT_EQ(p.category, "Lead");
        EXPECT_EQ(p.tags, "Lead, Solo, Expressive");
        EXPECT_TRUE(s.legato);
        EXPECT_FLOAT_EQ(s.velToFilter, 4.2f);
        // Holds for the whole block only because no lead preset brings a high-pass above 16; a new
        // one that does would keep its value and fail here.
        EXPECT_FLOAT_EQ(s.hpfCutoff, 115.0f);
        EXPECT_FALSE(p.arp.on);
        EXPECT_GE(s.analogDrift, 1.5f);
        EXPECT_GT(p.delayMix, 0.001f);
        EXPECT_GT(p.reverbMix, 0.001f);
        EXPECT_TRUE(s.lfo1.on);
        EXPECT_TRUE(s.lfo2.on);
        EXPECT_EQ(s.lfo1.target, 0); // pitch
        EXPECT_EQ(s.lfo2.target, 1); // filter
        EXPECT_GE(s.vco1LfoRoute, 1);
        EXPECT_GE(s.vco2LfoRoute, 1);
        EXPECT_EQ(s.vco3LfoRoute, s.vco3On ? 2 : 1);
        // The finishing step fills slot 0 only, so the rack switch must agree with that slot.
        for (int slot = 1; slot < PresetData::numFXSlots; ++slot)
            EXPECT_FALSE(p.fxSlots[slot].on);
        EXPECT_EQ(p.fxRackOn, p.fxSlots[0].on);
    }
    // LED 01 brings its own, slower second LFO; no step touches it.
    const auto& first = byName(list, "LED 01: Blade Runner Lead");
    // These values differ from the blanket depth of 1.4, fade of 0.3 and speed of 0.85, so a step
    // that overwrote existing LFOs would show up here.
    EXPECT_FLOAT_EQ(first.synth.lfo1.depth, 1.8f);
    EXPECT_FLOAT_EQ(first.synth.lfo1.fadeTime, 0.2f);
    EXPECT_FLOAT_EQ(first.synth.lfo2.speed, 0.42f);
}

// Waves, filter mode, warp and rack effect are chosen separately, so one name can hit different
// keywords for each. "Sync FM Metal" takes wave 10 from "Sync" but warp 1 from "FM". Within one
// choice the first match wins: "Talk Anthem" gets waves 41 and 36 and rack type 0, not the 6, 6
// and 5 of an anthem.
TEST(LeadPresets, KeywordRulesTakeTheFirstAlternativeAndMatchInsideWords)
{
    struct Case
    {
        const char* name;
        int wave1;
        int wave2;
        bool vco3;
        int filterMode;
        int warp;
        int rackType; // -1: rack left off
    };
    const Case cases[] = {
        {"LED 99: Talk Anthem", 41, 36, false, 2, 0, 0},       // "Talk" wins both chains
        {"LED 99: Synthwave Shredder", 0, 0, false, 0, 2, 20}, // no "Sync" in "Synthwave"
        {"LED 99: Cyberpunk", 0, 0, false, 0, 1, -1},          // "Cyber" inside a word
        {"LED 99: Sync FM Metal", 10, 0, false, 0, 1, 20},     // sync wave, yet FM warp
        {"LED 99: Acid E-Bow", 0, 0, false, 5, 0, -1},         // "Acid" before "E-Bow"
        {"LED 99: Whistle", 0, 0, false, 2, 0, 0},             // band-pass with the tape
        {"LED 99: Finale Anthem", 6, 6, true, 0, 0, 5},
        {"LED 99: sync talk anthem fm", 0, 0, false, 0, 0, -1}, // case-sensitive: no hit
        {"LED 15: Cosmic Solo Lead", 0, 0, false, 0, 0, -1},    // only LED 14 itself
        {"LED 14: Cosmic Solo Lead", 0, 0, false, 4, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto p = finishedLead(named(c.name));
        EXPECT_EQ(p.synth.vco1Wave, c.wave1);
        EXPECT_EQ(p.synth.vco2Wave, c.wave2);
        EXPECT_EQ(p.synth.vco3On, c.vco3);
        EXPECT_EQ(p.synth.vcfMode, c.filterMode);
        EXPECT_EQ(p.synth.warpMode, c.warp);
        EXPECT_EQ(p.fxRackOn, c.rackType >= 0);
        // With the rack off, -1 is only a marker and must not be compared with the slot's type.
        if (c.rackType >= 0)
        {
            EXPECT_EQ(p.fxSlots[0].type, c.rackType);
        }
    }
}

// Each case prepares a record with build, runs it through the step and inspects the result with
// check.
TEST(LeadPresets, ThresholdsModulationAndTheRecordsOwnValues)
{
    struct Case
    {
        const char* what;
        const char* name;
        std::function<void(PresetData&)> build;
        std::function<void(const PresetData&)> check;
    };
    // The notch floor is strict: 2.5 stays, while 2.0 becomes 3.6. The thresholds in the third
    // case are inclusive instead, so 16 and 0.001 are themselves replaced.
    const Case cases[] = {
        {"notch keeps a resonance of exactly 2.5", "LED 99: E-Bow", [](PresetData& p) { p.synth.vcfReso = 2.5f; },
         [](const PresetData& p)
         {
             EXPECT_EQ(p.synth.vcfMode, 4);
             EXPECT_FLOAT_EQ(p.synth.vcfReso, 2.5f);
         }},
        {"notch raises a lower resonance", "LED 99: E-Bow", [](PresetData& p) { p.synth.vcfReso = 2.0f; },
         [](const PresetData& p) { EXPECT_FLOAT_EQ(p.synth.vcfReso, 3.6f); }},
        {"a high-pass of exactly 16 is raised, values of exactly 0.001 count as unset", "LED 99: Plain",
         [](PresetData& p)
         {
             p.synth.hpfCutoff = 16.0f;
             p.synth.analogDrift = 0.001f;
             p.synth.velToFilter = 0.001f;
         },
         [](const PresetData& p)
         {
             EXPECT_FLOAT_EQ(p.synth.hpfCutoff, 115.0f);
             EXPECT_FLOAT_EQ(p.synth.analogDrift, 1.6f);
             EXPECT_FLOAT_EQ(p.synth.velToFilter, 4.2f);
         }},
        {"the preset's own values stay", "LED 99: Sync Talk Shredder",
         [](PresetData& p)
         {
             // The name carries several keywords to give the name rules a chance to overwrite
             // these values. The full records above show 2.6 for cross modulation on a sync lead
             // and 2.1 for filter FM on a talkbox lead.
             p.synth.hpfCutoff = 60.0f;
             p.synth.crossMod = 1.0f;
             p.synth.filterFm = 0.5f;
             p.synth.vco1Wavefold = 4.0f;
             p.synth.velToFilter = 2.0f;
             p.synth.legato = false;
         },
         [](const PresetData& p)
         {
             EXPECT_FLOAT_EQ(p.synth.hpfCutoff, 60.0f);
             EXPECT_FLOAT_EQ(p.synth.crossMod, 1.0f);
             EXPECT_FLOAT_EQ(p.synth.filterFm, 0.5f);
             EXPECT_FLOAT_EQ(p.synth.vco1Wavefold, 4.0f);
             EXPECT_FLOAT_EQ(p.synth.velToFilter, 2.0f);
             EXPECT_TRUE(p.synth.legato); // legato is forced
         }},
        {"delay and reverb defaults leave damping and ping-pong", "LED 99: Plain",
         [](PresetData& p)
         {
             p.delayDamp = 2.0f;
             p.delayPingPong = false;
             p.reverbDamp = 7.0f;
         },
         [](const PresetData& p)
         {
             EXPECT_FLOAT_EQ(p.delayTimeMs, 360.0f);
             EXPECT_FLOAT_EQ(p.delayMix, 2.0f);
             EXPECT_FLOAT_EQ(p.delayDamp, 2.0f);
             EXPECT_FALSE(p.delayPingPong);
             EXPECT_FLOAT_EQ(p.reverbSize, 6.0f);
             EXPECT_FLOAT_EQ(p.reverbDamp, 7.0f);
         }},
        {"a silent synthesizer gets no LFOs", "LED 99: Plain",
         [](PresetData& p)
         {
             // LFOs depend on the synthesizer's output, but the route minimum does not, so route 0
             // still becomes 1.
             p.synth.output = false;
             p.synth.vco1LfoRoute = 0;
         },
         [](const PresetData& p)
         {
             EXPECT_FALSE(p.synth.lfo1.on);
             EXPECT_FALSE(p.synth.lfo2.on);
             EXPECT_EQ(p.synth.vco1LfoRoute, 1); // the route minimum still applies
         }},
        {"no second LFO without the second oscillator", "LED 99: Plain",
         [](PresetData& p)
         {
             // Here the minimum depends on the oscillator: with the second one off its route stays
             // 0, while the first LFO is added as usual.
             p.synth.vco2On = false;
             p.synth.vco2LfoRoute = 0;
         },
         [](const PresetData& p)
         {
             EXPECT_TRUE(p.synth.lfo1.on);
             EXPECT_FALSE(p.synth.lfo2.on);
             EXPECT_EQ(p.synth.vco2LfoRoute, 0);
         }},
        {"LFOs of its own stay, with their routes raised from off", "LED 99: Plain",
         [](PresetData& p)
         {
             // LFOs that are already on are not refilled, so target 2 and speed 3.0 stay. Their
             // routes are only lifted from 0 to 1, not to the 2 that the second route gets along
             // with a blanket LFO.
             p.synth.lfo1.on = true;
             p.synth.lfo1.target = 2;
             p.synth.lfo2.on = true;
             p.synth.lfo2.speed = 3.0f;
             p.synth.lfo2.delay = 1.0f;
             p.synth.vco1LfoRoute = 0;
             p.synth.vco2LfoRoute = 0;
             p.synth.vco3On = true;
             p.synth.vco3LfoRoute = 0;
         },
         [](const PresetData& p)
         {
             EXPECT_EQ(p.synth.lfo1.target, 2);
             EXPECT_FLOAT_EQ(p.synth.lfo2.speed, 3.0f);
             EXPECT_FLOAT_EQ(p.synth.lfo2.delay, 1.0f);
             EXPECT_EQ(p.synth.vco1LfoRoute, 1);
             EXPECT_EQ(p.synth.vco2LfoRoute, 1);
             EXPECT_EQ(p.synth.vco3LfoRoute, 1);
         }},
        {"the second LFO keeps its delay and fade", "LED 99: Plain",
         [](PresetData& p)
         {
             // Set while the LFO itself is still off, so the step switches it on and must carry
             // these two values over.
             p.synth.lfo2.delay = 0.7f;
             p.synth.lfo2.fadeTime = 0.9f;
         },
         [](const PresetData& p)
         {
             EXPECT_TRUE(p.synth.lfo2.on);
             EXPECT_FLOAT_EQ(p.synth.lfo2.delay, 0.7f);
             EXPECT_FLOAT_EQ(p.synth.lfo2.fadeTime, 0.9f);
         }},
    };
    for (const auto& c : cases)
    {
        // The checks run inside lambdas, so the trace is what ties a failure to its case.
        SCOPED_TRACE(c.what);
        auto in = named(c.name);
        c.build(in);
        c.check(finishedLead(in));
    }
}

TEST(LeadPresets, ARecordWithNoKeywordGetsOnlyTheBlanketStepsAndIsAppendedOnce)
{
    auto in = named("LED 99: Plain");
    // In contrast to the keys step, which keeps a record's own tags, the lead step replaces them,
    // and the expected record gets the lead tags from the helper.
    in.tags = "Vintage;Own";
    auto expected = in;
    addLeadBlanketSteps(expected);
    // Two entries are already in the list, so a size of 3 with the result at the back proves that
    // the step adds exactly one and puts it last.
    std::vector<PresetData> list(2);
    VynDSP::finishLeadPreset(list, in);
    ASSERT_EQ(list.size(), 3u);
    expectSameRecord(list.back(), expected);
}

TEST(LeadPresets, EveryPresetSoundsWithoutClipping)
{
    // Uses the finished block rather than hand-built records, so the effects and LFOs added by the
    // step are part of what is judged.
    orvelin::test::expectEachAudibleAndUnclipped(leadBlock());
}
