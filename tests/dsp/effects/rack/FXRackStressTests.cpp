// Walks every module type the registry holds: a module added to the list is covered here with
// no change to this file.

#include "dsp/effects/rack/FXRackEngine.h"

#include "RackHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;
using orvelin::test::ScopedAllocationGuard;

namespace
{
// Base rate and the rate of 8x rack oversampling on top of it.
constexpr double rates[] = {48000.0, 384000.0};

std::vector<std::array<float, 5>> knobSets(unsigned seed)
{
    std::vector<std::array<float, 5>> sets {{0, 0, 0, 0, 10}, {10, 10, 10, 10, 10}, {5, 5, 5, 5, 5}};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> knob(0.0f, 10.0f);
    for (int i = 0; i < 5; ++i)
        sets.push_back({knob(random), knob(random), knob(random), knob(random), knob(random)});
    return sets;
}

struct Render
{
    bool finite = true;
    float peak = 0.0f;
    int64_t allocations = 0;
};

// Full-scale noise, then silence, in blocks the way the block loop runs the rack: the order
// unpacked once per block and the knobs of `sets` changing from block to block. The buffers
// exist before counting starts.
Render render(FXRackEngine& rack, std::vector<float>& l, std::vector<float>& r, int slot,
              const std::vector<std::array<float, 5>>& sets)
{
    Render result;
    constexpr size_t block = 256;
    {
        ScopedAllocationGuard guard;
        for (size_t start = 0, b = 0; start < l.size(); start += block, ++b)
        {
            rack.unpackAudioSlotOrder();
            const auto& knobs = sets[b % sets.size()];
            for (int k = 0; k < 5; ++k)
                rack.slots[slot].params[k] = knobs[static_cast<size_t>(k)];
            for (size_t i = start; i < std::min(l.size(), start + block); ++i)
                rack.process(l[i], r[i]);
        }
        rack.reset(); // the flush at the end of a fade-out
        result.allocations = guard.allocations();
    }
    for (size_t i = 0; i < l.size(); ++i)
    {
        result.finite = result.finite && std::isfinite(l[i]) && std::isfinite(r[i]);
        result.peak = std::max({result.peak, std::abs(l[i]), std::abs(r[i])});
    }
    return result;
}

// A quarter second of each. Under a sanitizer the oversampled rate gets the base rate's number
// of samples: every module, prepared for that rate, still runs, in an eighth of the time.
void noiseThenSilence(std::vector<float>& l, std::vector<float>& r, double rate, unsigned seed)
{
    const auto half = static_cast<size_t>(0.25 * (orvelin::test::sanitizerBuild ? rates[0] : rate));
    l = orvelin::test::whiteNoise(half, seed);
    r = orvelin::test::whiteNoise(half, seed + 1);
    l.resize(2 * half, 0.0f);
    r.resize(2 * half, 0.0f);
}
} // namespace

TEST(FXRackStress, EveryTypeStaysFiniteAndBoundedWithoutAllocating)
{
    for (int type = 0; type < FX_NUM_TYPES; ++type)
    {
        const auto* row = fxModuleInfo(type);
        for (const double rate : rates)
        {
            const auto sets = knobSets(static_cast<unsigned>(type * 7 + static_cast<int>(rate / 1000)));
            std::vector<float> l, r;

            // One slot alone, series and then parallel, output stage out of the way: a module that
            // runs away shows here, not hidden by the soft clip.
            for (const bool parallel : {false, true})
            {
                RackHarness h(rate);
                const int slot = (type + (parallel ? 3 : 0)) % FXRackEngine::numSlots;
                h.setSlot(slot, type, sets[0], parallel);
                noiseThenSilence(l, r, rate, static_cast<unsigned>(type));
                const auto result = render(*h, l, r, slot, sets);
                EXPECT_TRUE(result.finite) << row->typeName << " at " << rate << (parallel ? " parallel" : "");
                EXPECT_LT(result.peak, 64.0f) << row->typeName << " at " << rate;
                EXPECT_EQ(result.allocations, 0) << row->typeName << " at " << rate;
            }

            // All six slots on the type, the rack's soft clip on: every instance runs.
            RackHarness h(rate);
            for (int s = 0; s < FXRackEngine::numSlots; ++s)
                h.setSlot(s, type, sets[static_cast<size_t>(s)], s % 2 == 1);
            h->softClipOn = true;
            h->moveSlot(0, 4);
            noiseThenSilence(l, r, rate, static_cast<unsigned>(type + 100));
            const auto result = render(*h, l, r, 2, sets);
            EXPECT_TRUE(result.finite) << row->typeName << " in six slots at " << rate;
            EXPECT_LE(result.peak, 1.0f) << row->typeName << " in six slots at " << rate;
            EXPECT_EQ(result.allocations, 0) << row->typeName << " in six slots at " << rate;
        }
    }
}

TEST(FXRackStress, UnpreparedSlotsOfEveryTypePassTheSignal)
{
    const auto noise = orvelin::test::whiteNoise(2048, 11, 0.9f);
    for (int type = 0; type < FX_NUM_TYPES; ++type)
        for (const bool parallel : {false, true})
        {
            RackHarness h;
            h.setSlot(1, type, {10, 10, 10, 10, 10}, parallel, false);
            const auto out = h.run(noise);
            EXPECT_EQ(out.left, noise) << fxModuleInfo(type)->typeName << (parallel ? " parallel" : "");
            EXPECT_EQ(out.right, noise) << fxModuleInfo(type)->typeName << (parallel ? " parallel" : "");
        }
}

// A module whose row names a bypass mix leaves the samples alone below it.
TEST(FXRackStress, EveryTypeBypassesBelowTheMixItsRowNames)
{
    const auto noise = orvelin::test::whiteNoise(2048, 12, 0.9f);
    for (int type = 0; type < FX_NUM_TYPES; ++type)
    {
        const auto* row = fxModuleInfo(type);
        if (!row->built || row->bypassBelowMix <= 0.0f)
            continue;
        RackHarness h;
        h.setSlot(0, type, {7, 7, 7, 7, 5.0f * row->bypassBelowMix});
        h.run(orvelin::test::whiteNoise(256, 13)); // state from earlier audio must not leak out
        const auto out = h.run(noise);
        EXPECT_EQ(out.left, noise) << row->typeName;
        EXPECT_EQ(out.right, noise) << row->typeName;
    }
}
