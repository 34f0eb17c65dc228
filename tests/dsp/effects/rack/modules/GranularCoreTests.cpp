// Behaviour every granular module shares: the bypass below the smallest mix, the buffer sizes,
// the pass-through before preparation and the grain pattern that repeats after a reset.

#include "dsp/effects/rack/modules/CrystalGrainsDSP.h"
#include "dsp/effects/rack/modules/FormantGrainsDSP.h"
#include "dsp/effects/rack/modules/GranularStutterDSP.h"
#include "dsp/effects/rack/modules/ReverseWarpDSP.h"
#include "dsp/effects/rack/modules/SpectralFreezeDSP.h"
#include "dsp/effects/rack/modules/TapeScrubDSP.h"

#include "../RackHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;
using orvelin::test::StereoBuffer;
using orvelin::test::whiteNoise;

namespace
{
// The tests that go through the rack loop over this list, while the two template tests name the
// classes themselves, so a new module has to be added in all three places.
constexpr int granularTypes[] = {FX_CRYSTAL, FX_REVERSE_WARP, FX_STUTTER, FX_FREEZE, FX_SCRUB, FX_FORMANT};

// Knobs that keep SPECTRAL FREEZE unfrozen, so every module writes and plays its input.
constexpr std::array<float, 5> playing {3.0f, 6.0f, 4.0f, 7.0f, 10.0f};

// The right channel gets its own seed, so swapped or merged channels would show up in the
// comparisons.
StereoBuffer noise(size_t n, unsigned seed)
{
    return StereoBuffer(whiteNoise(n, seed, 0.5f), whiteNoise(n, seed + 7, 0.5f));
}

// Prepares a bare module without a rack. The mask must be the length minus one, which for a power
// of two keeps just the low bits of a position and so wraps it into the ring.
template <class Module> void expectBufferSizes()
{
    struct Case
    {
        double rate;
        size_t length;
    };
    // 131072 samples last 2.73 s at 48 kHz but only 1.37 s at 96 kHz, where the length doubles. A
    // rate of 0 must still give a usable ring, of the same size as at 44.1 kHz.
    const Case cases[] = {{44100.0, 131072}, {48000.0, 131072}, {96000.0, 262144}, {0.0, 131072}};
    for (const auto& c : cases)
    {
        Module m;
        m.prepare(c.rate);
        EXPECT_EQ(m.ring.left.size(), c.length) << Module::info.key << " at " << c.rate;
        EXPECT_EQ(m.ring.right.size(), c.length) << Module::info.key << " at " << c.rate;
        EXPECT_EQ(m.ring.mask, c.length - 1) << Module::info.key << " at " << c.rate;
    }
}

// The mix is 10, so the low-mix bypass cannot be what lets the signal through. l and r are not
// reloaded between calls: each output is the next input, and a change made by one call carries
// into the following ones.
template <class Module> void expectPassThroughUnprepared()
{
    Module m;
    float l = 0.3f, r = -0.7f;
    for (int i = 0; i < 100; ++i)
        m.process(l, r, 5, 5, 5, 5, 10);
    EXPECT_EQ(l, 0.3f) << Module::info.key;
    EXPECT_EQ(r, -0.7f) << Module::info.key;
}
} // namespace

TEST(GranularCore, BuffersAreAPowerOfTwoHoldingTheLongestReach)
{
    expectBufferSizes<CrystalGrainsDSP>();
    expectBufferSizes<ReverseWarpDSP>();
    expectBufferSizes<GranularStutterDSP>();
    expectBufferSizes<SpectralFreezeDSP>();
    expectBufferSizes<TapeScrubDSP>();
    expectBufferSizes<FormantGrainsDSP>();
}

TEST(GranularCore, UnpreparedModulesPassTheSignalThrough)
{
    expectPassThroughUnprepared<CrystalGrainsDSP>();
    expectPassThroughUnprepared<ReverseWarpDSP>();
    expectPassThroughUnprepared<GranularStutterDSP>();
    expectPassThroughUnprepared<SpectralFreezeDSP>();
    expectPassThroughUnprepared<TapeScrubDSP>();
    expectPassThroughUnprepared<FormantGrainsDSP>();
}

// Below the smallest mix the input passes unchanged and nothing moves: raising the mix later
// gives exactly what a module that never saw the bypassed samples gives.
TEST(GranularCore, BelowTheSmallestMixNothingAdvances)
{
    const auto bypassed = noise(6000, 1);
    const auto played = noise(24000, 2);
    for (const int type : granularTypes)
    {
        // `quiet` first runs the bypassed noise and `fresh` does not; both then play the same
        // input at the same knobs, so a difference can only come from state that moved during the
        // bypass.
        RackHarness quiet, fresh;
        auto knobs = playing;
        knobs[4] = 0.004f; // mix 0.0004
        quiet.setSlot(0, type, knobs);
        fresh.setSlot(0, type, playing);

        const auto out = quiet.run(bypassed);
        for (size_t i = 0; i < out.size(); ++i)
        {
            // An exact match, not a near one: even a tiny share of wet signal at this mix would
            // fail. ASSERT stops at the first differing sample and ends the whole test, so later
            // types are not reached.
            ASSERT_EQ(out.left[i], bypassed.left[i]) << type << " at " << i;
            ASSERT_EQ(out.right[i], bypassed.right[i]) << type << " at " << i;
        }

        // Only the knobs change here. Calling setSlot() again would prepare the instance anew and
        // could hide state left over from the bypassed run.
        quiet.setKnobs(0, playing);
        const auto a = quiet.run(played);
        const auto b = fresh.run(played);
        // Guards against two silent outputs passing as equal. A sum above 1.0 over 24000 samples
        // means an RMS level above roughly 0.0065 on the left.
        double energy = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_EQ(a.left[i], b.left[i]) << type << " at " << i;
            ASSERT_EQ(a.right[i], b.right[i]) << type << " at " << i;
            energy += static_cast<double>(a.left[i]) * a.left[i];
        }
        EXPECT_GT(energy, 1.0) << type << " plays something once the mix is up";
    }
}

TEST(GranularCore, TheGrainPatternRepeatsAfterAReset)
{
    const auto in = noise(30000, 3);
    for (const int type : granularTypes)
    {
        RackHarness h;
        h.setSlot(0, type, playing);
        const auto first = h.run(in);
        // The input is the same both times, so anything that survives the reset, such as old audio
        // in the ring, a grain still playing or a generator that has moved on, would make the
        // second run differ.
        h->reset();
        const auto second = h.run(in);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ(first.left[i], second.left[i]) << type << " at " << i;
            ASSERT_EQ(first.right[i], second.right[i]) << type << " at " << i;
        }
    }
}
