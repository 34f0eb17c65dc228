#include "dsp/effects/rack/FXRackEngine.h"

#include "ProcessorProbe.h"
#include "RackHarness.h"
#include "TestSupport.h"
#include "dsp/core/DspMath.h"
#include "processor/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace VynDSP;
using orvelin::test::constant;
using orvelin::test::RackHarness;
using orvelin::test::StereoBuffer;

namespace
{
constexpr float clipKnee = 1.0f - 0.95f;

std::vector<int> order(const FXRackEngine& rack)
{
    return {std::begin(rack.slotOrder), std::end(rack.slotOrder)};
}

void setPlain(VynAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.getValueTreeState().getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}
} // namespace

TEST(FXRackEngine, StartsOffEmptyUnityAndInSlotOrder)
{
    RackHarness h;
    FXRackEngine fresh;
    EXPECT_FALSE(fresh.rackOn);
    EXPECT_TRUE(fresh.softClipOn);
    EXPECT_EQ(fresh.outputGain, 1.0f);
    EXPECT_EQ(fresh.packedSlotOrder.load(), 0x543210u);
    EXPECT_EQ(order(fresh), (std::vector<int> {0, 1, 2, 3, 4, 5}));
    for (int s = 0; s < FXRackEngine::numSlots; ++s)
    {
        EXPECT_EQ(fresh.preparedType[s], -1);
        EXPECT_EQ(fresh.slots[s].type, FX_EMPTY);
        EXPECT_FALSE(fresh.slots[s].enabled);
        EXPECT_FALSE(fresh.slotRuns(s));
    }

    // Rack off: samples and the clip meter stay as they are.
    fresh.clipLevel = 0.25f;
    float l = 3.0f, r = -3.0f;
    fresh.process(l, r);
    EXPECT_EQ(l, 3.0f);
    EXPECT_EQ(r, -3.0f);
    EXPECT_EQ(fresh.clipLevel, 0.25f);
}

TEST(FXRackEngine, MoveSlotReordersAndPublishesThePackedWord)
{
    struct Case
    {
        int from, to;
        std::vector<int> expected;
        uint64_t packed;
    };
    const Case cases[] = {
        {0, 5, {1, 2, 3, 4, 5, 0}, 0x054321},  {5, 0, {5, 0, 1, 2, 3, 4}, 0x432105},
        {1, 3, {0, 2, 3, 1, 4, 5}, 0x541320},  {4, 2, {0, 1, 4, 2, 3, 5}, 0x532410},
        {2, 2, {0, 1, 2, 3, 4, 5}, 0x543210},  // same position
        {-1, 3, {0, 1, 2, 3, 4, 5}, 0x543210}, // outside 0..5
        {0, 6, {0, 1, 2, 3, 4, 5}, 0x543210},  {6, 0, {0, 1, 2, 3, 4, 5}, 0x543210},
    };
    for (const auto& c : cases)
    {
        FXRackEngine rack;
        rack.moveSlot(c.from, c.to);
        EXPECT_EQ(order(rack), c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(rack.packedSlotOrder.load(), c.packed) << c.from << " -> " << c.to;
        rack.unpackAudioSlotOrder();
        EXPECT_EQ(std::vector<int>(std::begin(rack.audioSlotOrder), std::end(rack.audioSlotOrder)), c.expected);
    }

    // Moves compose from the current order, and an order that is not a permutation is never published.
    FXRackEngine rack;
    rack.moveSlot(0, 5);
    rack.moveSlot(0, 5);
    EXPECT_EQ(order(rack), (std::vector<int> {2, 3, 4, 5, 0, 1}));
    EXPECT_EQ(rack.packedSlotOrder.load(), 0x105432u);
    rack.slotOrder[1] = 2; // corrupted from outside: 2 twice
    const uint64_t before = rack.packedSlotOrder.load();
    rack.moveSlot(3, 4);
    EXPECT_EQ(rack.packedSlotOrder.load(), before);
    EXPECT_EQ(order(rack), (std::vector<int> {2, 2, 4, 5, 0, 1}));
}

// DC 0.5 through a series compressor (-16 dB threshold, 10:1, no make-up, fully wet) beside a
// parallel 16-bit decimator (fully wet, no hold or jitter). The compressor settles at
// 20 log10(0.5) + 16 dB scaled by 1/10 above the threshold, a gain of -8.98 dB; the decimator
// hears the rack input, so it adds 0.5 wherever it stands in the order. Fed from the chain it
// would add the compressed level instead.
TEST(FXRackEngine, ParallelSlotHearsTheRackInputAndJoinsAfterTheSeriesChain)
{
    const float levelDb = 20.0f * std::log10(0.5f);
    const float gainDb = (levelDb + 16.0f) / 10.0f - 16.0f - levelDb;
    const float compressed = 0.5f * std::pow(10.0f, gainDb / 20.0f);
    ASSERT_NEAR(compressed, 0.1778f, 1e-4f);

    for (const bool parallelFirst : {true, false})
    {
        RackHarness h;
        h.setSlot(0, FX_DECIMATOR, {0, 0, 0, 10, 10}, true);
        h.setSlot(1, FX_COMP, {5, 10, 0, 0, 10}, false);
        if (!parallelFirst)
            h->moveSlot(0, 1);
        const auto out = h.run(constant(48000, 0.5f));
        EXPECT_NEAR(out.left.back(), compressed + 0.5f, 2e-4f) << parallelFirst;
        EXPECT_NEAR(out.right.back(), compressed + 0.5f, 2e-4f) << parallelFirst;
    }

    // The same two slots both in series: the decimator passes what the compressor left.
    RackHarness h;
    h.setSlot(0, FX_DECIMATOR, {0, 0, 0, 10, 10}, false);
    h.setSlot(1, FX_COMP, {5, 10, 0, 0, 10}, false);
    EXPECT_NEAR(h.run(constant(48000, 0.5f)).left.back(), compressed, 2e-4f);
}

TEST(FXRackEngine, SoftClipBendsAboveTheThresholdAndMetersItsActivity)
{
    struct Case
    {
        float in, out, activity;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f},
        {0.95f, 0.95f, 0.0f},
        {-0.95f, -0.95f, 0.0f},
        {1.0f, 0.95f + clipKnee * fastTanh(0.075f), 0.05f / clipKnee},
        {-1.0f, -(0.95f + clipKnee * fastTanh(0.075f)), 0.05f / clipKnee},
        {-4.0f, -(0.95f + clipKnee), 1.5f}, // 1.5 x 3.05 is past fastTanh's limit
        {1000.0f, 0.95f + clipKnee, 1.5f},
    };
    for (const auto& c : cases)
    {
        FXRackEngine rack;
        rack.rackOn = true;
        float l = c.in, r = 0.0f;
        rack.process(l, r);
        EXPECT_NEAR(l, c.out, 1e-6f) << c.in;
        EXPECT_EQ(r, 0.0f);
        EXPECT_NEAR(rack.clipLevel, 0.2f * c.activity, 1e-5f) << c.in;
        EXPECT_EQ(rack.clipLevelDisplay.load(), rack.clipLevel);
        EXPECT_LE(std::abs(l), 0.95f + clipKnee);
    }

    // Output gain comes before the clip; with the clip off loud samples pass and the meter decays.
    FXRackEngine rack;
    rack.rackOn = true;
    rack.outputGain = 2.0f;
    rack.clipLevel = 1.0f;
    rack.softClipOn = false;
    float l = 0.75f, r = -3.0f;
    rack.process(l, r);
    EXPECT_EQ(l, 1.5f);
    EXPECT_EQ(r, -6.0f);
    EXPECT_FLOAT_EQ(rack.clipLevel, 0.85f);
    rack.process(l, r);
    EXPECT_FLOAT_EQ(rack.clipLevelDisplay.load(), 0.85f * 0.85f);
}

// The clip meter's glide over a run is the same as sample by sample: rising through a clipping
// burst, then falling over quiet samples until it comes to rest, and resting there.
TEST(FXRackEngine, SoftClipMeterGlidesAlikeInRunsAndSampleBySample)
{
    FXRackEngine byRun, bySample;
    for (auto* rack : {&byRun, &bySample})
        rack->rackOn = true;
    std::vector<float> left(2048), right(2048);
    for (size_t n = 0; n < left.size(); ++n)
    {
        left[n] = n >= 100 && n < 140 ? 1.2f : 0.3f;
        right[n] = -0.2f;
    }
    for (size_t start = 0; start < left.size(); start += 256)
    {
        for (size_t n = start; n < start + 256; ++n)
        {
            float l = left[n], r = right[n];
            bySample.process(l, r);
        }
        byRun.processRun(left.data() + start, right.data() + start, 256);
        ASSERT_EQ(byRun.clipLevel, bySample.clipLevel) << start;
    }
    EXPECT_GT(byRun.clipLevel, 0.0f) << "the glide was meant to reach its rest above 0";
}

// A slot runs only when enabled, not empty, built and prepared for the type it requests; every
// other slot lets the series signal through and adds nothing on the parallel bus.
TEST(FXRackEngine, OnlyAnEnabledSlotPreparedForItsTypeRuns)
{
    const auto input = orvelin::test::sineWave(4096, 441.0, 48000.0, 0.6f);
    // 4 bits, long hold: the decimator changes this sine beyond doubt.
    const std::array<float, 5> crush {10, 10, 0, 10, 10};

    struct Case
    {
        const char* what;
        int requested;
        int prepared; // -1: unprepared
        bool enabled;
        bool parallel;
        bool runs;
    };
    const Case cases[] = {
        {"prepared decimator", FX_DECIMATOR, FX_DECIMATOR, true, false, true},
        {"prepared decimator, parallel", FX_DECIMATOR, FX_DECIMATOR, true, true, true},
        {"unprepared slot", FX_DECIMATOR, -1, true, false, false},
        {"unprepared slot, parallel", FX_DECIMATOR, -1, true, true, false},
        {"prepared for another type", FX_DECIMATOR, FX_COMP, true, false, false},
        {"disabled", FX_DECIMATOR, FX_DECIMATOR, false, false, false},
        {"enabled empty slot", FX_EMPTY, FX_EMPTY, true, false, false},
        {"enabled empty slot, parallel", FX_EMPTY, FX_EMPTY, true, true, false},
    };
    for (const auto& c : cases)
    {
        RackHarness h;
        h.setSlot(2, c.prepared >= 0 ? c.prepared : c.requested, crush, c.parallel, c.prepared >= 0);
        h->slots[2].type = c.requested;
        h->slots[2].enabled = c.enabled;
        EXPECT_EQ(h->slotRuns(2), c.runs) << c.what;

        const auto out = h.run(input);
        double difference = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
            difference = std::max(difference, static_cast<double>(std::abs(out.left[i] - input[i])));
        if (c.runs)
            EXPECT_GT(difference, 0.01) << c.what;
        else
            EXPECT_EQ(difference, 0.0) << c.what;
    }
}

TEST(FXRackEngine, ASlotSwitchedBackToAnEarlierTypeStartsCleared)
{
    RackHarness h;
    h.setSlot(0, FX_COMP, {0, 10, 5, 0, 10});
    h.run(constant(4800, 0.8f));
    ASSERT_GT(h->getGainReductionDbForSlot(0), 10.0f);

    // Requested but not yet prepared: bypassed, the compressor's state stays as it was.
    h->slots[0].type = FX_DECIMATOR;
    EXPECT_EQ(h.run(constant(16, 0.8f)).left.back(), 0.8f);
    EXPECT_GT(h.rack->modules.instance<FX_COMP>(0).envelope, 0.7f);

    h.setSlot(0, FX_COMP, {0, 10, 5, 0, 10});
    EXPECT_EQ(h.rack->modules.instance<FX_COMP>(0).envelope, 0.0f);
    EXPECT_EQ(h->getGainReductionDbForSlot(0), 0.0f);
}

// The compressor readout follows slot numbers, not the order the slots run in.
TEST(FXRackEngine, CompressorReadoutReportsTheLowestEnabledCompressorSlot)
{
    RackHarness h;
    h.setSlot(1, FX_COMP, {0, 10, 0, 0, 10}); // -32 dB threshold
    h.setSlot(3, FX_COMP, {8, 10, 0, 0, 10}); // -6.4 dB threshold
    h.setSlot(0, FX_DECIMATOR, {0, 0, 0, 10, 10});
    h.setSlot(4, FX_CHOW, {8, 0, 5, 0, 10});
    h->moveSlot(3, 0); // slot 3 runs first
    h.run(constant(9600, 0.9f));

    const float slot1 = h->getGainReductionDbForSlot(1);
    const float slot3 = h->getGainReductionDbForSlot(3);
    EXPECT_GT(slot1, 1.0f);
    EXPECT_GT(slot3, 1.0f);
    EXPECT_GT(std::abs(slot1 - slot3), 1.0f);
    EXPECT_EQ(h->getCompressorGR(), slot1);
    EXPECT_EQ(h->getGainReductionDbForSlot(0), 0.0f); // a decimator has no such meter
    EXPECT_EQ(h->getGainReductionDbForSlot(-1), 0.0f);
    EXPECT_EQ(h->getGainReductionDbForSlot(6), 0.0f);
    EXPECT_GT(h->getDriveLevel(), 0.1f);
    EXPECT_EQ(h->getDriveLevel(), h.rack->modules.instance<FX_CHOW>(4).driveLevelDisplay.load());

    h->slots[1].enabled = false;
    EXPECT_EQ(h->getGainReductionDbForSlot(1), 0.0f);
    EXPECT_EQ(h->getCompressorGR(), slot3);
    h->slots[3].enabled = false;
    h->slots[4].enabled = false;
    EXPECT_EQ(h->getCompressorGR(), 0.0f);
    EXPECT_EQ(h->getDriveLevel(), 0.0f);
}

// The slot type parameters the host sees offer exactly the registry's modules, named as their rows
// name them, in type order; only the empty slot stays out of the menus.
TEST(FXRackEngine, RegistryRowsMatchTheSlotTypeChoiceList)
{
    VynAudioProcessor processor;
    for (int n = 0; n < fxRackNumSlots; ++n)
    {
        const auto id = juce::String("FX_SLOT_") + juce::String(n) + "_TYPE";
        const auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processor.getValueTreeState().getParameter(id));
        ASSERT_NE(choice, nullptr) << id;
        ASSERT_EQ(choice->choices.size(), FX_NUM_TYPES) << id;
        for (int t = 0; t < FX_NUM_TYPES; ++t)
            EXPECT_EQ(choice->choices[t], juce::String(FXModules::rows[static_cast<size_t>(t)].typeName)) << id;
    }
    for (int t = 0; t < FX_NUM_TYPES; ++t)
        EXPECT_EQ(FXModules::rows[static_cast<size_t>(t)].editor.family == FXFamily::None, t == FX_EMPTY) << t;
}

// Every type of the slot choice list but the empty slot is a working module: its row is marked
// built, and a slot of that type at full mix changes the noise it is fed. A module switched off
// (left a placeholder) fails here.
TEST(FXRackEngine, EveryRegisteredTypeRunsInASlot)
{
    const auto& list = ParameterCatalogue::fxTypeNames;
    ASSERT_EQ(list.size, FX_NUM_TYPES);
    const auto noise = orvelin::test::whiteNoise(4096, 11u, 0.5f);
    for (int t = 0; t < FX_NUM_TYPES; ++t)
    {
        const auto* row = fxModuleInfo(t);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, t);
        EXPECT_EQ(std::string(row->typeName), list.text(t)) << t;
        EXPECT_STREQ(row->knobLabels[4], t == FX_EMPTY ? "" : "MIX") << t;
        EXPECT_EQ(row->built, t != FX_EMPTY) << row->typeName;

        // Knobs off centre: at 5 some modules (the equalizer's flat bands) pass the input as it is.
        RackHarness h;
        h.setSlot(0, t, {2, 8, 3, 7, 10});
        EXPECT_EQ(h->slotRuns(0), t != FX_EMPTY) << row->typeName;
        const auto out = h.run(noise);
        size_t changed = 0;
        for (size_t i = 0; i < noise.size(); ++i)
            changed += out.left[i] != noise[i] || out.right[i] != noise[i] ? 1u : 0u;
        if (t == FX_EMPTY)
            EXPECT_EQ(changed, 0u);
        else
            EXPECT_GT(changed, noise.size() / 2) << row->typeName;
    }
    EXPECT_EQ(fxModuleInfo(-1), nullptr);
    EXPECT_EQ(fxModuleInfo(FX_NUM_TYPES), nullptr);
}

// Rack oversampling multiplies the rate every non-empty slot's module is prepared for.
TEST(FXRackEngine, FourTimesOversamplingAt48kPreparesTheModulesFor192k)
{
    auto p = orvelin::test::createPreparedProcessor(48000.0, 512);
    setPlain(*p, "FX_SLOT_0_TYPE", FX_CHOW);
    setPlain(*p, "FX_SLOT_2_TYPE", FX_COMP);
    setPlain(*p, "FX_SLOT_5_TYPE", FX_DECIMATOR);
    p->syncFXRackPreparation();
    auto& modules = ProcessorProbe::fxRackEngine(*p).modules;
    EXPECT_EQ(modules.instance<FX_CHOW>(0).sampleRate, 48000.0);

    setPlain(*p, "OVERSAMPLING", 2.0f);
    p->syncFXRackPreparation();
    EXPECT_EQ(modules.instance<FX_CHOW>(0).sampleRate, 192000.0);
    EXPECT_EQ(modules.instance<FX_COMP>(2).sampleRate, 192000.0);
    EXPECT_EQ(modules.instance<FX_DECIMATOR>(5).sampleRate, 192000.0);
    EXPECT_EQ(ProcessorProbe::fxRackEngine(*p).preparedType[1], FX_EMPTY);
    // Only the requested type of a slot is prepared.
    EXPECT_EQ(modules.instance<FX_COMP>(0).sampleRate, 44100.0);

    setPlain(*p, "OVERSAMPLING", 0.0f);
    p->syncFXRackPreparation();
    EXPECT_EQ(modules.instance<FX_COMP>(2).sampleRate, 48000.0);
}

// From the slot parameters through the per-block snapshot and the block loop to the module: a
// compressor with a low threshold in slot 4 shows gain reduction while a chord plays.
TEST(FXRackEngine, ProcessorRunsTheSlotsItsParametersChoose)
{
    auto p = orvelin::test::createPreparedProcessor(48000.0, 512);
    setPlain(*p, "FX_RACK_ON", 1.0f);
    setPlain(*p, "FX_SLOT_4_ON", 1.0f);
    setPlain(*p, "FX_SLOT_4_TYPE", FX_COMP);
    setPlain(*p, "FX_SLOT_4_P1", 0.0f);
    setPlain(*p, "FX_SLOT_4_P5", 10.0f);
    p->syncFXRackPreparation();

    juce::MidiBuffer chord;
    for (int key : {48, 55, 60, 64})
        chord.addEvent(juce::MidiMessage::noteOn(1, key, 0.9f), 0);
    orvelin::test::renderBlocks(*p, 40, 512, chord);
    EXPECT_GT(p->getEditorLink().rackCompressorReductionDb(), 3.0f);
    EXPECT_EQ(p->getEditorLink().rackCompressorReductionDb(), p->getEditorLink().rackGainReductionDbForSlot(4));

    setPlain(*p, "FX_SLOT_4_ON", 0.0f);
    orvelin::test::renderBlocks(*p, 1, 512);
    EXPECT_EQ(p->getEditorLink().rackCompressorReductionDb(), 0.0f);
}

// Runs of any length through series and parallel slots (the mid/side matrix among them, the
// soft clip on) give bit for bit what the samples one at a time give, stereo and mono.
TEST(FXRackEngine, RunsGiveWhatSamplesOneByOneGive)
{
    const auto build = []
    {
        RackHarness h;
        h->softClipOn = true;
        h->outputGain = 1.3f;
        h.setSlot(0, FX_COMP, {3, 8, 1, 2, 9}, false);
        h.setSlot(1, FX_MSMATRIX, {7, 6, 4, 8, 7}, true);
        h.setSlot(2, FX_DECIMATOR, {2, 3, 4, 6, 8}, true);
        h.setSlot(3, FX_CHOW, {6, 5, 5, 5, 10}, false);
        h->unpackAudioSlotOrder();
        return h;
    };
    const auto left = orvelin::test::whiteNoise(3000, 11, 1.6f);
    const auto right = orvelin::test::whiteNoise(3000, 12, 1.6f);
    for (const bool stereo : {true, false})
    {
        auto bySample = build();
        auto byRun = build();
        auto expectedL = left, expectedR = right, gotL = left, gotR = right;
        for (size_t i = 0; i < left.size(); ++i)
            bySample->processRun(&expectedL[i], stereo ? &expectedR[i] : nullptr, 1);
        std::mt19937 random(5);
        for (size_t i = 0; i < left.size();)
        {
            const size_t n = std::min(left.size() - i, std::uniform_int_distribution<size_t>(1, 200)(random));
            byRun->processRun(&gotL[i], stereo ? &gotR[i] : nullptr, n);
            i += n;
        }
        EXPECT_EQ(gotL, expectedL) << stereo;
        EXPECT_EQ(gotR, expectedR) << stereo;
        EXPECT_EQ(byRun->clipLevel, bySample->clipLevel) << stereo;
    }
}
